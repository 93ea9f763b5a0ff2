// The file system's behaviour where the program leans on it, checked on the
// disk (in a temporary directory) and in memory alike, so that a test fed
// from memory sees what a run on the disk sees.
#include "util/memory_file_system.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "util/file_system.h"

namespace zendra {
namespace {

enum class Kind { kDisk, kMemory };

class FileSystemContractTest : public testing::TestWithParam<Kind> {
 protected:
  FileSystemContractTest() {
    if (GetParam() == Kind::kDisk) {
      fs_ = &DiskFileSystem();
      root_ = dir_.path();
    } else {
      fs_ = &memory_;
      root_ = "/base";
      memory_.AddDirectory(root_);
    }
  }

  std::string PathOf(std::string_view name) const { return root_ + "/" + std::string(name); }
  // Writes a file through the file system under test.
  void Put(std::string_view name, std::string_view bytes) {
    const std::string path = PathOf(name);
    const size_t slash = path.find_last_of('/');
    ASSERT_TRUE(fs_->CreateDirectories(path.substr(0, slash))) << name;
    std::unique_ptr<File> file = fs_->Open(path, FileAccess::kCreate);
    ASSERT_NE(file, nullptr) << name;
    ASSERT_EQ(file->Write(bytes.data(), bytes.size()), bytes.size()) << name;
  }
  // Writes a file by the name as written, beside the file system under test.
  void PutExactly(std::string_view name, std::string_view bytes) {
    if (GetParam() == Kind::kDisk) {
      ASSERT_TRUE(test::WriteTestFile(PathOf(name), bytes));
    } else {
      memory_.AddFile(PathOf(name), bytes);
    }
  }
  std::string Get(std::string_view name) {
    std::string bytes;
    return ReadWholeFile(*fs_, PathOf(name), bytes) ? bytes : "(none)";
  }
  std::unique_ptr<File> Open(std::string_view name, FileAccess access,
                             FileSharing sharing = FileSharing::kDefault,
                             FileStatus* status = nullptr) {
    return fs_->Open(PathOf(name), access, sharing, status);
  }

  test::TempDir dir_;
  MemoryFileSystem memory_;
  FileSystem* fs_ = nullptr;
  std::string root_;
};

TEST_P(FileSystemContractTest, NamesAreFoundWithoutRegardToCase) {
  Put("Fido/r50.sqd", "x");
  Put("Fido/Net/a.MSG", "y");
  const struct {
    const char* name;
    const char* found;
  } kCases[] = {
      {"Fido/r50.sqd", "Fido/r50.sqd"},
      {"FIDO/R50.SQD", "Fido/r50.sqd"},
      {"fido\\R50.Sqd", "Fido/r50.sqd"},
      {"Fido/R50.sqd", "Fido/r50.sqd"},
      {"fido/NET/A.msg", "Fido/Net/a.MSG"},
      {"fido/./net/a.msg", "Fido/./Net/a.MSG"},
      // A name one shorter or longer is another name; a missing component
      // keeps the rest as written.
      {"Fido/R50.SQ", "Fido/R50.SQ"},
      {"fido/R50.SQDX", "Fido/R50.SQDX"},
      {"Nope/R50.SQD", "Nope/R50.SQD"},
      {"fido/", "Fido/"},
  };
  for (const auto& row : kCases) {
    EXPECT_EQ(fs_->ResolvePath(PathOf(row.name)), PathOf(row.found)) << row.name;
  }
  EXPECT_TRUE(fs_->FileExists(PathOf("FIDO\\r50.SQD")));
  EXPECT_TRUE(fs_->DirectoryExists(PathOf("fido/net")));
  EXPECT_EQ(fs_->FileError(PathOf("fido")), EISDIR);
  EXPECT_EQ(fs_->FileError(PathOf("fido/missing")), ENOENT);
  EXPECT_EQ(fs_->FileError(PathOf("fido/r50.sqd/x")), ENOTDIR);
  EXPECT_EQ(fs_->DirectoryError(PathOf("FIDO")), 0);
  EXPECT_EQ(fs_->DirectoryError(PathOf("nope")), ENOENT);
  EXPECT_EQ(fs_->DirectoryError(PathOf("fido/r50.sqd")), ENOTDIR);
  // An existing file is opened under the name it has, and a file created
  // under another case is the one that exists.
  std::unique_ptr<File> file = Open("FIDO/R50.SQD", FileAccess::kReadOnly);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->path(), PathOf("Fido/r50.sqd"));
  Put("fido/net/A.MSG", "z");
  EXPECT_EQ(Get("Fido/Net/a.MSG"), "z");
  EXPECT_FALSE(fs_->FileExists(PathOf("Fido/Net/A.MSG")) &&
               fs_->ResolvePath(PathOf("Fido/Net/A.MSG")) == PathOf("Fido/Net/A.MSG"));
  // An exact name wins over another case.
  PutExactly("Fido/R50.SQD", "w");
  EXPECT_EQ(fs_->ResolvePath(PathOf("Fido/R50.SQD")), PathOf("Fido/R50.SQD"));
  EXPECT_EQ(Get("Fido/R50.SQD"), "w");
  EXPECT_EQ(Get("Fido/r50.sqd"), "x");
}

TEST_P(FileSystemContractTest, OpeningByAccess) {
  Put("f", "hello world");
  FileStatus status = FileStatus::kOk;
  EXPECT_EQ(Open("f", FileAccess::kCreateNew, FileSharing::kDefault, &status), nullptr);
  EXPECT_EQ(status, FileStatus::kExists);
  EXPECT_EQ(Open("missing", FileAccess::kReadOnly, FileSharing::kDefault, &status), nullptr);
  EXPECT_EQ(status, FileStatus::kNotFound);
  EXPECT_EQ(Open("missing", FileAccess::kReadWrite, FileSharing::kDefault, &status), nullptr);
  EXPECT_EQ(status, FileStatus::kNotFound);
  EXPECT_EQ(Open("no/dir", FileAccess::kCreate, FileSharing::kDefault, &status), nullptr);
  EXPECT_EQ(status, FileStatus::kNotFound);
  // A directory is no file.
  fs_->CreateDirectories(PathOf("d"));
  EXPECT_EQ(Open("d", FileAccess::kReadOnly, FileSharing::kDefault, &status), nullptr);
  EXPECT_EQ(status, FileStatus::kNoAccess);
  EXPECT_EQ(Open("d", FileAccess::kReadWrite), nullptr);

  std::unique_ptr<File> file = Open("f", FileAccess::kReadWrite);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->writable());
  EXPECT_EQ(file->Size(), 11u);
  char buffer[5];
  ASSERT_TRUE(file->ReadAt(6, buffer, 5));
  EXPECT_EQ(std::string(buffer, 5), "world");
  EXPECT_FALSE(file->ReadAt(8, buffer, 5));  // short read
  EXPECT_TRUE(file->WriteAt(13, "!", 1));    // the gap is zeros
  EXPECT_EQ(file->Size(), 14u);
  EXPECT_EQ(Get("f"), std::string("hello world\0\0!", 14));
  ASSERT_TRUE(file->Seek(5));
  EXPECT_TRUE(file->Truncate());
  EXPECT_EQ(file->Size(), 5u);
  EXPECT_EQ(Get("f"), "hello");
  EXPECT_FALSE(Open("f", FileAccess::kReadOnly)->writable());

