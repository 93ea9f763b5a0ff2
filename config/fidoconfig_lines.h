// The line layer of a fidoconfig file as husky-style tossers read it: what
// is left of each line after comments, variables and conditional blocks.
//
//   set NAME=value          defines a variable (a quoted value loses its
//                           quotes; "set NAME=" defines it empty)
//   [NAME]                  anywhere in a line: the variable's value, else
//                           the environment variable's; [module] is
//                           "zendra". An unknown name stays as written.
//   if <cond> / ifdef NAME / ifndef NAME / elseif <cond> / else / endif
//                           conditional blocks, nested; <cond> is
//                           "a"=="b", "a"!="b" (case ignored) or the
//                           wildcard forms "a"=~"b*", "a"!~"b*"; a
//                           condition not understood is false
//   CommentChar <c>         the comment character from the next line on
//                           ("#" by default): it starts a comment at the
//                           start of a line or behind a blank, outside
//                           double quotes
// Nothing here runs a command: a backquoted command stays text.
#ifndef ZENDRA_CONFIG_FIDOCONFIG_LINES_H_
#define ZENDRA_CONFIG_FIDOCONFIG_LINES_H_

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

  // The line to interpret, with comments cut and variables put in; none
  // when the line is a comment, a variable definition, a condition line or
  // inside a block whose condition is false.
  std::optional<std::string> Process(std::string_view raw);

 private:
  // One open if ... endif block.
  struct Block {
    bool outer_active;  // the block's surroundings are read
    bool taken;         // a branch of the block was chosen already
    bool active;        // the lines of the current branch are read
  };

  bool Active() const { return blocks_.empty() || blocks_.back().active; }
  std::string CutComment(std::string_view line) const;
  std::string Substitute(std::string_view line) const;
  bool IsDefined(const std::string& name) const;
  bool Condition(std::string_view text) const;
  void Set(std::string_view definition);

  char comment_char_ = '#';
  std::map<std::string, std::string> variables_;  // by lower-cased name
  std::vector<Block> blocks_;
};

}  // namespace zendra

#endif  // ZENDRA_CONFIG_FIDOCONFIG_LINES_H_
