/*
 * Checks which sender names a SenderFilter skips, given a list of regular expressions.
 */
#include "stats/sender_filter.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace zendra {
namespace {

TEST(SenderFilterTest, PatternsFindNamesWithoutRegardToCase) {
  // The unclosed group is no valid expression and the empty pattern would match every name;
  // neither may skip anybody, and the patterns beside them must go on working.
  SenderFilter filter({"^zendra", "Robot$", "^Area[Ff]ix$", "(unclosed", ""});
  const struct {
    const char* sender;
    bool skipped;
  } cases[] = {
      {"Zendra Statistics", true}, {"ZENDRA", true},     {"Mr Zendra", false},
      {"Rules robot", true},       {"Robots", false},    {"AreaFix", true},
      {"areafix", true},  // a set compares exactly: [Ff] lists both cases
      {"Areafix bot", false},      {"(unclosed", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(filter.Skips(c.sender), c.skipped) << c.sender;
}

TEST(SenderFilterTest, NoPatternsSkipNothing) {
  SenderFilter filter({});
  EXPECT_TRUE(filter.empty());
  EXPECT_FALSE(filter.Skips("Anyone"));
}

}  // namespace
}  // namespace zendra