  // Write-only appends to an existing file or makes a new one.
  std::unique_ptr<File> log = Open("log", FileAccess::kWriteOnly);
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->Write("ab", 2), 2u);
  log = Open("log", FileAccess::kWriteOnly);
  EXPECT_EQ(log->Size(), 2u);
  EXPECT_TRUE(log->Seek(2) && log->Write("c", 1) == 1);
  EXPECT_EQ(Get("log"), "abc");
  // Create empties an existing file.
  ASSERT_NE(Open("log", FileAccess::kCreate), nullptr);
  EXPECT_EQ(Get("log"), "");
}

// Every open File is a holder of its own, so two in one process fight as
// two processes would.
TEST_P(FileSystemContractTest, LocksOfOpenFilesConflict) {
  Put("base", "data");
  const struct {
    FileAccess first_access;
    FileSharing first;
    FileAccess second_access;
    FileSharing second;
    bool second_opens;
  } kCases[] = {
      {FileAccess::kReadWrite, FileSharing::kExclusive, FileAccess::kReadOnly,
       FileSharing::kDenyWrite, false},
      {FileAccess::kReadWrite, FileSharing::kExclusive, FileAccess::kReadWrite,
       FileSharing::kExclusive, false},
      {FileAccess::kReadOnly, FileSharing::kDenyWrite, FileAccess::kReadOnly,
       FileSharing::kDenyWrite, true},
      {FileAccess::kReadOnly, FileSharing::kDenyWrite, FileAccess::kReadWrite,
       FileSharing::kExclusive, false},
      {FileAccess::kReadOnly, FileSharing::kDenyWrite, FileAccess::kReadWrite,
       FileSharing::kDefault, true},
      {FileAccess::kReadWrite, FileSharing::kExclusive, FileAccess::kReadWrite,
       FileSharing::kDefault, true},
  };
  for (const auto& row : kCases) {
    std::unique_ptr<File> first = Open("base", row.first_access, row.first);
    ASSERT_NE(first, nullptr);
    FileStatus status = FileStatus::kOk;
    std::unique_ptr<File> second = Open("base", row.second_access, row.second, &status);
    EXPECT_EQ(second != nullptr, row.second_opens)
        << static_cast<int>(row.first) << " then " << static_cast<int>(row.second);
    if (!row.second_opens) {
      EXPECT_EQ(status, FileStatus::kLocked);
    }
  }
  // A lock goes with its file, and may be changed while the file is open.
  std::unique_ptr<File> reader = Open("base", FileAccess::kReadWrite, FileSharing::kDenyWrite);
  std::unique_ptr<File> other = Open("base", FileAccess::kReadOnly, FileSharing::kDenyWrite);
  EXPECT_FALSE(reader->Lock(FileSharing::kExclusive));
  other.reset();
  EXPECT_TRUE(reader->Lock(FileSharing::kExclusive));
  EXPECT_EQ(Open("base", FileAccess::kReadOnly, FileSharing::kDenyWrite), nullptr);
  EXPECT_TRUE(reader->Lock(FileSharing::kDenyWrite));
  EXPECT_NE(Open("base", FileAccess::kReadOnly, FileSharing::kDenyWrite), nullptr);
  // A write lock needs write access.
  EXPECT_FALSE(Open("base", FileAccess::kReadOnly)->Lock(FileSharing::kExclusive));
}

