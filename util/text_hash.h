// Short text keys (names, subjects, addresses) as the tables and the
// message base readers' memos hash and compare them.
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

// Whether two keys are the same bytes. Keys are mostly shorter than 32
// bytes: those are compared as words that overlap, read within the keys,
// without a call.
inline bool SameKey(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* const p = a.data();
  const char* const q = b.data();
  auto word_at = [](const char* at) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
  };
  if (n >= 8) {
    if (n > 32) return std::memcmp(p, q, n) == 0;
    uint64_t differ = (word_at(p) ^ word_at(q)) | (word_at(p + n - 8) ^ word_at(q + n - 8));
    if (n > 16) {
      differ |= (word_at(p + 8) ^ word_at(q + 8)) | (word_at(p + n - 16) ^ word_at(q + n - 16));
    }
    return differ == 0;
  }
  if (n >= 4) {
    uint32_t p_first;
    uint32_t q_first;
    uint32_t p_last;
    uint32_t q_last;
    std::memcpy(&p_first, p, 4);
    std::memcpy(&q_first, q, 4);
    std::memcpy(&p_last, p + n - 4, 4);
    std::memcpy(&q_last, q + n - 4, 4);
    return ((p_first ^ q_first) | (p_last ^ q_last)) == 0;
  }
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != q[i]) return false;
  }
  return true;
}

}  // namespace zendra

#endif  // ZENDRA_UTIL_TEXT_HASH_H_
