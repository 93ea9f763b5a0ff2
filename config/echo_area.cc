/*
 * Decides whether an area's tag or group letter satisfies a group's patterns, trying them from
 * left to right and stopping at the first match.
 */
#include "config/echo_area.h"

#include "regexp/reg_exp.h"
#include "util/text.h"

namespace zendra {

bool AreaPatternMatches(std::string_view pattern, std::string_view tag, char group_letter) {
  if (pattern.empty()) return false;
  // Only one character after the tilde is compared: `~AB` selects letter A just as `~A` does.
  if (pattern[0] == '~') {
    // A tilde alone names no letter and matches nothing.
    return pattern.size() >= 2 && pattern[1] == group_letter;
  }
  RegExp expression(pattern);
  return expression.Match(/*exact_case=*/false, tag);
}

bool AreaPatternsMatch(std::string_view echotag, std::string_view tag, char group_letter) {
  const int count = WordCount(echotag, kBlanks);
  for (int i = 1; i <= count; ++i) {
    if (AreaPatternMatches(ExtractWord(i, echotag, kBlanks), tag, group_letter)) return true;
  }
  return false;
}

}  // namespace zendra
