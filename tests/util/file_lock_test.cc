#include "util/file_lock.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace zendra {
namespace {

// A missing file is created to be locked and goes again with the lock
// while nothing was written to it; a file that was there stays.
TEST(FileLockTest, FileCreatedForTheLockGoesWithIt) {
  test::TempDir dir;
  const std::string path = dir.PathOf("Zendra.Dat");
  int waits = 0;
  auto lock = FileLock::Acquire(path, [&waits] { ++waits; });
  ASSERT_NE(lock, nullptr);
  EXPECT_TRUE(test::TestFileExists(path));
  lock.reset();
  EXPECT_FALSE(test::TestFileExists(path));

  ASSERT_TRUE(test::WriteTestFile(path, ""));
  lock = FileLock::Acquire(path, [&waits] { ++waits; });
  ASSERT_NE(lock, nullptr);
  lock.reset();
  EXPECT_TRUE(test::TestFileExists(path));
  EXPECT_EQ(waits, 0);

  EXPECT_EQ(FileLock::Acquire(dir.PathOf("missing/Zendra.Dat"), {}), nullptr);
}

}  // namespace
}  // namespace zendra
