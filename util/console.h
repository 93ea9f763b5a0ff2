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
// (util/console_log.h); reports on standard output do not.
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
// above, and logs it.
void ConsoleWrite(std::string_view text);
// As ConsoleWrite for report text on standard output, which is in
// `charset` rather than the console's: converted the same way, but no
// console message, so it does not reach the log.
void ConsoleWriteFrom(std::string_view text, const Charset& charset);
// Whether standard output is a terminal.
bool ConsoleIsTerminal();
// Draws one character in place: the character, then a backspace, so the
// next output overwrites it. Writes nothing unless standard output is a
// terminal.
void ConsoleDrawInPlace(char c);
void ConsoleFlush();

}  // namespace zendra

#endif  // ZENDRA_UTIL_CONSOLE_H_
