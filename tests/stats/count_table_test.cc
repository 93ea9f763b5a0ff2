#include "stats/count_table.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "stats/pair_table.h"
#include "stats/stat_tables.h"

namespace zendra {
namespace {

std::vector<std::string> Listed(const std::vector<const CountEntry*>& entries) {
  std::vector<std::string> result;
  for (const CountEntry* e : entries) result.push_back(e->key + "=" + std::to_string(e->count));
  return result;
}

std::vector<std::string> InOrder(const CountTable& table) {
  std::vector<std::string> result;
  for (size_t i = 0; i < table.size(); ++i) {
    result.push_back(table.at(i).key + "=" + std::to_string(table.at(i).count));
  }
  return result;
}

TEST(CountTableTest, KeepsFirstAppearanceAndRanksTiesByKey) {
  CountTable table;
  for (const char* key : {"b", "B", "a", "b", "", "\x80", "a", "c"}) table.Add(key);
  EXPECT_EQ(InOrder(table), (std::vector<std::string>{"b=2", "B=1", "a=2", "=1", "\x80=1", "c=1"}));
  // Equal counts by key in unsigned byte order: "" < "B" < "c" < 0x80.
  EXPECT_EQ(Listed(table.Ranked(10)),
            (std::vector<std::string>{"a=2", "b=2", "=1", "B=1", "c=1", "\x80=1"}));
  EXPECT_EQ(Listed(table.Ranked(3)), (std::vector<std::string>{"a=2", "b=2", "=1"}));
  EXPECT_TRUE(table.Ranked(0).empty());
}

TEST(CountTableTest, MergingPartsGivesTheWholeTable) {
  const std::vector<const char*> first = {"x", "y", "x"};
  const std::vector<const char*> second = {"z", "y", "w"};
  CountTable whole, part1, part2;
  for (const char* key : first) whole.Add(key), part1.Add(key);
  for (const char* key : second) whole.Add(key), part2.Add(key);
  part1.MergeFrom(part2);
  EXPECT_EQ(InOrder(part1), InOrder(whole));
  EXPECT_EQ(InOrder(part1), (std::vector<std::string>{"x=2", "y=2", "z=1", "w=1"}));
}

TEST(PairTableTest, CountsDirectedPairsAndRanksBySenderThenReceiver) {
  UserTable users;  // numbers the senders, as in a group's tables
  PairTable pairs;
  auto add = [&](std::string_view from, std::string_view to) {
    pairs.Add(users.FindOrAddNumber(from, TextHash(from)), to);
  };
  add("Ann", "Bob");
  add("Bob", "Ann");  // the other direction is another pair
  add("Ann", "Bob");
  add("Ann B", "All");
  add("Ann", "All");
  add("", "");
  std::vector<std::string> listed;
  for (const PairEntry& p : pairs.Ranked(10, users)) {
    listed.push_back(std::string(p.from) + ">" + std::string(p.to) + "=" + std::to_string(p.count));
  }
  // "Ann" before "Ann B": the shorter sender first, whatever the receiver.
  EXPECT_EQ(listed, (std::vector<std::string>{"Ann>Bob=2", ">=1", "Ann>All=1", "Ann B>All=1",
                                              "Bob>Ann=1"}));
}

// Pairs counted area by area, each with its own user table, and merged the
// way a group's tables are give the pairs of one pass: the users' numbers
// of a later area are mapped onto the merged users, for the senders and
// for receivers that are users (a group that counts receivers).
TEST(PairTableTest, MergingAreasGivesTheWholeTable) {
  for (bool receivers_are_users : {false, true}) {
    struct Area {
      UserTable users;
      PairTable pairs;
      bool receivers_are_users;
      void Add(std::string_view from, std::string_view to) {
        const uint32_t sender = users.FindOrAddNumber(from, TextHash(from));
        if (receivers_are_users) {
          pairs.AddToUser(sender, users.FindOrAddNumber(to, TextHash(to)));
        } else {
          pairs.Add(sender, to);
        }
      }
    };
    const std::vector<std::pair<const char*, const char*>> kFirst = {
        {"Ann", "Bob"}, {"Bob", "All"}, {"Ann", "Bob"}};
    const std::vector<std::pair<const char*, const char*>> kSecond = {
        {"Cid", "Ann"}, {"Bob", "All"}, {"Ann", "Bob"}, {"Cid", "Dan"}};
    Area whole{{}, {}, receivers_are_users};
    Area first{{}, {}, receivers_are_users};
    Area second{{}, {}, receivers_are_users};
    for (const auto& [from, to] : kFirst) whole.Add(from, to), first.Add(from, to);
    for (const auto& [from, to] : kSecond) whole.Add(from, to), second.Add(from, to);
    first.pairs.MergeFrom(second.pairs, first.users.MergeFrom(std::move(second.users)));
    auto listed = [](const Area& area) {
      std::vector<std::string> result;
      for (const PairEntry& p : area.pairs.Ranked(10, area.users)) {
        result.push_back(std::string(p.from) + ">" + std::string(p.to) + "=" +
                         std::to_string(p.count));
      }
      return result;
    };
    SCOPED_TRACE(receivers_are_users ? "receivers are users" : "receivers by name");
    EXPECT_EQ(listed(first), listed(whole));
    EXPECT_EQ(listed(first),
              (std::vector<std::string>{"Ann>Bob=3", "Bob>All=2", "Cid>Ann=1", "Cid>Dan=1"}));
  }
}

}  // namespace
}  // namespace zendra
