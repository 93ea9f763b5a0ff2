// Regular expressions for the area patterns of statistics groups: a
// compile-then-match engine. The pattern is compiled once into a node
// program (a first pass sizes it, a second fills it); a match is a
// backtracking walk over the program tried at every start position of the
// subject, without allocating. Pattern and subject end at their first zero
// byte and after 255 characters.
#ifndef ZENDRA_REGEXP_REG_EXP_H_
#define ZENDRA_REGEXP_REG_EXP_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zendra {

class RegExp {
 public:
  // Compiles `pattern`; a null pattern fails with "NULL argument". A pattern
  // that fails to compile leaves the matcher without a program.
  explicit RegExp(const char* pattern);
  explicit RegExp(std::string_view pattern);
  ~RegExp();
  RegExp(const RegExp&) = delete;
  RegExp& operator=(const RegExp&) = delete;

  // Whether the pattern matches somewhere in `subject`. With `exact_case`
  // false, ordinary characters compare by their code page 866 upper-case
  // forms; set members and "." always compare exactly. False without a
  // program.
  bool Match(bool exact_case, std::string_view subject);

  bool compiled() const { return !program_.empty(); }
  // The text of the most recent error; empty when there was none. Matching
  // without a program leaves the compiler's error in place.
  const std::string& last_error() const { return last_error_; }

  // After a Match that returned true: where the leftmost match begins in the
  // subject and where it ends (one past its last character); -1 otherwise.
  int match_start() const { return match_start_; }
  int match_end() const { return match_end_; }

 private:
  std::vector<unsigned char> program_;
  std::string last_error_;
  // Per choice node of the program (memo slot), one bit per subject
  // position: set once the walk has entered the node there. Sized at
  // compilation, cleared by every match.
  std::vector<uint64_t> visited_;
  // The choices the walk can come back to, latest last; at most one per
  // choice node and subject position, so sized at compilation.
  std::vector<uint32_t> pending_;
  int match_start_ = -1;
  int match_end_ = -1;
  // Match state and compiler details are the implementation's own.
  struct State;
  friend struct State;
};

}  // namespace zendra

#endif  // ZENDRA_REGEXP_REG_EXP_H_
