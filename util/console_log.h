// The log file: a copy of every console line of the run, each stamped with
// the date and time it began, for cron and batch runs that nobody watches.
//
// The configuration names the log file, so the lines written before it is
// read (the banner, the configuration's own messages) are kept until the
// log opens and then written with the times they had. Progress characters
// never reach the log, and neither do reports written to standard output:
// only console messages. The console writes them in the locale's
// character set (util/console.h). Line ends become a plain LF; each line is appended
// with one write, so runs sharing a log do not tear each other's lines.
//
// The log holds no heap memory once the kept lines are written or dropped,
// so it stays open past the leak count at the end of the run.
#ifndef ZENDRA_UTIL_CONSOLE_LOG_H_
#define ZENDRA_UTIL_CONSOLE_LOG_H_

#include <string>
#include <string_view>

namespace zendra {

// Begins keeping console lines for a log file that may be named later, and
// notes the start of the run.
void StartConsoleLog();
// Opens `name` for appending and writes the kept lines to it. False when it
// cannot be opened; `error` then holds the system's reason.
bool OpenConsoleLog(std::string_view name, std::string& error);
// Forgets the kept lines when no log file was opened.
void StopKeepingConsoleLines();
// Whether console messages are logged: a log file is open, or its lines
// are being kept until it opens.
bool ConsoleLogging();
// Called by the console for every console message, in the log's character
// set.
void AppendToConsoleLog(std::string_view text);
// Logs `text` as a line of its own that the console does not show: at once,
// or, while a console line is being written, right behind it, so that line
// stays whole. In the log's character set.
void AppendLineToConsoleLog(std::string_view text);
// Logs the end of the run with its exit status and closes the log.
void CloseConsoleLog(int exit_code);

}  // namespace zendra

#endif  // ZENDRA_UTIL_CONSOLE_LOG_H_
