// The shared part of every message base: navigation by message number, line
// reading and writing on the message text, kludge line editing and the
// address scans over the kludge lines.
#include "msgbase/msg_base.h"

#include <algorithm>
#include <cstring>

#include "msgbase/kludge_line.h"
#include "util/text.h"

namespace zendra {

namespace {

// Gives the message formats their common behaviour on top of a few operations they supply, such as
// MsgExists and GetHighMsgNum. Navigation walks the numbers around current_, where 0 means no
// message. Text work goes through msg_text_ and its position: the line readers leave it behind the
// line they took, and kludge searches and address scans start from 0 and move it. FindKludge
// records where a line lies, and SetKludge and DeleteKludge hand those bounds to ReplaceText,
// which does the editing. Without a text stream, reads find an empty text and writes do nothing.
constexpr size_t kChunkSize = 256;

// The zero-terminated form of a text: it ends at its first zero byte.
std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

bool StartsWith(std::string_view line, std::string_view prefix) {
  return line.substr(0, prefix.size()) == prefix;
}

// The line reading of ReadTextLine over a stream that holds its bytes in
// memory: the line end is searched in place. False when the stream is not
// such a stream or does not hold all bytes up to `end`; then nothing was
// done.
bool ReadTextLineInPlace(MsgStream& stream, uint64_t end, std::string& line, size_t room) {
  uint64_t pos = stream.GetPos();
  // Nothing is left to read; the caller has already cleared the line, so it stays empty.
  if (pos >= end) return true;
  std::string_view view = stream.View(pos);
  if (view.empty() || end > stream.GetSize()) return false;
  for (;;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(view.size(), end - pos));
    const char* p = view.data();
    size_t i = static_cast<size_t>(FindTextLineEnd(p, p + n) - p);
    // Takes what still fits and drops the rest of the line: with room for 10, 8 held and 5 more
    // found, 2 are added, yet the position moves on by all 5. The inner min keeps the subtraction
    // from wrapping.
    line.append(p, std::min(i, room - std::min(room, line.size())));
    pos += i;
    if (i < n) {
      ++pos;  // the line end
      if (p[i] == '\r' && pos < end) {
        // A CR can be the last byte of this view, in which case its LF is the first byte of the
        // next one.
        char next = i + 1 < n ? p[i + 1] : stream.View(pos)[0];
        if (next == '\n') ++pos;
      }
      break;
    }
    if (pos >= end) break;
    // No line end in this view, so the line goes on in the next.
    view = stream.View(pos);
  }
  stream.Seek(pos);
  return true;
}

}  // namespace

void ReadTextLine(MsgStream& stream, uint64_t end, std::string& line, size_t size) {
  line.clear();
  // `size` counts a terminator as a C buffer would, so a size of 80 keeps at most 79 characters.
  // The part of a line beyond that is skipped, not given as a further line.
  const size_t room = size > 0 ? size - 1 : 0;
  if (ReadTextLineInPlace(stream, end, line, room)) return;
  char chunk[kChunkSize];
  for (;;) {
    uint64_t pos = stream.GetPos();
    if (pos >= end) return;
    size_t want = static_cast<size_t>(std::min<uint64_t>(kChunkSize, end - pos));
    size_t got = stream.Read(chunk, want);
    if (got == 0) return;  // unreadable: nothing more to take
    size_t i = 0;
    while (i < got && !IsTextLineEnd(chunk[i])) ++i;
    line.append(chunk, std::min(i, room - std::min(room, line.size())));
    // The stream already stands at the next chunk, and the line goes on there.
    if (i == got) continue;  // no line end in this chunk
    uint64_t consumed = i + 1;
    if (chunk[i] == '\r') {
      // With the CR as the last of 256 bytes read, whether an LF follows is not known yet, so one
      // more byte is read. A CR at `end` closes the text and needs no look ahead.
      if (i + 1 < got) {
        if (chunk[i + 1] == '\n') ++consumed;
      } else if (pos + got < end) {
        char next = 0;
        stream.Seek(pos + got);
        if (stream.Read(&next, 1) == 1 && next == '\n') ++consumed;
      }
    }
    // The chunk usually reaches past the line, so the position is set back to just behind the line
    // end for the next call.
    stream.Seek(pos + consumed);
    return;
  }
}

MsgBaseCommon::~MsgBaseCommon() = default;

MsgBase::~MsgBase() = default;

bool MsgBase::Open(std::string_view path, BaseAccess access) {
  SetAccess(access);
  // Cleared before the files are tried, so that a code left by an earlier call is not taken for
  // this one's.
  SetSystemError(0);
  return OpenFiles(path, access);
}

