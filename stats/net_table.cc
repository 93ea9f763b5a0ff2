#include "stats/net_table.h"

#include <algorithm>

#include "stats/count_table.h"

namespace zendra {

namespace {

uint32_t NetKey(int16_t zone, int16_t net) {
  return static_cast<uint32_t>(static_cast<uint16_t>(zone)) << 16 | static_cast<uint16_t>(net);
}

}  // namespace

void NetTable::MakeKey(int16_t zone, int16_t net, std::string_view sender, std::string& key) {
  const uint32_t k = NetKey(zone, net);
  key.assign({static_cast<char>(k >> 24), static_cast<char>(k >> 16), static_cast<char>(k >> 8),
              static_cast<char>(k)});
  key.append(sender);
}

NetEntry& NetTable::FindOrAddNet(int16_t zone, int16_t net) {
  auto [found, added] = nets_.emplace(NetKey(zone, net), nullptr);
  if (added) {
    auto entry = std::make_unique<NetEntry>();
    entry->zone = zone;
    entry->net = net;
    found->second = entry.get();
    entries_.push_back(std::move(entry));
  }
  return *found->second;
}

void NetTable::Add(const FidoAddress& from, std::string_view sender) {
  MakeKey(from.zone, from.net, sender, key_);
  auto found = pairs_.find(std::string_view(key_));
  NetEntry* entry;
  if (found != pairs_.end()) {
    entry = found->second;
  } else {
    entry = &FindOrAddNet(from.zone, from.net);
    ++entry->senders;
    pairs_.emplace(key_, entry);
  }
  ++entry->messages;
}

void NetTable::MergeFrom(const NetTable& other) {
  for (const auto& net : other.entries_) {
    FindOrAddNet(net->zone, net->net).messages += net->messages;
  }
  // A sender already seen in a net is not counted there again.
  for (const auto& [key, other_net] : other.pairs_) {
    if (pairs_.contains(key)) continue;
    NetEntry& net = FindOrAddNet(other_net->zone, other_net->net);
    ++net.senders;
    pairs_.emplace(key, &net);
  }
}

std::vector<const NetEntry*> NetTable::Ranked(size_t limit) const {
  std::vector<const NetEntry*> all;
  all.reserve(entries_.size());
  for (const auto& entry : entries_) all.push_back(entry.get());
  return TopEntries(std::move(all), limit, [](const NetEntry* a, const NetEntry* b) {
    if (a->messages != b->messages) return a->messages > b->messages;
    if (a->zone != b->zone) return a->zone < b->zone;
    return a->net < b->net;
  });
}

}  // namespace zendra
