// Reading a JAM message: the index record, the fixed header and its
// subfields turned into the kludge and trail lines around the stored text,
// read in place or into the text stream.
#include <algorithm>
#include <cstring>

#include "msgbase/format_reader.h"
#include "msgbase/jam_base.h"
#include "msgbase/kludge_line.h"
#include "msgbase/msg_stream.h"
#include "util/byte_search.h"
#include "util/coding.h"
#include "util/text.h"
#include "util/text_hash.h"

namespace zendra {

namespace {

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

// --- Reading a message.

bool JamBase::OpenMsg() { return LoadMsg(true); }

bool JamBase::OpenMsgHeader() { return LoadMsg(false); }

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
  kept_subfields_.clear();
  on_disk_ = false;
}

bool JamBase::LoadMsg(bool with_text) {
  CloseMsg();
  ClearDecodedMessage();
  text_loaded_ = false;
  size_t field_bytes = 0;
  uint32_t text_offset = 0;
  uint32_t text_length = 0;
  if (!ReadFixedHeader(field_bytes, text_offset, text_length)) return false;
  // The subfields follow the fixed header; one window holds both.
  const char* const fields = header_window_.Get(hdr_ofs_, jam::kMsgHeaderSize + field_bytes);
  if (fields == nullptr) {
    SetError(MsgError::kJamIndexIo);
    return false;
  }
  const uint64_t text_size = text_window_.file_size();
  if (static_cast<int32_t>(text_offset) < 0 || text_offset > text_size ||
      (with_text && text_length > text_size - text_offset)) {
    SetError(MsgError::kJamBadTextOffset);
    return false;
  }
  on_disk_ = true;
  text_loaded_ = with_text;
  SubfieldWalk walk;
  WalkSubfields(fields + jam::kMsgHeaderSize, field_bytes, walk);
  if (!with_text) {
    // The header alone: the kludge lines, without text and trail lines.
    text_length = 0;
    trail_ = {};
    trail_ends_.clear();
  }
  if (keeps_text_in_place() && !TestKindFlag(kKindNetmail)) {
    return PlaceTextInPlace(text_offset, text_length, walk);
  }
  return CopyTextToStream(text_offset, text_length);
}

bool JamBase::ReadFixedHeader(size_t& field_bytes, uint32_t& text_offset, uint32_t& text_length) {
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
  const uint64_t subfield_start = static_cast<uint64_t>(offset) + jam::kMsgHeaderSize;
  // Only the subfields that lie wholly within the declared subfield length
  // and the file are taken; a walk stops at the first that does not.
  field_bytes = static_cast<size_t>(
      std::min<uint64_t>({DecodeLE32(&msg_header_[jam::kMsgSubfieldLen]), jam::kMaxSubfieldBytes,
                          header_window_.file_size() - subfield_start}));
  text_offset = DecodeLE32(&msg_header_[jam::kMsgTextOffset]);
  text_length = DecodeLE32(&msg_header_[jam::kMsgTextLen]);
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

inline void JamBase::PutKludgeLine(std::string_view prefix, std::string_view text, bool line_end,
                                   bool msgid, SubfieldWalk& walk) {
  const char* const start = walk.kludge;
  walk.kludge = PutTextLine(walk.kludge, prefix, text);
  kludge_ends_.push_back(static_cast<uint32_t>(walk.kludge - 1 - kludge_room_.data()));
  if (msgid && walk.msgid_line == nullptr) {
    walk.msgid_line = start;
    walk.msgid_end = walk.kludge - 1;
  }
  walk.kludge_line_end |= line_end;
}

inline void JamBase::TakeSubfield(uint16_t id, const char* data, uint32_t length,
                                  SubfieldWalk& walk) {
  bool line_end = false;
  const std::string_view text = CutSubfieldText(data, length, line_end);
  bool kept = false;
  switch (id) {
    case jam::kOrigAddress:
      if (orig_addr_ == FidoAddress()) {
        const AddressMemo& memo = AddressOf(text);
        orig_addr_ = memo.address;
        walk.orig_as_written = memo.as_written;
        walk.orig_text = text;
      } else {
        StrToAddr(orig_addr_, text);
        walk.orig_as_written = false;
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
      if (walk.attr & jam::kAttrFileAttach) {
        subject_in_place_ = text;
      } else {
        kept = true;
      }
      break;
    case jam::kEnclosedFileRequest:
      if (walk.attr & jam::kAttrFileRequest) {
        subject_in_place_ = text;
      } else {
        kept = true;
      }
      break;
    case jam::kMsgId:
      PutKludgeLine(jam::kMsgIdLine, text, line_end, true, walk);
      break;
    case jam::kReplyId:
      PutKludgeLine(jam::kReplyLine, text, line_end, false, walk);
      break;
    case jam::kPid:
      PutKludgeLine(jam::kPidLine, text, line_end, false, walk);
      break;
    case jam::kFtsKludge:
      PutKludgeLine(jam::kKludgeLine, text, line_end,
                    walk.msgid_line == nullptr && text.starts_with(kMsgIdPrefix.substr(1)), walk);
      break;
    case jam::kFlags:
      PutKludgeLine(jam::kFlagsLine, text, line_end, false, walk);
      break;
    case jam::kTrace:
    case jam::kSeenBy:
    case jam::kPath: {
      const int rank = TrailRank(id);
      if (rank < walk.trail_rank) walk.trail_in_order = false;
      walk.trail_rank = rank;
      walk.trail = PutTrailLine(walk.trail, id, text);
      trail_ends_.push_back(static_cast<uint32_t>(walk.trail - 1 - trail_room_.data()));
      walk.trail_line_end |= line_end;
      break;
    }
    default:
      kept = true;
      break;
  }
  if (kept && !keeps_text_in_place()) {
    // The subfield as stored, its 8-byte head included, for a rewrite of
    // the header (never made by a walk that reads in place).
    kept_subfields_.append(data - jam::kSubfieldHeaderSize, jam::kSubfieldHeaderSize + length);
  }
}

void JamBase::WalkSubfields(const char* subfields, size_t field_bytes, SubfieldWalk& walk) {
  fields_in_place_ = true;
  // A line takes at most its subfield's 8-byte head and data and 2 bytes
  // more (a prefix of up to 9 bytes and a CR); PutTextLine may write 31
  // bytes behind the last.
  const size_t room = field_bytes + field_bytes / 4 + 1 + JamReadWindow::kReadBehind;
  if (kludge_room_.size() < room) kludge_room_.resize(room);
  if (trail_room_.size() < room) trail_room_.resize(room);
  walk.kludge = kludge_room_.data();
  walk.trail = trail_room_.data();
  walk.attr = DecodeLE32(&msg_header_[jam::kMsgAttribute]);
  kludge_ends_known_ = false;
  trail_ends_known_ = false;
  kludge_ends_.clear();
  trail_ends_.clear();
  ForEachSubfield(subfields, field_bytes, [&](uint16_t id, const char* data, uint32_t length) {
    TakeSubfield(id, data, length, walk);
  });
  if (!walk.trail_in_order) {
    // Written in another order: each kind in a walk of its own.
    walk.trail = trail_room_.data();
    trail_ends_.clear();
    for (const uint16_t kind : {jam::kTrace, jam::kSeenBy, jam::kPath}) {
      ForEachSubfield(subfields, field_bytes, [&](uint16_t id, const char* data, uint32_t length) {
        if (id != kind) return;
        bool line_end = false;
        walk.trail = PutTrailLine(walk.trail, id, CutSubfieldText(data, length, line_end));
        trail_ends_.push_back(static_cast<uint32_t>(walk.trail - 1 - trail_room_.data()));
      });
    }
  }
  kludges_ =
      std::string_view(kludge_room_.data(), static_cast<size_t>(walk.kludge - kludge_room_.data()));
  trail_ =
      std::string_view(trail_room_.data(), static_cast<size_t>(walk.trail - trail_room_.data()));
}

bool JamBase::MsgIdLineNamesOrigin(const SubfieldWalk& walk) {
  // The line names the origin when it starts with the prefix, the address
  // and a blank, and no blank follows. Mostly the address is the origin
  // subfield's text as it stands: no text is made for it.
  const std::string_view line(walk.msgid_line,
                              static_cast<size_t>(walk.msgid_end - walk.msgid_line));
  std::string_view rest;
  bool named = false;
  if (walk.orig_as_written) {
    const std::string_view orig_text = walk.orig_text;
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
  return named &&
         std::none_of(rest.begin(), rest.end(), [](char c) { return c == ' ' || c == '\t'; });
}

bool JamBase::PlaceTextInPlace(uint32_t text_offset, uint32_t text_length,
                               const SubfieldWalk& walk) {
  // The MSGID line carries the origin address. The usual line names it
  // already and stays as it is; the stored text stays in place when the
  // edit keeps within the kludge lines. A stored text that starts with a LF
  // is read as a whole: the LF ends the last kludge line with its CR, and an
  // edit of that line replaces both.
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
    const bool named = in_place && !walk.kludge_line_end && walk.msgid_line != nullptr &&
                       MsgIdLineNamesOrigin(walk);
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
    kludge_ends_known_ = !walk.kludge_line_end && kludges_.data() == kludge_room_.data();
    trail_ends_known_ = !walk.trail_line_end;
    return true;
  }
  // The whole text in one piece, the MSGID line put where it goes.
  if (!JoinText(text_offset, text_length, orig_addr_.zone != 0)) return false;
  kludges_ = text_buffer_;
  body_ = {};
  trail_ = {};
  loaded_in_place_ = true;
  return true;
}

bool JamBase::JoinText(uint32_t text_offset, uint32_t text_length, bool put_msgid) {
  std::string& text = text_buffer_;
  text.assign(kludges_);
  if (text_length > 0 && !text_window_.AppendTo(text_offset, text_length, text)) {
    SetError(MsgError::kJamBadTextOffset);
    return false;
  }
  text.append(trail_);
  if (put_msgid) PutMsgIdLine(text, MsgIdLineStart(orig_addr_));
  return true;
}

bool JamBase::CopyTextToStream(uint32_t text_offset, uint32_t text_length) {
  TakeFieldsOutOfPlace();
  // Away from netmail bases the MSGID line is edited before the text goes
  // into the stream, as SetFromAddress would edit it there; on netmail bases
  // SetFromAddress also writes INTL lines.
  const bool netmail = TestKindFlag(kKindNetmail);
  if (!JoinText(text_offset, text_length, orig_addr_.zone != 0 && !netmail)) return false;
  kludges_ = {};
  trail_ = {};
  WriteAllText(*StartText(), text_buffer_);
  if (orig_addr_.zone != 0 && netmail) SetFromAddress(orig_addr_, false);
  if (dest_addr_.zone != 0) SetToAddress(dest_addr_);
  SetTextPos(0);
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
       static_cast<uint16_t>(origin.node)) *
          31u +
      static_cast<uint16_t>(origin.point));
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

std::unique_ptr<MsgReader> OpenJamReader(const std::string& path, MsgError& error,
                                         int& system_error, FileSystem& fs) {
  return FormatReader<JamBase>::Open(path, error, system_error, fs);
}

}  // namespace zendra
