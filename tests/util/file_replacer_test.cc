#include "util/file_replacer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/privileges.h"
#include "tests/support/temp_dir.h"

namespace zendra {
namespace {

size_t FilesIn(const std::string& directory) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    (void)entry;
    ++count;
  }
  return count;
}

// A new version that is not committed (the run ended before) leaves the
// file and nothing beside it; a committed one replaces the file.
TEST(FileReplacerTest, OnlyACommittedVersionReplacesTheFile) {
  test::TempDir dir;
  const std::string name = dir.PathOf("r50.rpt");
  ASSERT_TRUE(test::WriteTestFile(name, "old"));
  {
    FileReplacer file;
    ASSERT_TRUE(file.Open(name));
    ASSERT_TRUE(file.Write("new"));
    ASSERT_TRUE(file.Finish());
    EXPECT_EQ(FilesIn(dir.path()), 2u);  // the old file and the new version
  }
  EXPECT_EQ(test::ReadTestFile(name), "old");
  EXPECT_EQ(FilesIn(dir.path()), 1u);

  FileReplacer file;
  ASSERT_TRUE(file.Open(name));
  ASSERT_TRUE(file.Write("new"));
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(test::ReadTestFile(name), "new");
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

// A file the runner may not write is not replaced, although its directory
// would allow the rename.
TEST(FileReplacerTest, ReadOnlyFileIsRefused) {
  test::TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const std::string name = dir.PathOf("r50.rpt");
  ASSERT_TRUE(test::WriteTestFile(name, "old"));
  ASSERT_EQ(chmod(name.c_str(), 0444), 0);
  // Root may write any file: the check runs in a child without root rights.
  EXPECT_EXIT(
      {
        if (!test::DropRootForTest()) std::exit(2);
        FileReplacer file;
        if (file.Open(name)) std::exit(3);
        std::exit(file.error() == "Permission denied" ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(test::ReadTestFile(name), "old");
}

}  // namespace
}  // namespace zendra
