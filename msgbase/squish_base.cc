#include "msgbase/squish_base.h"

#include <algorithm>
#include <cstring>

#include "util/byte_search.h"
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
  if (result.empty() || result.back() != '.') result.push_back('.');
  return result;
}

// The extension for new files follows the letter case of the base name: a
// base named in lower case gets lower-case extensions.
std::string NewExtension(std::string_view path_with_dot, std::string_view extension) {
  size_t slash = path_with_dot.find_last_of("/\\");
  std::string_view name =
      slash == std::string_view::npos ? path_with_dot : path_with_dot.substr(slash + 1);
  bool lower = std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  std::string result(extension);
  if (lower) {
    for (char& c : result) c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

// Generic attribute bit to message header bit: the generic set leaves out
// the unused FTS-0001 bit 0x0400, so from file request on the header bit is
// one place higher. 0 for anything but a single generic bit.
uint32_t SquishAttrBit(uint32_t generic_bit) {
  if (generic_bit == 0 || (generic_bit & (generic_bit - 1)) != 0 || generic_bit > 0x8000) return 0;
  return generic_bit < kAttrFileRequest ? generic_bit : generic_bit << 1;
}

bool IsUmsgidCurrent(uint32_t umsgid) { return umsgid != 0; }

}  // namespace

SquishBase::SquishBase(FileSystem& fs) : fs_(fs) {}

SquishBase::~SquishBase() { Close(); }

std::string SquishBase::FileName(std::string_view extension) {
  return GetPath() + std::string(extension);
}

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
  open_index_pos_ = -1;
  loaded_in_place_ = false;
  body_ = {};
  data_file_.reset();
  index_file_.reset();
  data_name_.clear();
  index_.clear();
  data_size_ = 0;
  window_.clear();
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
  if (const int error = fs_.FileError(data_name); error != 0) {
    SetError(MsgError::kSquishNoDataFile);
    SetSystemError(error);
    return false;
  }
  if (!fs_.FileExists(index_name)) {
    SetError(MsgError::kSquishNoIndexFile);
    return false;
  }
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
  data_size_ = data_file_->Size();
  data_name_ = data_file_->path();

  // The index is small (12 bytes a message) and read in one go; a partial
  // last record is never a message.
  index_.resize(index_file_->Size());
  index_file_->Seek(0);
  index_.resize(index_file_->Read(index_.data(), index_.size()));

  window_.resize(kWindowSize);
  SetOpen(true);
  return true;
}

bool SquishBase::CreateFiles(std::string_view path) {
  if (IsOpen()) Close();
  ResetState();
  const std::string with_dot = WithDot(path);
  SetPath(with_dot);
  size_t slash = with_dot.find_last_of("/\\");
  if (slash != std::string::npos && slash > 0) fs_.CreateDirectories(with_dot.substr(0, slash));

  // An existing file is emptied only once this program holds its exclusive
  // lock, never under a tosser that is writing it.
  auto create = [&](std::string_view extension) -> std::unique_ptr<File> {
    std::string name = FileName(extension);
    std::unique_ptr<File> file;
    if (fs_.FileExists(name)) {
      file = fs_.Open(name, FileAccess::kReadWrite, FileSharing::kExclusive);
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
  squish::SetFieldText(base_hdr_.name, std::string_view(with_dot).substr(0, with_dot.size() - 1));
  std::array<char, kBaseHeaderSize> bytes{};
  squish::EncodeBaseHeader(base_hdr_, bytes.data());
  if (!data_file_->WriteAt(0, bytes.data(), bytes.size())) return fail(MsgError::kSquishCreateDataFile);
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

void SquishBase::Close() {
  if (!IsOpen()) return;
  SetOpen(false);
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
  if (position < 0 || static_cast<uint64_t>(position) + kIndexRecordSize > index_.size()) {
    return false;
  }
  squish::DecodeIndexRecord(index_.data() + position, record);
  return true;
}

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
    if (static_cast<int32_t>(record.umsgid) == number && IsUmsgidCurrent(record.umsgid)) {
      return true;
    }
  }
  return false;
}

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
  do {
    pos += kIndexRecordSize;
  } while (IndexRecordAt(pos, record) && !IsUmsgidCurrent(record.umsgid));
  LoadIndexPosition(pos);
}

