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

}  // namespace
}  // namespace zendra
