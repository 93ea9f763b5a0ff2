// The hash of a short text key, as the tables and the message base
// readers' memos pick their slots with it.
#ifndef ZENDRA_UTIL_TEXT_HASH_H_
#define ZENDRA_UTIL_TEXT_HASH_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zendra {

// The hash of a text key. A caller that looks a name up in several tables
// hashes it once and hands the hash on. Names and subjects are short: eight
// bytes are taken at a time with a multiplication each, and the result is
// mixed so that its low bits, which pick the slot, depend on every byte.
inline size_t TextHash(std::string_view text) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  const char* p = text.data();
  size_t left = text.size();
  uint64_t hash = left * kMultiplier;
  while (left >= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    hash = ((hash << 5 | hash >> 59) ^ word) * kMultiplier;
    p += 8;
    left -= 8;
  }
  if (left > 0) {
    // The last one to seven bytes as a little-endian word, read without a
    // loop: the end of the last eight bytes where the key has them, else two
    // words that overlap.
    uint64_t word;
    if (text.size() >= 8) {
      std::memcpy(&word, p + left - 8, sizeof word);
      word >>= 8 * (8 - left);
    } else if (left >= 4) {
      uint32_t low;
      uint32_t high;
      std::memcpy(&low, p, sizeof low);
      std::memcpy(&high, p + left - 4, sizeof high);
      word = low | uint64_t{high} << (8 * (left - 4));
    } else {
      auto byte = [](char c) { return uint64_t{static_cast<unsigned char>(c)}; };
      word = byte(p[0]) | byte(p[left / 2]) << (8 * (left / 2)) |
             byte(p[left - 1]) << (8 * (left - 1));
    }
    hash = ((hash << 5 | hash >> 59) ^ word) * kMultiplier;
  }
  hash ^= hash >> 32;
  hash *= 0xD6E8FEB86659FD93u;
  hash ^= hash >> 32;
  return static_cast<size_t>(hash);
}

}  // namespace zendra

#endif  // ZENDRA_UTIL_TEXT_HASH_H_
