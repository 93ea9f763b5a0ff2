// Standard output, shared by console messages and reports written without an
// output file, so both appear in the order they were written.
//
// Console texts are bytes of the console's character set (code page 866
// unless the configuration names another). When standard output is a
// terminal whose locale uses a different character set (a UTF-8 terminal),
// the texts are converted into the locale's on the way, so the drawing
// characters and Cyrillic letters read right. Written to a file or a pipe
// they keep their bytes exactly.
//
// Console messages also go to the log file when there is one
// (util/console_log.h), in the locale's character set; reports on standard
// output do not.
//
// A console line is a warning or an error unless everything written on it
// was written as progress (ConsoleWriteProgress: the banner, "Loading ...",
// "Processing ...", "done."). Warning and error lines also go to standard
// error, whole (the progress text that began them included, progress
// characters not), with LF line ends, in the terminal's character set or,
// when standard error is no terminal, the locale's; so cron mails them and
// the journal keeps them while standard output goes elsewhere. Where
// standard error is the same file as standard output (one terminal,
// `2>&1`), they are shown only once.
#ifndef ZENDRA_UTIL_CONSOLE_H_
#define ZENDRA_UTIL_CONSOLE_H_

#include <string_view>

#include "util/charset.h"

namespace zendra {

// Makes a closed standard output (`zendra | head`) end the console output
// quietly instead of ending the program: reports, the data file and the log
// are still written. Called once at the start.
void PrepareConsole();
// The character set of the console texts from now on.
void SetConsoleCharset(const Charset& charset);
// Writes a console message (buffered), converted only on a terminal as said
// above, and logs it. A line with such text on it is a warning or error.
void ConsoleWrite(std::string_view text);
// As ConsoleWrite for the run's progress: a line of nothing else is no
// warning.
void ConsoleWriteProgress(std::string_view text);
// As ConsoleWrite for report text on standard output, which is in
// `charset` rather than the console's: converted the same way, but no
// console message, so it does not reach the log.
void ConsoleWriteFrom(std::string_view text, const Charset& charset);
// Writes `text`, one line without its line end, to the log file only, in
// the log's character set: what the log should keep but the console need
// not show. A console line being written stays whole; the line follows it.
void ConsoleLogOnly(std::string_view text);
// Whether standard output is a terminal.
bool ConsoleIsTerminal();
// Draws one character in place: the character, then a backspace, so the
// next output overwrites it. Writes nothing unless standard output is a
// terminal.
void ConsoleDrawInPlace(char c);
void ConsoleFlush();
// Ends the console at the end of the run: a warning line left without its
// line end goes to standard error, and standard output is flushed.
void ConsoleEnd();

}  // namespace zendra

#endif  // ZENDRA_UTIL_CONSOLE_H_
