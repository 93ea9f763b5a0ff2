/*
 * Checks the ranking of users by the share of quoted lines in what they wrote. Ranked() fills a
 * user table from plain rows and returns the names in ranked order, so each expectation reads as a
 * list. The second test calls RankQuoters directly to compare its order with the table's own.
 */
#include "stats/quoter_ranking.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace zendra {
namespace {

struct Writer {
  const char* name;
  int32_t written;
  int32_t lines;
  int32_t quoted;
};

std::vector<std::string> Ranked(const std::vector<Writer>& writers, int32_t minimum) {
  UserTable users;
  for (const Writer& w : writers) {
    UserEntry& e = users.FindOrAdd(w.name);
    e.written = w.written;
    e.lines = w.lines;
    e.quoted = w.quoted;
  }
  // Names are copied out because the ranking yields pointers to entries and the table is local.
  std::vector<std::string> names;
  for (const UserEntry* e : RankQuoters(users, minimum, 10)) names.push_back(e->name);
  return names;
}

TEST(QuoterRankingTest, ShareOrderMinimumAndTies) {
  const std::vector<Writer> writers = {
      {"Ann", 5, 200, 25},  // 12.5%
      {"Bob", 9, 3, 1},     // 33.3%
      {"Cid", 5, 40, 1},    // 2.5%
      {"Dan", 4, 10, 9},    // 90%, below the default minimum
      {"Eve", 6, 0, 0},     // no lines: not listed
      {"Ida", 6, 40, 0},    // no quoted line: not listed
      {"Fay", 7, 6, 2},     // 33.3%, equal to Bob: name order
      {"Gus", 0, 0, 0},     // only received
      {"Hal", 5, 10, 1},    // 10%: 1/10 < 25/200
  };
  // Ann, Cid and Hal wrote exactly 5 and are listed, while Dan with 4 is not: the minimum itself
  // is enough.
  EXPECT_EQ(Ranked(writers, kDefaultQuoterMinimum),
            (std::vector<std::string>{"Bob", "Fay", "Ann", "Hal", "Cid"}));
  EXPECT_EQ(Ranked(writers, 9), (std::vector<std::string>{"Bob"}));
  // A minimum of 0 still wants a written message.
  EXPECT_EQ(Ranked(writers, 0),
            (std::vector<std::string>{"Dan", "Bob", "Fay", "Ann", "Hal", "Cid"}));
}

TEST(QuoterRankingTest, LeavesTheUserTableInItsOrder) {
  UserTable users;
  users.FindOrAdd("Zed").written = 5;
  users.FindOrAdd("Ann").written = 5;
  users.FindOrAdd("Zed").quoted = users.FindOrAdd("Zed").lines = 4;
  users.FindOrAdd("Ann").lines = 4;
  ASSERT_EQ(RankQuoters(users, 5, 1).front()->name, "Zed");
  // Zed leads the ranking with 4 of 4 lines quoted, yet Ann stays first in the table.
  EXPECT_EQ(users.at(0).name, "Ann");
}

}  // namespace
}  // namespace zendra