bool MsgBase::Create(std::string_view path) {
  SetAccess(BaseAccess::kReadWrite);
  return CreateFiles(path);
}

// --- Navigation. Numbers below 1 are never current (0 means none), and no
// number above GetHighMsgNum exists, so the walks test only 1 to the highest.

int32_t MsgBaseCommon::GetCurrent() { return current_; }

// Goes to the message with this number or, if there is none, to the next higher one: with messages
// 2 and 5, Seek(3) finds 5 and Seek(6) ends with none. The 64-bit step keeps the lowest int32_t
// from overflowing.
void MsgBaseCommon::Seek(int32_t number) {
  current_ = static_cast<int32_t>(std::max<int64_t>(int64_t{number} - 1, 0));
  SeekNext();
}

void MsgBaseCommon::SeekNext() {
  int64_t high = GetHighMsgNum();
  // The counter is 64 bits wide so that it can pass a highest number of INT32_MAX and end the
  // loop.
  for (int64_t n = std::max<int64_t>(int64_t{current_} + 1, 1); n <= high; ++n) {
    if (MsgExists(static_cast<int32_t>(n))) {
      current_ = static_cast<int32_t>(n);
      return;
    }
  }
  current_ = 0;
}

void MsgBaseCommon::SeekPrev() {
  int64_t high = GetHighMsgNum();
  // A current number above the highest starts the walk at the highest. With no current message the
  // walk starts at -1 and finds nothing, so it does not wrap round to the last one.
  for (int64_t n = std::min<int64_t>(int64_t{current_} - 1, high); n >= 1; --n) {
    if (MsgExists(static_cast<int32_t>(n))) {
      current_ = static_cast<int32_t>(n);
      return;
    }
  }
  current_ = 0;
}

bool MsgBaseCommon::HasCurrent() { return current_ != 0; }

// --- Addresses from the kludge lines.

void MsgBaseCommon::GetFromAddress(FidoAddress& address) {
  std::string line;
  SetTextPos(0);
  while (!EndOfText()) {
    ReadLine(line);
    ParseFromKludge(line, address);
  }
}

void MsgBaseCommon::GetToAddress(FidoAddress& address) {
  std::string line;
  SetTextPos(0);
  while (!EndOfText()) {
    ReadLine(line);
    ParseToKludge(line, address);
  }
}

// Does the work of both scans in one pass over the text.
void MsgBaseCommon::GetAddresses(FidoAddress& from, FidoAddress& to) {
  std::string line;
  SetTextPos(0);
  while (!EndOfText()) {
    ReadLine(line);
    ParseFromKludge(line, from);
    ParseToKludge(line, to);
  }
}

// The default for formats without addresses in their headers: both come back cleared, not as the
// caller passed them.
void MsgBaseCommon::HeaderAddresses(FidoAddress& from, FidoAddress& to) {
  ClearAddress(from);
  ClearAddress(to);
}

void MsgBaseCommon::CompleteAddresses(FidoAddress& /*from*/, FidoAddress& /*to*/) {}

void MsgBaseCommon::SetHeaderAddresses(const FidoAddress& /*from*/, const FidoAddress& /*to*/) {}

void MsgBaseCommon::ParseFromKludge(std::string_view line, FidoAddress& address) {
  ParseFromKludgeLine(line, address);
}

void MsgBaseCommon::ParseToKludge(std::string_view line, FidoAddress& address) {
  ParseToKludgeLine(line, address);
}

void MsgBaseCommon::SetFromAddress(const FidoAddress& address, bool new_id) {
  std::string old_line;
  std::string serial;
  // Keeps the message's identity when just the address changes: the serial is word 3 of the line,
  // behind the prefix and the address. Without such a line a new serial is made even if none was
  // asked for.
  if (!new_id && GetKludge(kMsgIdPrefix, old_line)) {
    serial = ExtractWord(3, old_line, kBlanks);
  } else {
    serial = MsgIdSerial();
  }
  SetKludge(kMsgIdPrefix, std::string(kMsgIdPrefix) + " " + AddrToStr(address) + " " + serial);
  if (TestKindFlag(kKindNetmail)) {
    FidoAddress to;
    // INTL holds both addresses, destination first, so the destination has to be read from the
    // text before the line is replaced.
    GetToAddress(to);
    SetKludge(kIntlPrefix,
              std::string(kIntlPrefix) + " " + AddrToStr3D(to) + " " + AddrToStr3D(address));
    // INTL has no room for a point. Point 7 gives an FMPT line ending in 7; point 0 must remove
    // the line, or an earlier point would still be read.
    if (address.point == 0) {
      DeleteKludge(kFmptPrefix);
    } else {
      SetKludge(kFmptPrefix, std::string(kFmptPrefix) + " " + IntText(address.point));
    }
  }
}