void SquishBase::SeekPrev() {
  int64_t pos = index_pos_;
  IndexRecord record;
  do {
    pos -= kIndexRecordSize;
  } while (IndexRecordAt(pos, record) && !IsUmsgidCurrent(record.umsgid));
  LoadIndexPosition(pos);
}

bool SquishBase::HasCurrent() { return GetCurrent() != 0; }

uint32_t SquishBase::GetPosition() { return static_cast<uint32_t>(index_pos_); }

void SquishBase::SetPosition(uint32_t position) { LoadIndexPosition(position); }

int32_t SquishBase::GetHighMsgNum() { return static_cast<int32_t>(base_hdr_.next_umsgid - 1); }

uint32_t SquishBase::GetMsgCount() { return base_hdr_.num_msg; }

// --- Reading a message.

const char* SquishBase::DataAt(uint64_t offset, size_t count) {
  if (data_file_ == nullptr || count > kWindowSize) return nullptr;
  if (offset >= window_start_ && offset + count <= window_start_ + window_length_) {
    return window_.data() + (offset - window_start_);
  }
  if (offset + count > data_size_) {
    data_size_ = data_file_->Size();  // another program may have added to it
    if (offset + count > data_size_) return nullptr;
  }
  size_t want = static_cast<size_t>(std::min<uint64_t>(kWindowSize, data_size_ - offset));
  window_length_ = 0;
  if (!data_file_->Seek(offset)) return nullptr;
  window_start_ = offset;
  window_length_ = data_file_->Read(window_.data(), want);
  if (window_length_ < count) return nullptr;
  return window_.data();
}

bool SquishBase::ReadFrameHeader(uint32_t offset, FrameHeader& frame) {
  const char* p = offset == 0 ? nullptr : DataAt(offset, kFrameHeaderSize);
  if (p == nullptr) return false;
  squish::DecodeFrameHeader(p, frame);
  return true;
}

bool SquishBase::OpenMsg() { return LoadMessage(true); }

bool SquishBase::OpenMsgHeader() { return LoadMessage(false); }

bool SquishBase::LoadMessage(bool with_text) {
  CloseMsg();
  if (!IsOpen() || !HasCurrent()) return false;
  const uint32_t offset = index_rec_.frame_offset;
  if (offset == 0) return false;
  FrameHeader frame;
  if (!ReadFrameHeader(offset, frame)) {
    SetError(MsgError::kSquishFrameIo);
    return false;
  }
  frame_ofs_ = offset;
  if (frame.id != squish::kFrameSignature || frame.type != squish::kFrameTypeMessage) {
    SetError(MsgError::kSquishBadFrame);
    return false;
  }
  const char* header = DataAt(uint64_t{offset} + kFrameHeaderSize, kMsgHeaderSize);
  if (header == nullptr) {
    SetError(MsgError::kSquishFrameIo);
    return false;
  }
  squish::DecodeMsgHeader(header, msg_hdr_);
  frame_hdr_ = frame;
  open_index_pos_ = index_pos_;

  // The lengths must fit each other and the file: the control information
  // inside the message, the message inside the data file.
  const uint64_t control_length = frame.control_length;
  const uint64_t message_start = uint64_t{offset} + kFrameHeaderSize;
  if (control_length + 1 > squish::kMaxControlLength ||
      uint64_t{frame.msg_length} < kMsgHeaderSize + control_length) {
    SetError(MsgError::kSquishBadFrame);
    return false;
  }
  if (message_start + frame.msg_length > data_size_) {
    data_size_ = data_file_->Size();
    if (message_start + frame.msg_length > data_size_) {
      SetError(MsgError::kSquishBadFrame);
      return false;
    }
  }
  const uint64_t control_start = message_start + kMsgHeaderSize;
  const char* control = DataAt(control_start, static_cast<size_t>(control_length));
  if (control == nullptr && control_length > 0) {
    SetError(MsgError::kSquishFrameIo);
    return false;
  }

  // Control information to kludge lines: a line ends before every 0x01 but
  // a leading one and at the end; zero bytes are dropped, and so is a line
  // that holds nothing else.
  // At most every byte and a CR behind each: written through a pointer
  // into room made once.
  std::string& lines = control_lines_;
  lines.resize(2 * static_cast<size_t>(control_length) + 1);
  char* const out_start = lines.data();
  char* out = out_start;
  char* line_start = out;
  const char* const control_end = control + control_length;
  for (const char* p = control; p < control_end;) {
    const char c = *p;
    if (c == '\x01' && p > control && out > line_start) {
      *out++ = '\r';
      line_start = out;
    }
    // The run of bytes up to the next 0x01 or zero byte goes in at once.
    const char* run_end = c == '\0' ? p + 1 : FindControlMark(p + 1, control_end);
    if (c != '\0') {
      const size_t room = kSquishMaxControlLine - static_cast<size_t>(out - line_start);
      const size_t n = std::min(static_cast<size_t>(run_end - p), room);
      std::memcpy(out, p, n);
      out += n;
    }
    p = run_end;
  }
  if (out > line_start) *out++ = '\r';
  lines.resize(static_cast<size_t>(out - out_start));

  // The text without its last byte, normally its terminating zero.
  const int64_t count =
      int64_t{frame.msg_length} - static_cast<int64_t>(kMsgHeaderSize + control_length) - 1;
  const uint64_t text_start = control_start + control_length;
  const uint64_t text_length = with_text && count > 0 ? static_cast<uint64_t>(count) : 0;
  if (keeps_text_in_place() && text_length <= kWindowSize) {
    const char* p = text_length > 0 ? DataAt(text_start, static_cast<size_t>(text_length)) : "";
    if (p == nullptr) {
      SetError(MsgError::kSquishFrameIo);
      return false;
    }
    body_ = std::string_view(p, static_cast<size_t>(text_length));
    loaded_in_place_ = true;
    is_new_ = false;
    return true;
  }

  MsgStream* text = StartText();
  text->Write(lines.data(), lines.size());
  uint64_t at = text_start;
  uint64_t left = text_length;
  while (left > 0) {
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, kWindowSize));
    const char* p = DataAt(at, chunk);
    if (p == nullptr) {
      SetTextStream(nullptr);
      SetError(MsgError::kSquishFrameIo);
      return false;
    }
    text->Write(p, chunk);
    at += chunk;
    left -= chunk;
  }
  text->Seek(0);
  is_new_ = false;
  return true;
}

