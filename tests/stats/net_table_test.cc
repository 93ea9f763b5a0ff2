#include "stats/net_table.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace zendra {
namespace {

struct Message {
  FidoAddress from;
  const char* sender;
};

std::vector<std::string> Listed(const NetTable& table, size_t limit = 10) {
  std::vector<std::string> result;
  for (const NetEntry* e : table.Ranked(limit)) {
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
  NetTable table;
  for (const Message& m : kMessages) table.Add(m.from, m.sender);
  EXPECT_EQ(Listed(table),
            (std::vector<std::string>{"2:5020 3/2", "1:5020 2/1", "2:50 2/2", "0:0 1/1"}));
  EXPECT_EQ(Listed(table, 2), (std::vector<std::string>{"2:5020 3/2", "1:5020 2/1"}));
}

TEST(NetTableTest, EqualCountsRankByZoneThenNet) {
  NetTable table;
  table.Add({2, 5030, 1, 0}, "A");
  table.Add({1, 9000, 1, 0}, "A");
  table.Add({2, 461, 1, 0}, "A");
  table.Add({-1, 7, 1, 0}, "A");  // a damaged negative zone sorts first
  EXPECT_EQ(Listed(table),
            (std::vector<std::string>{"-1:7 1/1", "1:9000 1/1", "2:461 1/1", "2:5030 1/1"}));
}

TEST(NetTableTest, MergingPartsGivesTheWholeTable) {
  NetTable whole, first, second;
  for (size_t i = 0; i < kMessages.size(); ++i) {
    whole.Add(kMessages[i].from, kMessages[i].sender);
    (i < 3 ? first : second).Add(kMessages[i].from, kMessages[i].sender);
  }
  first.MergeFrom(second);
  EXPECT_EQ(Listed(first), Listed(whole));
  ASSERT_EQ(first.size(), whole.size());
  for (size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(first.at(i).net, whole.at(i).net) << i;  // order of first appearance
  }
  // A sender of both parts counts once in the joined net.
  NetTable a, b;
  a.Add({2, 5020, 1, 0}, "Ann");
  b.Add({2, 5020, 2, 0}, "Ann");
  a.MergeFrom(b);
  EXPECT_EQ(Listed(a), (std::vector<std::string>{"2:5020 2/1"}));
}

}  // namespace
}  // namespace zendra
