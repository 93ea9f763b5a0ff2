#include "msgbase/jam_base.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "msgbase/kludge_line.h"
#include "msgbase/msg_date_time.h"
#include "msgbase/msg_stream.h"
#include "util/byte_search.h"
#include "util/coding.h"
#include "util/text.h"
#include "util/text_hash.h"

namespace zendra {

namespace {

// The subfield data used as a text: at most 255 bytes, and nothing from a
// zero byte on (some writers end their texts with one).
std::string_view SubfieldText(std::string_view data) {
  data = data.substr(0, kMaxText);
  size_t zero = data.find('\0');
  if (zero != std::string_view::npos) data = data.substr(0, zero);
  return data;
}

// Appends prefix + text as one line of at most 255 characters and a CR; the
// text is a subfield's, cut already (SubfieldText).
void AppendTextLine(std::string& out, std::string_view prefix, std::string_view text) {
  text = text.substr(0, kMaxText - std::min(kMaxText, prefix.size()));
  const size_t at = out.size();
  out.resize(at + prefix.size() + text.size() + 1);
  char* p = out.data() + at;
  std::memcpy(p, prefix.data(), prefix.size());
  std::memcpy(p + prefix.size(), text.data(), text.size());
  p[prefix.size() + text.size()] = '\r';
}

// Where the line that starts at `start` ends (at NUL, LF, CR or the end of
// the text), and where the next one starts (behind the end, CR LF counting
// as one end).
void FindLineEnd(std::string_view text, size_t start, size_t& end, size_t& next) {
  end = static_cast<size_t>(FindTextLineEnd(text.data() + start, text.data() + text.size()) -
                            text.data());
  next = end;
  if (next < text.size()) {
    ++next;
    if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
  }
}

// Writes prefix + text as one line of at most 255 characters and a CR at
// `out`, as AppendTextLine appends it, and returns the end of the line; the
// text is a subfield's in a read window, and 32 bytes behind the line may
// be written.
inline char* PutTextLine(char* out, std::string_view prefix, std::string_view text) {
  text = text.substr(0, kMaxText - std::min(kMaxText, prefix.size()));
  std::memcpy(out, prefix.data(), prefix.size());
  out += prefix.size();
  CopyInChunks(out, text.data(), text.size());
  out += text.size();
  *out++ = '\r';
  return out;
}

// SubfieldText of the `size` bytes at `data` in a read window (32 bytes at
// a time are looked at, the first 32 whatever the length, as most
// subfields are shorter); `line_end` is set when the text holds a LF or CR.
inline std::string_view CutSubfieldText(const char* data, size_t size, bool& line_end) {
  return std::string_view(data, CutAtZero(data, std::min(size, kMaxText), line_end));
}

// Writes the trail line of a Via, SEEN-BY or PATH subfield (PutTextLine).
inline char* PutTrailLine(char* out, uint16_t id, std::string_view text) {
  switch (id) {
    case jam::kTrace:
      return PutTextLine(out, jam::kViaLine, text);
    case jam::kSeenBy:
      return PutTextLine(out, jam::kSeenByLine, text);
    default:
      return PutTextLine(out, jam::kPathLine, text);
  }
}

// Calls take(id, data) for the subfields in the `size` bytes at `fields`,
// up to the first whose length runs past them (a damaged length).
template <typename Take>
inline void ForEachSubfield(const char* fields, size_t size, Take&& take) {
  size_t pos = 0;
  while (size - pos >= jam::kSubfieldHeaderSize) {
    const char* p = fields + pos;
    const uint16_t id = DecodeLE16(p + jam::kSubfieldId);
    const uint32_t length = DecodeLE32(p + jam::kSubfieldDataLen);
    if (length > size - pos - jam::kSubfieldHeaderSize) break;
    take(id, p + jam::kSubfieldHeaderSize, length);
    pos += jam::kSubfieldHeaderSize + length;
  }
}

// The place of a trail line kind among the trail lines: the Via lines come
// first, then SEEN-BY, then PATH.
inline int TrailRank(uint16_t id) {
  switch (id) {
    case jam::kTrace:
      return 0;
    case jam::kSeenBy:
      return 1;
    default:
      return 2;
  }
}

void WriteAllText(MsgStream& stream, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    size_t chunk = std::min<size_t>(text.size() - done, 32768);
    size_t put = stream.Write(text.data() + done, chunk);
    if (put == 0) break;
    done += put;
  }
}

}  // namespace

// --- JamReadWindow.

void JamReadWindow::Attach(File* file, uint64_t file_size) {
  file_ = file;
  file_size_ = file_size;
  start_ = 0;
  size_ = 0;
}

const char* JamReadWindow::Read(uint64_t offset, size_t count) {
  if (file_ == nullptr || count > kWindowSize || offset > file_size_ ||
      count > file_size_ - offset) {
    return nullptr;
  }
  if (buffer_ == nullptr) buffer_ = std::make_unique<char[]>(kWindowSize + kReadBehind);
  if (offset < start_ || offset - start_ > size_ || count > size_ - (offset - start_)) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(kWindowSize, file_size_ - offset));
    size_ = 0;
    if (!file_->ReadAt(offset, buffer_.get(), want)) return nullptr;
    size_ = want;
    start_ = offset;
  }
  return buffer_.get() + (offset - start_);
}

