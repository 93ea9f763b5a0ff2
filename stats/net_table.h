// The nets of a group: per zone:net of the senders' addresses, the messages
// sent from it and the distinct names that sent them. A point counts in the
// net of its boss node; an address without a zone (the message carried none)
// is kept as zone 0.
//
// A sender is keyed by its number in the group's user table. Each message
// costs one look-up of the (net, sender number) key, which holds the net's
// number; only the first message of a pair also looks up the net. Nets are
// kept in the order of first appearance with plain counters, and MergeFrom
// joins a table counted apart (another area) as if its messages had come
// after this table's.
#ifndef ZENDRA_STATS_NET_TABLE_H_
#define ZENDRA_STATS_NET_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "msgbase/fido_address.h"
#include "stats/hash_index.h"

namespace zendra {

struct NetEntry {
  int16_t zone = 0;
  int16_t net = 0;
  int32_t messages = 0;  // counted messages sent from the net
  int32_t senders = 0;   // distinct sender names among them
};

class NetTable {
 public:
  // Counts one message of the user numbered `sender` written from `from`.
  void Add(const FidoAddress& from, uint32_t sender);
  // Adds a table counted after this one (a later area) whose senders'
  // numbers became `sender_numbers` (UserTable::MergeFrom's result).
  void MergeFrom(const NetTable& other, const std::vector<uint32_t>& sender_numbers);

  // messages descending, equal counts by zone, then net, ascending; at most
  // `limit` entries, valid until the next Add.
  std::vector<const NetEntry*> Ranked(size_t limit) const;

  size_t size() const { return entries_.size(); }
  const NetEntry& at(size_t index) const { return entries_.at(index); }

 private:
  // The number of the net's entry, added when it is new.
  uint32_t FindOrAddNet(int16_t zone, int16_t net);

  std::vector<NetEntry> entries_;                // in the order of first appearance
  std::unordered_map<uint32_t, uint32_t> nets_;  // zone:net to the entry's number
  // (net, sender) pairs seen: the zone:net and the sender's number to the
  // net entry's number.
  IntKeyMap pairs_;
};

}  // namespace zendra

#endif  // ZENDRA_STATS_NET_TABLE_H_
