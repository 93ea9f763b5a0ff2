// The JAM message base format: four files named after the base path.
//
//   .JHR  a 1024-byte header block, then one message header per message:
//         a 76-byte fixed part followed by its subfields
//   .JDX  one 8-byte index record per message number
//   .JDT  the message texts, one after another
//   .JLR  16-byte lastread records, one per user
//
// Record k of the .JDX belongs to message number BaseMsgNum + k. A subfield
// is a 16-bit id, a 16-bit high id (unused), a 32-bit data length and the
// data; subfields follow each other without gaps. All integers are
// little-endian. Offsets below are byte offsets within their record.
#ifndef ZENDRA_MSGBASE_JAM_FORMAT_H_
#define ZENDRA_MSGBASE_JAM_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zendra::jam {

inline constexpr std::string_view kHeaderExtension = "JHR";
inline constexpr std::string_view kIndexExtension = "JDX";
inline constexpr std::string_view kTextExtension = "JDT";
inline constexpr std::string_view kLastReadExtension = "JLR";

// "JAM\0", at the start of the header block and of every message header.
inline constexpr char kSignature[4] = {'J', 'A', 'M', '\0'};

// Header block, at offset 0 of the .JHR.
inline constexpr size_t kBlockSize = 1024;
inline constexpr size_t kBlockSignature = 0;
inline constexpr size_t kBlockDateCreated = 4;   // Unix seconds
inline constexpr size_t kBlockModCounter = 8;    // + 1 for every stored message
inline constexpr size_t kBlockActiveMsgs = 12;   // messages not deleted
inline constexpr size_t kBlockPasswordCrc = 16;  // 0xFFFFFFFF: no password
inline constexpr size_t kBlockBaseMsgNum = 20;   // number of index record 0
// Bytes 24 to 1023 are reserved.

// Fixed part of a message header.
inline constexpr size_t kMsgHeaderSize = 76;
inline constexpr size_t kMsgSignature = 0;
inline constexpr size_t kMsgRevision = 4;     // 16 bits, 1
inline constexpr size_t kMsgReserved = 6;     // 16 bits
inline constexpr size_t kMsgSubfieldLen = 8;  // bytes of subfields behind the fixed part
inline constexpr size_t kMsgTimesRead = 12;
inline constexpr size_t kMsgIdCrc = 16;     // JamCrc of the MSGID text
inline constexpr size_t kMsgReplyCrc = 20;  // JamCrc of the REPLY text
inline constexpr size_t kMsgReplyTo = 24;
inline constexpr size_t kMsgReply1st = 28;
inline constexpr size_t kMsgReplyNext = 32;
inline constexpr size_t kMsgDateWritten = 36;  // Unix seconds, local time
inline constexpr size_t kMsgDateReceived = 40;
inline constexpr size_t kMsgDateProcessed = 44;  // Unix seconds, local time
inline constexpr size_t kMsgNumber = 48;
inline constexpr size_t kMsgAttribute = 52;
inline constexpr size_t kMsgAttribute2 = 56;
inline constexpr size_t kMsgTextOffset = 60;  // in the .JDT
inline constexpr size_t kMsgTextLen = 64;
inline constexpr size_t kMsgPasswordCrc = 68;
inline constexpr size_t kMsgCost = 72;
inline constexpr uint16_t kRevision = 1;

// Subfields: id (16), high id (16), data length (32), data.
inline constexpr size_t kSubfieldHeaderSize = 8;
inline constexpr size_t kSubfieldId = 0;
inline constexpr size_t kSubfieldHighId = 2;
inline constexpr size_t kSubfieldDataLen = 4;
// The most subfield bytes of one message that are read.
inline constexpr size_t kMaxSubfieldBytes = 16384;

enum SubfieldId : uint16_t {
  kOrigAddress = 0,
  kDestAddress = 1,
  kSenderName = 2,
  kReceiverName = 3,
  kMsgId = 4,
  kReplyId = 5,
  kSubject = 6,
  kPid = 7,
  kTrace = 8,  // a Via line
  kEnclosedFile = 9,
  kEnclosedFileWithAlias = 10,
  kEnclosedFileRequest = 11,
  kEnclosedFileWildcard = 12,
  kEnclosedIndirectFile = 13,
  kEmbeddedBinary = 1000,
  kFtsKludge = 2000,  // any other kludge line, without its 0x01
  kSeenBy = 2001,
  kPath = 2002,
  kFlags = 2003,
  kTzUtcInfo = 2004,
};