bool JamReadWindow::AppendTo(uint64_t offset, uint64_t count, std::string& out) {
  if (file_ == nullptr || offset > file_size_ || count > file_size_ - offset) return false;
  if (count <= kWindowSize) {
    const char* bytes = Get(offset, static_cast<size_t>(count));
    if (bytes == nullptr) return false;
    out.append(bytes, static_cast<size_t>(count));
    return true;
  }
  // Too big to buffer: straight into the caller's text.
  size_t old_size = out.size();
  out.resize(old_size + static_cast<size_t>(count));
  if (!file_->ReadAt(offset, out.data() + old_size, static_cast<size_t>(count))) {
    out.resize(old_size);
    return false;
  }
  return true;
}

// --- JamBase: the base.

JamBase::JamBase(FileSystem& fs) : fs_(fs) {}

JamBase::~JamBase() {
  CloseMsg();
  Close();
}

std::string JamBase::DottedPath(std::string_view path) {
  std::string result(path);
  if (result.empty() || result.back() != '.') result.push_back('.');
  return result;
}

std::string JamBase::FileName(std::string_view extension) {
  return GetPath() + std::string(extension);  // the path ends in a dot
}

void JamBase::CloseFiles() {
  header_window_.Attach(nullptr, 0);
  text_window_.Attach(nullptr, 0);
  header_file_.reset();
  index_file_.reset();
  text_file_.reset();
  lastread_file_.reset();
  index_.clear();
  index_count_ = 0;
}

bool JamBase::OpenFiles(std::string_view path, BaseAccess access) {
  if (IsOpen()) Close();
  SetPath(DottedPath(path));

  struct Part {
    std::string_view extension;
    MsgError missing;
    MsgError cannot_open;
    std::unique_ptr<File>* file;
    FileSharing sharing;
    bool optional;  // tossers may leave it out
  };
  // The lastread file holds the users' reading pointers, which neither a
  // scan nor an appended message needs; hpt never creates it.
  const Part parts[] = {
      {jam::kHeaderExtension, MsgError::kJamNoHeaderFile, MsgError::kJamOpenHeaderFile, &header_file_,
       FileSharing::kDenyWrite, false},
      {jam::kIndexExtension, MsgError::kJamNoIndexFile, MsgError::kJamOpenIndexFile, &index_file_,
       FileSharing::kDenyWrite, false},
      {jam::kTextExtension, MsgError::kJamNoTextFile, MsgError::kJamOpenTextFile, &text_file_,
       FileSharing::kDenyWrite, false},
      {jam::kLastReadExtension, MsgError::kJamNoLastReadFile, MsgError::kJamLastReadFile, &lastread_file_,
       FileSharing::kDefault, true},
  };
  // Each file's name as it is on disk, looked up once.
  std::string names[std::size(parts)];
  MsgError failure = MsgError::kNone;
  int system_error = 0;
  for (size_t i = 0; i < std::size(parts); ++i) {
    names[i] = fs_.ResolvePath(FileName(parts[i].extension));
    if (const int error = fs_.FileError(names[i]); error != 0) {
      if (parts[i].optional) {
        names[i].clear();
        continue;
      }
      failure = parts[i].missing;
      // Without its header file the base is not there; a missing file
      // beside it is the base's own fault.
      if (i == 0) system_error = error;
      break;
    }
  }
  if (failure == MsgError::kNone) {
    for (size_t i = 0; i < std::size(parts); ++i) {
      const Part& part = parts[i];
      if (names[i].empty()) continue;
      *part.file = OpenBaseFile(
          fs_, names[i],
          access == BaseAccess::kReadWrite ? FileAccess::kReadWrite : FileAccess::kReadOnly,
          part.sharing, system_error);
      if (!*part.file) {
        failure = part.cannot_open;
        break;
      }
    }
  }
  if (failure != MsgError::kNone) {
    CloseFiles();
    SetPath("");
    SetError(failure);
    SetSystemError(system_error);
    return false;
  }

  // A header block cut short reads as zeros behind its end.
  block_.fill(0);
  header_file_->Seek(0);
  const size_t block_read = header_file_->Read(block_.data(), block_.size());
  // A base is written to only behind a header block of its own format; a
  // scan reads what the index points at whatever the block holds.
  if (access == BaseAccess::kReadWrite &&
      (block_read != block_.size() ||
       std::memcmp(&block_[jam::kBlockSignature], jam::kSignature, sizeof jam::kSignature) != 0)) {
    CloseFiles();
    SetPath("");
    SetError(MsgError::kJamDamagedHeader);
    return false;
  }
  stored_block_ = block_;
  base_msg_num_ = DecodeLE32(&block_[jam::kBlockBaseMsgNum]);
  // Number 0 means "no message" to the program, so a base numbered from 0
  // is read as numbered from 1.
  if (base_msg_num_ == 0) base_msg_num_ = 1;

  // The whole index in one read; a record cut short does not count.
  uint64_t index_size = index_file_->Size();
  index_.resize(static_cast<size_t>(index_size - index_size % jam::kIndexRecordSize));
  index_file_->Seek(0);
  size_t got = index_file_->Read(index_.data(), index_.size());
  index_.resize(got - got % jam::kIndexRecordSize);
  index_count_ =
      static_cast<uint32_t>(std::min<uint64_t>(index_.size() / jam::kIndexRecordSize, UINT32_MAX));

  header_window_.Attach(header_file_.get(), header_file_->Size());
  text_window_.Attach(text_file_.get(), text_file_->Size());
  SetCurrent(0);
  SetOpen(true);
  return true;
}

