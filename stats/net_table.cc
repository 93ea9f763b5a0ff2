#include "stats/net_table.h"

#include <algorithm>
#include <functional>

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

void NetTable::AddSender(std::string_view key, size_t hash, NetEntry& net) {
  ++net.senders;
  pair_keys_.emplace_back(key);
  pair_nets_.push_back(&net);
  pair_index_.Insert(hash, static_cast<uint32_t>(pair_nets_.size() - 1));
}

void NetTable::Add(const FidoAddress& from, std::string_view sender) {
  MakeKey(from.zone, from.net, sender, key_);
  const size_t hash = std::hash<std::string_view>{}(key_);
  const uint32_t found =
      pair_index_.Find(hash, [&](uint32_t number) { return pair_keys_[number] == key_; });
  NetEntry* entry;
  if (found != HashIndex::kNone) {
    entry = pair_nets_[found];
  } else {
    entry = &FindOrAddNet(from.zone, from.net);
    AddSender(key_, hash, *entry);
  }
  ++entry->messages;
}

void NetTable::MergeFrom(const NetTable& other) {
  for (const auto& net : other.entries_) {
    FindOrAddNet(net->zone, net->net).messages += net->messages;
  }
  // A sender already seen in a net is not counted there again.
  for (size_t i = 0; i < other.pair_keys_.size(); ++i) {
    const std::string& key = other.pair_keys_[i];
    const size_t hash = std::hash<std::string_view>{}(key);
    if (pair_index_.Find(hash, [&](uint32_t number) { return pair_keys_[number] == key; }) !=
        HashIndex::kNone) {
      continue;
    }
    const NetEntry* other_net = other.pair_nets_[i];
    AddSender(key, hash, FindOrAddNet(other_net->zone, other_net->net));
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
