// Sender and receiver pairs: how many counted messages each sender wrote
// to each receiver, in the order of first appearance, one hash look-up per
// message (see stats/count_table.h).
#ifndef ZENDRA_STATS_PAIR_TABLE_H_
#define ZENDRA_STATS_PAIR_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stats/count_table.h"

namespace zendra {

struct PairEntry {
  std::string_view from;
  std::string_view to;
  int32_t count = 0;
};

class PairTable {
 public:
  // Counts one message; empty names are counted as given.
  void Add(std::string_view from, std::string_view to);
  void MergeFrom(const PairTable& other) { pairs_.MergeFrom(other.pairs_); }

  // count descending, equal counts by sender, then receiver, ascending; at
  // most `limit` pairs. The names point into the table and are valid until
  // the next Add.
  std::vector<PairEntry> Ranked(size_t limit) const;

  size_t size() const { return pairs_.size(); }

 private:
  // key: sender, a zero byte, receiver. Names hold no zero byte, and the
  // zero sorts before every other byte, so key order is sender order, then
  // receiver order.
  CountTable pairs_;
  std::string key_;  // reused for every message
};

}  // namespace zendra

#endif  // ZENDRA_STATS_PAIR_TABLE_H_
