// Kludge lines that carry addresses inside message texts (MSGID, INTL, FMPT,
// TOPT), and the origin line. A kludge line begins with the byte 0x01.
#ifndef ZENDRA_MSGBASE_KLUDGE_LINE_H_
#define ZENDRA_MSGBASE_KLUDGE_LINE_H_

#include <string>
#include <string_view>

#include "msgbase/fido_address.h"

namespace zendra {

// Prefixes compared byte for byte, case matters.
inline constexpr std::string_view kMsgIdPrefix = "\x01MSGID:";
inline constexpr std::string_view kIntlPrefix = "\x01INTL";
inline constexpr std::string_view kFmptPrefix = "\001FMPT";
inline constexpr std::string_view kToptPrefix = "\x01TOPT";

inline bool IsKludgeLine(std::string_view line) { return !line.empty() && line[0] == '\x01'; }

// Applies one line to the origin address: MSGID gives the address (word 2),
// then INTL its zone:net/node (word 3) or FMPT its point. Other lines change
// nothing.
void ParseFromKludgeLine(std::string_view line, FidoAddress& address);
// Applies one line to the destination address: INTL (word 2) or TOPT.
void ParseToKludgeLine(std::string_view line, FidoAddress& address);

// " * Origin: " + origin + " (" + address + ")", the origin text cut so the
// line is at most kMaxOriginLine characters.
inline constexpr size_t kMaxOriginLine = 79;
std::string OriginLine(const FidoAddress& address, std::string_view origin);

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_KLUDGE_LINE_H_
