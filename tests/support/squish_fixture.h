// Builds Squish message bases byte by byte for tests, from the layout in
// msgbase/squish_format.h and independently of the program's own writer. The
// file images stay open to the test, so it can damage them before writing
// them out.
#ifndef ZENDRA_TESTS_SUPPORT_SQUISH_FIXTURE_H_
#define ZENDRA_TESTS_SUPPORT_SQUISH_FIXTURE_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/squish_format.h"

namespace zendra::test {

struct SquishTestMessage {
  uint32_t umsgid = 0;  // 0: the base's next UMSGID
  std::string from = "Sender";
  std::string to = "Receiver";
  std::string subject = "Subject";
  uint32_t attr = 0;
  std::array<unsigned char, 4> written{};  // date stamps
  std::array<unsigned char, 4> arrived{};
  FidoAddress orig;
  std::string control;  // control information as stored (kludges joined, zero byte)
  std::string text;     // text as stored, its terminating zero included
};

class SquishFixture {
 public:
  SquishFixture();

  // Appends a message frame (frame length = message length), links it at
  // the end of the message chain and adds its index record; returns the
  // frame offset.
  uint32_t Add(const SquishTestMessage& message);
  // Appends a raw index record.
  void AddIndexRecord(uint32_t frame_offset, uint32_t umsgid, uint32_t hash = 0);

  // Overwrites a 32-bit field of the frame at `frame_offset` (a frame header
  // offset from squish_format.h; add kFrameHeaderSize for message header
  // fields).
  void PatchFrame32(uint32_t frame_offset, size_t field, uint32_t value);
  // Overwrites a 32-bit field of index record `record`.
  void PatchIndex32(size_t record, size_t field, uint32_t value);

  // The .SQD image (base header encoded from `header`) and the .SQI image.
  std::string DataImage() const;
  const std::string& IndexImage() const { return index_; }

  // Writes <path>.SQD and .SQI (with `lower_case`: .sqd and .sqi), creating
  // missing directories.
  bool Write(const std::string& path, bool lower_case = false) const;

  squish::BaseHeader header;

 private:
  std::string data_;  // the whole .SQD; its first 256 bytes come from `header`
  std::string index_;
};

// A control information text: each line (without its 0x01) behind a 0x01,
// and the terminating zero byte.
std::string SquishControl(std::initializer_list<std::string_view> kludges);

}  // namespace zendra::test

#endif  // ZENDRA_TESTS_SUPPORT_SQUISH_FIXTURE_H_
