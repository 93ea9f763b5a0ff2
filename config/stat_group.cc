/*
 * Filters offered echo areas through the group's compiled patterns and keeps the matches for later
 * queries.
 */
#include "config/stat_group.h"

#include <algorithm>

#include "util/text.h"

namespace zendra {

void StatGroup::AddAreaIfMatches(std::string_view tag, std::string_view base_id,
                                 char group_letter) {
  if (!area_patterns_.Match(tag, group_letter)) return;
  areas.push_back(EchoArea{CutText(std::string(tag)), CutText(std::string(base_id)), group_letter});
}

// `areas` is not consulted: the answer rests on the earlier Match calls, so ask only after the
// import.
std::string StatGroup::UnmatchedPatterns() const { return area_patterns_.Unmatched(); }

std::string StatGroup::SingleAreaTag() const {
  if (areas.size() != 1) return std::string();
  return areas.front().tag;
}

}  // namespace zendra