void SquishBase::LoadedText(TextLines& lines) {
  if (loaded_in_place_) {
    lines.Set(control_lines_, body_);
  } else {
    MsgBase::LoadedText(lines);
  }
}

bool SquishBase::CloseMsg() {
  if (loaded_in_place_) {
    loaded_in_place_ = false;
    body_ = {};
    return true;
  }
  if (GetTextStream() == nullptr) return false;
  SetTextStream(nullptr);
  return true;
}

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
  return bit != 0 && (msg_hdr_.attr & bit) != 0;
}

void SquishBase::SetAttr(uint32_t generic_bit, bool on) {
  uint32_t bit = SquishAttrBit(generic_bit);
  if (bit == 0) return;
  msg_hdr_.attr = on ? msg_hdr_.attr | bit : msg_hdr_.attr & ~bit;
}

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

// --- Writing. Every write runs under the exclusive lock of both files.

bool SquishBase::LockForWriting() {
  if (!writable() || data_file_ == nullptr || index_file_ == nullptr || !data_file_->writable() ||
      !index_file_->writable() || !data_file_->Lock(FileSharing::kExclusive)) {
    SetError(MsgError::kSquishLocked);
    return false;
  }
  if (!index_file_->Lock(FileSharing::kExclusive)) {
    data_file_->Lock(FileSharing::kDenyWrite);
    SetError(MsgError::kSquishLocked);
    return false;
  }
  return true;
}

void SquishBase::UnlockAfterWriting() {
  data_file_->Lock(FileSharing::kDenyWrite);
  index_file_->Lock(FileSharing::kDenyWrite);
}

bool SquishBase::WriteBaseHeaderIfChanged() {
  std::array<char, kBaseHeaderSize> bytes = base_hdr_on_disk_;
  squish::EncodeBaseHeader(base_hdr_, bytes.data());
  if (bytes == base_hdr_on_disk_) return true;
  if (!WriteData(0, bytes.data(), bytes.size())) return false;
  base_hdr_on_disk_ = bytes;
  return true;
}

bool SquishBase::WriteData(uint64_t offset, const void* data, size_t count) {
  window_length_ = 0;
  if (!data_file_->WriteAt(offset, data, count)) {
    SetError(MsgError::kSquishWrite);
    return false;
  }
  data_size_ = std::max(data_size_, offset + count);
  return true;
}

bool SquishBase::SyncData() {
  if (data_file_->Sync()) return true;
  SetError(MsgError::kSquishWrite);
  return false;
}

