// The MSGID serials of posted messages: unique per system across runs and
// across configurations.
//
// A serial is max(the Unix time, the last serial given out + 1), so two
// runs in the same second, or a clock set back, never repeat one, and the
// serials run ahead of the clock only while more than one message a second
// is posted. The last serial is kept in one file per system (8 hexadecimal
// digits and a line end): the file msgidfile names, else
// /var/lib/zendra/zendra.msgid where the runner may write it, else
// .zendra.msgid in the runner's home directory. The file is locked while a
// run reserves its serials; a symbolic link or anything but a regular file
// of that name is refused, never written through.
#ifndef ZENDRA_REPORT_MSGID_SERIAL_FILE_H_
#define ZENDRA_REPORT_MSGID_SERIAL_FILE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/lang_table.h"

namespace zendra {

// The system's serial file where the runner may write it.
inline constexpr std::string_view kSystemMsgidFile = "/var/lib/zendra/zendra.msgid";
// The serial file in the runner's home directory otherwise.
inline constexpr std::string_view kHomeMsgidFileName = ".zendra.msgid";
// The serial file that earlier versions kept beside the data file: its
// serial is never given out again.
inline constexpr std::string_view kOldMsgidFileName = "Zendra.Msgid";

// The serial file of this system: `configured` (msgidfile) when given, else
// `system_file` when the runner may write it (or create it in its
// directory), else the one in $HOME, else the old one beside `data_file`.
std::string MsgidSerialFilePath(const std::optional<std::string>& configured,
                                std::string_view data_file,
                                std::string_view system_file = kSystemMsgidFile);

// The old serial file beside `data_file`.
std::string OldMsgidSerialFilePath(std::string_view data_file);

// Why no serial could be reserved: the language text that says so, or else
// the system's error number.
struct SerialFailure {
  int32_t text = 0;
  int system_error = 0;
};

// The reason in words: the text in `lang`, or the system's.
std::string SerialFailureReason(const SerialFailure& failure, const LangTable& lang);

// Reserves `count` serials in `file` for a clock reading `unix_time`: the
// first one goes to `first`, the next ones follow it. A serial is never at
// or below the one in `old_file` (when that is a regular file). Another
// run's lock is waited for `lock_wait_ms` at most. False with `failure`
// saying why when no serial is safe to use.
bool ReserveMsgidSerials(std::string_view file, uint32_t count, int64_t unix_time, uint32_t& first,
                         SerialFailure& failure, std::string_view old_file = {},
                         int lock_wait_ms = 10000);

}  // namespace zendra

#endif  // ZENDRA_REPORT_MSGID_SERIAL_FILE_H_
