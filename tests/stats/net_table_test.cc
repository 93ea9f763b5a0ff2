#include "stats/net_table.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "stats/stat_tables.h"

namespace zendra {
namespace {

struct Message {
  FidoAddress from;
  const char* sender;
};

// A net table with the user table that numbers its senders, as in a
// group's tables.
struct Counted {
  void Add(const FidoAddress& from, std::string_view sender) {
    nets.Add(from, users.FindOrAddNumber(sender, TextHash(sender)));
  }
  void MergeFrom(Counted&& later) {
    nets.MergeFrom(later.nets, users.MergeFrom(std::move(later.users)));
  }
  size_t size() const { return nets.size(); }
  const NetEntry& at(size_t index) const { return nets.at(index); }

  UserTable users;
  NetTable nets;
};

std::vector<std::string> Listed(const Counted& table, size_t limit = 10) {
  std::vector<std::string> result;
  for (const NetEntry* e : table.nets.Ranked(limit)) {
    result.push_back(std::to_string(e->zone) + ":" + std::to_string(e->net) + " " +
                     std::to_string(e->messages) + "/" + std::to_string(e->senders));
  }
  return result;
}

const std::vector<Message> kMessages = {
    {{2, 5020, 1, 0}, "Ann"},  {{2, 5020, 1, 5}, "Ann"},  // Ann's point: same net, same sender
    {{2, 5020, 77, 0}, "Bob"},                            // another node of the net
    {{1, 5020, 1, 0}, "Cid"},                             // the same net number in another zone
    {{2, 50, 2, 0}, "Ann"},                               // Ann from another net counts there too
    {{2, 50, 3, 0}, "Dan"},    {{0, 0, 0, 0}, "Eve"},     // no address known
    {{1, 5020, 1, 0}, "Cid"},
};

TEST(NetTableTest, PointsJoinTheirNetAndZonesStayApart) {
  Counted table;
  for (const Message& m : kMessages) table.Add(m.from, m.sender);
  EXPECT_EQ(Listed(table),
            (std::vector<std::string>{"2:5020 3/2", "1:5020 2/1", "2:50 2/2", "0:0 1/1"}));
  EXPECT_EQ(Listed(table, 2), (std::vector<std::string>{"2:5020 3/2", "1:5020 2/1"}));
}

TEST(NetTableTest, EqualCountsRankByZoneThenNet) {
  Counted table;
  table.Add({2, 5030, 1, 0}, "A");
  table.Add({1, 9000, 1, 0}, "A");
  table.Add({2, 461, 1, 0}, "A");
  table.Add({-1, 7, 1, 0}, "A");  // a damaged negative zone sorts first
  EXPECT_EQ(Listed(table),
            (std::vector<std::string>{"-1:7 1/1", "1:9000 1/1", "2:461 1/1", "2:5030 1/1"}));
}

TEST(NetTableTest, MergingPartsGivesTheWholeTable) {
  Counted whole, first, second;
  for (size_t i = 0; i < kMessages.size(); ++i) {
    whole.Add(kMessages[i].from, kMessages[i].sender);
    (i < 3 ? first : second).Add(kMessages[i].from, kMessages[i].sender);
  }
  first.MergeFrom(std::move(second));
  EXPECT_EQ(Listed(first), Listed(whole));
  ASSERT_EQ(first.size(), whole.size());
  for (size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(first.at(i).net, whole.at(i).net) << i;  // order of first appearance
  }
  // A sender of both parts counts once in the joined net.
  Counted a, b;
  a.Add({2, 5020, 1, 0}, "Ann");
  b.Add({2, 5020, 2, 0}, "Ann");
  a.MergeFrom(std::move(b));
  EXPECT_EQ(Listed(a), (std::vector<std::string>{"2:5020 2/1"}));
}

}  // namespace
}  // namespace zendra
