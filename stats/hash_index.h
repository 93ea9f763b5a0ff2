// Open-addressing hash indexes for the statistic tables.
//
// HashIndex indexes the entries of a table that keeps its entries itself,
// numbered from 0 in the order they were added. A slot holds an entry's
// number and its key's hash, so a look-up compares a key only when the
// hashes are equal, growing never hashes a key again, and adding an entry
// allocates nothing but the occasional doubling.
//
// IntKeyMap maps 64-bit keys (two numbers side by side) to a 32-bit value
// held in the slot itself: a look-up reads one slot and compares no text.
#ifndef ZENDRA_STATS_HASH_INDEX_H_
#define ZENDRA_STATS_HASH_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "util/text_hash.h"

namespace zendra {

class HashIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // The number of the entry whose key hashes to `hash` and for which
  // `same(number)` holds, or kNone.
  template <typename Same>
  uint32_t Find(size_t hash, Same same) const {
    if (slots_.empty()) return kNone;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.number == kNone) return kNone;
      if (slot.hash == hash && same(slot.number)) return slot.number;
    }
  }

  // Indexes entry `number`, whose key is not in the index yet.
  void Insert(size_t hash, uint32_t number) {
    // At most half the slots in use keeps the probe sequences short.
    if (2 * (used_ + 1) > slots_.size()) Grow();
    Place(hash, number);
    ++used_;
  }

  size_t size() const { return used_; }
  void clear() {
    slots_.clear();
    used_ = 0;
  }

 private:
  struct Slot {
    size_t hash = 0;
    uint32_t number = kNone;
  };

  void Place(size_t hash, uint32_t number) {
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i].number != kNone) i = (i + 1) & mask;
    slots_[i] = Slot{hash, number};
  }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    for (const Slot& slot : old) {
      if (slot.number != kNone) Place(slot.hash, slot.number);
    }
  }

  std::vector<Slot> slots_;  // a power of two of them, or none
  size_t used_ = 0;
};

class IntKeyMap {
 public:
  // The value of `key`, or nullptr. Valid until the next insertion.
  uint32_t* Find(uint64_t key) {
    if (slots_.empty()) return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (!slot.used) return nullptr;
      if (slot.key == key) return &slot.value;
    }
  }

  // The value of `key`; when the key is new it is added with `value` and
  // `added` is set. Valid until the next insertion.
  uint32_t& FindOrInsert(uint64_t key, uint32_t value, bool& added) {
    // At most half the slots in use keeps the probe sequences short.
    if (2 * (used_ + 1) > slots_.size()) Grow();
    size_t i = Home(key);
    for (; slots_[i].used; i = (i + 1) & mask_) {
      if (slots_[i].key == key) {
        added = false;
        return slots_[i].value;
      }
    }
    slots_[i] = Slot{key, value, true};
    ++used_;
    added = true;
    return slots_[i].value;
  }

  // Starts fetching the slot where a look-up of `key` begins, for a caller
  // that has other work to do before the look-up.
  void Prefetch(uint64_t key) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[Home(key)]);
  }

  // Calls `visit(key, value)` for every key, in no particular order.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const Slot& slot : slots_) {
      if (slot.used) visit(slot.key, slot.value);
    }
  }

  size_t size() const { return used_; }

 private:
  struct Slot {
    uint64_t key = 0;
    uint32_t value = 0;
    bool used = false;
  };

  // Fibonacci hashing: the top bits of the product spread keys that differ
  // in any bits.
  size_t Home(uint64_t key) const {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ULL) >> shift_) & mask_;
  }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    const size_t size = old.empty() ? 16 : old.size() * 2;
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    shift_ = 64;
    for (size_t s = size; s > 1; s >>= 1) --shift_;
    for (const Slot& slot : old) {
      if (!slot.used) continue;
      size_t i = Home(slot.key);
      while (slots_[i].used) i = (i + 1) & mask_;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;  // a power of two of them, or none
  size_t mask_ = 0;
  int shift_ = 64;
  size_t used_ = 0;
};

}  // namespace zendra

#endif  // ZENDRA_STATS_HASH_INDEX_H_