TEST_P(FileSystemContractTest, ListingDeletingAndRenaming) {
  for (const char* name : {"1.msg", "2.MSG", "10.Msg", ".5.msg", "readme.txt"}) Put(name, name);
  fs_->CreateDirectories(PathOf("3.msg"));
  std::vector<std::string> names = fs_->ListDirectory(root_, "*.MSG");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"1.msg", "10.Msg", "2.MSG"}));
  EXPECT_TRUE(fs_->ListDirectory(PathOf("missing"), "*").empty());

  // A file stays readable through a File open on it when its name goes.
  std::unique_ptr<File> open = Open("1.msg", FileAccess::kReadOnly);
  EXPECT_TRUE(fs_->DeleteFile(PathOf("1.MSG")));
  EXPECT_FALSE(fs_->DeleteFile(PathOf("1.msg")));
  EXPECT_FALSE(fs_->DeleteFile(PathOf("3.msg")));  // a directory
  char buffer[5];
  ASSERT_TRUE(open->ReadAt(0, buffer, 5));
  EXPECT_EQ(std::string(buffer, 5), "1.msg");

  EXPECT_EQ(fs_->RenameFileNoReplace(PathOf("readme.txt"), PathOf("2.msg")), FileStatus::kExists);
  EXPECT_EQ(Get("2.MSG"), "2.MSG");
  EXPECT_EQ(fs_->RenameFileNoReplace(PathOf("missing"), PathOf("4.msg")), FileStatus::kNotFound);
  EXPECT_EQ(fs_->RenameFileNoReplace(PathOf("README.TXT"), PathOf("4.msg")), FileStatus::kOk);
  EXPECT_EQ(Get("4.msg"), "readme.txt");
  EXPECT_FALSE(fs_->FileExists(PathOf("readme.txt")));
  EXPECT_TRUE(fs_->RenameFile(PathOf("4.msg"), PathOf("2.msg")));  // replaces 2.MSG
  EXPECT_EQ(Get("2.MSG"), "readme.txt");

  EXPECT_TRUE(fs_->CreateDirectories(PathOf("a\\b/c")));
  EXPECT_TRUE(fs_->DirectoryExists(PathOf("A/B/C")));
  EXPECT_FALSE(fs_->CreateDirectories(PathOf("2.msg/x")));
}

INSTANTIATE_TEST_SUITE_P(Both, FileSystemContractTest, testing::Values(Kind::kDisk, Kind::kMemory),
                         [](const testing::TestParamInfo<Kind>& info) {
                           return info.param == Kind::kDisk ? "Disk" : "Memory";
                         });

TEST(MemoryFileSystemTest, BuildsAndShowsFiles) {
  MemoryFileSystem fs;
  fs.AddFile("fido\\area.sqd", "abc");
  std::string bytes;
  ASSERT_TRUE(fs.GetFile("fido/area.sqd", bytes));
  EXPECT_EQ(bytes, "abc");
  EXPECT_FALSE(fs.GetFile("fido/AREA.SQD", bytes));  // names as written
  EXPECT_TRUE(fs.DirectoryExists("/FIDO"));
  // A read-only file opens for reading only, and is not replaced.
  fs.SetReadOnly("fido/area.sqd", true);
  std::unique_ptr<File> file = fs.Open("fido/area.sqd", FileAccess::kReadWrite);
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->writable());
  EXPECT_EQ(file->Write("x", 1), 0u);
  FileStatus status = FileStatus::kOk;
  EXPECT_EQ(fs.Open("fido/area.sqd", FileAccess::kCreate, FileSharing::kDefault, &status), nullptr);
  EXPECT_EQ(status, FileStatus::kNoAccess);
}

}  // namespace
}  // namespace zendra
