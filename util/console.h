// Standard output, shared by console messages and reports written without an
// output file, so both appear in the order they were written.
#ifndef ZENDRA_UTIL_CONSOLE_H_
#define ZENDRA_UTIL_CONSOLE_H_

#include <string_view>

namespace zendra {

// Writes the bytes as they are (buffered).
void ConsoleWrite(std::string_view text);
// Whether standard output is a terminal.
bool ConsoleIsTerminal();
// Draws one character in place: the character, then a backspace, so the
// next output overwrites it. Writes nothing unless standard output is a
// terminal.
void ConsoleDrawInPlace(char c);
void ConsoleFlush();

}  // namespace zendra

#endif  // ZENDRA_UTIL_CONSOLE_H_
