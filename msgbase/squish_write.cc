// Writing a Squish base: the write lock, frames and their chains, index
// records, rewriting and deleting stored messages. Storing a new message is
// in squish_store.cc.
#include <algorithm>
#include <cstring>

#include "msgbase/format_writer.h"
#include "msgbase/squish_base.h"
#include "util/coding.h"

namespace zendra {

using squish::BaseHeader;
using squish::FrameHeader;
using squish::IndexRecord;
using squish::kBaseHeaderSize;
using squish::kFrameHeaderSize;
using squish::kIndexRecordSize;
using squish::kMsgHeaderSize;

// --- Writing. Every write runs under the exclusive lock of both files.

bool SquishBase::LockForWriting() {
  // Data file first, then index file, and the data lock is tried only once both files are known to
  // be open and writable. Every caller that gets true must call UnlockAfterWriting on all its ways
  // out.
  if (!writable() || data_file_ == nullptr || index_file_ == nullptr || !data_file_->writable() ||
      !index_file_->writable() || !data_file_->Lock(FileSharing::kExclusive)) {
    SetError(MsgError::kSquishLocked);
    return false;
  }
  if (!index_file_->Lock(FileSharing::kExclusive)) {
    // With only one file locked nothing may be written, so the data file goes back to the sharing
    // mode that UnlockAfterWriting sets.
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
  // Encoding starts from the bytes last known on disk, so anything EncodeBaseHeader does not set
  // is carried over unchanged.
  std::array<char, kBaseHeaderSize> bytes = base_hdr_on_disk_;
  squish::EncodeBaseHeader(base_hdr_, bytes.data());
  if (bytes == base_hdr_on_disk_) return true;
  if (!WriteData(0, bytes.data(), bytes.size())) return false;
  // Updated only after a successful write: after a failed one the header still counts as changed,
  // and the next call tries again.
  base_hdr_on_disk_ = bytes;
  return true;
}

bool SquishBase::WriteData(uint64_t offset, const void* data, size_t count) {
  // Emptied before the write, and so also when it fails, because the window may hold bytes that
  // the write replaces.
  window_length_ = 0;
  if (!data_file_->WriteAt(offset, data, count)) {
    SetError(MsgError::kSquishWrite);
    return false;
  }
  // Only a write past the end makes the data grow: with 1000 bytes, 50 bytes written at 200 leave
  // 1000, and 50 written at 980 make it 1030.
  data_size_ = std::max(data_size_, offset + count);
  return true;
}

bool SquishBase::SyncData() {
  if (data_file_->Sync()) return true;
  SetError(MsgError::kSquishWrite);
  return false;
}

bool SquishBase::WriteFrameHeader(uint32_t offset, const FrameHeader& frame) {
  // Zero stands for "no frame" in the links, and the base header lies there, so a zero link must
  // not become a write.
  if (offset == 0) {
    SetError(MsgError::kSquishFrameIo);
    return false;
  }
  char bytes[kFrameHeaderSize];
  squish::EncodeFrameHeader(frame, bytes);
  return WriteData(offset, bytes, sizeof bytes);
}

// Points the neighbours of `frame` at other frames. To unlink B from A-B-C, pass C and A; to put D
// in its place, pass D twice. Where `frame` has no neighbour on a side, the chain's end in `first`
// or `last` is changed instead. Callers pass base header fields for these, which reach the disk
// only with WriteBaseHeaderIfChanged. `frame` itself is not changed.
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

// Overwrites the links in `frame`, so a frame leaving the message chain must go through
// SetNeighbourLinks first, while its old links are still there. The changed free chain ends in the
// base header stay in memory until the caller writes it.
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
  // Headers that do not overlap cannot outnumber the data size divided by the header size, so a
  // walk that uses up its steps is going round in a circle.
  for (uint64_t steps = data_size_ / kFrameHeaderSize + 1; at != 0 && steps > 0; --steps) {
    FrameHeader free;
    if (!ReadFrameHeader(at, free) || free.id != squish::kFrameSignature ||
        free.type != squish::kFrameTypeFree) {
      break;
    }
    // The first frame that is large enough is taken, not the best fit. It keeps its full
    // frame_length, so a 500 byte frame given to a 300 byte message can later take a rewrite of up
    // to 500 bytes in place.
    if (free.frame_length >= length) {
      if (!SetNeighbourLinks(free, free.next, free.prev, base_hdr_.free_frame,
                             base_hdr_.last_free_frame)) {
        return false;
      }
      offset = at;
      frame = free;
      // Only the caller's copy becomes a message frame here; on the disk the frame still says it
      // is free until the caller writes it.
      frame.prev = frame.next = 0;
      frame.type = squish::kFrameTypeMessage;
      return true;
    }
    at = free.next;
  }
  // Behind the data, and behind anything the file holds beyond it.
  const uint64_t end = std::max<uint64_t>({base_hdr_.end_frame, data_size_, kBaseHeaderSize});
  // Frame offsets are 32 bits wide. `end` has 64 bits, so the sum is compared before it can wrap.
  if (end + kFrameHeaderSize + length > UINT32_MAX) {
    SetError(MsgError::kSquishWrite);
    return false;
  }
  offset = static_cast<uint32_t>(end);
  frame = FrameHeader();
  frame.frame_length = length;
  // Only the header in memory moves its end; data_size_ follows when the frame is written.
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
  // The copy in memory follows the file only after the write succeeded, and grows when the record
  // is a new one at the end.
  if (static_cast<uint64_t>(position) + kIndexRecordSize > index_.size()) {
    index_.resize(static_cast<size_t>(position) + kIndexRecordSize);
  }
  std::memcpy(index_.data() + position, bytes, sizeof bytes);
  return true;
}

int64_t SquishBase::OpenMessageIndexPos() const {
  if (frame_ofs_ == 0) return -1;
  IndexRecord record;
  // The remembered position is only a hint, as deleting an earlier message moves the records up.
  // If the open message was record 5 and record 2 is deleted, position 5 no longer holds its frame
  // and the search below finds it at 4.
  if (IndexRecordAt(open_index_pos_, record) && record.frame_offset == frame_ofs_) {
    return open_index_pos_;
  }
  for (int64_t pos = 0; IndexRecordAt(pos, record); pos += kIndexRecordSize) {
    if (record.frame_offset == frame_ofs_) return pos;
  }
  return -1;
}

uint32_t SquishBase::IndexHash() const { return IndexHashOf(msg_hdr_); }

// The value depends on the recipient's name and the received attribute, so both RewriteMessage and
// WriteHeader compute it anew when they store a changed header.
uint32_t SquishBase::IndexHashOf(const squish::MsgHeader& message) {
  uint32_t hash = squish::SquishHash(squish::FieldText(message.to));
  if ((message.attr & squish::kAttrReceived) != 0) hash |= squish::kHashReceivedBit;
  return hash;
}

// Sets up the new message in memory only; WriteMsg stores it. The number given here is
// provisional, since StoreNewMessage raises it if the base has moved on by then.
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
  // No frame yet: WriteMsg accepts a zero offset only while is_new_ is set.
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