bool SquishBase::WriteFrameHeader(uint32_t offset, const FrameHeader& frame) {
  if (offset == 0) {
    SetError(MsgError::kSquishFrameIo);
    return false;
  }
  char bytes[kFrameHeaderSize];
  squish::EncodeFrameHeader(frame, bytes);
  return WriteData(offset, bytes, sizeof bytes);
}

bool SquishBase::SetNeighbourLinks(const FrameHeader& frame, uint32_t prev_next, uint32_t next_prev,
                                   uint32_t& first, uint32_t& last) {
  FrameHeader neighbour;
  if (frame.prev == 0) {
    first = prev_next;
  } else {
    if (!ReadFrameHeader(frame.prev, neighbour)) {
      SetError(MsgError::kSquishWrite);
      return false;
    }
    neighbour.next = prev_next;
    if (!WriteFrameHeader(frame.prev, neighbour)) return false;
  }
  if (frame.next == 0) {
    last = next_prev;
  } else {
    if (!ReadFrameHeader(frame.next, neighbour)) {
      SetError(MsgError::kSquishWrite);
      return false;
    }
    neighbour.prev = next_prev;
    if (!WriteFrameHeader(frame.next, neighbour)) return false;
  }
  return true;
}

bool SquishBase::AppendToFreeChain(uint32_t offset, FrameHeader& frame) {
  frame.type = squish::kFrameTypeFree;
  frame.next = 0;
  frame.prev = base_hdr_.last_free_frame;
  if (frame.prev == 0) {
    base_hdr_.free_frame = offset;
  } else {
    FrameHeader last;
    if (!ReadFrameHeader(frame.prev, last)) {
      SetError(MsgError::kSquishWrite);
      return false;
    }
    last.next = offset;
    if (!WriteFrameHeader(frame.prev, last)) return false;
  }
  base_hdr_.last_free_frame = offset;
  return WriteFrameHeader(offset, frame);
}

bool SquishBase::AllocateFrame(uint32_t length, uint32_t& offset, FrameHeader& frame) {
  // A free chain that leads somewhere odd (or round in a circle) is used no
  // further; the new frame then goes to the end.
  uint32_t at = base_hdr_.free_frame;
  for (uint64_t steps = data_size_ / kFrameHeaderSize + 1; at != 0 && steps > 0; --steps) {
    FrameHeader free;
    if (!ReadFrameHeader(at, free) || free.id != squish::kFrameSignature ||
        free.type != squish::kFrameTypeFree) {
      break;
    }
    if (free.frame_length >= length) {
      if (!SetNeighbourLinks(free, free.next, free.prev, base_hdr_.free_frame,
                             base_hdr_.last_free_frame)) {
        return false;
      }
      offset = at;
      frame = free;
      frame.prev = frame.next = 0;
      frame.type = squish::kFrameTypeMessage;
      return true;
    }
    at = free.next;
  }
  // Behind the data, and behind anything the file holds beyond it.
  const uint64_t end = std::max<uint64_t>({base_hdr_.end_frame, data_size_, kBaseHeaderSize});
  if (end + kFrameHeaderSize + length > UINT32_MAX) {
    SetError(MsgError::kSquishWrite);
    return false;
  }
  offset = static_cast<uint32_t>(end);
  frame = FrameHeader();
  frame.frame_length = length;
  base_hdr_.end_frame = static_cast<uint32_t>(end + kFrameHeaderSize + length);
  return true;
}

bool SquishBase::WriteIndexRecord(int64_t position, const IndexRecord& record) {
  char bytes[kIndexRecordSize];
  squish::EncodeIndexRecord(record, bytes);
  if (!index_file_->WriteAt(static_cast<uint64_t>(position), bytes, sizeof bytes)) {
    SetError(MsgError::kSquishWrite);
    return false;
  }
  if (static_cast<uint64_t>(position) + kIndexRecordSize > index_.size()) {
    index_.resize(static_cast<size_t>(position) + kIndexRecordSize);
  }
  std::memcpy(index_.data() + position, bytes, sizeof bytes);
  return true;
}

int64_t SquishBase::OpenMessageIndexPos() const {
  if (frame_ofs_ == 0) return -1;
  IndexRecord record;
  if (IndexRecordAt(open_index_pos_, record) && record.frame_offset == frame_ofs_) {
    return open_index_pos_;
  }
  for (int64_t pos = 0; IndexRecordAt(pos, record); pos += kIndexRecordSize) {
    if (record.frame_offset == frame_ofs_) return pos;
  }
  return -1;
}

