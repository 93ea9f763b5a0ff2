// The nets of a group: per zone:net of the senders' addresses, the messages
// sent from it and the distinct names that sent them. A point counts in the
// net of its boss node; an address without a zone (the message carried none)
// is kept as zone 0.
//
// Each message costs one hash look-up of its (net, sender) pair; only the
// first message of a pair also looks up the net. Nets are kept in the order
// of first appearance with plain counters, and MergeFrom joins a table
// counted apart (another area) as if its messages had come after this
// table's.
#ifndef ZENDRA_STATS_NET_TABLE_H_
#define ZENDRA_STATS_NET_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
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
  // Counts one message of `sender` written from `from`.
  void Add(const FidoAddress& from, std::string_view sender);
  void MergeFrom(const NetTable& other);

  // messages descending, equal counts by zone, then net, ascending; at most
  // `limit` entries, valid until the next Add.
  std::vector<const NetEntry*> Ranked(size_t limit) const;

  size_t size() const { return entries_.size(); }
  const NetEntry& at(size_t index) const { return *entries_.at(index); }

 private:
  // The (net, sender) key: zone and net as four bytes, then the name.
  static void MakeKey(int16_t zone, int16_t net, std::string_view sender, std::string& key);
  NetEntry& FindOrAddNet(int16_t zone, int16_t net);
  // Counts a sender first seen in `net` under `key`.
  void AddSender(std::string_view key, size_t hash, NetEntry& net);

  std::vector<std::unique_ptr<NetEntry>> entries_;
  std::unordered_map<uint32_t, NetEntry*> nets_;
  // The (net, sender) pairs seen, in order, each with its net.
  std::deque<std::string> pair_keys_;
  std::vector<NetEntry*> pair_nets_;
  HashIndex pair_index_;  // of `pair_keys_`
  std::string key_;  // reused for every message
};

}  // namespace zendra

#endif  // ZENDRA_STATS_NET_TABLE_H_
