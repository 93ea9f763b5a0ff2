/*
 * Counts texts by looking each key up in a hash index of entry numbers and appending unseen keys
 * to the entry list, which merging and ranking then read.
 */
#include "stats/count_table.h"

namespace zendra {

CountEntry& CountTable::FindOrAdd(std::string_view key, size_t hash) {
  const uint32_t found =
      index_.Find(hash, [&](uint32_t number) { return entries_[number].key == key; });
  if (found != HashIndex::kNone) return entries_[found];
  CountEntry& entry = entries_.emplace_back(CountEntry{std::string(key), 0});
  // The index holds positions, not keys, so this must be the number of the entry just appended;
  // entries are never removed, so stored numbers stay right.
  index_.Insert(hash, static_cast<uint32_t>(entries_.size() - 1));
  return entry;
}

void CountTable::MergeFrom(const CountTable& other) {
  for (const CountEntry& entry : other.entries_) Add(entry.key, TextHash(entry.key), entry.count);
}

std::vector<const CountEntry*> CountTable::Ranked(size_t limit) const {
  std::vector<const CountEntry*> all;
  all.reserve(entries_.size());
  for (const CountEntry& entry : entries_) all.push_back(&entry);
  return TopEntries(std::move(all), limit, [](const CountEntry* a, const CountEntry* b) {
    if (a->count != b->count) return a->count > b->count;
    return a->key < b->key;  // char_traits<char> compares as unsigned char
  });
}

}  // namespace zendra
