// Layout of the Fido *.MSG format (FTS-0001): one directory per area, one
// file per message named by its decimal number with the extension .MSG. A
// file is a fixed 190-byte header, then the message text, then (as this
// program writes it) one zero byte. Integers are little-endian 16 bits; the
// text fields are zero-terminated unless they fill their whole width.
//
// The eight bytes at offset 176 are two DOS date stamps (written, arrived);
// zone and point are never stored in the header, only in kludge lines.
#ifndef ZENDRA_MSGBASE_FIDO_MSG_FORMAT_H_
#define ZENDRA_MSGBASE_FIDO_MSG_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zendra::fido_msg {

inline constexpr size_t kHeaderSize = 190;

inline constexpr size_t kFromOffset = 0;  // sender name
inline constexpr size_t kFromSize = 36;
inline constexpr size_t kToOffset = 36;  // receiver name
inline constexpr size_t kToSize = 36;
inline constexpr size_t kSubjectOffset = 72;
inline constexpr size_t kSubjectSize = 72;
inline constexpr size_t kDateOffset = 144;  // FTS-0001 date text
inline constexpr size_t kDateSize = 20;
inline constexpr size_t kTimesReadOffset = 164;  // unsigned
inline constexpr size_t kDestNodeOffset = 166;   // signed
inline constexpr size_t kOrigNodeOffset = 168;   // signed
inline constexpr size_t kCostOffset = 170;
inline constexpr size_t kOrigNetOffset = 172;       // signed
inline constexpr size_t kDestNetOffset = 174;       // signed
inline constexpr size_t kWrittenStampOffset = 176;  // DOS date word, DOS time word
inline constexpr size_t kArrivedStampOffset = 180;
inline constexpr size_t kReplyToOffset = 184;
inline constexpr size_t kAttributeOffset = 186;
inline constexpr size_t kNextReplyOffset = 188;

// Message numbers below this are tracked; a file with a higher number is
// seen (it raises the highest number) but never read.
inline constexpr int32_t kMaxMessages = 61440;

// New message files get the lower-case extension Linux tossers use and
// expect; existing files are found in any case.
inline constexpr std::string_view kExtension = ".msg";
inline constexpr std::string_view kFileMask = "*.MSG";
// Array of 16-bit last-read numbers, one per user index.
inline constexpr std::string_view kLastReadName = "lastread";

// Header attribute bits that differ from the generic bits of MsgBase (the
// generic bits 0x0001 to 0x0200 are the header bits themselves).
inline constexpr uint16_t kHeaderAttrFileRequest = 0x0800;
inline constexpr uint16_t kHeaderAttrReturnReceiptRequest = 0x1000;
inline constexpr uint16_t kHeaderAttrIsReturnReceipt = 0x2000;
inline constexpr uint16_t kHeaderAttrAuditRequest = 0x4000;
inline constexpr uint16_t kHeaderAttrFileUpdateRequest = 0x8000;

}  // namespace zendra::fido_msg

#endif  // ZENDRA_MSGBASE_FIDO_MSG_FORMAT_H_