bool JamBase::Exists(std::string_view path) {
  std::string dotted = DottedPath(path);
  for (std::string_view extension :
       {jam::kHeaderExtension, jam::kIndexExtension, jam::kTextExtension}) {
    if (!fs_.FileExists(dotted + std::string(extension))) return false;
  }
  return true;
}

void JamBase::Close() {
  if (!header_file_ || !index_file_ || !text_file_) return;
  CloseMsg();
  StoreBlock();
  CloseFiles();
  SetOpen(false);
}

bool JamBase::StoreBlock() {
  if (block_ == stored_block_) return true;
  if (!LockForWriting()) return false;
  bool written = header_file_->WriteAt(0, block_.data(), block_.size());
  EndWriting();
  if (written) stored_block_ = block_;
  return written;
}

bool JamBase::LockForWriting() {
  if (!writable()) return false;
  File* files[] = {header_file_.get(), index_file_.get(), text_file_.get()};
  for (size_t i = 0; i < 3; ++i) {
    if (files[i] == nullptr || !files[i]->Lock(FileSharing::kExclusive)) {
      for (size_t k = 0; k < i; ++k) files[k]->Lock(FileSharing::kDenyWrite);
      return false;
    }
  }
  return true;
}

void JamBase::EndWriting() {
  for (File* file : {header_file_.get(), index_file_.get(), text_file_.get()}) {
    file->Lock(FileSharing::kDenyWrite);
  }
  header_window_.Invalidate();
  text_window_.Invalidate();
  header_window_.SetFileSize(header_file_->Size());
  text_window_.SetFileSize(text_file_->Size());
}

// --- Navigation.

uint32_t JamBase::IndexOffsetAt(uint32_t record) const {
  return DecodeLE32(index_.data() + static_cast<size_t>(record) * jam::kIndexRecordSize +
                    jam::kIndexHdrOffset);
}

bool JamBase::MsgExists(int32_t number) {
  int64_t record = static_cast<int64_t>(number) - base_msg_num_;
  if (record < 0 || record >= index_count_) return false;
  return IndexOffsetAt(static_cast<uint32_t>(record)) != jam::kDeletedOffset;
}

int32_t JamBase::GetHighMsgNum() {
  // Kept below the largest number so that stepping past it cannot wrap.
  return static_cast<int32_t>(std::min<int64_t>(base_msg_num_ + index_count_, kHighestNumber));
}

void JamBase::SeekAfter(int64_t number) {
  int64_t high = GetHighMsgNum();
  // Nothing below BaseMsgNum exists.
  int64_t n = std::max<int64_t>(number + 1, base_msg_num_);
  for (; n <= high; ++n) {
    if (MsgExists(static_cast<int32_t>(n))) {
      SetCurrent(static_cast<int32_t>(n));
      return;
    }
  }
  SetCurrent(0);
}

void JamBase::Seek(int32_t number) { SeekAfter(static_cast<int64_t>(number) - 1); }

void JamBase::SeekNext() { SeekAfter(GetCurrent()); }

void JamBase::SeekPrev() {
  int64_t n = static_cast<int64_t>(GetCurrent()) - 1;
  n = std::min<int64_t>(n, base_msg_num_ + index_count_ - 1);
  for (; n >= 1 && n >= base_msg_num_; --n) {
    if (MsgExists(static_cast<int32_t>(n))) {
      SetCurrent(static_cast<int32_t>(n));
      return;
    }
  }
  SetCurrent(0);
}

uint32_t JamBase::GetPosition() { return static_cast<uint32_t>(GetCurrent()); }

void JamBase::SetPosition(uint32_t position) { SetCurrent(static_cast<int32_t>(position)); }

uint32_t JamBase::GetMsgCount() { return DecodeLE32(&block_[jam::kBlockActiveMsgs]); }

// --- Reading a message.

bool JamBase::OpenMsg() { return LoadMsg(true); }

bool JamBase::OpenMsgHeader() { return LoadMsg(false); }

