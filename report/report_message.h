// A report as echomail: the report's lines cut into messages of a given
// size, each a whole message with its kludge lines, tearline and origin
// line.
//
// Every message carries, in this order, the kludge lines
//   ^AMSGID: <address> <serial>   ^APID: Zendra <version>
//   ^ATZUTC: <offset>             ^ACHRS: <charset> <level>
// then its share of the report's lines, "--- Zendra <version>" and
// " * Origin: <origin> (<address>)". A report longer than the split size is
// cut at line ends, at a blank line where one falls in the last quarter of
// the part, and the subjects get " (1/3)", " (2/3)"...
#ifndef ZENDRA_REPORT_REPORT_MESSAGE_H_
#define ZENDRA_REPORT_REPORT_MESSAGE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/fido_address.h"
#include "msgbase/msg_date_time.h"
#include "msgbase/msg_writer.h"

namespace zendra {

struct ReportMessageSettings {
  std::string area;
  std::string from;
  std::string to;
  std::string subject;
  std::string origin;   // the origin line's text
  FidoAddress address;  // the system's address
  std::string charset;  // as the CHRS line names it
  int charset_level = 2;  // the CHRS line's level
  size_t split_bytes = 16 * 1024;  // the most report text one message carries
};

// The lines of a report as written to its file: each ends at CR LF, LF or
// CR; the line end itself is not part of the line.
std::vector<std::string> ReportLines(std::string_view report);

// The lines cut into parts of at most `limit` bytes, each line counting its
// length and one CR. A single line longer than the limit is cut into pieces.
// There is always at least one part.
std::vector<std::vector<std::string>> SplitReportLines(const std::vector<std::string>& lines,
                                                       size_t limit);

// " * Origin: <origin> (<address>)", the origin cut so the line has at most
// 79 characters with the address whole.
std::string OriginLine(std::string_view origin, const FidoAddress& address);

// The TZUTC offset: four digits, "-" in front west of UTC.
std::string TzutcText(int32_t minutes_east);

// The MSGID serial `serial` as 8 lower-case hexadecimal digits.
std::string SerialText(uint32_t serial);

// The messages that carry `report`: one per part, the parts' MSGID serials
// counting up from `first_serial`.
std::vector<OutgoingMsg> BuildReportMessages(std::string_view report,
                                             const ReportMessageSettings& settings,
                                             const MsgDateTime& written, int32_t utc_offset_minutes,
                                             uint32_t first_serial);

}  // namespace zendra

#endif  // ZENDRA_REPORT_REPORT_MESSAGE_H_
