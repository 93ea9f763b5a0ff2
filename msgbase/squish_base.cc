// The Squish base: its files opened, created and closed, the walk over the
// index, the header fields of the open message and the lastread pointers.
#include "msgbase/squish_base.h"

#include <algorithm>
#include <cstring>

#include "util/coding.h"

namespace zendra {

using squish::BaseHeader;
using squish::FrameHeader;
using squish::IndexRecord;
using squish::kBaseHeaderSize;
using squish::kFrameHeaderSize;
using squish::kIndexRecordSize;
using squish::kMsgHeaderSize;

namespace {

// The base path as the files are named: with a dot at its end.
std::string WithDot(std::string_view path) {
  std::string result(path);
  // An empty path becomes ".", "net" becomes "net.", and "net." stays as it is, so an extension
  // can be appended without checking for a dot.
  if (result.empty() || result.back() != '.') result.push_back('.');
  return result;
}

// The extension for new files follows the letter case of the base name: a
// base named in lower case gets lower-case extensions.
std::string NewExtension(std::string_view path_with_dot, std::string_view extension) {
  // Only the part behind the last slash or backslash decides the case: "/mail/NET." keeps capitals
  // although its directory is in lower case, while a single small letter, as in "Net.", is enough
  // for a lower-case extension.
  size_t slash = path_with_dot.find_last_of("/\\");
  std::string_view name =
      slash == std::string_view::npos ? path_with_dot : path_with_dot.substr(slash + 1);
  bool lower = std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  std::string result(extension);
  if (lower) {
    // The arithmetic holds for the capitals A to Z only, so the extension passed in must consist
    // of nothing else.
    for (char& c : result) c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

// Generic attribute bit to message header bit: the generic set leaves out
// the unused FTS-0001 bit 0x0400, so from file request on the header bit is
// one place higher. 0 for anything but a single generic bit.
uint32_t SquishAttrBit(uint32_t generic_bit) {
  // A value with more than one bit keeps a bit when ANDed with itself less one: 0x0006 & 0x0005 is
  // 0x0004, so it is refused. The highest accepted bit, 0x8000, shifts to 0x10000, which still
  // fits the 32-bit result.
  if (generic_bit == 0 || (generic_bit & (generic_bit - 1)) != 0 || generic_bit > 0x8000) return 0;
  return generic_bit < kAttrFileRequest ? generic_bit : generic_bit << 1;
}

// Number 0 marks an index record without a message. The walk passes over such records, and 0 also
// stands for "no current message".
bool IsUmsgidCurrent(uint32_t umsgid) { return umsgid != 0; }

}  // namespace

SquishBase::SquishBase(FileSystem& fs) : fs_(fs) {}

// Closing here lets a changed base header reach the disk even when the owner never called Close;
// after an earlier Close this does nothing.
SquishBase::~SquishBase() { Close(); }

std::string SquishBase::FileName(std::string_view extension) {
  return GetPath() + std::string(extension);
}

// Drops the file handles without writing anything, so an open base has to go through Close first
// or its changed base header is lost. It also forgets the open message, which Close keeps.
void SquishBase::ResetState() {
  index_rec_ = IndexRecord();
  frame_hdr_ = FrameHeader();
  frame_ofs_ = 0;
  is_new_ = false;
  base_hdr_ = BaseHeader();
  base_hdr_on_disk_.fill('\0');
  msg_hdr_ = squish::MsgHeader();
  header_orig_ = FidoAddress();
  header_dest_ = FidoAddress();
  index_pos_ = 0;
  // -1 because 0 is a valid position, that of the first index record.
  open_index_pos_ = -1;
  loaded_in_place_ = false;
  body_ = {};
  data_file_.reset();
  index_file_.reset();
  data_name_.clear();
  index_.clear();
  data_size_ = 0;
  window_.clear();
  // clear() alone would keep the memory of the window allocated.
  window_.shrink_to_fit();
  window_start_ = 0;
  window_length_ = 0;
  SetCurrent(0);
}

// --- The base.

bool SquishBase::OpenFiles(std::string_view path, BaseAccess access) {
  if (IsOpen()) Close();
  ResetState();
  SetPath(WithDot(path));
  // The names as they are on disk, looked up once.
  const std::string data_name = fs_.ResolvePath(FileName(squish::kDataExtension));
  const std::string index_name = fs_.ResolvePath(FileName(squish::kIndexExtension));
  // The data file's check yields the system's error number as well, so the caller can tell a
  // missing file from one it may not reach; for the index only existence is tested.
  if (const int error = fs_.FileError(data_name); error != 0) {
    SetError(MsgError::kSquishNoDataFile);
    SetSystemError(error);
    return false;
  }
  if (!fs_.FileExists(index_name)) {
    SetError(MsgError::kSquishNoIndexFile);
    return false;
  }
  // For failures once opening has begun: the reset releases whichever files are already held, and
  // the empty path makes the lastread methods return at once.
  auto fail = [this](MsgError code) {
    SetError(code);
    ResetState();
    SetPath("");
    return false;
  };
  const FileAccess file_access =
      access == BaseAccess::kReadWrite ? FileAccess::kReadWrite : FileAccess::kReadOnly;
  int system_error = 0;
  data_file_ = OpenBaseFile(fs_, data_name, file_access, FileSharing::kDenyWrite, system_error);
  if (data_file_ == nullptr) {
    SetSystemError(system_error);
    return fail(MsgError::kSquishOpenDataFile);
  }
  index_file_ = OpenBaseFile(fs_, index_name, file_access, FileSharing::kDenyWrite, system_error);
  if (index_file_ == nullptr) {
    SetSystemError(system_error);
    return fail(MsgError::kSquishOpenIndexFile);
  }

  // A data file too short for its base header is no base.
  if (!data_file_->ReadAt(0, base_hdr_on_disk_.data(), kBaseHeaderSize)) {
    return fail(MsgError::kSquishOpenDataFile);
  }
  squish::DecodeBaseHeader(base_hdr_on_disk_.data(), base_hdr_);
  // A base is written to only behind a base header of its own format.
  if (access == BaseAccess::kReadWrite && base_hdr_.length != kBaseHeaderSize) {
    return fail(MsgError::kSquishDamagedHeader);
  }
  data_size_ = data_file_->Size();
  data_name_ = data_file_->path();

  // The index is small (12 bytes a message) and read in one go; a partial
  // last record is never a message.
  index_.resize(index_file_->Size());
  index_file_->Seek(0);
  // Cut to the bytes really read, so that a short read leaves no zero-filled records at the end.
  index_.resize(index_file_->Read(index_.data(), index_.size()));

  window_.resize(kWindowSize);
  SetOpen(true);
  return true;
}

// Both files are made under an exclusive lock, the base header is written, and only then are the
// locks changed to the sharing that OpenFiles uses. The index starts out empty, in the file as in
// memory.
bool SquishBase::CreateFiles(std::string_view path) {
  if (IsOpen()) Close();
  ResetState();
  const std::string with_dot = WithDot(path);
  SetPath(with_dot);
  size_t slash = with_dot.find_last_of("/\\");
  // A slash at position 0 means the root directory, which needs no creating.
  if (slash != std::string::npos && slash > 0) fs_.CreateDirectories(with_dot.substr(0, slash));

  // An existing file is emptied only once this program holds its exclusive
  // lock, never under a tosser that is writing it.
  auto create = [&](std::string_view extension) -> std::unique_ptr<File> {
    std::string name = FileName(extension);
    std::unique_ptr<File> file;
    if (fs_.FileExists(name)) {
      file = fs_.Open(name, FileAccess::kReadWrite, FileSharing::kExclusive);
      // If emptying fails, the handle is dropped, so the caller sees the same null as for a failed
      // open and old contents are never taken for a new base.
      if (file != nullptr && !(file->Seek(0) && file->Truncate())) file.reset();
    } else {
      file = fs_.Open(with_dot + NewExtension(with_dot, extension), FileAccess::kCreate,
                      FileSharing::kExclusive);
    }
    return file;
  };
  auto fail = [this](MsgError code) {
    SetError(code);
    ResetState();
    SetPath("");
    return false;
  };
  data_file_ = create(squish::kDataExtension);
  if (data_file_ == nullptr) return fail(MsgError::kSquishCreateDataFile);
  index_file_ = create(squish::kIndexExtension);
  if (index_file_ == nullptr) return fail(MsgError::kSquishCreateIndexFile);

  base_hdr_ = BaseHeader();
  // The name is stored without the closing dot, "/mail/net" for "/mail/net.". WithDot guarantees
  // at least one character, so the subtraction cannot wrap.
  squish::SetFieldText(base_hdr_.name, std::string_view(with_dot).substr(0, with_dot.size() - 1));
  std::array<char, kBaseHeaderSize> bytes{};
  squish::EncodeBaseHeader(base_hdr_, bytes.data());
  if (!data_file_->WriteAt(0, bytes.data(), bytes.size()))
    return fail(MsgError::kSquishCreateDataFile);
  // Remembered as the state on disk, so that Close writes the header again only if something
  // changed after this.
  base_hdr_on_disk_ = bytes;
  data_size_ = kBaseHeaderSize;
  data_name_ = data_file_->path();
  data_file_->Lock(FileSharing::kDenyWrite);
  index_file_->Lock(FileSharing::kDenyWrite);
  window_.resize(kWindowSize);
  SetOpen(true);
  return true;
}

bool SquishBase::Exists(std::string_view path) {
  const std::string with_dot = WithDot(path);
  return fs_.FileExists(with_dot + std::string(squish::kDataExtension)) &&
         fs_.FileExists(with_dot + std::string(squish::kIndexExtension));
}

// The path and the data file's name are kept, so the lastread pointers can still be found after
// closing.
void SquishBase::Close() {
  if (!IsOpen()) return;
  SetOpen(false);
  // Encoding over a copy of the bytes on disk means that any byte the encoder leaves alone
  // compares equal, and only a changed field causes a write.
  std::array<char, kBaseHeaderSize> bytes = base_hdr_on_disk_;
  squish::EncodeBaseHeader(base_hdr_, bytes.data());
  if (bytes != base_hdr_on_disk_ && LockForWriting()) {
    WriteBaseHeaderIfChanged();
    UnlockAfterWriting();
  }
  // The open message, if any, stays readable; the files go.
  data_file_.reset();
  index_file_.reset();
  index_.clear();
  data_size_ = 0;
  window_.clear();
  window_.shrink_to_fit();
  window_length_ = 0;
}

// --- Navigation.

bool SquishBase::IndexRecordAt(int64_t position, IndexRecord& record) const {
  // The sign is tested before the cast, as a negative position would turn into a huge number. With
  // 30 bytes of index, position 24 fails because 24 + 12 is over 30: the partial record is
  // refused.
  if (position < 0 || static_cast<uint64_t>(position) + kIndexRecordSize > index_.size()) {
    return false;
  }
  squish::DecodeIndexRecord(index_.data() + position, record);
  return true;
}

// Positions are byte offsets into the index, not record numbers. Outside the index there is no
// current message and the position returns to 0; this is how the seek methods end a walk.
void SquishBase::LoadIndexPosition(int64_t position) {
  IndexRecord record;
  if (!IndexRecordAt(position, record)) {
    SetCurrent(0);
    index_pos_ = 0;
    return;
  }
  index_rec_ = record;
  index_pos_ = position;
  SetCurrent(static_cast<int32_t>(record.umsgid));
}

bool SquishBase::MsgExists(int32_t number) {
  IndexRecord record;
  for (int64_t pos = 0; IndexRecordAt(pos, record); pos += kIndexRecordSize) {
    // Without the second test, asking for number 0 would find an empty record.
    if (static_cast<int32_t>(record.umsgid) == number && IsUmsgidCurrent(record.umsgid)) {
      return true;
    }
  }
  return false;
}

// Takes the first record in index order whose number is at least the one asked for: with 3, 7, 0,
// 9, seeking 8 stops at 9, position 36. If none is found, there is no current message.
void SquishBase::Seek(int32_t number) {
  IndexRecord record;
  for (int64_t pos = 0; IndexRecordAt(pos, record); pos += kIndexRecordSize) {
    if (IsUmsgidCurrent(record.umsgid) && static_cast<int32_t>(record.umsgid) >= number) {
      LoadIndexPosition(pos);
      return;
    }
  }
  SetCurrent(0);
  index_pos_ = 0;
}

void SquishBase::SeekNext() {
  int64_t pos = index_pos_;
  IndexRecord record;
  // Leaves the loop at a record with a message or past the end, and LoadIndexPosition handles
  // both. With the numbers 5, 0, 8, it goes from position 0 over 12 to 24.
  do {
    pos += kIndexRecordSize;
  } while (IndexRecordAt(pos, record) && !IsUmsgidCurrent(record.umsgid));
  LoadIndexPosition(pos);
}

void SquishBase::SeekPrev() {
  int64_t pos = index_pos_;
  IndexRecord record;
  do {
    // From the first record this gives -12, which IndexRecordAt refuses, so the walk ends with no
    // current message.
    pos -= kIndexRecordSize;
  } while (IndexRecordAt(pos, record) && !IsUmsgidCurrent(record.umsgid));
  LoadIndexPosition(pos);
}

bool SquishBase::HasCurrent() { return GetCurrent() != 0; }

uint32_t SquishBase::GetPosition() { return static_cast<uint32_t>(index_pos_); }

void SquishBase::SetPosition(uint32_t position) { LoadIndexPosition(position); }

// The header holds the number the next message will get, so a next number of 1 gives 0 here.
int32_t SquishBase::GetHighMsgNum() { return static_cast<int32_t>(base_hdr_.next_umsgid - 1); }

uint32_t SquishBase::GetMsgCount() { return base_hdr_.num_msg; }

// --- Header fields.

std::string SquishBase::GetFrom() { return squish::FieldText(msg_hdr_.from); }
std::string SquishBase::GetTo() { return squish::FieldText(msg_hdr_.to); }
std::string SquishBase::GetSubject() { return squish::FieldText(msg_hdr_.subject); }
std::string_view SquishBase::FromView() { return squish::FieldView(msg_hdr_.from); }
std::string_view SquishBase::ToView() { return squish::FieldView(msg_hdr_.to); }
std::string_view SquishBase::SubjectView() { return squish::FieldView(msg_hdr_.subject); }
void SquishBase::SetFrom(std::string_view name) { squish::SetFieldText(msg_hdr_.from, name); }
void SquishBase::SetTo(std::string_view name) { squish::SetFieldText(msg_hdr_.to, name); }
void SquishBase::SetSubject(std::string_view subject) {
  squish::SetFieldText(msg_hdr_.subject, subject);
}

void SquishBase::GetFromAddress(FidoAddress& address) {
  // Cleared first, so that parts the base class does not fill hold nothing left over from the
  // caller.
  ClearAddress(address);
  MsgBase::GetFromAddress(address);
}

void SquishBase::GetToAddress(FidoAddress& address) {
  ClearAddress(address);
  MsgBase::GetToAddress(address);
}

void SquishBase::GetAddresses(FidoAddress& from, FidoAddress& to) {
  ClearAddress(from);
  ClearAddress(to);
  MsgBase::GetAddresses(from, to);
}

void SquishBase::SetHeaderAddresses(const FidoAddress& from, const FidoAddress& to) {
  header_orig_ = from;
  header_dest_ = to;
}

bool SquishBase::TestAttr(uint32_t generic_bit) {
  uint32_t bit = SquishAttrBit(generic_bit);
  // An unsupported bit maps to 0 and reads as not set; SetAttr ignores it likewise.
  return bit != 0 && (msg_hdr_.attr & bit) != 0;
}

void SquishBase::SetAttr(uint32_t generic_bit, bool on) {
  uint32_t bit = SquishAttrBit(generic_bit);
  if (bit == 0) return;
  msg_hdr_.attr = on ? msg_hdr_.attr | bit : msg_hdr_.attr & ~bit;
}

// Tests the header's own bit directly, without the mapping from generic bits.
bool SquishBase::IsRead() { return (msg_hdr_.attr & squish::kAttrRead) != 0; }

void SquishBase::SetRead(bool read) {
  msg_hdr_.attr = read ? msg_hdr_.attr | squish::kAttrRead : msg_hdr_.attr & ~squish::kAttrRead;
}

void SquishBase::GetWritten(MsgDateTime& date_time) {
  StampToDateTime(msg_hdr_.date_written.data(), date_time);
}

void SquishBase::GetArrived(MsgDateTime& date_time) {
  StampToDateTime(msg_hdr_.date_arrived.data(), date_time);
}

void SquishBase::SetWritten(const MsgDateTime& date_time) {
  DateTimeToStamp(date_time, msg_hdr_.date_written.data());
}

void SquishBase::SetArrived(const MsgDateTime& date_time) {
  DateTimeToStamp(date_time, msg_hdr_.date_arrived.data());
}

// --- Lastread pointers.

std::string SquishBase::LastReadName() {
  std::string name = FileName(squish::kLastReadExtension);
  // An existing file wins. The name is shorter than three characters when no data file was opened,
  // and there is then no stem to build on.
  if (fs_.FileExists(name) || data_name_.size() < 3) return name;
  // A new file goes beside the data file, its extension in the same case.
  const size_t stem = data_name_.size() - 3;
  bool lower = data_name_[stem] >= 'a' && data_name_[stem] <= 'z';
  return data_name_.substr(0, stem) + (lower ? "sql" : "SQL");
}

uint32_t SquishBase::GetLastRead(uint32_t user) {
  if (GetPath().empty()) return 0;
  std::unique_ptr<File> file =
      fs_.Open(LastReadName(), FileAccess::kReadOnly, FileSharing::kDenyWrite);
  char bytes[4];
  // Each user has four bytes, user 3 those from byte 12 on. The 64-bit product keeps large user
  // numbers from wrapping. A missing file or one too short for this user reads as 0.
  if (file == nullptr || !file->ReadAt(uint64_t{user} * 4, bytes, sizeof bytes)) return 0;
  return DecodeLE32(bytes);
}

void SquishBase::SetLastRead(uint32_t user, uint32_t value) {
  if (GetPath().empty()) return;
  if (!writable()) {
    SetError(MsgError::kSquishLocked);
    return;
  }
  // Opened for this one write and closed on return, so the exclusive lock is held only briefly.
  std::unique_ptr<File> file =
      fs_.Open(LastReadName(), FileAccess::kWriteOnly, FileSharing::kExclusive);
  if (file == nullptr) {
    SetError(MsgError::kSquishLocked);
    return;
  }
  char bytes[4];
  EncodeLE32(bytes, value);
  if (!file->WriteAt(uint64_t{user} * 4, bytes, sizeof bytes)) SetError(MsgError::kSquishWrite);
}

std::unique_ptr<MsgBase> NewSquishBase(FileSystem& fs) { return std::make_unique<SquishBase>(fs); }

}  // namespace zendra