void MsgBaseCommon::SetToAddress(const FidoAddress& address) {
  if (!TestKindFlag(kKindNetmail)) return;
  FidoAddress from;
  GetFromAddress(from);
  SetKludge(kIntlPrefix,
            std::string(kIntlPrefix) + " " + AddrToStr3D(address) + " " + AddrToStr3D(from));
  if (address.point == 0) {
    DeleteKludge(kToptPrefix);
  } else {
    SetKludge(kToptPrefix, std::string(kToptPrefix) + " " + IntText(address.point));
  }
}

void MsgBaseCommon::SetAddresses(const FidoAddress& from, const FidoAddress& to, bool new_id) {
  // The sender goes first because SetToAddress reads it back from the text to write the final INTL
  // line.
  SetFromAddress(from, new_id);
  SetToAddress(to);
}

// --- Text lines.

void MsgBaseCommon::ReadLineBuf(std::string& line, size_t size) {
  if (msg_text_ == nullptr) {
    line.clear();
    return;
  }
  ReadTextLine(*msg_text_, msg_text_->GetSize(), line, size);
}

void MsgBaseCommon::ReadLine(std::string& line) { ReadLineBuf(line, kLineBufferSize); }

void MsgBaseCommon::WriteLine(std::string_view text) {
  if (msg_text_ == nullptr) return;
  // Text behind a zero byte is dropped, since the line reader would take that byte for a line end
  // and see two lines.
  text = UpToNul(text);
  msg_text_->Write(text.data(), text.size());
  msg_text_->Write("\r", 1);
}

// The string is kept in a member because the view needs something to point into; the next call
// replaces it.
std::string_view MsgBase::FromView() { return from_view_ = GetFrom(); }
std::string_view MsgBase::ToView() { return to_view_ = GetTo(); }
std::string_view MsgBase::SubjectView() { return subject_view_ = GetSubject(); }

void MsgBaseCommon::LoadedText(TextLines& lines) {
  if (msg_text_ == nullptr) {
    lines.Clear();
    return;
  }
  const uint64_t size = msg_text_->GetSize();
  const std::string_view first = msg_text_->View(0);
  // A stream with its whole text in one piece is used in place without a copy. An empty text takes
  // this way too.
  if (first.size() >= size) {
    lines.Set(first.substr(0, size));
    return;
  }
  gathered_text_.resize(size);
  const uint64_t position = msg_text_->GetPos();
  msg_text_->Seek(0);
  // Cut to what was really read, so that a short read leaves no zero bytes at the end.
  gathered_text_.resize(msg_text_->Read(gathered_text_.data(), size));
  msg_text_->Seek(position);
  lines.Set(gathered_text_);
}

// With no text stream both values are 0 and this is true, so the scans that loop on it end at
// once.
bool MsgBaseCommon::EndOfText() { return GetTextPos() >= GetTextSize(); }

void MsgBaseCommon::SetTextPos(uint32_t position) {
  if (msg_text_ != nullptr) msg_text_->Seek(position);
}

uint32_t MsgBaseCommon::GetTextPos() {
  return msg_text_ != nullptr ? static_cast<uint32_t>(msg_text_->GetPos()) : 0;
}

uint32_t MsgBaseCommon::GetTextSize() {
  return msg_text_ != nullptr ? static_cast<uint32_t>(msg_text_->GetSize()) : 0;
}

void MsgBaseCommon::TruncateText() {
  if (msg_text_ != nullptr) msg_text_->Truncate();
}

size_t MsgBaseCommon::ReadBlock(void* buffer, size_t count) {
  return msg_text_ != nullptr ? msg_text_->Read(buffer, count) : 0;
}

size_t MsgBaseCommon::WriteBlock(const void* buffer, size_t count) {
  return msg_text_ != nullptr ? msg_text_->Write(buffer, count) : 0;
}

// --- Kludge lines.

bool MsgBaseCommon::FindKludge(std::string_view prefix, std::string& line, size_t size) {
  const std::string_view wanted = UpToNul(prefix);
  SetTextPos(0);
  while (!EndOfText()) {
    // The bounds cover the line and its line end. They hold for the first match, and just until
    // the text is changed, so callers use them at once.
    kludge_start_ = GetTextPos();
    ReadLineBuf(line, size);
    if (StartsWith(line, wanted)) {
      kludge_end_ = GetTextPos();
      return true;
    }
  }
  line.clear();
  return false;
}

bool MsgBaseCommon::GetKludge(std::string_view prefix, std::string& line) {
  return FindKludge(prefix, line, kLineBufferSize);
}

