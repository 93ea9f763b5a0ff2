// The MSGID serials of posted messages: unique per system across runs.
//
// A serial is max(the Unix time, the last serial used + 1); the last one is
// kept in a small file (8 hexadecimal digits and a line end) beside the data
// file, so two runs in the same second, or a clock set back, never repeat
// one. The file is locked while a run reserves its serials.
#ifndef ZENDRA_REPORT_MSGID_SERIAL_FILE_H_
#define ZENDRA_REPORT_MSGID_SERIAL_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace zendra {

// The serial file's name.
inline constexpr std::string_view kMsgidSerialFileName = "Zendra.Msgid";

// The serial file beside `data_file`.
std::string MsgidSerialFilePath(std::string_view data_file);

// Reserves `count` serials in `file` for a clock reading `unix_time`: the
// first one goes to `first`, the next ones follow it. False when the file
// cannot be read or written (no serial is then safe to use).
bool ReserveMsgidSerials(std::string_view file, uint32_t count, int64_t unix_time, uint32_t& first);

}  // namespace zendra

#endif  // ZENDRA_REPORT_MSGID_SERIAL_FILE_H_