uint32_t SquishBase::IndexHash() const { return IndexHashOf(msg_hdr_); }

uint32_t SquishBase::IndexHashOf(const squish::MsgHeader& message) {
  uint32_t hash = squish::SquishHash(squish::FieldText(message.to));
  if ((message.attr & squish::kAttrReceived) != 0) hash |= squish::kHashReceivedBit;
  return hash;
}

bool SquishBase::CreateNewMsg() {
  if (!IsOpen()) return false;
  CloseMsg();
  msg_hdr_ = squish::MsgHeader();
  header_orig_ = FidoAddress();
  header_dest_ = FidoAddress();
  frame_hdr_ = FrameHeader();
  index_rec_ = IndexRecord();
  const uint32_t umsgid = base_hdr_.next_umsgid != 0 ? base_hdr_.next_umsgid : 1;
  SetCurrent(static_cast<int32_t>(umsgid));
  msg_hdr_.umsgid = umsgid;
  msg_hdr_.attr = squish::kAttrUmsgid;
  index_rec_.umsgid = umsgid;
  frame_ofs_ = 0;
  // A partial record at the end of the index is overwritten.
  index_pos_ = static_cast<int64_t>(index_.size() / kIndexRecordSize * kIndexRecordSize);
  open_index_pos_ = -1;
  SetTextStream(std::make_unique<MemoryStream>());
  MsgDateTime now = NowDateTime();
  SetWritten(now);
  SetArrived(now);
  is_new_ = true;
  return true;
}

bool SquishBase::WriteMsg() {
  MsgStream* stream = GetTextStream();
  if (!IsOpen() || stream == nullptr) return false;
  if (!is_new_ && frame_ofs_ == 0) {
    SetError(MsgError::kSquishFrameIo);
    return false;
  }
  const int64_t index_pos = is_new_ ? index_pos_ : OpenMessageIndexPos();
  if (index_pos < 0) {  // the message was deleted since it was opened
    SetError(MsgError::kSquishWrite);
    return false;
  }

  // The leading kludge lines become the control information: joined without
  // their line ends, with a zero byte behind them. The rest is the text.
  const uint32_t text_pos = GetTextPos();
  std::string all(GetTextSize(), '\0');
  SetTextPos(0);
  all.resize(ReadBlock(all.data(), all.size()));
  std::string control;
  size_t pos = 0;
  while (pos < all.size() && all[pos] == '\x01') {
    size_t end = all.find_first_of(std::string_view("\r\n\0", 3), pos);
    if (end == std::string::npos) end = all.size();
    control.append(all, pos, end - pos);
    pos = end + 1;
    if (end < all.size() && all[end] == '\r' && pos < all.size() && all[pos] == '\n') ++pos;
  }
  pos = std::min(pos, all.size());
  if (!control.empty()) control.push_back('\0');
  const std::string_view body = std::string_view(all).substr(pos);
  if (control.size() + 1 > squish::kMaxControlLength) {
    SetError(MsgError::kSquishBadFrame);
    SetTextPos(text_pos);
    return false;
  }
  const uint64_t length = kMsgHeaderSize + control.size() + body.size() + 1;
  if (length > UINT32_MAX / 2) {
    SetError(MsgError::kSquishWrite);
    SetTextPos(text_pos);
    return false;
  }

  FidoAddress from, to;
  GetAddresses(from, to);
  SetTextPos(text_pos);
  msg_hdr_.orig = from == FidoAddress{} ? header_orig_ : from;
  msg_hdr_.dest = to == FidoAddress{} ? header_dest_ : to;
  msg_hdr_.utc_offset = 0;
  MsgDateTime written;
  GetWritten(written);
  squish::SetFieldText(msg_hdr_.fts_date, FormatFtsDate(written));

  if (!LockForWriting()) return false;
  if (is_new_) {
    const bool stored = StoreNewMessage(static_cast<uint32_t>(length), control, body);
    UnlockAfterWriting();
    return stored;
  }
  uint32_t offset = 0;
  FrameHeader frame;
  bool ok = true;
  {
    FrameHeader old;
    if (!ReadFrameHeader(frame_ofs_, old) || old.id != squish::kFrameSignature ||
        old.type != squish::kFrameTypeMessage) {
      SetError(MsgError::kSquishFrameIo);
      ok = false;
    } else if (old.frame_length >= length) {
      offset = frame_ofs_;
      frame = old;
    } else {
      // The message moves to a larger frame at the same place in the chain.
      ok = AllocateFrame(static_cast<uint32_t>(length), offset, frame);
      if (ok) {
        frame.prev = old.prev;
        frame.next = old.next;
        ok = SetNeighbourLinks(old, offset, offset, base_hdr_.begin_frame, base_hdr_.last_frame) &&
             AppendToFreeChain(frame_ofs_, old);
      }
    }
  }
  IndexRecord record;
  if (ok) {
    frame.id = squish::kFrameSignature;
    frame.type = squish::kFrameTypeMessage;
    frame.msg_length = static_cast<uint32_t>(length);
    frame.control_length = static_cast<uint32_t>(control.size());
    std::string bytes(kFrameHeaderSize + kMsgHeaderSize, '\0');
    squish::EncodeFrameHeader(frame, bytes.data());
    squish::EncodeMsgHeader(msg_hdr_, bytes.data() + kFrameHeaderSize);
    bytes += control;
    bytes += body;
    bytes.push_back('\0');
    IndexRecordAt(index_pos, record);
    record.frame_offset = offset;
    record.hash = IndexHash();
    ok = WriteData(offset, bytes.data(), bytes.size()) && WriteIndexRecord(index_pos, record);
  }
  ok = WriteBaseHeaderIfChanged() && ok;
  UnlockAfterWriting();
  if (!ok) return false;

  frame_ofs_ = offset;
  frame_hdr_ = frame;
  open_index_pos_ = index_pos;
  if (index_pos == index_pos_) {
    index_rec_ = record;
    SetCurrent(static_cast<int32_t>(record.umsgid));
  }
  return true;
}

