/*
 * Counts messages and distinct senders per net. Add looks for the pair of net and sender first, so
 * a known pair only raises the message count, while a new one also raises the net's senders.
 * MergeFrom adds another table's counts under this table's sender numbers.
 */
#include "stats/net_table.h"

#include "stats/count_table.h"

namespace zendra {

namespace {

// Going through uint16_t keeps a negative net's sign bits out of the zone half: zone 2, net -1
// gives 0x0002FFFF.
uint32_t NetKey(int16_t zone, int16_t net) {
  return static_cast<uint32_t>(static_cast<uint16_t>(zone)) << 16 | static_cast<uint16_t>(net);
}

uint64_t PairKey(uint32_t net_key, uint32_t sender) { return uint64_t{net_key} << 32 | sender; }

}  // namespace

uint32_t NetTable::FindOrAddNet(int16_t zone, int16_t net) {
  // For a known net emplace changes nothing and returns the stored index; the size offered here is
  // the index the push_back below fills.
  auto [found, added] = nets_.emplace(NetKey(zone, net), static_cast<uint32_t>(entries_.size()));
  if (added) {
    NetEntry entry;
    entry.zone = zone;
    entry.net = net;
    entries_.push_back(entry);
  }
  return found->second;
}

void NetTable::Add(const FidoAddress& from, uint32_t sender) {
  const uint64_t key = PairKey(NetKey(from.zone, from.net), sender);
  if (const uint32_t* net = pairs_.Find(key)) {
    ++entries_[*net].messages;
    return;
  }
  const uint32_t net = FindOrAddNet(from.zone, from.net);
  bool added;
  pairs_.FindOrInsert(key, net, added);
  ++entries_[net].senders;
  ++entries_[net].messages;
}

void NetTable::MergeFrom(const NetTable& other, const std::vector<uint32_t>& sender_numbers) {
  for (const NetEntry& net : other.entries_) {
    entries_[FindOrAddNet(net.zone, net.net)].messages += net.messages;
  }
  // A sender already seen in a net is not counted there again.
  other.pairs_.ForEach([&](uint64_t key, uint32_t other_net) {
    const NetEntry& net = other.entries_[other_net];
    bool added;
    const uint32_t mine = FindOrAddNet(net.zone, net.net);
    // The key's low half is a sender number of the other table, so sender_numbers must have an
    // element for each one.
    pairs_.FindOrInsert(PairKey(static_cast<uint32_t>(key >> 32), sender_numbers[key & UINT32_MAX]),
                        mine, added);
    if (added) ++entries_[mine].senders;
  });
}

std::vector<const NetEntry*> NetTable::Ranked(size_t limit) const {
  std::vector<const NetEntry*> all;
  all.reserve(entries_.size());
  for (const NetEntry& entry : entries_) all.push_back(&entry);
  return TopEntries(std::move(all), limit, [](const NetEntry* a, const NetEntry* b) {
    // Ties go by zone, then net, so the ranking does not depend on insertion order.
    if (a->messages != b->messages) return a->messages > b->messages;
    if (a->zone != b->zone) return a->zone < b->zone;
    return a->net < b->net;
  });
}

}  // namespace zendra