void JamBase::AppendTrailLines(std::string& text) const {
  for (const Subfield& field : subfields_) {
    if (field.id == jam::kTrace) AppendTextLine(text, jam::kViaLine, field.text);
  }
  for (const Subfield& field : subfields_) {
    if (field.id == jam::kSeenBy) AppendTextLine(text, jam::kSeenByLine, field.text);
  }
  for (const Subfield& field : subfields_) {
    if (field.id == jam::kPath) AppendTextLine(text, jam::kPathLine, field.text);
  }
}

void JamBase::LoadedText(TextLines& lines) {
  if (loaded_in_place_) {
    lines.Set(kludges_, body_, trail_);
    if (kludge_ends_known_) lines.KnowLineEnds(kludges_, kludge_ends_);
    if (trail_ends_known_) lines.KnowLineEnds(trail_, trail_ends_);
  } else {
    MsgBase::LoadedText(lines);
  }
}

bool JamBase::CloseMsg() {
  if (loaded_in_place_) {
    loaded_in_place_ = false;
    return true;
  }
  if (GetTextStream() == nullptr) return false;
  SetTextStream(nullptr);
  return true;
}

void JamBase::ClearDecodedMessage() {
  ClearAddress(orig_addr_);
  ClearAddress(dest_addr_);
  from_name_.clear();
  to_name_.clear();
  subject_.clear();
  fields_in_place_ = false;
  from_in_place_ = {};
  to_in_place_ = {};
  subject_in_place_ = {};
  subfields_.clear();
  kept_subfields_.clear();
  msg_subfields_.clear();
  on_disk_ = false;
}

bool JamBase::LoadMsg(bool with_text) {
  CloseMsg();
  ClearDecodedMessage();
  text_loaded_ = false;

  int64_t record = static_cast<int64_t>(GetCurrent()) - base_msg_num_;
  if (!IsOpen() || record < 0 || record >= index_count_) {
    SetError(MsgError::kJamIndexIo);
    return false;
  }
  index_pos_ = static_cast<uint64_t>(record) * jam::kIndexRecordSize;
  uint32_t offset = IndexOffsetAt(static_cast<uint32_t>(record));
  // A deleted message (offset 0xFFFFFFFF) ends here too.
  if (static_cast<int32_t>(offset) < 0 || offset > header_window_.file_size()) {
    SetError(MsgError::kJamBadHeaderOffset);
    return false;
  }
  const char* header = header_window_.Get(offset, jam::kMsgHeaderSize);
  if (header == nullptr) {
    // The fixed header does not fit before the end of the file.
    SetError(MsgError::kJamBadHeaderOffset);
    return false;
  }
  std::memcpy(msg_header_.data(), header, jam::kMsgHeaderSize);
  hdr_ofs_ = offset;
  uint64_t subfield_start = static_cast<uint64_t>(offset) + jam::kMsgHeaderSize;
  uint64_t subfield_bytes =
      std::min<uint64_t>({DecodeLE32(&msg_header_[jam::kMsgSubfieldLen]), jam::kMaxSubfieldBytes,
                          header_window_.file_size() - subfield_start});
  uint32_t text_offset = DecodeLE32(&msg_header_[jam::kMsgTextOffset]);
  uint32_t text_length = DecodeLE32(&msg_header_[jam::kMsgTextLen]);
  const bool netmail = TestKindFlag(kKindNetmail);
  if (keeps_text_in_place() && !netmail && with_text) {
    return LoadInPlace(subfield_bytes, text_offset, text_length);
  }
  if (!header_window_.AppendTo(subfield_start, subfield_bytes, msg_subfields_)) {
    SetError(MsgError::kJamIndexIo);
    return false;
  }

  uint64_t text_size = text_window_.file_size();
  if (static_cast<int32_t>(text_offset) < 0 || text_offset > text_size ||
      (with_text && text_length > text_size - text_offset)) {
    SetError(MsgError::kJamBadTextOffset);
    return false;
  }
  on_disk_ = true;
  text_loaded_ = with_text;

  WalkSubfields();
  DecodeFields();

  std::string& text = text_buffer_;
  text.clear();
  for (const Subfield& field : subfields_) {
    switch (field.id) {
      case jam::kMsgId:
        AppendTextLine(text, jam::kMsgIdLine, field.text);
        break;
      case jam::kReplyId:
        AppendTextLine(text, jam::kReplyLine, field.text);
        break;
      case jam::kPid:
        AppendTextLine(text, jam::kPidLine, field.text);
        break;
      case jam::kFtsKludge:
        AppendTextLine(text, jam::kKludgeLine, field.text);
        break;
      case jam::kFlags:
        AppendTextLine(text, jam::kFlagsLine, field.text);
        break;
      default:
        break;
    }
  }
  // The MSGID line carries the origin address. Away from netmail bases the
  // text is edited before it goes into the stream, as SetFromAddress would
  // edit it there; on netmail bases SetFromAddress also writes INTL lines.
  const bool put_msgid = orig_addr_.zone != 0 && !netmail;
  if (with_text) {
    if (!text_window_.AppendTo(text_offset, text_length, text)) {
      SetError(MsgError::kJamBadTextOffset);
      return false;
    }
    AppendTrailLines(text);
  }
  if (put_msgid) PutMsgIdLine(text, MsgIdLineStart(orig_addr_));
  if (keeps_text_in_place() && !netmail) {
    kludges_ = text;
    body_ = {};
    trail_ = {};
    loaded_in_place_ = true;
    return true;
  }
  WriteAllText(*StartText(), text);
  if (orig_addr_.zone != 0 && netmail) SetFromAddress(orig_addr_, false);
  if (dest_addr_.zone != 0) SetToAddress(dest_addr_);
  SetTextPos(0);
  return true;
}