void MsgBaseCommon::SetKludge(std::string_view prefix, std::string_view line) {
  std::string found;
  if (!FindKludge(prefix, found, kKludgeBufferSize)) {
    AddKludge(line);
    return;
  }
  // The new line takes the old one's place, so the order of the kludge lines is kept. `line` is
  // the whole line with its prefix, and the CR is added here.
  ReplaceText(kludge_start_, kludge_end_, std::string(UpToNul(line)) + "\r");
}

void MsgBaseCommon::DeleteKludge(std::string_view prefix) {
  std::string found;
  if (FindKludge(prefix, found, kKludgeBufferSize)) ReplaceText(kludge_start_, kludge_end_, "");
}

void MsgBaseCommon::AddKludge(std::string_view line) {
  if (msg_text_ == nullptr) return;
  uint32_t insert_at = KludgeInsertPos();
  uint32_t size = GetTextSize();
  std::string added = std::string(UpToNul(line)) + "\r";
  if (insert_at == size && size > 0) {
    // Appending behind a last line without a line end would join the two.
    char last = 0;
    SetTextPos(size - 1);
    ReadBlock(&last, 1);
    if (last != '\r' && last != '\n' && last != '\0') added.insert(0, "\r");
  }
  ReplaceText(insert_at, insert_at, added);
}

// Gives the place behind the first run of kludge lines, or the end of the text if there are none.
// In "\x01A\rhello\r" the kludge line takes bytes 0 to 2, so the answer is 3.
uint32_t MsgBaseCommon::KludgeInsertPos() {
  std::string line;
  bool seen_kludge = false;
  SetTextPos(0);
  while (!EndOfText()) {
    uint32_t start = GetTextPos();
    ReadLineBuf(line, kKludgeBufferSize);
    if (IsKludgeLine(line)) {
      seen_kludge = true;
    } else if (seen_kludge) {
      return start;
    }
  }
  return GetTextSize();
}

// Needs a text stream, which the callers ensure. The part behind `end` is set aside first because
// writing would run over it: replacing bytes 0 to 4 of "abc\rdef\r" by "x\r" keeps "def\r" and
// gives "x\rdef\r".
void MsgBaseCommon::ReplaceText(uint32_t start, uint32_t end, std::string_view inserted) {
  MsgStream& text = *msg_text_;
  uint64_t size = text.GetSize();
  MemoryStream tail;
  if (end < size) {
    text.Seek(end);
    tail.CopyFrom(text, size - end);
    tail.Seek(0);
  }
  text.Seek(start);
  text.Write(inserted.data(), inserted.size());
  text.CopyFrom(tail, tail.GetSize());
  // When the text got shorter, old bytes remain behind the new end, 2 in that example, and are cut
  // off here.
  text.Truncate();
}

// --- The rest of the shared state.

MsgStream* MsgBaseCommon::GetTextStream() { return msg_text_.get(); }

void MsgBaseCommon::SetKindFlag(uint32_t mask, bool on) {
  if (on) {
    kind_flags_ |= mask;
  } else {
    kind_flags_ &= ~mask;
  }
}

// True when all bits of the mask are set, not merely one of them.
bool MsgBaseCommon::TestKindFlag(uint32_t mask) { return (kind_flags_ & mask) == mask; }

void MsgBaseCommon::SetBaseKind(int kind) {
  // Replaces all flags by the one bit whose place is the kind's value; a kind out of range clears
  // them.
  kind_flags_ = kind >= kBaseKindNetmail && kind <= kBaseKindLocal ? 1u << kind : 0;
}

void MsgBaseCommon::WriteOrigin(const FidoAddress& address, std::string_view origin) {
  WriteLine(OriginLine(address, origin));
}

std::vector<FileSnapshot> MsgBase::KeepBeforeAppend() { return {}; }

void MsgBaseCommon::SetTextStream(std::unique_ptr<MsgStream> stream) {
  // A stream made by StartText is emptied and kept for the next text instead of being freed.
  // Streams handed in from elsewhere are not kept, as their type is unknown here.
  if (msg_text_ != nullptr && text_reusable_ && spare_text_ == nullptr) {
    spare_text_ = std::move(msg_text_);
    spare_text_->Clear();
  }
  msg_text_ = std::move(stream);
  text_reusable_ = false;
}

MsgStream* MsgBaseCommon::StartText() {
  std::unique_ptr<MsgStream> stream =
      spare_text_ != nullptr ? std::move(spare_text_) : std::make_unique<MemoryStream>();
  SetTextStream(std::move(stream));
  // Must come after SetTextStream, which clears the flag.
  text_reusable_ = true;
  return msg_text_.get();
}

bool MsgBaseCommon::IsRead() { return false; }
void MsgBaseCommon::SetRead(bool /*read*/) {}

}  // namespace zendra