// Index record.
inline constexpr size_t kIndexRecordSize = 8;
inline constexpr size_t kIndexToCrc = 0;      // JamCrc of the receiver name
inline constexpr size_t kIndexHdrOffset = 4;  // in the .JHR
inline constexpr uint32_t kDeletedOffset = 0xFFFFFFFF;
inline constexpr uint32_t kNoCrc = 0xFFFFFFFF;

// Lastread record.
inline constexpr size_t kLastReadRecordSize = 16;
inline constexpr size_t kLastReadUserCrc = 0;
inline constexpr size_t kLastReadUserId = 4;
inline constexpr size_t kLastReadLastRead = 8;
inline constexpr size_t kLastReadHighRead = 12;

// Message attribute bits.
inline constexpr uint32_t kAttrLocal = 0x00000001;
inline constexpr uint32_t kAttrInTransit = 0x00000002;
inline constexpr uint32_t kAttrPrivate = 0x00000004;
inline constexpr uint32_t kAttrRead = 0x00000008;
inline constexpr uint32_t kAttrSent = 0x00000010;
inline constexpr uint32_t kAttrKillSent = 0x00000020;
inline constexpr uint32_t kAttrArchiveSent = 0x00000040;
inline constexpr uint32_t kAttrHold = 0x00000080;
inline constexpr uint32_t kAttrCrash = 0x00000100;
inline constexpr uint32_t kAttrImmediate = 0x00000200;
inline constexpr uint32_t kAttrDirect = 0x00000400;
inline constexpr uint32_t kAttrGate = 0x00000800;
inline constexpr uint32_t kAttrFileRequest = 0x00001000;
inline constexpr uint32_t kAttrFileAttach = 0x00002000;
inline constexpr uint32_t kAttrTruncFile = 0x00004000;
inline constexpr uint32_t kAttrKillFile = 0x00008000;
inline constexpr uint32_t kAttrReceiptReq = 0x00010000;
inline constexpr uint32_t kAttrConfirmReq = 0x00020000;
inline constexpr uint32_t kAttrOrphan = 0x00040000;
inline constexpr uint32_t kAttrEncrypt = 0x00080000;
inline constexpr uint32_t kAttrCompress = 0x00100000;
inline constexpr uint32_t kAttrEscaped = 0x00200000;
inline constexpr uint32_t kAttrForcePickup = 0x00400000;
inline constexpr uint32_t kAttrTypeLocal = 0x00800000;
inline constexpr uint32_t kAttrTypeEcho = 0x01000000;
inline constexpr uint32_t kAttrTypeNet = 0x02000000;
inline constexpr uint32_t kAttrNoDisplay = 0x20000000;
inline constexpr uint32_t kAttrLocked = 0x40000000;
inline constexpr uint32_t kAttrDeleted = 0x80000000;

// The text lines that subfields become when a message is read, and that
// become subfields again when it is stored. 0x01 begins a kludge line.
inline constexpr std::string_view kMsgIdLine = "\x01MSGID: ";  // kMsgId
inline constexpr std::string_view kReplyLine = "\x01REPLY: ";  // kReplyId
inline constexpr std::string_view kPidLine = "\x01PID: ";      // kPid
inline constexpr std::string_view kFlagsLine = "\001FLAGS: ";  // kFlags
inline constexpr std::string_view kViaLine = "\x01Via ";       // kTrace
inline constexpr std::string_view kSeenByLine = "SEEN-BY: ";   // kSeenBy
inline constexpr std::string_view kPathLine = "\x01PATH: ";    // kPath
inline constexpr std::string_view kKludgeLine = "\x01";        // kFtsKludge

// The JAM CRC of a text: CRC-32 of IEEE 802.3 in its reflected form over
// the text with ASCII letters lower-cased, starting from 0xFFFFFFFF and
// without the final inversion. Used for the receiver name in the index and
// for the MSGID and REPLY texts in the message header.
inline constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}();

inline uint32_t JamCrc(std::string_view text) {
  uint32_t crc = 0xFFFFFFFF;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + ('a' - 'A'));
    crc = kCrcTable[(crc ^ c) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}

}  // namespace zendra::jam

#endif  // ZENDRA_MSGBASE_JAM_FORMAT_H_
