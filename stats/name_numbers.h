// Names numbered from 0 in the order of first appearance, for tables keyed
// by names: a table keyed by a pair of names, or by a number and a name,
// keys its entries by the names' numbers and compares no text per message.
// All names are kept one after the other in one text, so a new name
// allocates nothing but the occasional growth; a name's look-up is one
// probe of a small index.
#ifndef ZENDRA_STATS_NAME_NUMBERS_H_
#define ZENDRA_STATS_NAME_NUMBERS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stats/hash_index.h"

namespace zendra {

class NameNumbers {
 public:
  // The number of exactly this name, the next one when it is new. `hash`
  // is TextHash(name).
  uint32_t Number(std::string_view name, size_t hash);
  uint32_t Number(std::string_view name) { return Number(name, TextHash(name)); }

  // The name of a number. Valid until the next new name.
  std::string_view Name(uint32_t number) const {
    const Span& span = spans_[number];
    return std::string_view(text_).substr(span.offset, span.size);
  }
  size_t size() const { return spans_.size(); }
  void clear() {
    text_.clear();
    spans_.clear();
    index_.clear();
  }

  // For each number of `other`, the number of its name here; names new here
  // are added in `other`'s order.
  std::vector<uint32_t> NumbersOf(const NameNumbers& other);

 private:
  struct Span {
    size_t offset;
    size_t size;
    size_t hash;
  };

  std::string text_;
  std::vector<Span> spans_;
  HashIndex index_;  // of `spans_`
};

}  // namespace zendra

#endif  // ZENDRA_STATS_NAME_NUMBERS_H_
