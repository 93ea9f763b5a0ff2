// The counting allocator of the leak line. This test program links
// util/heap_counter.cc as the program does; no other test program does.
#include "util/heap_counter.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace zendra {
namespace {

// The allocation functions are called directly: the compiler may leave out
// a new-expression whose block is deleted again.
TEST(HeapCounterTest, CountsEveryFormOfNewUntilDeleted) {
  const int64_t start = HeapBytesInUse();
  void* one = ::operator new(1000);
  void* many = ::operator new[](300);
  void* quiet = ::operator new(20, std::nothrow);
  void* quiet_many = ::operator new[](40, std::nothrow);
  void* empty = ::operator new(0);  // a block of its own, counted as one byte
  const int64_t in_use = HeapBytesInUse() - start;
  ::operator delete(one);
  ::operator delete[](many);
  ::operator delete(quiet, std::nothrow);
  ::operator delete[](quiet_many, std::nothrow);
  ::operator delete(empty);
  const int64_t after = HeapBytesInUse() - start;
  ASSERT_NE(quiet, nullptr);
  EXPECT_EQ(in_use, 1000 + 300 + 20 + 40 + 1);
  EXPECT_EQ(after, 0);
}

TEST(HeapCounterTest, MarkAndUseSinceGiveWhatStayedAllocated) {
  int64_t use = 0;
  MarkHeapUse(use);
  std::vector<std::unique_ptr<std::string>> kept;
  kept.push_back(std::make_unique<std::string>(5000, 'x'));
  {
    std::string freed(7000, 'y');
  }
  HeapUseSince(use);
  EXPECT_GE(use, 5000);
  EXPECT_LT(use, 5200);
  kept.clear();
  MarkHeapUse(use);
  HeapUseSince(use);
  EXPECT_EQ(use, 0);
}

}  // namespace
}  // namespace zendra