uint32_t SquishBase::LastMessageFrame() {
  uint32_t last = base_hdr_.last_frame;
  FrameHeader frame;
  for (uint64_t steps = data_size_ / kFrameHeaderSize; last != 0 && steps > 0; --steps) {
    if (!ReadFrameHeader(last, frame) || frame.id != squish::kFrameSignature ||
        frame.type != squish::kFrameTypeMessage || frame.next == 0 || frame.next == last) {
      break;
    }
    last = frame.next;
  }
  return last;
}

bool SquishBase::CompleteStoppedStore() {
  // A store that stopped (a killed run) after its message was written whole
  // and linked into the chain is completed, so that the message does not
  // stay in the chain but outside the index: stopped before the base header,
  // the chain goes on behind the header's last frame, and the header takes
  // that frame in; stopped before the index record, the header counts the
  // chain's last message and the index lacks it, and the record is written.
  const int64_t count = index_pos_ / kIndexRecordSize;
  auto is_message = [](const FrameHeader& frame) {
    return frame.id == squish::kFrameSignature && frame.type == squish::kFrameTypeMessage;
  };
  IndexRecord indexed;
  const uint32_t indexed_end =
      count > 0 && IndexRecordAt(index_pos_ - kIndexRecordSize, indexed) ? indexed.frame_offset : 0;
  FrameHeader last;
  FrameHeader behind;
  if (base_hdr_.last_frame != 0 && base_hdr_.last_frame == indexed_end &&
      base_hdr_.num_msg == count && ReadFrameHeader(base_hdr_.last_frame, last) &&
      is_message(last) && last.next != 0 && last.next != base_hdr_.last_frame &&
      ReadFrameHeader(last.next, behind) && is_message(behind) &&
      behind.prev == base_hdr_.last_frame && behind.next == 0 &&
      behind.msg_length <= behind.frame_length &&
      uint64_t{last.next} + kFrameHeaderSize + behind.frame_length <= data_size_) {
    const char* header = DataAt(uint64_t{last.next} + kFrameHeaderSize, kMsgHeaderSize);
    if (header != nullptr) {
      squish::MsgHeader message;
      squish::DecodeMsgHeader(header, message);
      const uint64_t frame_end = uint64_t{last.next} + kFrameHeaderSize + behind.frame_length;
      base_hdr_.end_frame = static_cast<uint32_t>(
          std::min<uint64_t>(UINT32_MAX, std::max<uint64_t>(base_hdr_.end_frame, frame_end)));
      base_hdr_.last_frame = last.next;
      base_hdr_.num_msg = static_cast<uint32_t>(count + 1);
      base_hdr_.high_msg = base_hdr_.num_msg;
      base_hdr_.next_umsgid = std::max(base_hdr_.next_umsgid, message.umsgid + 1);
      if (!WriteBaseHeaderIfChanged()) return false;
    }
  }
  if (base_hdr_.last_frame == 0 || base_hdr_.num_msg != count + 1) return true;
  FrameHeader frame;
  if (base_hdr_.last_frame == indexed_end || !ReadFrameHeader(base_hdr_.last_frame, frame) ||
      !is_message(frame) || frame.prev != indexed_end || frame.next != 0) {
    return true;  // not that state: left as it is
  }
  const char* header = DataAt(uint64_t{base_hdr_.last_frame} + kFrameHeaderSize, kMsgHeaderSize);
  if (header == nullptr) return true;
  squish::MsgHeader message;
  squish::DecodeMsgHeader(header, message);
  IndexRecord record;
  record.frame_offset = base_hdr_.last_frame;
  record.umsgid = message.umsgid;
  record.hash = IndexHashOf(message);
  if (!WriteIndexRecord(index_pos_, record)) return false;
  index_pos_ += kIndexRecordSize;
  return true;
}

