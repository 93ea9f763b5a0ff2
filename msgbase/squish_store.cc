// Storing a new message in a Squish base so that the base stays sound
// wherever the store stops, and completing a store that a killed run left.
#include <algorithm>
#include <cstring>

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
  const std::string bytes = MessageBytes(frame, control, body);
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
    TakeBackStore(linked ? &prev : nullptr, frame.prev, header_before, at_end, size_before);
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

void SquishBase::TakeBackStore(FrameHeader* prev, uint32_t prev_offset,
                               const BaseHeader& header_before, bool cut, uint64_t size_before) {
  // Back to the base as it was: the chain, the header and the data size.
  if (GetError() == MsgError::kNone) SetError(MsgError::kSquishWrite);
  const MsgError error = GetError();
  if (prev != nullptr) {
    prev->next = 0;
    WriteFrameHeader(prev_offset, *prev);
  }
  base_hdr_ = header_before;
  WriteBaseHeaderIfChanged();
  if (cut && data_file_->Seek(size_before) && data_file_->Truncate()) {
    data_size_ = size_before;
  }
  window_length_ = 0;
  SetError(error);
}

std::vector<FileSnapshot> SquishBase::KeepBeforeAppend() {
  std::vector<FileSnapshot> files;
  if (data_file_ == nullptr || index_file_ == nullptr) return files;
  std::vector<std::pair<uint64_t, size_t>> ranges = {{0, kBaseHeaderSize}};
  char header[kBaseHeaderSize];
  if (data_file_->ReadAt(0, header, sizeof header)) {
    BaseHeader base;
    squish::DecodeBaseHeader(header, base);
    // The last frame's header gets the link to the new frame.
    if (base.last_frame != 0) ranges.emplace_back(base.last_frame, kFrameHeaderSize);
  }
  files.push_back(TakeSnapshot(fs_, data_file_->path(), ranges));
  files.push_back(TakeSnapshot(fs_, index_file_->path(), {}));
  return files;
}

BaseLock SquishBase::LockState(const std::string& path, FileSystem& fs) {
  return ProbeFileLocks({path + "." + std::string(squish::kDataExtension),
                         path + "." + std::string(squish::kIndexExtension)},
                        fs);
}

}  // namespace zendra