inline void JamBase::ReadAddressSubfield(FidoAddress& address, std::string_view text) {
  // An empty address (mostly the first subfield) takes the address its text
  // was read as before; a second subfield reads onto the first.
  if (address == FidoAddress()) {
    address = AddressOf(text).address;
  } else {
    StrToAddr(address, text);
  }
}

bool JamBase::LoadInPlace(uint64_t subfield_bytes, uint32_t text_offset, uint32_t text_length) {
  // The subfields follow the fixed header; one window holds both.
  const size_t field_bytes = static_cast<size_t>(subfield_bytes);
  const char* const fields = header_window_.Get(hdr_ofs_, jam::kMsgHeaderSize + field_bytes);
  if (fields == nullptr) {
    SetError(MsgError::kJamIndexIo);
    return false;
  }
  const uint64_t text_size = text_window_.file_size();
  if (static_cast<int32_t>(text_offset) < 0 || text_offset > text_size ||
      text_length > text_size - text_offset) {
    SetError(MsgError::kJamBadTextOffset);
    return false;
  }
  on_disk_ = true;
  text_loaded_ = true;
  fields_in_place_ = true;

  // A line takes at most its subfield's 8-byte head and data and 2 bytes
  // more (a prefix of up to 9 bytes and a CR); PutTextLine may write 31
  // bytes behind the last.
  const size_t room = field_bytes + field_bytes / 4 + 1 + JamReadWindow::kReadBehind;
  if (kludge_room_.size() < room) kludge_room_.resize(room);
  if (trail_room_.size() < room) trail_room_.resize(room);
  char* const kludge_start = kludge_room_.data();
  char* const trail_start = trail_room_.data();
  char* kludge = kludge_start;
  char* trail = trail_start;
  // Where the first line that begins with the MSGID prefix starts and ends.
  const char* msgid_line = nullptr;
  const char* msgid_end = nullptr;
  bool kludge_line_end = false;  // a kludge line's text holds a line end
  bool trail_line_end = false;   // a trail line's text holds one
  kludge_ends_known_ = false;
  trail_ends_known_ = false;
  kludge_ends_.clear();
  trail_ends_.clear();
  int trail_rank = 0;
  bool trail_in_order = true;
  const uint32_t attr = DecodeLE32(&msg_header_[jam::kMsgAttribute]);
  // The text the origin address was read from, where it is the address as
  // the MSGID line would name it.
  std::string_view orig_text;
  bool orig_as_written = false;
  const char* const subfields = fields + jam::kMsgHeaderSize;
  // Writes a kludge line; `msgid`: the line begins with the MSGID prefix.
  auto put_kludge_line = [&](std::string_view prefix, std::string_view text, bool line_end,
                             bool msgid) {
    const char* const start = kludge;
    kludge = PutTextLine(kludge, prefix, text);
    kludge_ends_.push_back(static_cast<uint32_t>(kludge - 1 - kludge_start));
    if (msgid && msgid_line == nullptr) {
      msgid_line = start;
      msgid_end = kludge - 1;
    }
    kludge_line_end |= line_end;
  };
  ForEachSubfield(subfields, field_bytes, [&](uint16_t id, const char* data, uint32_t length) {
    bool line_end = false;
    const std::string_view text = CutSubfieldText(data, length, line_end);
    switch (id) {
      case jam::kOrigAddress:
        if (orig_addr_ == FidoAddress()) {
          const AddressMemo& memo = AddressOf(text);
          orig_addr_ = memo.address;
          orig_as_written = memo.as_written;
          orig_text = text;
        } else {
          StrToAddr(orig_addr_, text);
          orig_as_written = false;
        }
        break;
      case jam::kDestAddress:
        ReadAddressSubfield(dest_addr_, text);
        break;
      case jam::kSenderName:
        from_in_place_ = text;
        break;
      case jam::kReceiverName:
        to_in_place_ = text;
        break;
      case jam::kSubject:
        subject_in_place_ = text;
        break;
      case jam::kEnclosedFile:
        if (attr & jam::kAttrFileAttach) subject_in_place_ = text;
        break;
      case jam::kEnclosedFileRequest:
        if (attr & jam::kAttrFileRequest) subject_in_place_ = text;
        break;
      case jam::kMsgId:
        put_kludge_line(jam::kMsgIdLine, text, line_end, true);
        break;
      case jam::kReplyId:
        put_kludge_line(jam::kReplyLine, text, line_end, false);
        break;
      case jam::kPid:
        put_kludge_line(jam::kPidLine, text, line_end, false);
        break;
      case jam::kFtsKludge:
        put_kludge_line(jam::kKludgeLine, text, line_end,
                        msgid_line == nullptr && text.starts_with(kMsgIdPrefix.substr(1)));
        break;
      case jam::kFlags:
        put_kludge_line(jam::kFlagsLine, text, line_end, false);
        break;
      case jam::kTrace:
      case jam::kSeenBy:
      case jam::kPath: {
        const int rank = TrailRank(id);
        if (rank < trail_rank) trail_in_order = false;
        trail_rank = rank;
        trail = PutTrailLine(trail, id, text);
        trail_ends_.push_back(static_cast<uint32_t>(trail - 1 - trail_start));
        trail_line_end |= line_end;
        break;
      }
      default:
        break;
    }
  });
  if (!trail_in_order) {
    // Written in another order: each kind in a walk of its own.
    trail = trail_start;
    trail_ends_.clear();
    for (const uint16_t kind : {jam::kTrace, jam::kSeenBy, jam::kPath}) {
      ForEachSubfield(subfields, field_bytes, [&](uint16_t id, const char* data, uint32_t length) {
        if (id != kind) return;
        bool line_end = false;
        trail = PutTrailLine(trail, id, CutSubfieldText(data, length, line_end));
        trail_ends_.push_back(static_cast<uint32_t>(trail - 1 - trail_start));
      });
    }
  }
  kludges_ = std::string_view(kludge_start, static_cast<size_t>(kludge - kludge_start));
  trail_ = std::string_view(trail_start, static_cast<size_t>(trail - trail_start));

  // The MSGID line carries the origin address (see LoadMsg). The usual line
  // names it already and stays as it is; the stored text stays in place
  // when the edit keeps within the kludge lines. A stored text that starts
  // with a LF is read as a whole: the LF ends the last kludge line with its
  // CR, and an edit of that line replaces both.
  const char* body = nullptr;
  bool in_place = text_length <= JamReadWindow::kWindowSize;
  if (in_place) {
    body = text_length > 0 ? text_window_.Get(text_offset, text_length) : "";
    if (body == nullptr) {
      SetError(MsgError::kJamBadTextOffset);
      return false;
    }
  }
  if (orig_addr_.zone != 0) {
    if (in_place && text_length > 0 && body[0] == '\n') in_place = false;
    bool named = false;
    if (in_place && !kludge_line_end && msgid_line != nullptr) {
      // The line names the origin when it starts with the prefix, the
      // address and a blank, and no blank follows. Mostly the address is
      // the origin subfield's text as it stands: no text is made for it.
      const std::string_view line(msgid_line, static_cast<size_t>(msgid_end - msgid_line));
      std::string_view rest;
      if (orig_as_written) {
        rest = line;
        named = rest.starts_with(jam::kMsgIdLine);
        rest.remove_prefix(named ? jam::kMsgIdLine.size() : 0);
        named = named && rest.starts_with(orig_text) && rest.size() > orig_text.size() &&
                rest[orig_text.size()] == ' ';
        rest.remove_prefix(named ? orig_text.size() + 1 : 0);
      } else {
        const std::string& line_start = MsgIdLineStart(orig_addr_);
        named = line.starts_with(line_start);
        rest = line.substr(named ? line_start.size() : 0);
      }
      named = named &&
              std::none_of(rest.begin(), rest.end(), [](char c) { return c == ' ' || c == '\t'; });
    }
    if (in_place && !named) {
      const std::string& line_start = MsgIdLineStart(orig_addr_);
      text_buffer_.assign(kludges_);
      if (EditMsgIdLine(text_buffer_, line_start)) {
        kludges_ = text_buffer_;
      } else {
        in_place = false;
      }
    }
  }
  if (in_place) {
    body_ = std::string_view(body, text_length);
    loaded_in_place_ = true;
    // The lines as written, unless a text brought a line end of its own or
    // the MSGID line was edited.
    kludge_ends_known_ = !kludge_line_end && kludges_.data() == kludge_start;
    trail_ends_known_ = !trail_line_end;
    return true;
  }
  // The whole text in one piece, the MSGID line put where it goes.
  std::string& text = text_buffer_;
  text.assign(kludge_start, static_cast<size_t>(kludge - kludge_start));
  if (!text_window_.AppendTo(text_offset, text_length, text)) {
    SetError(MsgError::kJamBadTextOffset);
    return false;
  }
  text.append(trail_);
  if (orig_addr_.zone != 0) PutMsgIdLine(text, MsgIdLineStart(orig_addr_));
  kludges_ = text;
  body_ = {};
  trail_ = {};
  loaded_in_place_ = true;
  return true;
}

