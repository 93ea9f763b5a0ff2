/*
 * Checks file access on the real disk, with names matched regardless of case and backslashes taken
 * as separators. Free functions resolve paths, list directories and read or write whole files,
 * while DiskFileSystem().Open returns a File, or null with the reason in an optional status. Each
 * test works in a temporary directory of its own, so the names it creates cannot meet those of
 * another test.
 */
#include "util/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/support/privileges.h"
#include "tests/support/temp_dir.h"

namespace zendra {
namespace {

using test::TempDir;
using test::WriteTestFile;

// Resolution goes component by component and returns the spelling found on disk, with backslashes
// turned into slashes.
TEST(FileSystemTest, NamesMatchWithoutRegardToCase) {
  TempDir dir;
  ASSERT_TRUE(WriteTestFile(dir.PathOf("Fido/r50.sqd"), "x"));
  EXPECT_EQ(ResolvePath(dir.path() + "/FIDO/R50.SQD"), dir.path() + "/Fido/r50.sqd");
  EXPECT_EQ(ResolvePath(dir.path() + "\\fido\\R50.Sqd"), dir.path() + "/Fido/r50.sqd");
  EXPECT_TRUE(FileExists(dir.path() + "\\FIDO\\r50.SQD"));
  EXPECT_TRUE(DirectoryExists(dir.path() + "/fido"));
  EXPECT_FALSE(FileExists(dir.path() + "/fido"));
  // Only the last component differs; a name one shorter or longer is
  // another name.
  EXPECT_EQ(ResolvePath(dir.path() + "/Fido/R50.sqd"), dir.path() + "/Fido/r50.sqd");
  EXPECT_EQ(ResolvePath(dir.path() + "/Fido/R50.SQ"), dir.path() + "/Fido/R50.SQ");
  // The directory still takes its spelling from the disk, fido becoming Fido, although the last
  // component matches nothing and stays as given.
  EXPECT_EQ(ResolvePath(dir.path() + "/fido/R50.SQDX"), dir.path() + "/Fido/R50.SQDX");
  // A missing component keeps the rest as written.
  EXPECT_EQ(ResolvePath(dir.path() + "/Nope/R50.SQD"), dir.path() + "/Nope/R50.SQD");
  // An exact name wins over another case.
  ASSERT_TRUE(WriteTestFile(dir.PathOf("Fido/R50.SQD"), "y"));
  // The directory now holds both r50.sqd and R50.SQD, so a search that took the first match
  // regardless of case could return the wrong one.
  EXPECT_EQ(ResolvePath(dir.path() + "/Fido/R50.SQD"), dir.path() + "/Fido/R50.SQD");
}

TEST(FileSystemTest, ListDirectoryByWildcardSkipsHiddenAndDirectories) {
  TempDir dir;
  for (const char* name : {"1.msg", "2.MSG", "10.Msg", ".5.msg", "readme.txt"}) {
    ASSERT_TRUE(WriteTestFile(dir.PathOf(name), ""));
  }
  ASSERT_EQ(mkdir(dir.PathOf("3.msg").c_str(), 0777), 0);
  std::vector<std::string> names = ListDirectory(dir.path(), "*.MSG");
  // Directory order is not fixed, so the names are sorted before comparing. 1.msg comes before
  // 10.Msg because a dot sorts below the digit 0.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"1.msg", "10.Msg", "2.MSG"}));
  // A pattern must cover the whole name: here ? takes B and * takes def, while in the next check
  // the final s is left over.
  EXPECT_TRUE(WildcardMatch("a?c*", "ABCdef"));
  EXPECT_FALSE(WildcardMatch("*.msg", "x.msgs"));
}

TEST(FileSystemTest, ReadWriteSeekTruncate) {
  TempDir dir;
  std::unique_ptr<File> file = DiskFileSystem().Open(dir.PathOf("f"), FileAccess::kCreate);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Write("hello world", 11), 11u);
  EXPECT_EQ(file->Size(), 11u);
  char buffer[5];
  ASSERT_TRUE(file->ReadAt(6, buffer, 5));
  EXPECT_EQ(std::string(buffer, 5), "world");
  // Only bytes 8 to 10 exist, three of the five wanted, and ReadAt counts a partial read as
  // failure.
  EXPECT_FALSE(file->ReadAt(8, buffer, 5));  // short read
  ASSERT_TRUE(file->Seek(5));
  // Truncate takes no length: it cuts at the current position, which the Seek set to 5.
  EXPECT_TRUE(file->Truncate());
  EXPECT_EQ(file->Size(), 5u);

