#include "config/echo_area.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/stat_group.h"

namespace zendra {
namespace {

TEST(AreaPatternsMatchTest, Patterns) {
  struct Case {
    const char* echotag;
    const char* tag;
    char letter;
    bool matches;
  };
  const Case cases[] = {
      // A search anywhere in the tag unless anchored.
      {"R50", "R50.SYSOP", 'A', true},
      {"R50", "XR50", 'A', true},
      {"R50", "R50", 'A', true},
      {"^R50$", "R50.SYSOP", 'A', false},
      {"^R50$", "XR50", 'A', false},
      {"^R50$", "R50", 'A', true},
      // A dot is any character; an escaped dot only a dot.
      {"R50.SYSOP", "R50XSYSOP", 'A', true},
      {"R50\\.SYSOP", "R50XSYSOP", 'A', false},
      {"R50\\.SYSOP", "R50.SYSOP", 'A', true},
      // Letter case of the tag does not matter.
      {"R50", "r50.sysop", 'A', true},
      {"^SU\\.", "su.general", 'A', true},
      // Group letters compare exactly.
      {"~A", "ANY.TAG", 'A', true},
      {"~A", "ANY.TAG", 'a', false},
      {"~B", "ANY.TAG", 'A', false},
      {"~", "ANY.TAG", '\0', false},
      {"~", "~", 'A', false},
      // Quotes kept from the define line are part of the pattern.
      {"\"R50\"", "R50", 'A', false},
      // Alternatives: any one pattern is enough.
      {"SU\\. R50", "R50.SYSOP", 'A', true},
      {"SU\\.\t~B", "R50.SYSOP", 'B', true},
      {"SU\\. ~B", "R50.SYSOP", 'A', false},
      // A pattern that does not compile matches nothing, and the next one
      // is still tried.
      {"[R50", "[R50", 'A', false},
      {"[R50 R50", "R50", 'A', true},
      // No patterns, no match.
      {"", "R50", 'A', false},
      {" \t ", "R50", 'A', false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AreaPatternsMatch(c.echotag, c.tag, c.letter), c.matches)
        << "patterns \"" << c.echotag << "\" tag \"" << c.tag << "\" letter '" << c.letter << "'";
  }
}

std::vector<std::string> Tags(const StatGroup& group) {
  std::vector<std::string> tags;
  for (const EchoArea& area : group.areas) tags.push_back(area.tag);
  return tags;
}

TEST(StatGroupAreasTest, AreasJoinEveryMatchingGroupOnce) {
  StatGroup sysop("SYSOP ^R50");
  StatGroup r50("^R50\\.");
  StatGroup none("^NOTHING$");
  struct Area {
    const char* tag;
    const char* base_id;
  };
  const Area areas[] = {
      {"R50.SYSOP", "S/fido/r50sysop"},  // both patterns of `sysop`, and `r50`
      {"SU.GENERAL", "J/fido/sugen"},
      {"RU.SYSOP", "F/fido/rusysop"},
      {"R50.SYSOP", "S/fido/r50sysop2"},  // listed twice by the tosser
  };
  for (const Area& area : areas) {
    for (StatGroup* group : {&sysop, &r50, &none}) {
      group->AddAreaIfMatches(area.tag, area.base_id, 'A');
    }
  }
  EXPECT_EQ(Tags(sysop), (std::vector<std::string>{"R50.SYSOP", "RU.SYSOP", "R50.SYSOP"}));
  EXPECT_EQ(Tags(r50), (std::vector<std::string>{"R50.SYSOP", "R50.SYSOP"}));
  ASSERT_EQ(r50.areas.size(), 2u);
  EXPECT_EQ(r50.areas[0].base_id, "S/fido/r50sysop");
  EXPECT_EQ(r50.areas[1].base_id, "S/fido/r50sysop2");

  EXPECT_TRUE(none.areas.empty());
  EXPECT_TRUE(none.IsSingleArea());
  EXPECT_EQ(none.SingleAreaTag(), "");
  EXPECT_FALSE(r50.IsSingleArea());
  EXPECT_EQ(r50.SingleAreaTag(), "");
}

// Post lines name areas by tag in any letter case, code page 866 letters
// too; a tag the tosser lists twice is its first area.
TEST(EchoAreaIndexTest, FindsTheFirstAreaOfATagInAnyCase) {
  EchoAreaIndex index;
  index.Add({"R50.Stat", "Sfirst", 'A'});
  index.Add({"R50.STAT", "Ssecond", 'B'});
  index.Add({"\xA0\xAF.\xE0\xEF", "Fcyrillic", 'A'});  // lower-case letters of code page 866
  index.Add({"SU.GENERAL", "Jsu", 'A'});
  EXPECT_EQ(index.size(), 3u);
  for (const char* tag : {"R50.STAT", "r50.stat", "R50.Stat"}) {
    const EchoArea* area = index.Find(tag);
    ASSERT_NE(area, nullptr) << tag;
    EXPECT_EQ(area->tag, "R50.Stat");
    EXPECT_EQ(area->base_id, "Sfirst");
  }
  const EchoArea* cyrillic = index.Find("\x80\x8F.\x90\x9F");
  ASSERT_NE(cyrillic, nullptr);
  EXPECT_EQ(cyrillic->base_id, "Fcyrillic");
  EXPECT_EQ(index.FindByKey(AreaTagKey("su.general"))->base_id, "Jsu");
  // The whole tag, not a part of it or a pattern.
  for (const char* tag : {"R50", "R50.STATS", "R50.STA.", "^R50\\.STAT$", ""}) {
    EXPECT_EQ(index.Find(tag), nullptr) << tag;
  }
}

// Each pattern that selects none of the group's areas, ~X patterns too, in
// the order written.
TEST(StatGroupAreasTest, UnmatchedPatterns) {
  StatGroup group("^R50\\.SYSOP$ ~B ^R5O\\. R50 ~A ^SU\\.X$");
  group.AddAreaIfMatches("R50.SYSOP", "Fr50", 'A');
  EXPECT_EQ(group.UnmatchedPatterns(), "~B ^R5O\\. ^SU\\.X$");
  group.AddAreaIfMatches("SU.X", "Fsux", 'B');
  EXPECT_EQ(group.UnmatchedPatterns(), "^R5O\\.");
  EXPECT_EQ(StatGroup("^R50\\.").UnmatchedPatterns(), "^R50\\.");
}

TEST(StatGroupAreasTest, SingleArea) {
  StatGroup group("~A");
  group.AddAreaIfMatches("r50.sysop", "Fr50", 'A');
  group.AddAreaIfMatches("R50.OTHER", "Fr50o", 'a');
  EXPECT_TRUE(group.IsSingleArea());
  EXPECT_EQ(group.SingleAreaTag(), "r50.sysop");
  EXPECT_EQ(group.areas[0].base_id, "Fr50");
}

}  // namespace
}  // namespace zendra
