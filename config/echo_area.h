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

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zendra {

// One echo area of a group. Both texts are empty when the importer had none.
struct EchoArea {
  std::string tag;        // the echo tag as the importer gives it
  std::string base_id;    // base-type letter followed by the message base path
  char group_letter = 0;  // the tosser's group letter; 0 when it has none
};

// The tag in the form area tags are compared by: its code page 866
// upper-case letters, as the patterns compare them.
std::string AreaTagKey(std::string_view tag);

// The areas of the tosser's configuration by their tags, for finding the
// area a post line names. The first area imported with a tag stands for it.
class EchoAreaIndex {
 public:
  // Keeps the area unless one of its tag (in any letter case) is kept.
  void Add(const EchoArea& area);
  // The area of `tag` in any letter case; null when there is none.
  const EchoArea* Find(std::string_view tag) const { return FindByKey(AreaTagKey(tag)); }
  // The same for a tag in the form AreaTagKey gives.
  const EchoArea* FindByKey(const std::string& key) const;
  size_t size() const { return areas_.size(); }

 private:
  std::unordered_map<std::string, EchoArea> areas_;  // by AreaTagKey
};

class RegExp;

// The patterns of a group's echotag, each compiled once.
class AreaPatterns {
 public:
  // The patterns of `echotag`: its words under space and tab.
  explicit AreaPatterns(std::string_view echotag);
  ~AreaPatterns();
  AreaPatterns(AreaPatterns&&) noexcept;
  AreaPatterns& operator=(AreaPatterns&&) noexcept;

  // Whether any of them selects the area; none when there are no patterns.
  // Not for two threads at once: a match works in the expression's memory.
  bool Match(std::string_view tag, char group_letter);
  // The patterns that selected none of the areas Match was asked about, in
  // their order and separated by a space.
  std::string Unmatched() const;

 private:
  struct Pattern {
    std::string text;      // as written
    bool matched = false;  // it selected an area Match was asked about
    // ~X: the group letter X (a tilde alone names none and matches nothing);
    // otherwise the expression.
    bool by_letter = false;
    bool has_letter = false;
    char letter = 0;
    std::unique_ptr<RegExp> expression;
  };
  std::vector<Pattern> patterns_;
};

// Why the pattern can select no area ("unmatched () at position 8", 1-based
// in the pattern), or empty when it is a pattern that may select areas.
std::string AreaPatternMistake(std::string_view pattern);

// Whether any pattern of `echotag` (words under space and tab) selects the
// area. An echotag without patterns selects nothing.
bool AreaPatternsMatch(std::string_view echotag, std::string_view tag, char group_letter);

}  // namespace zendra

#endif  // ZENDRA_CONFIG_ECHO_AREA_H_
