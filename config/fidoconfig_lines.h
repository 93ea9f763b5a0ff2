// The line layer of a fidoconfig file as husky's fidoconf reads it: what is
// left of each line after continuation, comments, variables and conditional
// blocks.
//
//   <text> \                a line ending in a space and a backslash goes
//                           on in the next line (the backslash is dropped;
//                           a tab before it does not continue the line)
//   set NAME=value          defines a variable (a quoted value loses its
//                           quotes and whatever follows them); "set NAME="
//                           removes it
//   [NAME]                  anywhere in a line: the variable's value, else
//                           the environment variable's, else nothing.
//                           Defined from the start: [module] ("zendra"),
//                           [OS] ("UNIX") and the escapes [[], [`], ["],
//                           ['] and [#] (the comment character)
//   `command`               a command's output in fidoconf; never run here:
//                           a line holding one is dropped (in a condition,
//                           the command stands for nothing) and noted
//   if <cond> / ifdef NAME / ifndef NAME / elseif (elif) <cond> / else /
//   endif                   conditional blocks, nested; <cond> is a==b,
//                           a!=b (case ignored, quotes compared as written)
//                           or the wildcard forms a=~b, a!~b, each after an
//                           optional "not"; a condition not understood is
//                           false
//   CommentChar <c>         the comment character from the next line on
//                           ("#" by default; one of ! # $ % ;): it starts a
//                           comment as the first character of a line, or
//                           with a blank before and a blank or the line end
//                           behind it, quotes or not
// A line (continued, with its variables put in) is cut at kMaxLine
// characters, so no variable grows beyond that; each cut is noted.
#ifndef ZENDRA_CONFIG_FIDOCONFIG_LINES_H_
#define ZENDRA_CONFIG_FIDOCONFIG_LINES_H_

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zendra {

class FidoconfigLines {
 public:
  // The value that [module] stands for.
  static constexpr std::string_view kModule = "zendra";
  // The value that [OS] stands for.
  static constexpr std::string_view kOs = "UNIX";
  // The longest line, continued lines and variables put in.
  static constexpr size_t kMaxLine = 8192;

  // What a line lost, for a console line naming it.
  enum class Notice {
    kCommandNotRun,  // a backquoted command was not run
    kLineCut,        // the line was cut at kMaxLine
    kVariableCut,    // a set line was cut: its variable is shorter
  };

  FidoconfigLines();

  // The line to interpret, with comments cut and variables put in; none
  // when the line is continued in the next, is a comment, a variable
  // definition, a condition line or inside a block whose condition is false.
  std::optional<std::string> Process(std::string_view raw);
  // At the end of a file: a continued line that the file did not finish.
  std::optional<std::string> Flush();
  // What the lines processed since the last call lost.
  std::vector<Notice> TakeNotices();

 private:
  // One open if ... endif block.
  struct Block {
    bool outer_active;  // the block's surroundings are read
    bool taken;         // a branch of the block was chosen already
    bool active;        // the lines of the current branch are read
  };

  bool Active() const { return blocks_.empty() || blocks_.back().active; }
  std::optional<std::string> Interpret(std::string line);
  std::string CutComment(std::string_view line) const;
  // The line with its variables put in, at most kMaxLine characters
  // (substitution_cut_ says whether more would have followed); `command` is
  // set when it held a backquoted command (which stands for nothing).
  std::string Substitute(std::string_view line, bool& command);
  std::optional<std::string> Value(std::string_view name) const;
  bool IsDefined(std::string_view name) const;
  bool Condition(std::string_view text) const;
  void Set(std::string_view definition);
  void SetVariable(std::string_view name, std::string_view value);

  char comment_char_ = '#';
  std::map<std::string, std::string> variables_;  // by lower-cased name
  std::vector<Block> blocks_;
  std::optional<std::string> continued_;  // the start of a continued line
  std::vector<Notice> notices_;
  bool substitution_cut_ = false;  // Substitute reached kMaxLine
};

}  // namespace zendra

#endif  // ZENDRA_CONFIG_FIDOCONFIG_LINES_H_
