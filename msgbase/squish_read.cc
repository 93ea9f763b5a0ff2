// Reading a Squish message: the frame and its header, the control
// information turned into kludge lines, and the text, read in place or into
// the text stream.
#include <algorithm>
#include <cstring>

#include "msgbase/format_reader.h"
#include "msgbase/squish_base.h"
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
  const char* control = nullptr;
  if (!ReadMessageFrame(offset, control)) return false;
  const uint64_t control_length = frame_hdr_.control_length;
  PutControlLines(control, static_cast<size_t>(control_length));
  // The text without its last byte, normally its terminating zero.
  const int64_t count =
      int64_t{frame_hdr_.msg_length} - static_cast<int64_t>(kMsgHeaderSize + control_length) - 1;
  const uint64_t text_start = uint64_t{offset} + kFrameHeaderSize + kMsgHeaderSize + control_length;
  const uint64_t text_length = with_text && count > 0 ? static_cast<uint64_t>(count) : 0;
  if (!PlaceText(text_start, text_length)) return false;
  is_new_ = false;
  return true;
}

bool SquishBase::ReadMessageFrame(uint32_t offset, const char*& control) {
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
  control = DataAt(message_start + kMsgHeaderSize, static_cast<size_t>(control_length));
  if (control == nullptr && control_length > 0) {
    SetError(MsgError::kSquishFrameIo);
    return false;
  }
  return true;
}

void SquishBase::PutControlLines(const char* control, size_t control_length) {
  // Control information to kludge lines: a line ends before every 0x01 but
  // a leading one and at the end; zero bytes are dropped, and so is a line
  // that holds nothing else.
  // At most every byte and a CR behind each: written through a pointer
  // into room made once.
  std::string& lines = control_lines_;
  lines.resize(2 * control_length + 1);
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
}

bool SquishBase::PlaceText(uint64_t text_start, uint64_t text_length) {
  if (keeps_text_in_place() && text_length <= kWindowSize) {
    const char* p = text_length > 0 ? DataAt(text_start, static_cast<size_t>(text_length)) : "";
    if (p == nullptr) {
      SetError(MsgError::kSquishFrameIo);
      return false;
    }
    body_ = std::string_view(p, static_cast<size_t>(text_length));
    loaded_in_place_ = true;
    return true;
  }
  // Into the text stream: the kludge lines, then the text a window at a time.
  MsgStream* text = StartText();
  text->Write(control_lines_.data(), control_lines_.size());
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

std::unique_ptr<MsgReader> OpenSquishReader(const std::string& path, MsgError& error,
                                            int& system_error, FileSystem& fs) {
  return FormatReader<SquishBase>::Open(path, error, system_error, fs);
}

}  // namespace zendra
