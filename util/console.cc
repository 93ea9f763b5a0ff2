#include "util/console.h"

#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <sys/stat.h>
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

// Whether a character set is plain ASCII, as the C and POSIX locales name
// it: such a locale says nothing of the system's character set.
bool IsAscii(const Charset& charset) {
  const std::string key = NameKey(charset.iconv);
  return key == "ANSIX341968" || key == "ASCII" || key == "USASCII";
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

// The conversion of console texts into the locale's character set for the
// log and for standard error when it is no terminal; null when the texts
// stay as they are: the same character set, no locale, or an ASCII one (the
// letters and drawing characters would be lost).
CharsetConverter* LocaleConverter() {
  static CharsetConverter converter;
  const Charset* locale = TerminalCharset();
  if (locale == nullptr || IsAscii(*locale) ||
      NameKey(console_charset->iconv) == NameKey(locale->iconv)) {
    return nullptr;
  }
  if (converter.from() != console_charset && !converter.Open(*console_charset, *locale)) {
    return nullptr;
  }
  return &converter;
}

// `text` of the console's character set through `converter`, when there is
// one, and handed to `write`.
template <typename Write>
void WriteConverted(std::string_view text, CharsetConverter* converter, Write write) {
  if (converter == nullptr) {
    write(text);
    return;
  }
  std::string converted;
  converter->Convert(text, converted);
  write(std::string_view(converted));
}

// Whether warning lines are copied to standard error: not when it is
// closed, nor when it is the file standard output writes to.
bool CopiesToStandardError() {
  static const bool copies = [] {
    struct stat err;
    struct stat out;
    if (fstat(STDERR_FILENO, &err) != 0) return false;
    if (fstat(STDOUT_FILENO, &out) != 0) return true;
    if (out.st_dev == err.st_dev && out.st_ino == err.st_ino) return false;
    return !(S_ISCHR(out.st_mode) && S_ISCHR(err.st_mode) && out.st_rdev == err.st_rdev);
  }();
  return copies;
}

// The console line being written, kept for standard error: its text
// without line ends (a longer line is cut) and whether anything on it was
// more than progress.
constexpr size_t kMaxErrorLine = 4096;
struct ConsoleLine {
  char text[kMaxErrorLine];
  size_t length = 0;
  bool warning = false;
};
ConsoleLine line;

void EndConsoleLine() {
  if (line.warning) {
    static const bool terminal = isatty(STDERR_FILENO) != 0;
    CharsetConverter* converter =
        terminal ? TerminalConverter(*console_charset) : LocaleConverter();
    WriteConverted(std::string_view(line.text, line.length), converter,
                   [](std::string_view text) {
                     std::string out(text);
                     out += '\n';
                     std::fwrite(out.data(), 1, out.size(), stderr);
                   });
  }
  line.length = 0;
  line.warning = false;
}

void FollowConsoleLine(std::string_view text, bool progress) {
  if (!CopiesToStandardError()) return;
  for (char c : text) {
    if (c == '\n') {
      EndConsoleLine();
      continue;
    }
    if (c == '\r') continue;
    if (!progress && c != ' ' && c != '\t') line.warning = true;
    if (line.length < kMaxErrorLine) line.text[line.length++] = c;
  }
}

void WriteConsoleText(std::string_view text, bool progress) {
  if (ConsoleLogging()) WriteConverted(text, LocaleConverter(), AppendToConsoleLog);
  ConsoleWriteFrom(text, *console_charset);
  FollowConsoleLine(text, progress);
}

}  // namespace

void PrepareConsole() {
  // Writes to a closed pipe then fail with EPIPE, which the console ignores.
  signal(SIGPIPE, SIG_IGN);
}

void SetConsoleCharset(const Charset& charset) { console_charset = &charset; }

void ConsoleWrite(std::string_view text) { WriteConsoleText(text, false); }

void ConsoleWriteProgress(std::string_view text) { WriteConsoleText(text, true); }

void ConsoleLogOnly(std::string_view text) {
  if (ConsoleLogging()) WriteConverted(text, LocaleConverter(), AppendLineToConsoleLog);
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

void ConsoleEnd() {
  if (line.warning) EndConsoleLine();
  ConsoleFlush();
}

}  // namespace zendra
