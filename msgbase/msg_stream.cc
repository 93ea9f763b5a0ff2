// Streams and the directory search.
#include "msgbase/msg_stream.h"

#include <algorithm>
#include <cstring>

namespace zendra {

namespace {

// The largest memory stream: message texts are addressed with 32 bits.
constexpr uint64_t kMaxMemorySize = 0xFFFFFFFFu;

}  // namespace

// Works in steps: 2500 bytes go as 1024, 1024 and 452. A short read is recorded in the status of
// `source`, a short write in that of this stream.
bool MsgStream::CopyFrom(MsgStream& source, uint64_t count) {
  char block[1024];
  while (count > 0) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(count, sizeof block));
    size_t got = source.Read(block, want);
    // Written before the short read is checked, so the bytes that did arrive are kept.
    if (Write(block, got) != got) return false;
    if (got != want) return false;
    count -= got;
  }
  return true;
}

// Truncate cuts at the current position, so Seek(0) has to come first.
void MsgStream::Clear() {
  Seek(0);
  Truncate();
  ResetStatus();
}

// --- FileStream

FileStream::FileStream(FileSystem& fs, std::string_view name, FileAccess access,
                       FileSharing sharing) {
  file_ = fs.Open(name, access, sharing, &open_status_);
  if (file_ == nullptr) Fail(StreamStatus::kOpenError);
}

FileStream::~FileStream() = default;

// A file that is not open yields 0 bytes, which counts as a short read unless `count` is 0.
size_t FileStream::Read(void* buffer, size_t count) {
  size_t done = file_ != nullptr ? file_->Read(buffer, count) : 0;
  if (done != count) Fail(StreamStatus::kReadError);
  return done;
}

size_t FileStream::Write(const void* buffer, size_t count) {
  size_t done = file_ != nullptr ? file_->Write(buffer, count) : 0;
  if (done != count) Fail(StreamStatus::kWriteError);
  return done;
}

bool FileStream::Seek(uint64_t position) {
  if (file_ != nullptr && file_->Seek(position)) return true;
  Fail(StreamStatus::kSeekError);
  return false;
}

uint64_t FileStream::GetPos() { return file_ != nullptr ? file_->Tell() : 0; }

uint64_t FileStream::GetSize() { return file_ != nullptr ? file_->Size() : 0; }

bool FileStream::Truncate() {
  if (file_ != nullptr && file_->Truncate()) return true;
  Fail(StreamStatus::kWriteError);
  return false;
}

bool FileStream::Flush() {
  if (file_ != nullptr && file_->Flush()) return true;
  Fail(StreamStatus::kWriteError);
  return false;
}

// --- MemoryStream

MemoryStream::~MemoryStream() = default;

// Only ever adds blocks; size_ stays as it is and is set by the caller.
void MemoryStream::Reserve(uint64_t size) {
  while (blocks_.size() * kBlockSize < size) {
    blocks_.push_back(std::make_unique<Block>());
    blocks_.back()->fill(0);
  }
}

void MemoryStream::ShrinkToSize() {
  // Rounds up to whole blocks: 8192 bytes need 1, 8193 need 2, and 0 needs none.
  size_t needed = static_cast<size_t>((size_ + kBlockSize - 1) / kBlockSize);
  if (blocks_.size() > needed) blocks_.resize(needed);
}

size_t MemoryStream::Read(void* buffer, size_t count) {
  // The position may lie behind the end, where the unsigned subtraction would wrap to a huge
  // number.
  uint64_t available = position_ < size_ ? size_ - position_ : 0;
  size_t todo = static_cast<size_t>(std::min<uint64_t>(count, available));
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < todo) {
    size_t offset = static_cast<size_t>(position_ % kBlockSize);
    // Stops at the block's end: 5 bytes from position 8190 are copied as 2 from the first block
    // and 3 from the second.
    size_t n = std::min(todo - done, kBlockSize - offset);
    std::memcpy(out + done, blocks_[position_ / kBlockSize]->data() + offset, n);
    done += n;
    position_ += n;
  }
  if (done != count) Fail(StreamStatus::kReadError);
  return done;
}

