/*
 * Builds a Squish base in memory as a data image of linked frames and an index image, while the
 * base header stays a separate struct that tests may change. Adding a message appends its frame,
 * links it behind the last one, updates the header's counts and offsets and adds an index record.
 * The header enters the data only when an image is asked for, so changes to it count up to that
 * moment.
 */
#include "tests/support/squish_fixture.h"

#include <algorithm>

#include "tests/support/temp_dir.h"
#include "util/coding.h"

namespace zendra::test {

using namespace zendra::squish;

// Reserves the room of the base header, so the first frame starts behind it and offset 0 is free
// to mean "no frame".
SquishFixture::SquishFixture() : data_(kBaseHeaderSize, '\0') {
  SetFieldText(header.name, "fixture");
}

uint32_t SquishFixture::Add(const SquishTestMessage& message) {
  const uint32_t offset = static_cast<uint32_t>(data_.size());
  const uint32_t umsgid = message.umsgid != 0 ? message.umsgid : header.next_umsgid;
  FrameHeader frame;
  frame.prev = header.last_frame;
  // The length covers message header, control information and text, but not the frame header
  // before them.
  frame.msg_length =
      static_cast<uint32_t>(kMsgHeaderSize + message.control.size() + message.text.size());
  frame.frame_length = frame.msg_length;
  frame.control_length = static_cast<uint32_t>(message.control.size());
  MsgHeader msg;
  msg.attr = message.attr;
  SetFieldText(msg.from, message.from);
  SetFieldText(msg.to, message.to);
  SetFieldText(msg.subject, message.subject);
  msg.orig = message.orig;
  msg.date_written = message.written;
  msg.date_arrived = message.arrived;
  msg.umsgid = umsgid;

  std::string bytes(kFrameHeaderSize + kMsgHeaderSize, '\0');
  EncodeFrameHeader(frame, bytes.data());
  EncodeMsgHeader(msg, bytes.data() + kFrameHeaderSize);
  data_ += bytes + message.control + message.text;

  if (header.last_frame != 0) {
    // The former last frame was written before its successor existed, so its forward link is
    // filled in now.
    PatchFrame32(header.last_frame, kFrameNext, offset);
  } else {
    header.begin_frame = offset;
  }
  header.last_frame = offset;
  header.end_frame = static_cast<uint32_t>(data_.size());
  header.num_msg += 1;
  header.high_msg = header.num_msg;
  // A number given by the test can move the counter on but not back: if the next is 5, a message
  // with 9 makes it 10 and one with 3 leaves it at 5.
  header.next_umsgid = std::max(header.next_umsgid, umsgid + 1);
  AddIndexRecord(offset, umsgid, SquishHash(message.to));
  return offset;
}

void SquishFixture::AddIndexRecord(uint32_t frame_offset, uint32_t umsgid, uint32_t hash) {
  char bytes[kIndexRecordSize];
  EncodeIndexRecord(IndexRecord{frame_offset, umsgid, hash}, bytes);
  index_.append(bytes, sizeof bytes);
}

void SquishFixture::PatchFrame32(uint32_t frame_offset, size_t field, uint32_t value) {
  // A field that would reach past the end is left unwritten, so patching never changes the image's
  // size.
  if (frame_offset + field + 4 <= data_.size()) EncodeLE32(&data_[frame_offset + field], value);
}

void SquishFixture::PatchIndex32(size_t record, size_t field, uint32_t value) {
  size_t at = record * kIndexRecordSize + field;
  if (at + 4 <= index_.size()) EncodeLE32(&index_[at], value);
}

std::string SquishFixture::DataImage() const {
  // The header is encoded into a copy, so the fixture can go on growing and be written again.
  std::string image = data_;
  EncodeBaseHeader(header, image.data());
  return image;
}

bool SquishFixture::Write(const std::string& path, bool lower_case) const {
  return WriteTestFile(path + (lower_case ? ".sqd" : ".SQD"), DataImage()) &&
         WriteTestFile(path + (lower_case ? ".sqi" : ".SQI"), index_);
}

std::string SquishControl(std::initializer_list<std::string_view> kludges) {
  // The kludges "A" and "BC" give the bytes 01 41 01 42 43 00; an empty list gives only the zero
  // byte.
  std::string control;
  for (std::string_view kludge : kludges) {
    control += '\x01';
    control += kludge;
  }
  control += '\0';
  return control;
}

}  // namespace zendra::test