void JamBase::PutMsgIdLine(std::string& text, const FidoAddress& origin) {
  std::string line_start = std::string(kMsgIdPrefix) + " " + AddrToStr(origin) + " ";
  PutMsgIdLine(text, line_start);
}

bool JamBase::EditMsgIdLine(std::string& text, const std::string& line_start) {
  size_t end;
  size_t next;
  // The first line beginning with the MSGID prefix keeps its serial (the
  // third word of the line as read, at most 255 characters).
  for (size_t start = 0; start < text.size(); start = next) {
    FindLineEnd(text, start, end, next);
    std::string_view line(text.data() + start, std::min(end - start, kMaxText));
    if (line.starts_with(kMsgIdPrefix)) {
      // A line that reads so already, whole and ended by a lone CR, stays
      // as it is: the usual case, as tossers write the MSGID so.
      if (end - start <= kMaxText && end < text.size() && text[end] == '\r' && next == end + 1 &&
          line.starts_with(line_start) &&
          std::none_of(line.begin() + static_cast<std::ptrdiff_t>(line_start.size()), line.end(),
                       [](char c) { return c == ' ' || c == '\t'; })) {
        return true;
      }
      std::string replaced = line_start + ExtractWord(3, line, kBlanks) + "\r";
      text.replace(start, next - start, replaced);
      return true;
    }
  }
  return false;
}

