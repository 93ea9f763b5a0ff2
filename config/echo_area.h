// Echo areas and the rule that decides which statistics groups an area joins.
//
// An importer hands every area of the tosser's configuration to every group.
// A group's echotag holds its patterns, separated by blanks; the area joins
// the group when any one of them matches:
//   ~X       the area's group letter is X (compared exactly, case matters);
//   other    a regular expression found anywhere in the tag, ignoring case
//            (anchor it with ^ and $ to compare the whole tag). A pattern
//            that does not compile matches nothing.
#ifndef ZENDRA_CONFIG_ECHO_AREA_H_
#define ZENDRA_CONFIG_ECHO_AREA_H_

#include <string>
#include <string_view>

namespace zendra {

// One echo area of a group. Both texts are empty when the importer had none.
struct EchoArea {
  std::string tag;      // the echo tag as the importer gives it
  std::string base_id;  // base-type letter followed by the message base path
  char group_letter = 0;  // the tosser's group letter; 0 when it has none
};

// Whether one pattern selects the area.
bool AreaPatternMatches(std::string_view pattern, std::string_view tag, char group_letter);

// Why the pattern can select no area ("unmatched () at position 8", 1-based
// in the pattern), or empty when it is a pattern that may select areas.
std::string AreaPatternMistake(std::string_view pattern);

// Whether any pattern of `echotag` (words under space and tab) selects the
// area. An echotag without patterns selects nothing.
bool AreaPatternsMatch(std::string_view echotag, std::string_view tag, char group_letter);

}  // namespace zendra

#endif  // ZENDRA_CONFIG_ECHO_AREA_H_
