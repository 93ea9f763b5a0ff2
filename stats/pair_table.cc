/*
 * Counts pairs under one 64-bit key, the sender's number in the upper half and the receiver's in
 * the lower, whose top bit tells which table the receiver's number belongs to. Merging and ranking
 * take the key apart again by that bit.
 */
#include "stats/pair_table.h"

#include "stats/count_table.h"
#include "stats/user_table.h"

namespace zendra {

void PairTable::Add(uint32_t from, uint32_t to, uint32_t count) {
  bool added;
  uint32_t& slot = counts_.FindOrInsert(Key(from, to), count, added);
  // A new slot already holds `count`: a pair first met with 3 stays 3, not 6.
  if (!added) slot += count;
}

void PairTable::MergeFrom(const PairTable& other, const std::vector<uint32_t>& from_numbers) {
  const std::vector<uint32_t> to_numbers = receivers_.NumbersOf(other.receivers_);
  other.counts_.ForEach([&](uint64_t key, uint32_t count) {
    // Key (2, 0x80000001) becomes sender from_numbers[2] and receiver kByName | to_numbers[1];
    // without the bit, the receiver is a user too and goes through `from_numbers`.
    const uint32_t to = static_cast<uint32_t>(key & UINT32_MAX);
    Add(from_numbers[key >> 32],
        (to & kByName) != 0 ? kByName | to_numbers[to & ~kByName] : from_numbers[to], count);
  });
}

std::vector<PairEntry> PairTable::Ranked(size_t limit, const UserTable& users) const {
  std::vector<PairEntry> all;
  all.reserve(counts_.size());
  counts_.ForEach([&](uint64_t key, uint32_t count) {
    const uint32_t to = static_cast<uint32_t>(key & UINT32_MAX);
    all.push_back(
        PairEntry{users.Numbered(static_cast<uint32_t>(key >> 32)).name,
                  (to & kByName) != 0 ? receivers_.Name(to & ~kByName) : users.Numbered(to).name,
                  static_cast<int32_t>(count)});
  });
  // Taken only once `all` is complete, as its growth could move the entries.
  std::vector<const PairEntry*> pointers;
  pointers.reserve(all.size());
  for (const PairEntry& entry : all) pointers.push_back(&entry);
  std::vector<PairEntry> ranked;
  for (const PairEntry* entry :
       TopEntries(std::move(pointers), limit, [](const PairEntry*a, const PairEntry*b) {
         if (a->count != b->count) return a->count > b->count;
         // char_traits<char> compares as unsigned char
         const int c = a->from.compare(b->from);
         if (c != 0) return c < 0;
         return a->to < b->to;
       })) {
    // Copied, since `all` ends with this call; the names still view the tables' texts.
    ranked.push_back(*entry);
  }
  return ranked;
}

}  // namespace zendra
