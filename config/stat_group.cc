#include "config/stat_group.h"

#include <algorithm>

#include "util/text.h"

namespace zendra {

void StatGroup::AddAreaIfMatches(std::string_view tag, std::string_view base_id,
                                 char group_letter) {
  if (!AreaPatternsMatch(echotag, tag, group_letter)) return;
  areas.push_back(EchoArea{CutText(std::string(tag)), CutText(std::string(base_id)), group_letter});
}

std::string StatGroup::UnmatchedPatterns() const {
  std::string unmatched;
  const int count = WordCount(echotag, kBlanks);
  for (int i = 1; i <= count; ++i) {
    const std::string pattern = ExtractWord(i, echotag, kBlanks);
    const bool matched = std::any_of(areas.begin(), areas.end(), [&pattern](const EchoArea& area) {
      return AreaPatternMatches(pattern, area.tag, area.group_letter);
    });
    if (matched) continue;
    if (!unmatched.empty()) unmatched += ' ';
    unmatched += pattern;
  }
  return unmatched;
}

std::string StatGroup::SingleAreaTag() const {
  if (areas.size() != 1) return std::string();
  return areas.front().tag;
}

}  // namespace zendra
