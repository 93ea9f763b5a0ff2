// The program a message was written with, as its text names it: the first
// word of its ^APID: kludge line, else the first word after "--- " of its
// tearline (the last such line: a tearline quoted in the text comes before
// the message's own). With versions the next word, the version, is kept
// beside the name ("GoldED+/LNX 1.1.5"); without, programs of every version
// count as one.
//
// The scan hands every text line to Line while it walks the message; lines
// that are neither kludges nor tearlines cost one comparison of their first
// character.
#ifndef ZENDRA_STATS_MESSAGE_PROGRAM_H_
#define ZENDRA_STATS_MESSAGE_PROGRAM_H_

#include <string>
#include <string_view>

namespace zendra {

class MessageProgram {
 public:
  explicit MessageProgram(bool versions) : versions_(versions) {}

  // Forgets the previous message.
  void Start() {
    pid_.clear();
    tearline_.clear();
    has_pid_ = false;
  }
  void Line(std::string_view line) {
    if (line.empty()) return;
    if (line[0] == '\x01') {
      if (!has_pid_) TakePid(line);
    } else if (line[0] == '-' && !has_pid_) {
      // Once a PID line has named the program, tearlines do not matter.
      TakeTearline(line);
    }
  }
  // The program, empty when the message names none.
  const std::string& Program() const { return has_pid_ ? pid_ : tearline_; }

 private:
  void TakePid(std::string_view line);
  void TakeTearline(std::string_view line);
  // The first word of `text` (and with versions the second), cut to 255,
  // into `words`, whose memory is reused from message to message.
  void Words(std::string_view text, std::string& words) const;

  bool versions_;
  bool has_pid_ = false;
  std::string pid_;
  std::string tearline_;
};

}  // namespace zendra

#endif  // ZENDRA_STATS_MESSAGE_PROGRAM_H_
