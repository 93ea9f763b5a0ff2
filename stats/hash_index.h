// An open-addressing hash index over the entries of a table that keeps its
// entries itself, numbered from 0 in the order they were added. A slot
// holds an entry's number and its key's hash, so a look-up compares a key
// only when the hashes are equal, growing never hashes a key again, and
// adding an entry allocates nothing but the occasional doubling.
#ifndef ZENDRA_STATS_HASH_INDEX_H_
#define ZENDRA_STATS_HASH_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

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

}  // namespace zendra

#endif  // ZENDRA_STATS_HASH_INDEX_H_
