#include "util/text_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace zendra {
namespace {

// The hash reads the bytes behind the last whole word without a loop: it
// is the hash of the bytes taken one by one, for keys of every length and
// bytes of every value, however the key lies in memory.
TEST(TextHashTest, ShortEndsHashAsTheirBytes) {
  auto by_bytes = [](std::string_view text) {
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
    uint64_t hash = text.size() * kMultiplier;
    for (size_t at = 0; at < text.size(); at += 8) {
      uint64_t word = 0;
      for (size_t i = at; i < std::min(text.size(), at + 8); ++i) {
        word |= uint64_t{static_cast<unsigned char>(text[i])} << (8 * (i - at));
      }
      hash = ((hash << 5 | hash >> 59) ^ word) * kMultiplier;
    }
    hash ^= hash >> 32;
    hash *= 0xD6E8FEB86659FD93u;
    hash ^= hash >> 32;
    return static_cast<size_t>(hash);
  };
  std::string bytes;
  for (int i = 0; i < 64; ++i) bytes += static_cast<char>(i * 37 + 200);
  for (size_t start = 0; start < 8; ++start) {
    for (size_t size = 0; start + size <= bytes.size(); ++size) {
      const std::string_view key(bytes.data() + start, size);
      EXPECT_EQ(TextHash(key), by_bytes(key)) << "at " << start << ", " << size << " bytes";
    }
  }
}

// Keys of every length up to 40 are the same as themselves and differ from
// a copy with any one byte changed, and from a key one byte longer.
TEST(SameKeyTest, EveryLengthAndEveryPlaceOfADifference) {
  std::string bytes;
  for (int i = 0; i < 48; ++i) bytes += static_cast<char>(i * 53 + 7);
  for (size_t size = 0; size <= 40; ++size) {
    const std::string key = bytes.substr(0, size);
    std::string same = key;
    EXPECT_TRUE(SameKey(key, same)) << size;
    EXPECT_FALSE(SameKey(key, bytes.substr(0, size + 1))) << size;
    for (size_t at = 0; at < size; ++at) {
      std::string other = key;
      other[at] = static_cast<char>(other[at] ^ 0x20);
      EXPECT_FALSE(SameKey(key, other)) << size << " at " << at;
    }
  }
}

}  // namespace
}  // namespace zendra