bool SquishBase::StoreNewMessage(uint32_t length, std::string_view control, std::string_view body) {
  // The order keeps the base sound wherever a store stops: a frame taken off
  // the free chain is left out of it first (a frame no chain holds is only
  // lost room); the message is written whole into its frame before anything
  // points at it; then the message chain and the base header take it in;
  // the index record comes last, so readers of the index see the message
  // whole or not at all.
  if (!CompleteStoppedStore()) return false;
  // A completed store may have taken the number the new message was given.
  if (msg_hdr_.umsgid < base_hdr_.next_umsgid) {
    msg_hdr_.umsgid = base_hdr_.next_umsgid;
    index_rec_.umsgid = msg_hdr_.umsgid;
    SetCurrent(static_cast<int32_t>(msg_hdr_.umsgid));
  }
  const uint64_t size_before = data_size_;
  uint32_t offset = 0;
  FrameHeader frame;
  if (!AllocateFrame(length, offset, frame)) return false;
  const bool at_end = offset >= size_before;
  if (!at_end && !WriteBaseHeaderIfChanged()) return false;
  BaseHeader header_before = base_hdr_;
  if (at_end) header_before.end_frame = std::max<uint32_t>(header_before.end_frame, offset);

  frame.id = squish::kFrameSignature;
  frame.type = squish::kFrameTypeMessage;
  frame.msg_length = length;
  frame.control_length = static_cast<uint32_t>(control.size());
  frame.prev = LastMessageFrame();
  frame.next = 0;
  std::string bytes(kFrameHeaderSize + kMsgHeaderSize, '\0');
  squish::EncodeFrameHeader(frame, bytes.data());
  squish::EncodeMsgHeader(msg_hdr_, bytes.data() + kFrameHeaderSize);
  bytes += control;
  bytes += body;
  bytes.push_back('\0');
  IndexRecord record;
  record.frame_offset = offset;
  record.umsgid = msg_hdr_.umsgid;
  record.hash = IndexHash();
  const int64_t index_pos = index_pos_;

  FrameHeader prev;
  bool linked = false;
  // On the disk before anything points at it, so that not even a power
  // loss leaves a pointer to a message that never got there.
  bool ok = WriteData(offset, bytes.data(), bytes.size()) && SyncData();
  if (ok && frame.prev != 0) {
    ok = ReadFrameHeader(frame.prev, prev);
    if (ok) {
      prev.next = offset;
      ok = WriteFrameHeader(frame.prev, prev);
      linked = ok;
    }
  }
  if (ok) {
    if (frame.prev == 0) base_hdr_.begin_frame = offset;
    base_hdr_.last_frame = offset;
    base_hdr_.num_msg = static_cast<uint32_t>(index_pos / kIndexRecordSize + 1);
    base_hdr_.high_msg = base_hdr_.num_msg;
    base_hdr_.next_umsgid = std::max(base_hdr_.next_umsgid, record.umsgid + 1);
    ok = WriteBaseHeaderIfChanged() && WriteIndexRecord(index_pos, record);
    // The post reaches the disk before the run says it is done.
    if (ok) {
      data_file_->Sync();
      index_file_->Sync();
    }
  }
  if (!ok) {
    // Back to the base as it was: the chain, the header and the data size.
    if (GetError() == MsgError::kNone) SetError(MsgError::kSquishWrite);
    const MsgError error = GetError();
    if (linked) {
      prev.next = 0;
      WriteFrameHeader(frame.prev, prev);
    }
    base_hdr_ = header_before;
    WriteBaseHeaderIfChanged();
    if (at_end && data_file_->Seek(size_before) && data_file_->Truncate()) {
      data_size_ = size_before;
    }
    window_length_ = 0;
    SetError(error);
    return false;
  }
  frame_ofs_ = offset;
  frame_hdr_ = frame;
  open_index_pos_ = index_pos;
  index_rec_ = record;
  SetCurrent(static_cast<int32_t>(record.umsgid));
  is_new_ = false;
  return true;
}

