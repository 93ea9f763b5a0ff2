#include "stats/count_table.h"

namespace zendra {

void CountTable::Add(std::string_view key, int32_t count) {
  auto found = index_.find(key);
  if (found != index_.end()) {
    found->second->count += count;
    return;
  }
  auto entry = std::make_unique<CountEntry>();
  entry->key = std::string(key);
  entry->count = count;
  index_.emplace(entry->key, entry.get());
  entries_.push_back(std::move(entry));
}

void CountTable::MergeFrom(const CountTable& other) {
  for (const auto& entry : other.entries_) Add(entry->key, entry->count);
}

std::vector<const CountEntry*> CountTable::Ranked(size_t limit) const {
  std::vector<const CountEntry*> all;
  all.reserve(entries_.size());
  for (const auto& entry : entries_) all.push_back(entry.get());
  return TopEntries(std::move(all), limit, [](const CountEntry* a, const CountEntry* b) {
    if (a->count != b->count) return a->count > b->count;
    return a->key < b->key;  // char_traits<char> compares as unsigned char
  });
}

}  // namespace zendra
