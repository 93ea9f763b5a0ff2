#include "util/console.h"

#include <unistd.h>

#include <cstdio>

namespace zendra {

void ConsoleWrite(std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
}

bool ConsoleIsTerminal() {
  static const bool is_terminal = isatty(STDOUT_FILENO) != 0;
  return is_terminal;
}

void ConsoleDrawInPlace(char c) {
  if (!ConsoleIsTerminal()) return;
  const char text[2] = {c, '\b'};
  std::fwrite(text, 1, 2, stdout);
  std::fflush(stdout);
}

void ConsoleFlush() { std::fflush(stdout); }

}  // namespace zendra
