// The SMB message base format of Synchronet BBS (the layout of its message
// base library, format version 3.10): three files named after the base path.
//
//   .SHD  a 32-byte status block, then the message headers, each starting
//         at a 256-byte block: a 70-byte fixed part, its data-field records
//         and then its header fields
//   .SID  one 20-byte index record per message, in number order; the list
//         of messages comes from here
//   .SDT  the message texts (data fields) in 256-byte blocks
//
// The .SHA and .SDA allocation maps (a byte per .SHD block, 1 when in use;
// a 16-bit count of users per .SDT block) and the .HASH duplicate checks are
// not needed for reading; the library needs the maps to add messages.
// A data-field record names a data field by its offset from the header's
// data offset in the .SDT and its length; a header field is a 16-bit
// type, a 16-bit length and its bytes. Each data field starts with a list
// of 16-bit translation codes ending with 0 (9: the rest is
// LZH-compressed). All integers are little-endian; offsets below are byte
// offsets within their record.
#ifndef ZENDRA_MSGBASE_SMB_FORMAT_H_
#define ZENDRA_MSGBASE_SMB_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zendra::smb {

inline constexpr std::string_view kHeaderExtension = "shd";
inline constexpr std::string_view kIndexExtension = "sid";
inline constexpr std::string_view kTextExtension = "sdt";
inline constexpr std::string_view kHeaderMapExtension = "sha";
inline constexpr std::string_view kTextMapExtension = "sda";
// While this file is there, the base is being packed or repaired and is not
// to be opened.
inline constexpr std::string_view kLockExtension = "lock";

inline constexpr size_t kBlockSize = 256;  // of the .SHD headers and the .SDT texts

// Status block, at offset 0 of the .SHD.
inline constexpr char kBaseSignature[4] = {'S', 'M', 'B', '\x1a'};
inline constexpr size_t kStatusSize = 32;
inline constexpr size_t kStatusSignature = 0;
inline constexpr size_t kStatusVersion = 4;  // 16 bits, 0x310 for 3.10
inline constexpr size_t kStatusLength = 6;   // 16 bits, of the whole block
inline constexpr size_t kStatusLastMsg = 8;  // the last number given
inline constexpr size_t kStatusTotalMsgs = 12;
inline constexpr size_t kStatusHeaderOffset = 16;  // of the first header
inline constexpr size_t kStatusMaxCrcs = 20;
inline constexpr size_t kStatusMaxMsgs = 24;
inline constexpr size_t kStatusMaxAge = 28;  // 16 bits, days
inline constexpr size_t kStatusAttr = 30;    // 16 bits
// The oldest version the library still opens, and the one it writes.
inline constexpr uint16_t kMinVersion = 0x110;
inline constexpr uint16_t kVersion = 0x310;

// Fixed part of a message header.
inline constexpr char kHeaderSignature[4] = {'S', 'H', 'D', '\x1a'};
inline constexpr size_t kHeaderSize = 70;
inline constexpr size_t kHeaderSignatureAt = 0;
inline constexpr size_t kHeaderType = 4;     // 16 bits: 0 a message, others polls, votes, files
inline constexpr size_t kHeaderVersion = 6;  // 16 bits
inline constexpr size_t kHeaderLength = 8;   // 16 bits: fixed part, data-field records, fields
inline constexpr size_t kHeaderAttr = 10;    // 16 bits, as in the index record
inline constexpr size_t kHeaderAuxAttr = 12;
inline constexpr size_t kHeaderNetAttr = 16;       // 16 bits
inline constexpr size_t kHeaderWrittenYear = 18;   // 16 bits (date fields only)
inline constexpr size_t kHeaderWrittenTime = 20;   // date fields, or Unix seconds
inline constexpr size_t kHeaderWrittenZone = 24;   // 16 bits, signed
inline constexpr size_t kHeaderImportedTime = 26;  // Unix seconds, UTC
inline constexpr size_t kHeaderImportedZone = 30;  // 16 bits, signed
inline constexpr size_t kHeaderNumber = 32;
inline constexpr size_t kHeaderThreadBack = 36;
inline constexpr size_t kHeaderThreadNext = 40;
inline constexpr size_t kHeaderThreadFirst = 44;
inline constexpr size_t kHeaderDeliveryAttempts = 48;  // 16 bits
inline constexpr size_t kHeaderVotes = 50;             // 16 bits
inline constexpr size_t kHeaderThreadId = 52;
// Bytes 56 to 63: the priority, or a file's download counts.
inline constexpr size_t kHeaderDataOffset = 64;  // of the message's data in the .SDT
inline constexpr size_t kHeaderDataFields = 68;  // 16 bits: the number of data-field records

// The written date, since version 3.10: the writer's local date and time
// in the time field's bits, the year in a field of its own. Older headers
// hold Unix seconds in the time field, which always has bits above these.
inline constexpr int kDateMonthShift = 22;  // 4 bits, 1 to 12
inline constexpr int kDateDayShift = 17;    // 5 bits
inline constexpr int kDateHourShift = 12;   // 5 bits
inline constexpr int kDateMinuteShift = 6;  // 6 bits
inline constexpr int kDateSecondShift = 0;  // 6 bits
inline constexpr uint32_t kDateFieldMask = (1u << 26) - 1;

