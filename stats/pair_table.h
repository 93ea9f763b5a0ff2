// Sender and receiver pairs: how many counted messages each sender wrote
// to each receiver, in the order of first appearance, one hash look-up per
// message. The names of all pairs are kept one after the other in one
// text, so a new pair allocates nothing but the occasional growth.
#ifndef ZENDRA_STATS_PAIR_TABLE_H_
#define ZENDRA_STATS_PAIR_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stats/hash_index.h"

namespace zendra {

struct PairEntry {
  std::string_view from;
  std::string_view to;
  int32_t count = 0;
};

class PairTable {
 public:
  // Counts one message; empty names are counted as given.
  void Add(std::string_view from, std::string_view to) { Add(from, to, 1); }
  void MergeFrom(const PairTable& other);

  // count descending, equal counts by sender, then receiver, ascending; at
  // most `limit` pairs. The names point into the table and are valid until
  // the next Add.
  std::vector<PairEntry> Ranked(size_t limit) const;

  size_t size() const { return pairs_.size(); }

 private:
  struct Pair {
    size_t offset;  // of the sender's name in `names_`, the receiver's behind it
    uint32_t from_size;
    uint32_t to_size;
    int32_t count;
  };

  void Add(std::string_view from, std::string_view to, int32_t count);
  std::string_view From(const Pair& pair) const {
    return std::string_view(names_).substr(pair.offset, pair.from_size);
  }
  std::string_view To(const Pair& pair) const {
    return std::string_view(names_).substr(pair.offset + pair.from_size, pair.to_size);
  }

  std::string names_;
  std::vector<Pair> pairs_;  // in the order of first appearance
  HashIndex index_;          // of `pairs_`
};

}  // namespace zendra

#endif  // ZENDRA_STATS_PAIR_TABLE_H_
