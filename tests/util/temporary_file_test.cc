#include "util/temporary_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "tests/support/temp_dir.h"
#include "util/file_replacer.h"

namespace zendra {
namespace {

std::set<std::string> Names(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Makes `name` look an hour old, as a leftover of an earlier run.
void Age(const std::string& name) {
  const timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
}

// Each temporary file is new: a planted file or link of any name is never
// opened, and two files never share a name.
TEST(TemporaryFileTest, CreatedFreshUnderItsOwnName) {
  test::TempDir dir;
  std::string first, second;
  std::unique_ptr<File> a = CreateTemporaryFile(dir.path(), ".zendra-", ".pkt.tmp", first);
  std::unique_ptr<File> b = CreateTemporaryFile(dir.path(), ".zendra-", ".pkt.tmp", second);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(first.size(), dir.PathOf(".zendra-").size() + kTemporaryRandomLength + 8);
  EXPECT_TRUE(first.ends_with(".pkt.tmp"));
  // Locked while written: no one takes it for a leftover.
  const int other = open(first.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  EXPECT_FALSE(IsLeftoverTemporary(other));
  close(other);
  FileStatus status = FileStatus::kOk;
  std::string name;
  EXPECT_EQ(CreateTemporaryFile(dir.PathOf("missing"), ".x", "", name, &status), nullptr);
  EXPECT_EQ(status, FileStatus::kNotFound);
}

// Of the names that look like leftovers, only the runner's own plain files
// that no run holds and that are older than this run go.
TEST(TemporaryFileTest, LeftoversOfKilledRunsGo) {
  test::TempDir dir;
  const std::string middle(kTemporaryRandomLength, 'a');
  auto path = [&](const std::string& tag) { return dir.PathOf(".zendra-" + tag + ".pkt.tmp"); };
  const std::string stale = path(middle);
  const std::string fresh = path(std::string(kTemporaryRandomLength, 'b'));
  const std::string held = path(std::string(kTemporaryRandomLength, 'c'));
  const std::string link = path(std::string(kTemporaryRandomLength, 'd'));
  const std::string other_size = path("abc");
  for (const std::string& name : {stale, fresh, held, other_size}) {
    ASSERT_TRUE(test::WriteTestFile(name, "x"));
  }
  ASSERT_TRUE(test::WriteTestFile(dir.PathOf("victim"), "keep"));
  ASSERT_EQ(symlink(dir.PathOf("victim").c_str(), link.c_str()), 0);
  for (const std::string& name : {stale, held, link, other_size}) Age(name);
  const int holder = open(held.c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0);
  RemoveLeftoverTemporaries(dir.path(), ".zendra-", ".pkt.tmp");
  close(holder);
  const std::set<std::string> left = Names(dir.path());
  EXPECT_EQ(left.count(".zendra-" + middle + ".pkt.tmp"), 0u);
  for (const std::string& name : {fresh, held, link, other_size}) {
    EXPECT_EQ(left.count(std::filesystem::path(name).filename().string()), 1u) << name;
  }
  EXPECT_EQ(test::ReadTestFile(dir.PathOf("victim")), "keep");
}

// A file replaced by the replacer loses the leftover of a killed run.
TEST(TemporaryFileTest, TheReplacerRemovesItsLeftovers) {
  test::TempDir dir;
  const std::string leftover = dir.PathOf(".Zendra.Dat~Ab3xYz");
  ASSERT_TRUE(test::WriteTestFile(leftover, "half"));
  Age(leftover);
  FileReplacer file;
  ASSERT_TRUE(file.Open(dir.PathOf("Zendra.Dat")));
  ASSERT_TRUE(file.Write("data") && file.Commit()) << file.error();
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"Zendra.Dat"});
}

// A new version finished and waiting for its rename, of this run or
// another, is no leftover, whatever its file's time says: a second
// replacer of the same file leaves it alone.
TEST(TemporaryFileTest, AFinishedVersionWaitingForItsRenameIsNoLeftover) {
  test::TempDir dir;
  const std::string name = dir.PathOf("same.rpt");
  FileReplacer first;
  ASSERT_TRUE(first.Open(name));
  ASSERT_TRUE(first.Write("first") && first.Finish()) << first.error();
  for (const std::string& file : Names(dir.path())) Age(dir.PathOf(file));
  FileReplacer second;
  ASSERT_TRUE(second.Open(name));
  ASSERT_TRUE(second.Write("second") && second.Commit()) << second.error();
  EXPECT_TRUE(first.Commit()) << first.error();
  EXPECT_EQ(test::ReadTestFile(name), "first");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"same.rpt"});
}

}  // namespace
}  // namespace zendra