  FileStatus status;
  // The name F differs from the existing f only in case, which is enough for kCreateNew to refuse
  // it.
  EXPECT_FALSE(DiskFileSystem().Open(dir.PathOf("F"), FileAccess::kCreateNew, FileSharing::kDefault,
                                     &status));
  EXPECT_EQ(status, FileStatus::kExists);
  EXPECT_TRUE(DiskFileSystem().Open(dir.PathOf("g"), FileAccess::kCreateNew));
}

TEST(FileSystemTest, ReadOnlyFilesOpenForReading) {
  TempDir dir;
  ASSERT_TRUE(WriteTestFile(dir.PathOf("ro"), "data"));
  chmod(dir.PathOf("ro").c_str(), 0444);
  // The child that gave up root rights must still be able to list and enter the directory to find
  // ro under the name RO.
  chmod(dir.path().c_str(), 0755);
  const std::string name = dir.PathOf("RO");
  // Root may write any file: the check runs in a child without root rights.
  EXPECT_EXIT(
      {
        if (!test::DropRootForTest()) std::exit(2);
        std::unique_ptr<File> file = DiskFileSystem().Open(name, FileAccess::kReadWrite);
        if (!file || file->writable()) std::exit(3);
        char buffer[4];
        std::exit(file->Read(buffer, 4) == 4 ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
}

// A lock belongs to the open File, so two Files in one process conflict. Holders of kDenyWrite can
// share a file, but kExclusive tolerates neither them nor another kExclusive.
TEST(FileSystemTest, SharingModesAreAdvisoryLocks) {
  TempDir dir;
  ASSERT_TRUE(WriteTestFile(dir.PathOf("base"), "data"));
  FileStatus status;
  std::unique_ptr<File> writer = DiskFileSystem().Open(dir.PathOf("base"), FileAccess::kReadWrite,
                                                       FileSharing::kExclusive, &status);
  ASSERT_TRUE(writer);
  EXPECT_FALSE(DiskFileSystem().Open(dir.PathOf("base"), FileAccess::kReadWrite,
                                     FileSharing::kDenyWrite, &status));
  EXPECT_EQ(status, FileStatus::kLocked);
  // Closing the File releases its exclusive lock, without which the two readers could not open.
  writer.reset();
  std::unique_ptr<File> reader1 =
      DiskFileSystem().Open(dir.PathOf("base"), FileAccess::kReadOnly, FileSharing::kDenyWrite);
  std::unique_ptr<File> reader2 =
      DiskFileSystem().Open(dir.PathOf("base"), FileAccess::kReadOnly, FileSharing::kDenyWrite);
  EXPECT_TRUE(reader1 && reader2);
  EXPECT_FALSE(
      DiskFileSystem().Open(dir.PathOf("base"), FileAccess::kReadWrite, FileSharing::kExclusive));
  EXPECT_FALSE(DiskFileSystem().Open(dir.PathOf("missing"), FileAccess::kReadOnly,
                                     FileSharing::kDefault, &status));
  EXPECT_EQ(status, FileStatus::kNotFound);
}

TEST(FileSystemTest, OnlyRegularFilesOpen) {
  TempDir dir;
  // Opening a FIFO for reading normally waits for a writer. None exists here, so an Open that
  // waited would hang the test.
  ASSERT_EQ(mkfifo(dir.PathOf("fifo").c_str(), 0666), 0);
  FileStatus status;
  // Neither blocks nor opens: a FIFO, a device or a directory is no file.
  EXPECT_FALSE(DiskFileSystem().Open(dir.PathOf("fifo"), FileAccess::kReadOnly,
                                     FileSharing::kDefault, &status));
  EXPECT_EQ(status, FileStatus::kNoAccess);
  EXPECT_FALSE(DiskFileSystem().Open("/dev/zero", FileAccess::kReadOnly));
  EXPECT_FALSE(DiskFileSystem().Open(dir.path(), FileAccess::kReadOnly));
}

TEST(FileSystemTest, CreateDirectoriesAndAtomicWrite) {
  TempDir dir;
  EXPECT_TRUE(CreateDirectories(dir.path() + "\\a\\b\\c"));
  EXPECT_TRUE(DirectoryExists(dir.PathOf("a/b/c")));
  EXPECT_TRUE(WriteFileAtomically(dir.PathOf("a/data"), "one"));
  // Had this made a second file named DATA, a/data would still read "one" below.
  EXPECT_TRUE(WriteFileAtomically(dir.PathOf("A/DATA"), "two"));  // replaces a/data
  std::string contents;
  ASSERT_TRUE(ReadWholeFile(dir.PathOf("a/data"), contents));
  EXPECT_EQ(contents, "two");
  EXPECT_FALSE(FileExists(dir.PathOf("a/data.tmp~")));
  // The parent directory is not created on the way, so the write fails.
  EXPECT_FALSE(WriteFileAtomically(dir.PathOf("missing/data"), "x"));
}

}  // namespace
}  // namespace zendra
