#include "stats/hash_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zendra {
namespace {

// Keys whose hashes collide often, across many doublings of the index: each
// is found as itself, and keys never added are not found.
TEST(HashIndexTest, FindsEveryKeyThroughCollisionsAndGrowth) {
  std::vector<std::string> keys;
  HashIndex index;
  auto hash_of = [](size_t i) { return i % 7; };
  for (size_t i = 0; i < 1000; ++i) {
    keys.push_back("key" + std::to_string(i));
    index.Insert(hash_of(i), static_cast<uint32_t>(i));
  }
  EXPECT_EQ(index.size(), 1000u);
  for (size_t i = 0; i < 1000; ++i) {
    const uint32_t found =
        index.Find(hash_of(i), [&](uint32_t number) { return keys[number] == keys[i]; });
    EXPECT_EQ(found, i);
  }
  EXPECT_EQ(index.Find(3, [&](uint32_t number) { return keys[number] == "key1000"; }),
            HashIndex::kNone);
  index.clear();
  EXPECT_EQ(index.Find(0, [](uint32_t) { return true; }), HashIndex::kNone);
}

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

}  // namespace
}  // namespace zendra
