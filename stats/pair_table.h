// Sender and receiver pairs: how many counted messages each sender wrote
// to each receiver. A sender is keyed by its number in the group's user
// table; a receiver too when the group counts receivers there, else by its
// number among the receivers' names (NameNumbers). A pair is one slot of
// an index keyed by the two numbers, its count held in the slot: a message
// costs one look-up of that key (and of the receiver's name in a small
// table when it is not a user), without keeping a text per pair.
//
// The ranking orders all pairs by count and names, so the order in which
// pairs first appeared does not matter and is not kept.
#ifndef ZENDRA_STATS_PAIR_TABLE_H_
#define ZENDRA_STATS_PAIR_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "stats/hash_index.h"
#include "stats/name_numbers.h"

namespace zendra {

class UserTable;

struct PairEntry {
  std::string_view from;
  std::string_view to;
  int32_t count = 0;
};

class PairTable {
 public:
  // Counts one message of the user numbered `from` to the user numbered
  // `to`.
  void AddToUser(uint32_t from, uint32_t to) { Add(from, to, 1); }
  // Starts fetching what AddToUser(from, to) will read: a table of many
  // pairs is larger than the processor's caches.
  void PrefetchToUser(uint32_t from, uint32_t to) const { counts_.Prefetch(Key(from, to)); }
  // Counts one message of the user numbered `from` to the receiver `to`,
  // whose TextHash is `to_hash`; an empty name is counted as given.
  void Add(uint32_t from, std::string_view to, size_t to_hash) {
    Add(from, kByName | receivers_.Number(to, to_hash), 1);
  }
  void Add(uint32_t from, std::string_view to) { Add(from, to, TextHash(to)); }
  // Adds a table counted after this one (a later area) whose senders'
  // numbers became `from_numbers` (UserTable::MergeFrom's result).
  void MergeFrom(const PairTable& other, const std::vector<uint32_t>& from_numbers);

  // count descending, equal counts by sender, then receiver, ascending; at
  // most `limit` pairs, the senders' names read from `users`, the table
  // whose numbers were counted. The names are valid until the next Add to
  // either table.
  std::vector<PairEntry> Ranked(size_t limit, const UserTable& users) const;

  size_t size() const { return counts_.size(); }

 private:
  // Marks a receiver's number among `receivers_`; one without it is a
  // user's number.
  static constexpr uint32_t kByName = 0x80000000;
  static uint64_t Key(uint32_t from, uint32_t to) { return uint64_t{from} << 32 | to; }
  void Add(uint32_t from, uint32_t to, uint32_t count);

  NameNumbers receivers_;
  IntKeyMap counts_;  // by Key of the sender's and the receiver's numbers
};

}  // namespace zendra

#endif  // ZENDRA_STATS_PAIR_TABLE_H_
