// The Squish message base format: three files named after the base path.
//
//   .SQD  a 256-byte base header, then frames. Every frame is a 28-byte frame
//         header followed by its room (the frame length). A message frame
//         holds a 238-byte message header, the control information (kludge
//         lines, each beginning with 0x01, joined without line ends) and the
//         text. Message frames form one doubly linked chain, free frames
//         another; both start and end in the base header.
//   .SQI  one 12-byte index record per message, in message order
//   .SQL  one 32-bit lastread value per user
//
// Messages are known by their UMSGID, a number given out once per base and
// never reused. All integers are little-endian; offsets below are byte
// offsets within their record. The structs are the decoded records; they are
// decoded and encoded field by field, never by casting a struct over bytes.
#ifndef ZENDRA_MSGBASE_SQUISH_FORMAT_H_
#define ZENDRA_MSGBASE_SQUISH_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "msgbase/fido_address.h"
#include "util/coding.h"
#include "util/text.h"

namespace zendra::squish {

inline constexpr std::string_view kDataExtension = "SQD";
inline constexpr std::string_view kIndexExtension = "SQI";
inline constexpr std::string_view kLastReadExtension = "SQL";

// Base header, at offset 0 of the .SQD.
inline constexpr size_t kBaseHeaderSize = 256;
inline constexpr size_t kBaseLength = 0;       // 16 bits, 256
inline constexpr size_t kBaseNumMsg = 4;       // messages in the base
inline constexpr size_t kBaseHighMsg = 8;      // kept equal to the message count
inline constexpr size_t kBaseSkipMsg = 12;     // messages protected from purging
inline constexpr size_t kBaseHighWater = 16;   // high-water mark (a UMSGID)
inline constexpr size_t kBaseNextUmsgid = 20;  // the UMSGID the next message gets
inline constexpr size_t kBaseName = 24;        // 80 bytes, zero-terminated
inline constexpr size_t kBaseNameSize = 80;
inline constexpr size_t kBaseBeginFrame = 104;       // first message frame
inline constexpr size_t kBaseLastFrame = 108;        // last message frame
inline constexpr size_t kBaseFreeFrame = 112;        // first free frame
inline constexpr size_t kBaseLastFreeFrame = 116;    // last free frame
inline constexpr size_t kBaseEndFrame = 120;         // end of the data
inline constexpr size_t kBaseMaxMsg = 124;           // purge limit: messages
inline constexpr size_t kBaseKeepDays = 128;         // 16 bits, purge limit: days
inline constexpr size_t kBaseFrameHeaderSize = 130;  // 16 bits, size of a frame header (28)
// Bytes 132 to 255 are reserved.

// Frame header, at the start of every frame.
inline constexpr size_t kFrameHeaderSize = 28;
inline constexpr size_t kFrameId = 0;
inline constexpr size_t kFrameNext = 4;        // next frame of its chain, 0 at the end
inline constexpr size_t kFramePrev = 8;        // previous frame of its chain, 0 at the start
inline constexpr size_t kFrameLength = 12;     // room behind the frame header
inline constexpr size_t kFrameMsgLength = 16;  // message header + control + text
inline constexpr size_t kFrameControlLength = 20;
inline constexpr size_t kFrameType = 24;  // 16 bits
// Bytes 26 and 27 are reserved.
inline constexpr uint32_t kFrameSignature = 0xAFAE4453;
inline constexpr uint16_t kFrameTypeMessage = 0;
inline constexpr uint16_t kFrameTypeFree = 1;

// Message header, directly behind the frame header of a message frame.
inline constexpr size_t kMsgHeaderSize = 238;
inline constexpr size_t kMsgAttr = 0;
inline constexpr size_t kMsgFrom = 4;      // 36 bytes, zero-terminated
inline constexpr size_t kMsgTo = 40;       // 36 bytes
inline constexpr size_t kMsgSubject = 76;  // 72 bytes
inline constexpr size_t kMsgOrig = 148;    // zone, net, node, point: 16 bits each
inline constexpr size_t kMsgDest = 156;
inline constexpr size_t kMsgDateWritten = 164;  // DOS date stamp (msg_date_time.h)
inline constexpr size_t kMsgDateArrived = 168;
inline constexpr size_t kMsgUtcOffset = 172;  // 16 bits
inline constexpr size_t kMsgReplyTo = 174;
inline constexpr size_t kMsgReplies = 178;  // nine UMSGIDs
inline constexpr size_t kMsgUmsgid = 214;
inline constexpr size_t kMsgFtsDate = 218;  // 20 bytes, "DD Mon YY  HH:MM:SS"
inline constexpr size_t kNameSize = 36;
inline constexpr size_t kSubjectSize = 72;
inline constexpr size_t kFtsDateSize = 20;
inline constexpr size_t kReplyCount = 9;

// Index record.
inline constexpr size_t kIndexRecordSize = 12;
inline constexpr size_t kIndexFrameOffset = 0;
inline constexpr size_t kIndexUmsgid = 4;
inline constexpr size_t kIndexHash = 8;  // SquishHash of the receiver; high bit: received
inline constexpr uint32_t kHashReceivedBit = 0x80000000;

// The control information of one message is at most this many bytes, its
// terminating zero byte included.
inline constexpr uint32_t kMaxControlLength = 65520;

// Message attribute bits. The low 16 bits are those of FTS-0001.
inline constexpr uint32_t kAttrPrivate = 0x00000001;
inline constexpr uint32_t kAttrReceived = 0x00000004;
inline constexpr uint32_t kAttrFileRequest = 0x00000800;
inline constexpr uint32_t kAttrReturnReceiptRequest = 0x00001000;
inline constexpr uint32_t kAttrIsReturnReceipt = 0x00002000;
inline constexpr uint32_t kAttrAuditRequest = 0x00004000;
inline constexpr uint32_t kAttrFileUpdateRequest = 0x00008000;
inline constexpr uint32_t kAttrScanned = 0x00010000;
inline constexpr uint32_t kAttrUmsgid = 0x00020000;  // the header's UMSGID field is valid
inline constexpr uint32_t kAttrRead = 0x00080000;    // read by the user

struct BaseHeader {
  uint16_t length = kBaseHeaderSize;
  uint32_t num_msg = 0;
  uint32_t high_msg = 0;
  uint32_t skip_msg = 0;
  uint32_t high_water = 0;
  uint32_t next_umsgid = 1;
  std::array<char, kBaseNameSize> name{};
  uint32_t begin_frame = 0;
  uint32_t last_frame = 0;
  uint32_t free_frame = 0;
  uint32_t last_free_frame = 0;
  uint32_t end_frame = kBaseHeaderSize;
  uint32_t max_msg = 0;
  uint16_t keep_days = 0;
  uint16_t frame_header_size = kFrameHeaderSize;
};

struct FrameHeader {
  uint32_t id = kFrameSignature;
  uint32_t next = 0;
  uint32_t prev = 0;
  uint32_t frame_length = 0;
  uint32_t msg_length = 0;
  uint32_t control_length = 0;
  uint16_t type = kFrameTypeMessage;
  uint16_t reserved = 0;
};

struct MsgHeader {
  uint32_t attr = 0;
  std::array<char, kNameSize> from{};
  std::array<char, kNameSize> to{};
  std::array<char, kSubjectSize> subject{};
  FidoAddress orig;
  FidoAddress dest;
  std::array<unsigned char, 4> date_written{};
  std::array<unsigned char, 4> date_arrived{};
  int16_t utc_offset = 0;
  uint32_t reply_to = 0;
  std::array<uint32_t, kReplyCount> replies{};
  uint32_t umsgid = 0;
  std::array<char, kFtsDateSize> fts_date{};
};

struct IndexRecord {
  uint32_t frame_offset = 0;
  uint32_t umsgid = 0;
  uint32_t hash = 0;
};

// A text field: the bytes up to the first zero byte, never more than the
// field holds.
template <size_t N>
std::string FieldText(const std::array<char, N>& field) {
  size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return std::string(field.data(), n);
}

template <size_t N>
std::string_view FieldView(const std::array<char, N>& field) {
  const char* zero = static_cast<const char*>(std::memchr(field.data(), '\0', N));
  const size_t size = zero == nullptr ? N : static_cast<size_t>(zero - field.data());
  return std::string_view(field.data(), size);
}

// Stores at most N - 1 bytes of `text` (up to its first zero byte) and fills
// the rest of the field with zero bytes.
template <size_t N>
void SetFieldText(std::array<char, N>& field, std::string_view text) {
  field.fill('\0');
  for (size_t i = 0; i < text.size() && i < N - 1 && text[i] != '\0'; ++i) field[i] = text[i];
}

inline void DecodeAddress(const char* p, FidoAddress& a) {
  a.zone = static_cast<int16_t>(DecodeLE16(p));
  a.net = static_cast<int16_t>(DecodeLE16(p + 2));
  a.node = static_cast<int16_t>(DecodeLE16(p + 4));
  a.point = static_cast<int16_t>(DecodeLE16(p + 6));
}

inline void EncodeAddress(const FidoAddress& a, char* p) {
  EncodeLE16(p, static_cast<uint16_t>(a.zone));
  EncodeLE16(p + 2, static_cast<uint16_t>(a.net));
  EncodeLE16(p + 4, static_cast<uint16_t>(a.node));
  EncodeLE16(p + 6, static_cast<uint16_t>(a.point));
}

// `p` holds kBaseHeaderSize bytes.
inline void DecodeBaseHeader(const char* p, BaseHeader& h) {
  h.length = DecodeLE16(p + kBaseLength);
  h.num_msg = DecodeLE32(p + kBaseNumMsg);
  h.high_msg = DecodeLE32(p + kBaseHighMsg);
  h.skip_msg = DecodeLE32(p + kBaseSkipMsg);
  h.high_water = DecodeLE32(p + kBaseHighWater);
  h.next_umsgid = DecodeLE32(p + kBaseNextUmsgid);
  std::memcpy(h.name.data(), p + kBaseName, kBaseNameSize);
  h.begin_frame = DecodeLE32(p + kBaseBeginFrame);
  h.last_frame = DecodeLE32(p + kBaseLastFrame);
  h.free_frame = DecodeLE32(p + kBaseFreeFrame);
  h.last_free_frame = DecodeLE32(p + kBaseLastFreeFrame);
  h.end_frame = DecodeLE32(p + kBaseEndFrame);
  h.max_msg = DecodeLE32(p + kBaseMaxMsg);
  h.keep_days = DecodeLE16(p + kBaseKeepDays);
  h.frame_header_size = DecodeLE16(p + kBaseFrameHeaderSize);
}

// Writes the fields into `p` (kBaseHeaderSize bytes); the reserved bytes of
// `p` are left as they are.
inline void EncodeBaseHeader(const BaseHeader& h, char* p) {
  EncodeLE16(p + kBaseLength, h.length);
  EncodeLE32(p + kBaseNumMsg, h.num_msg);
  EncodeLE32(p + kBaseHighMsg, h.high_msg);
  EncodeLE32(p + kBaseSkipMsg, h.skip_msg);
  EncodeLE32(p + kBaseHighWater, h.high_water);
  EncodeLE32(p + kBaseNextUmsgid, h.next_umsgid);
  std::memcpy(p + kBaseName, h.name.data(), kBaseNameSize);
  EncodeLE32(p + kBaseBeginFrame, h.begin_frame);
  EncodeLE32(p + kBaseLastFrame, h.last_frame);
  EncodeLE32(p + kBaseFreeFrame, h.free_frame);
  EncodeLE32(p + kBaseLastFreeFrame, h.last_free_frame);
  EncodeLE32(p + kBaseEndFrame, h.end_frame);
  EncodeLE32(p + kBaseMaxMsg, h.max_msg);
  EncodeLE16(p + kBaseKeepDays, h.keep_days);
  EncodeLE16(p + kBaseFrameHeaderSize, h.frame_header_size);
}

// `p` holds kFrameHeaderSize bytes.
inline void DecodeFrameHeader(const char* p, FrameHeader& f) {
  f.id = DecodeLE32(p + kFrameId);
  f.next = DecodeLE32(p + kFrameNext);
  f.prev = DecodeLE32(p + kFramePrev);
  f.frame_length = DecodeLE32(p + kFrameLength);
  f.msg_length = DecodeLE32(p + kFrameMsgLength);
  f.control_length = DecodeLE32(p + kFrameControlLength);
  f.type = DecodeLE16(p + kFrameType);
  f.reserved = DecodeLE16(p + kFrameType + 2);
}

inline void EncodeFrameHeader(const FrameHeader& f, char* p) {
  EncodeLE32(p + kFrameId, f.id);
  EncodeLE32(p + kFrameNext, f.next);
  EncodeLE32(p + kFramePrev, f.prev);
  EncodeLE32(p + kFrameLength, f.frame_length);
  EncodeLE32(p + kFrameMsgLength, f.msg_length);
  EncodeLE32(p + kFrameControlLength, f.control_length);
  EncodeLE16(p + kFrameType, f.type);
  EncodeLE16(p + kFrameType + 2, f.reserved);
}

// `p` holds kMsgHeaderSize bytes.
inline void DecodeMsgHeader(const char* p, MsgHeader& m) {
  m.attr = DecodeLE32(p + kMsgAttr);
  std::memcpy(m.from.data(), p + kMsgFrom, kNameSize);
  std::memcpy(m.to.data(), p + kMsgTo, kNameSize);
  std::memcpy(m.subject.data(), p + kMsgSubject, kSubjectSize);
  DecodeAddress(p + kMsgOrig, m.orig);
  DecodeAddress(p + kMsgDest, m.dest);
  std::memcpy(m.date_written.data(), p + kMsgDateWritten, 4);
  std::memcpy(m.date_arrived.data(), p + kMsgDateArrived, 4);
  m.utc_offset = static_cast<int16_t>(DecodeLE16(p + kMsgUtcOffset));
  m.reply_to = DecodeLE32(p + kMsgReplyTo);
  for (size_t i = 0; i < kReplyCount; ++i) m.replies[i] = DecodeLE32(p + kMsgReplies + 4 * i);
  m.umsgid = DecodeLE32(p + kMsgUmsgid);
  std::memcpy(m.fts_date.data(), p + kMsgFtsDate, kFtsDateSize);
}

inline void EncodeMsgHeader(const MsgHeader& m, char* p) {
  EncodeLE32(p + kMsgAttr, m.attr);
  std::memcpy(p + kMsgFrom, m.from.data(), kNameSize);
  std::memcpy(p + kMsgTo, m.to.data(), kNameSize);
  std::memcpy(p + kMsgSubject, m.subject.data(), kSubjectSize);
  EncodeAddress(m.orig, p + kMsgOrig);
  EncodeAddress(m.dest, p + kMsgDest);
  std::memcpy(p + kMsgDateWritten, m.date_written.data(), 4);
  std::memcpy(p + kMsgDateArrived, m.date_arrived.data(), 4);
  EncodeLE16(p + kMsgUtcOffset, static_cast<uint16_t>(m.utc_offset));
  EncodeLE32(p + kMsgReplyTo, m.reply_to);
  for (size_t i = 0; i < kReplyCount; ++i) EncodeLE32(p + kMsgReplies + 4 * i, m.replies[i]);
  EncodeLE32(p + kMsgUmsgid, m.umsgid);
  std::memcpy(p + kMsgFtsDate, m.fts_date.data(), kFtsDateSize);
}

// `p` holds kIndexRecordSize bytes.
inline void DecodeIndexRecord(const char* p, IndexRecord& r) {
  r.frame_offset = DecodeLE32(p + kIndexFrameOffset);
  r.umsgid = DecodeLE32(p + kIndexUmsgid);
  r.hash = DecodeLE32(p + kIndexHash);
}

inline void EncodeIndexRecord(const IndexRecord& r, char* p) {
  EncodeLE32(p + kIndexFrameOffset, r.frame_offset);
  EncodeLE32(p + kIndexUmsgid, r.umsgid);
  EncodeLE32(p + kIndexHash, r.hash);
}

// The hash of a receiver name kept in the index: for each character,
// lower-cased, h = h * 16 + c, and the top four bits, when set, are folded
// into bits 4 to 7; the result has 31 bits.
inline uint32_t SquishHash(std::string_view name) {
  uint32_t h = 0;
  for (char c : name) {
    if (c == '\0') break;
    h = (h << 4) + static_cast<unsigned char>(LoCaseChar(c));
    uint32_t g = h & 0xF0000000u;
    if (g != 0) h |= g | (g >> 24);
  }
  return h & 0x7FFFFFFFu;
}

}  // namespace zendra::squish

#endif  // ZENDRA_MSGBASE_SQUISH_FORMAT_H_
