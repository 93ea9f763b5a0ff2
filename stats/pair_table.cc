#include "stats/pair_table.h"

#include <functional>

#include "stats/count_table.h"

namespace zendra {

namespace {

// One hash of both names; ("ab", "c") and ("a", "bc") hash apart.
size_t PairHash(std::string_view from, std::string_view to) {
  const size_t h = std::hash<std::string_view>{}(from);
  return (h ^ (h >> 29)) * 0x9E3779B97F4A7C15ULL + std::hash<std::string_view>{}(to);
}

}  // namespace

void PairTable::Add(std::string_view from, std::string_view to, int32_t count) {
  const size_t hash = PairHash(from, to);
  const uint32_t found = index_.Find(hash, [&](uint32_t number) {
    const Pair& pair = pairs_[number];
    return From(pair) == from && To(pair) == to;
  });
  if (found != HashIndex::kNone) {
    pairs_[found].count += count;
    return;
  }
  pairs_.push_back(Pair{names_.size(), static_cast<uint32_t>(from.size()),
                        static_cast<uint32_t>(to.size()), count});
  names_.append(from);
  names_.append(to);
  index_.Insert(hash, static_cast<uint32_t>(pairs_.size() - 1));
}

void PairTable::MergeFrom(const PairTable& other) {
  for (const Pair& pair : other.pairs_) Add(other.From(pair), other.To(pair), pair.count);
}

std::vector<PairEntry> PairTable::Ranked(size_t limit) const {
  std::vector<const Pair*> all;
  all.reserve(pairs_.size());
  for (const Pair& pair : pairs_) all.push_back(&pair);
  std::vector<PairEntry> ranked;
  for (const Pair* pair :
       TopEntries(std::move(all), limit, [this](const Pair* a, const Pair* b) {
         if (a->count != b->count) return a->count > b->count;
         // char_traits<char> compares as unsigned char
         const int c = From(*a).compare(From(*b));
         if (c != 0) return c < 0;
         return To(*a) < To(*b);
       })) {
    ranked.push_back({From(*pair), To(*pair), pair->count});
  }
  return ranked;
}

}  // namespace zendra