void JamBase::PutMsgIdLine(std::string& text, const std::string& line_start) {
  if (EditMsgIdLine(text, line_start)) return;
  size_t end;
  size_t next;
  size_t start;
  // Without one, a new line goes before the first line that is no kludge
  // and follows a kludge line, else behind the end of the text.
  std::string added = line_start + MsgIdSerial() + "\r";
  bool seen_kludge = false;
  for (start = 0; start < text.size(); start = next) {
    FindLineEnd(text, start, end, next);
    if (end > start && text[start] == '\x01') {
      seen_kludge = true;
    } else if (seen_kludge) {
      text.insert(start, added);
      return;
    }
  }
  char last = text.empty() ? '\r' : text.back();
  if (last != '\r' && last != '\n' && last != '\0') text.push_back('\r');
  text.append(added);
}

const JamBase::AddressMemo& JamBase::AddressOf(std::string_view text) {
  AddressMemo& memo = address_memo_[TextHash(text) % kMemoSlots];
  if (!memo.known || !SameKey(memo.text, text)) {
    memo.known = true;
    memo.text.assign(text);
    memo.address = FidoAddress();
    StrToAddr(memo.address, text);
    memo.as_written = memo.address.zone != 0 && AddrToStr(memo.address) == text;
  }
  return memo;
}

const std::string& JamBase::MsgIdLineStart(const FidoAddress& origin) {
  const uint32_t hash = static_cast<uint32_t>(
      ((static_cast<uint16_t>(origin.zone) * 31u + static_cast<uint16_t>(origin.net)) * 31u +
       static_cast<uint16_t>(origin.node)) * 31u + static_cast<uint16_t>(origin.point));
  MsgIdStartMemo& memo = msgid_start_memo_[(hash ^ hash >> 11) % kMemoSlots];
  if (!memo.known || !(memo.origin == origin)) {
    memo.known = true;
    memo.origin = origin;
    memo.start.assign(kMsgIdPrefix).append(" ");
    AppendAddrText(memo.start, origin);
    memo.start.push_back(' ');
  }
  return memo.start;
}

void JamBase::WalkSubfields() {
  // Only the subfields that lie wholly within the declared subfield length
  // and the bytes read are taken; the walk stops at the first that does not
  // (a damaged length), keeping the ones before it.
  size_t limit =
      std::min<size_t>(DecodeLE32(&msg_header_[jam::kMsgSubfieldLen]), msg_subfields_.size());
  size_t pos = 0;
  while (pos < limit && limit - pos >= jam::kSubfieldHeaderSize) {
    const char* p = msg_subfields_.data() + pos;
    uint16_t id = DecodeLE16(p + jam::kSubfieldId);
    uint32_t length = DecodeLE32(p + jam::kSubfieldDataLen);
    if (length > limit - pos - jam::kSubfieldHeaderSize) break;
    const std::string_view data(p + jam::kSubfieldHeaderSize, length);
    subfields_.push_back({id, data, SubfieldText(data)});
    pos += jam::kSubfieldHeaderSize + length;
  }
}

void JamBase::DecodeFields() {
  uint32_t attr = DecodeLE32(&msg_header_[jam::kMsgAttribute]);
  for (const Subfield& field : subfields_) {
    const std::string_view text = field.text;
    bool kept = false;
    switch (field.id) {
      case jam::kOrigAddress:
        ReadAddressSubfield(orig_addr_, text);
        break;
      case jam::kDestAddress:
        ReadAddressSubfield(dest_addr_, text);
        break;
      case jam::kSenderName:
        from_name_.assign(text);
        break;
      case jam::kReceiverName:
        to_name_.assign(text);
        break;
      case jam::kSubject:
        subject_.assign(text);
        break;
      case jam::kEnclosedFile:
        if (attr & jam::kAttrFileAttach) {
          subject_.assign(text);
        } else {
          kept = true;
        }
        break;
      case jam::kEnclosedFileRequest:
        if (attr & jam::kAttrFileRequest) {
          subject_.assign(text);
        } else {
          kept = true;
        }
        break;
      case jam::kMsgId:
      case jam::kReplyId:
      case jam::kPid:
      case jam::kTrace:
      case jam::kFtsKludge:
      case jam::kSeenBy:
      case jam::kPath:
      case jam::kFlags:
        break;  // text lines
      default:
        kept = true;
        break;
    }
    if (kept && !keeps_text_in_place()) {
      // The subfield as stored, its 8-byte head included, for a rewrite of
      // the header (never made by a walk that reads in place).
      kept_subfields_.append(field.data.data() - jam::kSubfieldHeaderSize,
                             jam::kSubfieldHeaderSize + field.data.size());
    }
  }
}

