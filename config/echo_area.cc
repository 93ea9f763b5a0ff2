#include "config/echo_area.h"

#include <algorithm>
#include <vector>

#include "regexp/reg_exp.h"
#include "regexp/reg_exp_compiler.h"
#include "util/text.h"

namespace zendra {

bool AreaPatternMatches(std::string_view pattern, std::string_view tag, char group_letter) {
  if (pattern.empty()) return false;
  if (pattern[0] == '~') {
    // A tilde alone names no letter and matches nothing.
    return pattern.size() >= 2 && pattern[1] == group_letter;
  }
  RegExp expression(pattern);
  return expression.Match(/*exact_case=*/false, tag);
}

std::string AreaPatternMistake(std::string_view pattern) {
  if (pattern.empty()) return std::string();
  if (pattern[0] == '~') {
    return pattern.size() >= 2 ? std::string() : std::string("no group letter after ~");
  }
  std::vector<unsigned char> program;
  std::string error;
  size_t position = 0;
  if (CompileRegExp(pattern, program, error, &position)) return std::string();
  // An error seen only at the end (an unclosed group or set) is shown at
  // the last character.
  const size_t shown = std::min(position + 1, pattern.size());
  return error + " at position " + IntText(static_cast<int32_t>(shown));
}

bool AreaPatternsMatch(std::string_view echotag, std::string_view tag, char group_letter) {
  const int count = WordCount(echotag, kBlanks);
  for (int i = 1; i <= count; ++i) {
    if (AreaPatternMatches(ExtractWord(i, echotag, kBlanks), tag, group_letter)) return true;
  }
  return false;
}

}  // namespace zendra
