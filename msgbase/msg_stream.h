// Byte streams under the message bases: one interface over the files of a
// FileSystem (FileStream), growable memory (MemoryStream), and a directory
// search (DirSearch).
#ifndef ZENDRA_MSGBASE_MSG_STREAM_H_
#define ZENDRA_MSGBASE_MSG_STREAM_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/file_system.h"

namespace zendra {

// The first failure sticks until ResetStatus.
enum class StreamStatus {
  kOk = 0,
  kOpenError,  // FileStream: the file could not be opened
  kReadError,  // fewer bytes than asked for (end of stream or I/O error)
  kWriteError,
  kSeekError,
};

class MsgStream {
 public:
  virtual ~MsgStream() = default;

  // Bytes read from the current position; fewer than `count` only at the
  // end of the stream or on an error, and then the status is kReadError.
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Bytes written at the current position, overwriting and extending.
  virtual size_t Write(const void* buffer, size_t count) = 0;
  // The position may lie beyond the end: reading there fails, writing there
  // fills the gap with zero bytes. False (and kSeekError) on an error.
  virtual bool Seek(uint64_t position) = 0;
  virtual uint64_t GetPos() = 0;
  virtual uint64_t GetSize() = 0;
  // The stream ends at the current position.
  virtual bool Truncate() = 0;
  virtual bool Flush() = 0;
  // The bytes from `position` on that the stream holds together in memory,
  // up to the end of the stream or of their block; empty at or behind the
  // end and for streams that do not keep their bytes in memory.
  virtual std::string_view View(uint64_t /*position*/) { return {}; }
  // Empties the stream (position 0) and clears its status.
  virtual void Clear();

  // Copies `count` bytes from the current position of `source` in blocks of
  // at most 1024 bytes; false when fewer arrived or could be written.
  bool CopyFrom(MsgStream& source, uint64_t count);

  StreamStatus Status() const { return status_; }
  bool ok() const { return status_ == StreamStatus::kOk; }
  void ResetStatus() { status_ = StreamStatus::kOk; }

 protected:
  // Records `status` unless an earlier failure is already recorded.
  void Fail(StreamStatus status) {
    if (status_ == StreamStatus::kOk) status_ = status;
  }

 private:
  StreamStatus status_ = StreamStatus::kOk;
};

// A file opened through a FileSystem (util/file_system.h). Open failures
// show as kOpenError right after construction (open_status() tells why);
// such an object only fails every operation.
class FileStream : public MsgStream {
 public:
  FileStream(FileSystem& fs, std::string_view name, FileAccess access,
             FileSharing sharing = FileSharing::kDefault);
  ~FileStream() override;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  bool Seek(uint64_t position) override;
  uint64_t GetPos() override;
  uint64_t GetSize() override;
  bool Truncate() override;
  bool Flush() override;

  bool is_open() const { return file_ != nullptr; }
  FileStatus open_status() const { return open_status_; }
  // Whether the file could be opened for writing (a read-only file asked for
  // reading and writing is opened for reading only).
  bool writable() const { return file_ != nullptr && file_->writable(); }

 private:
  std::unique_ptr<File> file_;
  FileStatus open_status_ = FileStatus::kOk;
};

// A growable byte stream in memory, held as a list of blocks of kBlockSize
// bytes, so a large text never needs one large allocation. Its capacity
// grows and shrinks in whole blocks. Reading past the end is the only
// failure.
class MemoryStream : public MsgStream {
 public:
  static constexpr size_t kBlockSize = 8192;
  // Blocks Clear keeps: enough for nearly every message text, without
  // holding on to the memory of a rare huge one.
  static constexpr size_t kKeptBlocks = 8;

  MemoryStream() = default;
  ~MemoryStream() override;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  bool Seek(uint64_t position) override;
  uint64_t GetPos() override { return position_; }
  uint64_t GetSize() override { return size_; }
  bool Truncate() override;
  bool Flush() override { return true; }
  std::string_view View(uint64_t position) override;
  // Keeps up to kKeptBlocks blocks for the next contents.
  void Clear() override;

  // The number of blocks held (capacity / kBlockSize).
  size_t BlockCountForTest() const { return blocks_.size(); }

 private:
  using Block = std::array<char, kBlockSize>;
  // Makes room for `size` bytes, new bytes zero.
  void Reserve(uint64_t size);
  // Drops blocks beyond what size_ needs.
  void ShrinkToSize();
  // Zeroes the bytes from the end up to the position (within reserved blocks).
  void ZeroGap();

  std::vector<std::unique_ptr<Block>> blocks_;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};

// A directory search over FileSystem::ListDirectory: the mask is a directory
// and a wildcard name ("area\\*.MSG"), matched without regard to case. Only
// regular files are reported; directories and hidden files (names beginning
// with a dot) never are.
class DirSearch {
 public:
  explicit DirSearch(FileSystem& fs) : fs_(fs) {}
  ~DirSearch() = default;
  DirSearch(const DirSearch&) = delete;
  DirSearch& operator=(const DirSearch&) = delete;

  // Whether an entry was found; its name (without directory) is Name().
  bool FindFirst(std::string_view mask);
  bool FindNext();
  void FindClose();
  const std::string& Name() const { return name_; }

 private:
  FileSystem& fs_;
  std::string name_;
  std::vector<std::string> entries_;
  size_t next_ = 0;
};

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_MSG_STREAM_H_
