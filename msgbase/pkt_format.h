// Layout of a FidoNet type 2+ packet (FTS-0001 with the FSC-0048 header):
// a 58-byte packet header, packed messages one after the other, and two zero
// bytes at the end. Integers are little-endian 16 bits.
//
// A packed message is a 14-byte header, the 20-byte date text, and then
// three zero-terminated texts (receiver, sender, subject) and the
// zero-terminated message text. An echomail text begins with "AREA:<tag>"
// and ends with its SEEN-BY and ^APATH lines; every line ends in a CR.
//
// The capability word says "type 2+" (bit 0); its byte-swapped copy at
// offset 40 lets a reader validate it. A point puts -1 in the net field
// and its net in the auxiliary net field.
#ifndef ZENDRA_MSGBASE_PKT_FORMAT_H_
#define ZENDRA_MSGBASE_PKT_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zendra::pkt {

inline constexpr size_t kHeaderSize = 58;
inline constexpr size_t kOrigNode = 0;
inline constexpr size_t kDestNode = 2;
inline constexpr size_t kYear = 4;
inline constexpr size_t kMonth = 6;  // 0 for January
inline constexpr size_t kDay = 8;
inline constexpr size_t kHour = 10;
inline constexpr size_t kMinute = 12;
inline constexpr size_t kSecond = 14;
inline constexpr size_t kBaud = 16;
inline constexpr size_t kPacketType = 18;  // always 2
inline constexpr size_t kOrigNet = 20;     // -1 from a point
inline constexpr size_t kDestNet = 22;
inline constexpr size_t kProductLow = 24;    // 1 byte
inline constexpr size_t kRevisionMajor = 25;  // 1 byte
inline constexpr size_t kPassword = 26;      // 8 bytes, zero-padded, no terminator when full
inline constexpr size_t kPasswordSize = 8;
inline constexpr size_t kQmailOrigZone = 34;
inline constexpr size_t kQmailDestZone = 36;
inline constexpr size_t kAuxNet = 38;  // the origin's net when kOrigNet is -1
inline constexpr size_t kCapabilityCopy = 40;  // big-endian copy of kCapability
inline constexpr size_t kProductHigh = 42;     // 1 byte
inline constexpr size_t kRevisionMinor = 43;   // 1 byte
inline constexpr size_t kCapability = 44;
inline constexpr size_t kOrigZone = 46;
inline constexpr size_t kDestZone = 48;
inline constexpr size_t kOrigPoint = 50;
inline constexpr size_t kDestPoint = 52;
inline constexpr size_t kProductData = 54;  // 4 bytes

inline constexpr uint16_t kPacketTypeValue = 2;
inline constexpr uint16_t kCapabilityType2Plus = 0x0001;
// The product code of a program without one of its own.
inline constexpr uint8_t kNoProductCode = 0xFE;

// The packed message header.
inline constexpr size_t kMsgHeaderSize = 14;
inline constexpr size_t kMsgType = 0;  // always 2
inline constexpr size_t kMsgOrigNode = 2;
inline constexpr size_t kMsgDestNode = 4;
inline constexpr size_t kMsgOrigNet = 6;
inline constexpr size_t kMsgDestNet = 8;
inline constexpr size_t kMsgAttribute = 10;
inline constexpr size_t kMsgCost = 12;
// Behind the header: the date text, 19 characters and a zero byte.
inline constexpr size_t kMsgDateSize = 20;
// The longest receiver and sender names and subject, without their zero.
inline constexpr size_t kMaxNameLength = 35;
inline constexpr size_t kMaxSubjectLength = 71;

// The two zero bytes that end a packet.
inline constexpr std::string_view kTerminator{"\0\0", 2};
inline constexpr std::string_view kExtension = ".pkt";

}  // namespace zendra::pkt

#endif  // ZENDRA_MSGBASE_PKT_FORMAT_H_