size_t MemoryStream::Write(const void* buffer, size_t count) {
  // All or nothing: a write that would pass the limit stores no byte. At position 0xFFFFFFF0, 15
  // bytes still fit and 16 fail. Comparing with the room left avoids an overflow in position_ +
  // count.
  if (count > kMaxMemorySize - std::min(position_, kMaxMemorySize)) {
    Fail(StreamStatus::kWriteError);
    return 0;
  }
  uint64_t end = position_ + count;
  // Reserve must precede ZeroGap, which touches blocks up to the position, and both must run while
  // size_ still marks the old end.
  Reserve(end);
  ZeroGap();
  const char* in = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    size_t offset = static_cast<size_t>(position_ % kBlockSize);
    size_t n = std::min(count - done, kBlockSize - offset);
    std::memcpy(blocks_[position_ / kBlockSize]->data() + offset, in + done, n);
    done += n;
    position_ += n;
  }
  size_ = std::max(size_, end);
  return done;
}

bool MemoryStream::Seek(uint64_t position) {
  if (position > kMaxMemorySize) {
    Fail(StreamStatus::kSeekError);
    return false;
  }
  position_ = position;
  return true;
}

// Can also lengthen the stream: with 100 bytes and position 20000 it reserves 3 blocks, zeroes
// bytes 100 to 19999 and sets the size to 20000.
bool MemoryStream::Truncate() {
  if (position_ > size_) {
    Reserve(position_);
    ZeroGap();
  }
  size_ = position_;
  ShrinkToSize();
  return true;
}

// To walk the whole stream, call again at position plus the length returned. With 10000 bytes,
// View(8000) gives 192 and View(8192) the other 1808. Growth does not move the bytes, as each
// block is allocated separately.
std::string_view MemoryStream::View(uint64_t position) {
  if (position >= size_) return {};
  size_t offset = static_cast<size_t>(position % kBlockSize);
  size_t n = static_cast<size_t>(std::min<uint64_t>(kBlockSize - offset, size_ - position));
  return std::string_view(blocks_[position / kBlockSize]->data() + offset, n);
}

void MemoryStream::Clear() {
  // Bytes left behind the end in kept blocks are zeroed by ZeroGap before a
  // write or truncation can expose them.
  if (blocks_.size() > kKeptBlocks) blocks_.resize(kKeptBlocks);
  size_ = 0;
  position_ = 0;
  ResetStatus();
}

// Does nothing when the position is at or before the end.
void MemoryStream::ZeroGap() {
  // A block kept by Truncate may still hold bytes behind the end.
  for (uint64_t gap = size_; gap < position_;) {
    size_t offset = static_cast<size_t>(gap % kBlockSize);
    size_t n = static_cast<size_t>(std::min<uint64_t>(position_ - gap, kBlockSize - offset));
    std::memset(blocks_[gap / kBlockSize]->data() + offset, 0, n);
    gap += n;
  }
}

// --- DirSearch

bool DirSearch::FindFirst(std::string_view mask) {
  size_t separator = mask.find_last_of("/\\");
  std::string directory;
  std::string_view name_mask = mask;
  if (separator != std::string_view::npos) {
    // A separator at index 0 is kept, so "/x" searches the root and not the current directory.
    directory = std::string(mask.substr(0, separator == 0 ? 1 : separator));
    name_mask = mask.substr(separator + 1);
  }
  if (directory.empty()) directory = ".";
  if (name_mask.empty()) name_mask = "*";
  // The listing is taken once; FindNext walks this copy and does not see later changes to the
  // directory.
  entries_ = fs_.ListDirectory(directory, name_mask);
  next_ = 0;
  return FindNext();
}

bool DirSearch::FindNext() {
  if (next_ >= entries_.size()) {
    name_.clear();
    return false;
  }
  name_ = entries_[next_++];
  return true;
}

// Name() keeps the last name until the next FindNext, which then finds nothing and clears it.
void DirSearch::FindClose() {
  entries_.clear();
  next_ = 0;
}

}  // namespace zendra
