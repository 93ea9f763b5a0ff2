/*
 * Looks a name up by its hash and, when it is new, appends its bytes to the shared text and
 * records a span, whose position is the number.
 */
#include "stats/name_numbers.h"

namespace zendra {

uint32_t NameNumbers::Number(std::string_view name, size_t hash) {
  const uint32_t found = index_.Find(hash, [&](uint32_t number) { return Name(number) == name; });
  if (found != HashIndex::kNone) return found;
  spans_.push_back(Span{text_.size(), name.size(), hash});
  text_.append(name);
  const uint32_t number = static_cast<uint32_t>(spans_.size() - 1);
  index_.Insert(hash, number);
  return number;
}

std::vector<uint32_t> NameNumbers::NumbersOf(const NameNumbers& other) {
  std::vector<uint32_t> numbers;
  numbers.reserve(other.spans_.size());
  for (uint32_t n = 0; n < other.spans_.size(); ++n) {
    // The hash kept in the span spares hashing the name again.
    numbers.push_back(Number(other.Name(n), other.spans_[n].hash));
  }
  return numbers;
}

}  // namespace zendra
