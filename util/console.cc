#include "util/console.h"

#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "util/console_log.h"

namespace zendra {
namespace {

// The console state holds no memory of the program's heap (the leak count
// at the end would see it): character sets are table rows or fixed buffers,
// and converters keep only iconv's own memory.
const Charset* console_charset = &DefaultCharset();

// Letters and digits of a character set name in upper case, so "UTF-8",
// "utf8" and "UTF_8" compare equal.
std::string NameKey(std::string_view name) {
  std::string key;
  for (char c : name) {
    if (c >= 'a' && c <= 'z') key += static_cast<char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) key += c;
  }
  return key;
}

// The character set of the terminal as the locale (LC_ALL, LC_CTYPE, LANG)
// names it; null when the locale is unknown. Looked up once.
const Charset* TerminalCharset() {
  static char codeset[64];
  static Charset terminal{"", "", 0};
  static const bool known = [] {
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) return false;
    const char* name = nl_langinfo_l(CODESET, locale);
    bool ok = name != nullptr && name[0] != '\0' && std::strlen(name) < sizeof codeset;
    if (ok) std::strcpy(codeset, name);
    freelocale(locale);
    terminal = Charset{codeset, codeset, 0};
    return ok;
  }();
  return known ? &terminal : nullptr;
}

void WriteBytes(std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
}

// The conversions from the console's and from one other character set into
// the terminal's, each opened at first use and kept for the run.
CharsetConverter* TerminalConverter(const Charset& from) {
  static CharsetConverter for_console;
  static CharsetConverter for_other;
  const Charset* terminal = TerminalCharset();
  if (terminal == nullptr || NameKey(from.iconv) == NameKey(terminal->iconv)) return nullptr;
  CharsetConverter& converter = &from == console_charset ? for_console : for_other;
  if (converter.from() != &from && !converter.Open(from, *terminal)) return nullptr;
  return &converter;
}

}  // namespace

void PrepareConsole() {
  // Writes to a closed pipe then fail with EPIPE, which the console ignores.
  signal(SIGPIPE, SIG_IGN);
}

void SetConsoleCharset(const Charset& charset) { console_charset = &charset; }

void ConsoleWrite(std::string_view text) {
  AppendToConsoleLog(text);
  ConsoleWriteFrom(text, *console_charset);
}

void ConsoleWriteFrom(std::string_view text, const Charset& charset) {
  CharsetConverter* converter = ConsoleIsTerminal() ? TerminalConverter(charset) : nullptr;
  if (converter == nullptr) {
    WriteBytes(text);
    return;
  }
  std::string converted;
  converter->Convert(text, converted);
  WriteBytes(converted);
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