bool SquishBase::WriteHeader() {
  if (!IsOpen() || is_new_ || frame_ofs_ == 0) {
    SetError(MsgError::kSquishFrameIo);
    return false;
  }
  FrameHeader frame;
  if (!ReadFrameHeader(frame_ofs_, frame)) {
    SetError(MsgError::kSquishFrameIo);
    return false;
  }
  if (frame.id != squish::kFrameSignature || frame.type != squish::kFrameTypeMessage) {
    SetError(MsgError::kSquishBadFrame);
    return false;
  }
  if (!LockForWriting()) return false;
  char bytes[kMsgHeaderSize];
  squish::EncodeMsgHeader(msg_hdr_, bytes);
  bool ok = WriteData(uint64_t{frame_ofs_} + kFrameHeaderSize, bytes, sizeof bytes);
  const int64_t index_pos = OpenMessageIndexPos();
  IndexRecord record;
  if (ok && IndexRecordAt(index_pos, record)) {
    record.hash = IndexHash();
    ok = WriteIndexRecord(index_pos, record);
    if (ok && index_pos == index_pos_) index_rec_ = record;
  }
  UnlockAfterWriting();
  return ok;
}

bool SquishBase::DeleteMsg() {
  IndexRecord record;
  if (!IsOpen() || !HasCurrent() || !IndexRecordAt(index_pos_, record)) return false;
  const uint32_t offset = record.frame_offset;
  FrameHeader frame;
  if (offset == 0 || !ReadFrameHeader(offset, frame)) {
    SetError(MsgError::kSquishFrameIo);
    return false;
  }
  if (frame.id != squish::kFrameSignature || frame.type != squish::kFrameTypeMessage) {
    SetError(MsgError::kSquishBadFrame);
    return false;
  }
  if (!LockForWriting()) return false;
  bool ok = SetNeighbourLinks(frame, frame.next, frame.prev, base_hdr_.begin_frame,
                              base_hdr_.last_frame) &&
            AppendToFreeChain(offset, frame);
  if (ok) {
    // The rest of the index moves up by one record.
    std::string rest = index_.substr(static_cast<size_t>(index_pos_) + kIndexRecordSize);
    index_.resize(static_cast<size_t>(index_pos_));
    index_ += rest;
    ok = index_file_->WriteAt(static_cast<uint64_t>(index_pos_), rest.data(), rest.size()) &&
         index_file_->Seek(index_.size()) && index_file_->Truncate();
    if (!ok) SetError(MsgError::kSquishWrite);
  }
  if (ok) {
    if (base_hdr_.num_msg > 0) base_hdr_.num_msg -= 1;
    if (base_hdr_.high_msg > 0) base_hdr_.high_msg -= 1;
  }
  ok = WriteBaseHeaderIfChanged() && ok;
  UnlockAfterWriting();
  if (!ok) return false;
  if (frame_ofs_ == offset) {  // the open message is gone
    CloseMsg();
    frame_ofs_ = 0;
    open_index_pos_ = -1;
  }
  index_pos_ -= kIndexRecordSize;
  return true;
}

// --- Lastread pointers.

std::string SquishBase::LastReadName() {
  std::string name = FileName(squish::kLastReadExtension);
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
  if (file == nullptr || !file->ReadAt(uint64_t{user} * 4, bytes, sizeof bytes)) return 0;
  return DecodeLE32(bytes);
}

void SquishBase::SetLastRead(uint32_t user, uint32_t value) {
  if (GetPath().empty()) return;
  if (!writable()) {
    SetError(MsgError::kSquishLocked);
    return;
  }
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
