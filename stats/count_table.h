// A table of counted texts: one entry per distinct key with a plain
// counter, kept in the order of first appearance, with a hash index beside
// it so that a count costs one look-up, and a new key one allocation at
// most (its text, when it is too long to be kept inside the entry). The programs and the sender and
// receiver pairs of a group are counted in such tables.
//
// The shape suits tables counted apart and joined later: MergeFrom adds
// another table's counts and appends its new keys in its own order, so
// joining per-area tables in configuration order gives the table one scan
// over all areas would have made.
#ifndef ZENDRA_STATS_COUNT_TABLE_H_
#define ZENDRA_STATS_COUNT_TABLE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "stats/hash_index.h"

namespace zendra {

struct CountEntry {
  std::string key;
  int32_t count = 0;
};

class CountTable {
 public:
  // Adds `count` to the entry of exactly this key, appending a new entry
  // when there is none. Keys are not cut: a caller that wants a limit cuts
  // before counting.
  void Add(std::string_view key, int32_t count = 1) { Add(key, TextHash(key), count); }
  // The same with the key's TextHash at hand.
  void Add(std::string_view key, size_t hash, int32_t count = 1) {
    FindOrAdd(key, hash).count += count;
  }
  // The entry of exactly this key, appended with count 0 when there is
  // none. It stays where it is while entries are added.
  CountEntry& FindOrAdd(std::string_view key, size_t hash);
  // Adds every entry of `other`, in its order.
  void MergeFrom(const CountTable& other);

  // The entries by count descending, equal counts by key ascending (unsigned
  // bytes, the shorter key first); at most `limit` of them. The pointers
  // are valid until the next Add.
  std::vector<const CountEntry*> Ranked(size_t limit) const;

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // In the order of first appearance.
  const CountEntry& at(size_t index) const { return entries_.at(index); }

 private:
  // A deque: adding never moves the entries.
  std::deque<CountEntry> entries_;
  HashIndex index_;  // of `entries_`, by key
};

// The first `limit` entries of `entries` by the order `before`, which must
// be a strict total order (ties broken by the entries' names), sorted.
template <typename Entry, typename Before>
std::vector<const Entry*> TopEntries(std::vector<const Entry*> entries, size_t limit,
                                     Before before) {
  limit = std::min(limit, entries.size());
  std::partial_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(limit),
                    entries.end(), before);
  entries.resize(limit);
  return entries;
}

// Re-sorts so that, among entries the comparison leaves equal, the previous
// order is reversed: the result of inserting the entries one by one, each
// before the first entry that does not come before it.
template <typename Pointer, typename Before>
void ResortReversingTies(std::vector<Pointer>& entries, Before before) {
  std::reverse(entries.begin(), entries.end());
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const Pointer& a, const Pointer& b) { return before(*a, *b); });
}

}  // namespace zendra

#endif  // ZENDRA_STATS_COUNT_TABLE_H_
