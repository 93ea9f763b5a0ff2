// Standard output, shared by console messages and reports written without an
// output file, so both appear in the order they were written.
//
// Console texts are bytes of the console's character set (code page 866
// unless the configuration names another). When standard output is a
// terminal whose locale uses a different character set (a UTF-8 terminal),
// the texts are converted into the locale's on the way, so the drawing
// characters and Cyrillic letters read right. Written to a file or a pipe
// they keep their bytes exactly.
#ifndef ZENDRA_UTIL_CONSOLE_H_
#define ZENDRA_UTIL_CONSOLE_H_

#include <string_view>

#include "util/charset.h"

namespace zendra {

// The character set of the console texts from now on.
void SetConsoleCharset(const Charset& charset);
// Writes the text (buffered), converted only on a terminal as said above.
void ConsoleWrite(std::string_view text);
// As ConsoleWrite for a text in `charset` rather than the console's (a
// report written to standard output).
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