void JamBase::GetFromAddress(FidoAddress& address) {
  ClearAddress(address);
  MsgBase::GetFromAddress(address);
}

void JamBase::GetToAddress(FidoAddress& address) {
  ClearAddress(address);
  MsgBase::GetToAddress(address);
}

void JamBase::GetAddresses(FidoAddress& from, FidoAddress& to) {
  ClearAddress(from);
  ClearAddress(to);
  MsgBase::GetAddresses(from, to);
}

void JamBase::SetHeaderAddresses(const FidoAddress& from, const FidoAddress& to) {
  orig_addr_ = from;
  dest_addr_ = to;
}

void JamBase::TakeFieldsOutOfPlace() {
  if (!fields_in_place_) return;
  from_name_.assign(from_in_place_);
  to_name_.assign(to_in_place_);
  subject_.assign(subject_in_place_);
  fields_in_place_ = false;
}

void JamBase::SetFrom(std::string_view name) {
  TakeFieldsOutOfPlace();
  from_name_ = CutText(std::string(name));
}

void JamBase::SetTo(std::string_view name) {
  TakeFieldsOutOfPlace();
  to_name_ = CutText(std::string(name));
}

void JamBase::SetSubject(std::string_view subject) {
  TakeFieldsOutOfPlace();
  subject_ = CutText(std::string(subject));
}

// --- Header fields.

uint32_t JamBase::MapAttr(uint32_t generic_bit) {
  switch (generic_bit) {
    case kAttrPrivate:
      return jam::kAttrPrivate;
    case kAttrCrash:
      return jam::kAttrCrash;
    case kAttrReceived:
      return jam::kAttrRead;
    case kAttrSent:
      return jam::kAttrSent;
    case kAttrFileAttached:
      return jam::kAttrFileAttach;
    case kAttrInTransit:
      return jam::kAttrInTransit;
    case kAttrOrphan:
      return jam::kAttrOrphan;
    case kAttrKillSent:
      return jam::kAttrKillSent;
    case kAttrLocal:
      return jam::kAttrLocal;
    case kAttrHold:
      return jam::kAttrHold;
    case kAttrFileRequest:
      return jam::kAttrFileRequest;
    case kAttrReturnReceiptRequest:
      return jam::kAttrReceiptReq;
    case kAttrAuditRequest:
      return jam::kAttrConfirmReq;
    case jam::kAttrTypeLocal:
    case jam::kAttrTypeEcho:
    case jam::kAttrTypeNet:
      return generic_bit;
    default:
      return 0;
  }
}

bool JamBase::TestAttr(uint32_t generic_bit) {
  uint32_t bit = MapAttr(generic_bit);
  return bit != 0 && (DecodeLE32(&msg_header_[jam::kMsgAttribute]) & bit) != 0;
}

void JamBase::SetAttr(uint32_t generic_bit, bool on) {
  uint32_t bit = MapAttr(generic_bit);
  if (bit == 0) return;
  uint32_t attr = DecodeLE32(&msg_header_[jam::kMsgAttribute]);
  attr = on ? (attr | bit) : (attr & ~bit);
  EncodeLE32(&msg_header_[jam::kMsgAttribute], attr);
}

void JamBase::GetWritten(MsgDateTime& date_time) {
  UnixToDateTime(DecodeLE32(&msg_header_[jam::kMsgDateWritten]), date_time);
}

void JamBase::GetArrived(MsgDateTime& date_time) {
  UnixToDateTime(DecodeLE32(&msg_header_[jam::kMsgDateProcessed]), date_time);
}

void JamBase::SetWritten(const MsgDateTime& date_time) {
  EncodeLE32(&msg_header_[jam::kMsgDateWritten], DateTimeToUnix(date_time));
}

void JamBase::SetArrived(const MsgDateTime& date_time) {
  EncodeLE32(&msg_header_[jam::kMsgDateProcessed], DateTimeToUnix(date_time));
}

bool JamBase::IsRead() { return DecodeLE32(&msg_header_[jam::kMsgTimesRead]) != 0; }

void JamBase::SetRead(bool read) {
  uint32_t times = DecodeLE32(&msg_header_[jam::kMsgTimesRead]);
  EncodeLE32(&msg_header_[jam::kMsgTimesRead], read ? times + 1 : 0);
}

std::unique_ptr<MsgBase> NewJamBase(FileSystem& fs) { return std::make_unique<JamBase>(fs); }

}  // namespace zendra