  const uint32_t text_pos = GetTextPos();
  std::string all(GetTextSize(), '\0');
  SetTextPos(0);
  all.resize(ReadBlock(all.data(), all.size()));
  std::string control;
  // `body` is a view into `all`, which therefore has to live until the message is stored.
  const std::string_view body = SplitControl(all, control);
  if (control.size() + 1 > squish::kMaxControlLength) {
    SetError(MsgError::kSquishBadFrame);
    SetTextPos(text_pos);
    return false;
  }
  // The stored length leaves out the frame header but counts the zero byte MessageBytes puts
  // behind the text: 10 control bytes and 100 text bytes give kMsgHeaderSize + 111.
  const uint64_t length = kMsgHeaderSize + control.size() + body.size() + 1;
  if (length > UINT32_MAX / 2) {
    SetError(MsgError::kSquishWrite);
    SetTextPos(text_pos);
    return false;
  }

  FidoAddress from, to;
  GetAddresses(from, to);
  SetTextPos(text_pos);
  // The addresses kept in header_orig_ and header_dest_ stand in where GetAddresses yields an
  // empty one.
  msg_hdr_.orig = from == FidoAddress{} ? header_orig_ : from;
  msg_hdr_.dest = to == FidoAddress{} ? header_dest_ : to;
  msg_hdr_.utc_offset = 0;
  MsgDateTime written;
  GetWritten(written);
  squish::SetFieldText(msg_hdr_.fts_date, FormatFtsDate(written));

  if (!LockForWriting()) return false;
  const bool stored = is_new_
                          ? StoreNewMessage(static_cast<uint32_t>(length), control, body)
                          : RewriteMessage(index_pos, static_cast<uint32_t>(length), control, body);
  UnlockAfterWriting();
  return stored;
}