// Time zones: minutes east of UTC from -1000 to 1000; outside, the older
// zone codes: the low 12 bits are minutes, with these flags.
inline constexpr int16_t kMaxZoneMinutes = 1000;
inline constexpr uint16_t kZoneDaylight = 0x8000;  // one hour more
inline constexpr uint16_t kZoneUs = 0x4000;        // west of UTC
inline constexpr uint16_t kZoneWestern = 0x2000;
inline constexpr uint16_t kZoneEastern = 0x1000;
inline constexpr uint16_t kZoneMinutesMask = 0x0fff;

// Minutes east of UTC of a zone as stored.
inline int ZoneMinutes(int16_t zone) {
  if (zone >= -kMaxZoneMinutes && zone <= kMaxZoneMinutes) return zone;
  const uint16_t code = static_cast<uint16_t>(zone);
  int minutes = code & kZoneMinutesMask;
  if ((code & kZoneDaylight) != 0) minutes += (code & (kZoneWestern | kZoneUs)) != 0 ? -60 : 60;
  return (code & (kZoneWestern | kZoneUs)) != 0 ? -minutes : minutes;
}

// Data-field record, behind the fixed part.
inline constexpr size_t kDataFieldSize = 10;
inline constexpr size_t kDataFieldType = 0;    // 16 bits
inline constexpr size_t kDataFieldOffset = 2;  // from the header's data offset
inline constexpr size_t kDataFieldLength = 6;  // translation codes included
enum DataFieldType : uint16_t {
  kTextBody = 0,
  kTextTail = 2,  // the tearline and origin line
};

// Header field, behind the data-field records up to the header's length.
inline constexpr size_t kFieldHeadSize = 4;
inline constexpr size_t kFieldType = 0;    // 16 bits
inline constexpr size_t kFieldLength = 2;  // 16 bits, of the bytes behind
enum FieldType : uint16_t {
  kSender = 0x00,
  kSenderNetType = 0x02,  // 16 bits: a NetType
  kSenderNetAddr = 0x03,  // NetType kFido: the binary address below
  kRecipient = 0x30,
  kSubject = 0x60,
  kFidoCtrl = 0xa0,  // another kludge line, without its 0x01
  kFidoArea = 0xa1,
  kFidoSeenBy = 0xa2,
  kFidoPath = 0xa3,
  kFidoMsgId = 0xa4,
  kFidoReplyId = 0xa5,
  kFidoPid = 0xa6,
  kFidoFlags = 0xa7,
  kFidoTid = 0xa8,
  kFidoCharset = 0xa9,  // the CHRS line's value ("CP437 2")
};
enum NetType : uint16_t { kNetNone = 0, kNetUnknown = 1, kNetFido = 2 };
// A binary FidoNet address: zone, net, node, point, 16 bits each.
inline constexpr size_t kFidoAddrSize = 8;

// Index record.
inline constexpr size_t kIndexRecordSize = 20;
inline constexpr size_t kIndexTo = 0;       // 16 bits, CRC-16 of the recipient
inline constexpr size_t kIndexFrom = 2;     // 16 bits
inline constexpr size_t kIndexSubject = 4;  // 16 bits
inline constexpr size_t kIndexAttr = 6;     // 16 bits
inline constexpr size_t kIndexOffset = 8;   // of the header in the .SHD
inline constexpr size_t kIndexNumber = 12;
inline constexpr size_t kIndexTime = 16;  // imported, Unix seconds

// Message attribute bits (header and index record).
inline constexpr uint16_t kAttrPrivate = 1 << 0;
inline constexpr uint16_t kAttrRead = 1 << 1;
inline constexpr uint16_t kAttrPermanent = 1 << 2;
inline constexpr uint16_t kAttrDeleted = 1 << 4;
inline constexpr uint16_t kAttrReplied = 1 << 9;  // set on a message when a reply is added
inline constexpr uint16_t kAttrUpVote = 1 << 11;
inline constexpr uint16_t kAttrDownVote = 1 << 12;
inline constexpr uint16_t kAttrPoll = 1 << 13;
// A vote or the closing of a poll: no message of its own.
inline constexpr uint16_t kAttrVote = kAttrUpVote | kAttrDownVote;

// The CRC-16 (CCITT polynomial, no initial value) of the index record's
// names and subject, taken of their lower-case text; the subject's without
// its leading "Re:" prefixes.
inline uint16_t Crc16(std::string_view text) {
  uint16_t crc = 0;
  for (const char c : text) {
    crc ^= static_cast<uint16_t>(static_cast<unsigned char>(c) << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

// Auxiliary attribute bits.
inline constexpr uint32_t kAuxHeaderFieldsUtf8 = 1u << 13;  // the header fields are UTF-8

// Translation codes at the start of a data field.
inline constexpr uint16_t kXlatNone = 0;  // ends the list
inline constexpr uint16_t kXlatLzh = 9;
inline constexpr size_t kXlatSize = 2;

// In a text, 0x01 starts a two-byte colour or control code.
inline constexpr char kCtrlA = '\x01';

}  // namespace zendra::smb

#endif  // ZENDRA_MSGBASE_SMB_FORMAT_H_
