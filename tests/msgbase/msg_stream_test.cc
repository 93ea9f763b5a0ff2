/*
 * Checks byte streams held in memory and in disk files, and the search for files by pattern. Each
 * stream has one position that reads and writes share, and Truncate cuts or extends the stream
 * there, so a test seeks first to choose the new size. Read and Write return the number of bytes
 * moved, while a failure stays in the status for later calls to see.
 */
#include "msgbase/msg_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "tests/support/privileges.h"
#include "tests/support/temp_dir.h"

namespace zendra {
namespace {

// Leaves the position at the end. The count from Read is dropped, so a short read would show as
// trailing zeros and in the stream's status.
std::string ReadAll(MsgStream& stream) {
  std::string bytes(stream.GetSize(), '\0');
  stream.Seek(0);
  stream.Read(bytes.data(), bytes.size());
  return bytes;
}

TEST(MemoryStreamTest, GrowsAndShrinksInBlocks) {
  MemoryStream stream;
  EXPECT_EQ(0u, stream.BlockCountForTest());
  std::string data(20000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  EXPECT_EQ(data.size(), stream.Write(data.data(), data.size()));
  // With blocks of 8192 bytes, 20000 bytes fill two and put 3616 into a third. Cutting at 8192
  // must then leave one full block and no empty one behind it.
  EXPECT_EQ(3u, stream.BlockCountForTest());
  EXPECT_EQ(20000u, stream.GetSize());
  EXPECT_EQ(data, ReadAll(stream));

  stream.Seek(8192);
  EXPECT_TRUE(stream.Truncate());
  EXPECT_EQ(1u, stream.BlockCountForTest());
  EXPECT_EQ(data.substr(0, 8192), ReadAll(stream));
  stream.Seek(0);
  stream.Truncate();
  EXPECT_EQ(0u, stream.BlockCountForTest());
  EXPECT_TRUE(stream.ok());
}

TEST(MemoryStreamTest, ClearKeepsBlocksButNoBytes) {
  MemoryStream stream;
  const size_t kept = MemoryStream::kKeptBlocks;
  // Two blocks more than Clear keeps, so that it has some to free. The 'x' fill makes a leftover
  // byte differ from the zeros expected below.
  std::string data((kept + 2) * MemoryStream::kBlockSize, 'x');
  stream.Write(data.data(), data.size());
  char byte;
  stream.Seek(0);
  // Moves the position to 1, so that the next read, as long as the whole stream, asks for one byte
  // too many.
  stream.Read(&byte, 1);
  stream.Read(data.data(), data.size());  // fails: past the end
  EXPECT_FALSE(stream.ok());

  stream.Clear();
  EXPECT_TRUE(stream.ok());
  EXPECT_EQ(0u, stream.GetSize());
  EXPECT_EQ(0u, stream.GetPos());
  EXPECT_EQ(kept, stream.BlockCountForTest());
  EXPECT_TRUE(stream.View(0).empty());
  EXPECT_EQ(0u, stream.Read(&byte, 1));

  // The old bytes never show again: a gap reads as zeros, so does a
  // truncation beyond the end.
  stream.Seek(3);
  stream.Write("ab", 2);
  // The length is passed because the literal begins with NULs, where a string built from the
  // pointer alone would end.
  EXPECT_EQ(std::string("\0\0\0ab", 5), ReadAll(stream));
  EXPECT_EQ(std::string("\0\0\0ab", 5), std::string(stream.View(0)));
  stream.Clear();
  stream.Seek(4);
  stream.Truncate();
  EXPECT_EQ(std::string(4, '\0'), ReadAll(stream));
}

TEST(MemoryStreamTest, ReadingPastTheEndFailsAndSticks) {
  MemoryStream stream;
  stream.Write("abc", 3);
  stream.Seek(1);
  char buffer[8] = {};
  // From position 1 only two of the three bytes are left: a short read delivers them and still
  // sets the error.
  EXPECT_EQ(2u, stream.Read(buffer, 5));
  EXPECT_EQ("bc", std::string(buffer, 2));
  EXPECT_EQ(StreamStatus::kReadError, stream.Status());
  stream.Seek(0);
  // The error does not block later reads, and a complete read does not clear it.
  EXPECT_EQ(3u, stream.Read(buffer, 3));
  EXPECT_EQ(StreamStatus::kReadError, stream.Status());
  stream.ResetStatus();
  EXPECT_TRUE(stream.ok());
}

TEST(MemoryStreamTest, GapsAreZero) {
  MemoryStream stream;
  stream.Write("abcdefgh", 8);
  stream.Seek(2);
  stream.Truncate();
  stream.Seek(6);
  // Offsets 2 to 5 held "cdef" before the truncation. This write brings them back inside the
  // stream, where they must read as zeros.
  stream.Write("z", 1);
  EXPECT_EQ(std::string("ab\0\0\0\0z", 7), ReadAll(stream));
  stream.Seek(10);
  stream.Truncate();
  EXPECT_EQ(std::string("ab\0\0\0\0z\0\0\0", 10), ReadAll(stream));
}

TEST(MemoryStreamTest, CopyFromAcrossBlocks) {
  MemoryStream source;
  std::string data(5000, 'x');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  source.Write(data.data(), data.size());
  source.Seek(100);
  MemoryStream target;
  target.Seek(8000);
  target.Write("", 0);
  target.Seek(8000);
  // Takes the source from its position 100 to its end, 5000 - 100 = 4900 bytes, and lays them at
  // 8000 to 12899 in the target.
  EXPECT_TRUE(target.CopyFrom(source, 4900));
  EXPECT_EQ(12900u, target.GetSize());
  std::string copied(4900, '\0');
  target.Seek(8000);
  target.Read(copied.data(), copied.size());
  EXPECT_EQ(data.substr(100), copied);
  // Asking for more than the source holds.
  source.Seek(4990);
  // Only 10 bytes are left from 4990.
  EXPECT_FALSE(target.CopyFrom(source, 20));
}

TEST(FileStreamTest, OpenFailuresShowInStatus) {
  test::TempDir dir;
  FileStream missing(DiskFileSystem(), dir.PathOf("missing.bin"), FileAccess::kReadWrite);
  // Status says that the open failed, open_status says why. Read-write access does not create a
  // missing file.
  EXPECT_EQ(StreamStatus::kOpenError, missing.Status());
  EXPECT_EQ(FileStatus::kNotFound, missing.open_status());
  char byte;
  EXPECT_EQ(0u, missing.Read(&byte, 1));
  EXPECT_EQ(0u, missing.Write("x", 1));
  EXPECT_EQ(0u, missing.GetSize());
}

TEST(FileStreamTest, ReadWriteTruncate) {
  test::TempDir dir;
  std::string name = dir.PathOf("data.bin");
  {
    FileStream file(DiskFileSystem(), name, FileAccess::kCreate);
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(5u, file.Write("hello", 5));
    file.Seek(8);
    // Lands behind a gap at offsets 5 to 7, so the size becomes 9, not 6.
    file.Write("!", 1);
    EXPECT_EQ(9u, file.GetSize());
    file.Seek(3);
    file.Truncate();
    EXPECT_TRUE(file.ok());
  }
  // The scope above has destroyed the writing stream before its file is read back.
  EXPECT_EQ("hel", test::ReadTestFile(name));
  FileStream file(DiskFileSystem(), name, FileAccess::kReadOnly);
  char buffer[4] = {};
  EXPECT_EQ(3u, file.Read(buffer, 4));
  EXPECT_EQ(StreamStatus::kReadError, file.Status());
}

// A read-write open falls back to reading when writing is not permitted, which writable() reports.
// The child exits with 2 if it cannot drop root rights and with 1 if a check fails.
TEST(FileStreamTest, ReadOnlyFileOpensForReading) {
  test::TempDir dir;
  std::string name = dir.PathOf("ro.bin");
  ASSERT_TRUE(test::WriteTestFile(name, "data"));
  chmod(name.c_str(), 0444);
  chmod(dir.path().c_str(), 0555);
  // Checked in a child without root rights, for which the modes count.
  EXPECT_EXIT(
      {
        if (!test::DropRootForTest()) std::exit(2);
        FileStream file(DiskFileSystem(), name, FileAccess::kReadWrite);
        char buffer[4];
        bool ok = file.ok() && !file.writable() && file.Read(buffer, 4) == 4 &&
                  std::string(buffer, 4) == "data" && file.Write("x", 1) == 0 &&
                  file.Status() == StreamStatus::kWriteError;
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  // Without write permission on the directory, an ordinary user could not remove the files in it.
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ("data", test::ReadTestFile(name));
}

TEST(FileStreamTest, DenyWriteFailsWhileAnotherWrites) {
  test::TempDir dir;
  std::string name = dir.PathOf("locked.bin");
  ASSERT_TRUE(test::WriteTestFile(name, "data"));
  std::unique_ptr<File> writer =
      DiskFileSystem().Open(name, FileAccess::kReadWrite, FileSharing::kExclusive);
  ASSERT_NE(nullptr, writer);
  FileStream file(DiskFileSystem(), name, FileAccess::kReadWrite, FileSharing::kDenyWrite);
  EXPECT_EQ(StreamStatus::kOpenError, file.Status());
  EXPECT_EQ(FileStatus::kLocked, file.open_status());
  writer.reset();
  // Needs a new stream: the failed one keeps its open error after the writer has gone.
  FileStream again(DiskFileSystem(), name, FileAccess::kReadWrite, FileSharing::kDenyWrite);
  EXPECT_TRUE(again.ok());
}

TEST(DirSearchTest, ListsMatchingFiles) {
  test::TempDir dir;
  for (const char* name : {"1.MSG", "2.msg", "readme.txt", ".hidden.MSG"}) {
    ASSERT_TRUE(test::WriteTestFile(dir.PathOf(name), "x"));
  }
  ASSERT_TRUE(test::WriteTestFile(dir.PathOf("sub.MSG/inner"), "x"));
  DirSearch search(DiskFileSystem());
  std::vector<std::string> names;
  // The pattern takes a backslash as separator and ignores case. The dot file and the directory
  // sub.MSG match by ending but are left out.
  for (bool found = search.FindFirst(dir.path() + "\\*.MSG");
       found; found = search.FindNext()) {
    names.push_back(search.Name());
  }
  search.FindClose();
  // Sorted because a directory listing has no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"1.MSG", "2.msg"}), names);
  EXPECT_FALSE(search.FindFirst(dir.path() + "/*.SQD"));
}

}  // namespace
}  // namespace zendra
