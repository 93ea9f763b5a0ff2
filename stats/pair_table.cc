#include "stats/pair_table.h"

namespace zendra {

void PairTable::Add(std::string_view from, std::string_view to) {
  key_.assign(from);
  key_.push_back('\0');
  key_.append(to);
  pairs_.Add(key_);
}

std::vector<PairEntry> PairTable::Ranked(size_t limit) const {
  std::vector<PairEntry> ranked;
  for (const CountEntry* entry : pairs_.Ranked(limit)) {
    std::string_view key = entry->key;
    const size_t zero = key.find('\0');
    ranked.push_back({key.substr(0, zero), key.substr(zero + 1), entry->count});
  }
  return ranked;
}

}  // namespace zendra