std::string_view SquishBase::SplitControl(std::string_view all, std::string& control) {
  // The leading kludge lines become the control information: joined without
  // their line ends, with a zero byte behind them. The rest is the text.
  size_t pos = 0;
  // For "\x01A\r\x01B\rHi" the control becomes "\x01A\x01B" plus a zero byte and the text is "Hi".
  // Without a leading kludge line the control stays empty and gets no zero byte.
  while (pos < all.size() && all[pos] == '\x01') {
    // The length 3 is given because the set itself holds a zero byte, at which a plain literal
    // would end.
    size_t end = all.find_first_of(std::string_view("\r\n\0", 3), pos);
    if (end == std::string::npos) end = all.size();
    control.append(all, pos, end - pos);
    pos = end + 1;
    if (end < all.size() && all[end] == '\r' && pos < all.size() && all[pos] == '\n') ++pos;
  }
  // A last kludge line without a line end leaves `pos` one past the size, for which substr would
  // throw.
  pos = std::min(pos, all.size());
  if (!control.empty()) control.push_back('\0');
  return all.substr(pos);
}

// Builds the whole frame in one buffer so that one write stores it. The header comes from
// msg_hdr_, which must be final by now; `control` brings its own zero byte.
std::string SquishBase::MessageBytes(const FrameHeader& frame, std::string_view control,
                                     std::string_view body) const {
  std::string bytes(kFrameHeaderSize + kMsgHeaderSize, '\0');
  squish::EncodeFrameHeader(frame, bytes.data());
  squish::EncodeMsgHeader(msg_hdr_, bytes.data() + kFrameHeaderSize);
  bytes += control;
  bytes += body;
  bytes.push_back('\0');
  return bytes;
}

bool SquishBase::RewriteMessage(int64_t index_pos, uint32_t length, std::string_view control,
                                std::string_view body) {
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
      // The new message fits: offset, links and frame_length stay, and only the contents change.
      offset = frame_ofs_;
      frame = old;
    } else {
      // The message moves to a larger frame at the same place in the chain.
      ok = AllocateFrame(length, offset, frame);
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
    frame.msg_length = length;
    frame.control_length = static_cast<uint32_t>(control.size());
    const std::string bytes = MessageBytes(frame, control, body);
    // Read first so that the message keeps its umsgid; only the offset and the hash are replaced.
    IndexRecordAt(index_pos, record);
    record.frame_offset = offset;
    record.hash = IndexHash();
    ok = WriteData(offset, bytes.data(), bytes.size()) && WriteIndexRecord(index_pos, record);
  }
  // Written even after a failure, because the chain steps above may already have changed the
  // header's fields.
  ok = WriteBaseHeaderIfChanged() && ok;
  if (!ok) return false;

  frame_ofs_ = offset;
  frame_hdr_ = frame;
  open_index_pos_ = index_pos;
  // The open message need not be the one the index position stands on; the current record is
  // replaced only when they are the same.
  if (index_pos == index_pos_) {
    index_rec_ = record;
    SetCurrent(static_cast<int32_t>(record.umsgid));
  }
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
  // Only the message header behind the frame header is overwritten; control information and text
  // stay as they are.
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

// Deletes the message at the current index position, which may be another than the open one.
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
  // Unlinking comes first, as AppendToFreeChain replaces the links it needs.
  bool ok = SetNeighbourLinks(frame, frame.next, frame.prev, base_hdr_.begin_frame,
                              base_hdr_.last_frame) &&
            AppendToFreeChain(offset, frame);
  if (ok) {
    // The rest of the index moves up by one record.
    std::string rest = index_.substr(static_cast<size_t>(index_pos_) + kIndexRecordSize);
    index_.resize(static_cast<size_t>(index_pos_));
    index_ += rest;
    // With five records and the third deleted, the last two are written from the third place on
    // and the file is cut to four. When the last record goes, `rest` is empty and only the cut
    // shortens the file.
    ok = index_file_->WriteAt(static_cast<uint64_t>(index_pos_), rest.data(), rest.size()) &&
         index_file_->Seek(index_.size()) && index_file_->Truncate();
    if (!ok) SetError(MsgError::kSquishWrite);
  }
  if (ok) {
    // The counters are unsigned, so a count of zero must not be lowered.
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
  // The position now stands on the record before the deleted one; after deleting the first it is
  // negative.
  index_pos_ -= kIndexRecordSize;
  return true;
}

std::unique_ptr<MsgWriter> OpenSquishWriter(const std::string& path, AreaKind kind,
                                            MsgError& error, FileSystem& fs) {
  return FormatWriter<SquishBase>::Open(path, kind, error, fs);
}

}  // namespace zendra
