#include "util/console_log.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <new>

#include "util/clock.h"
#include "util/file_system.h"

namespace zendra {
namespace {

// A longer line (console texts without a line end, one after another) is
// logged in pieces of this size.
constexpr size_t kMaxLogLine = 4096;
// "YYYY-MM-DD HH:MM:SS "
constexpr size_t kStampSize = 20;

struct ConsoleLogState {
  bool keeping = false;  // lines are kept until the log file is known
  int fd = -1;
  // The line being assembled, stamp first; nothing when `length` is 0.
  char line[kStampSize + kMaxLogLine + 1];
  size_t length = 0;
  std::string* kept = nullptr;  // stamped lines waiting for the log file
  // Lines of the log alone, each with its line end, waiting for the
  // console line being written to end.
  std::string* aside = nullptr;
};

ConsoleLogState state;

void Stamp(char* out) {
  const LocalTime now = NowLocal();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d ", now.year % 10000,
                now.month % 100, now.day % 100, now.hour % 100, now.minute % 100,
                now.second % 100);
  memcpy(out, text, kStampSize);
}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a log that cannot be written does not stop the run
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void DropKept() {
  delete state.kept;
  state.kept = nullptr;
}

// Ends the assembled line and sends it to the log or keeps it; the lines
// put aside while it was written follow it.
void EndLine() {
  if (state.length == 0) return;
  state.line[state.length++] = '\n';
  if (state.fd >= 0) {
    WriteAll(state.fd, state.line, state.length);
  } else if (state.kept != nullptr) {
    try {
      state.kept->append(state.line, state.length);
    } catch (const std::bad_alloc&) {
      DropKept();
      state.keeping = false;
    }
  }
  state.length = 0;
  if (state.aside != nullptr) {
    const std::string* aside = state.aside;
    state.aside = nullptr;
    AppendToConsoleLog(*aside);
    delete aside;
  }
}

void LogLine(std::string_view text) {
  EndLine();
  AppendToConsoleLog(text);
  EndLine();
}

}  // namespace

void StartConsoleLog() {
  state.keeping = true;
  if (state.kept == nullptr) state.kept = new (std::nothrow) std::string;
  LogLine("Run started.");
}

bool OpenConsoleLog(std::string_view name, std::string& error) {
  const std::string path = ResolvePath(name);
  // Never through a symbolic link that someone else may have left under the
  // name; non-blocking, so that a FIFO without a reader is refused at once.
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW |
                            O_NONBLOCK,
                        0666);
  if (fd < 0) {
    error = errno == ELOOP ? "it is a symbolic link" : strerror(errno);
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  state.fd = fd;
  // Lines kept so far go first; a line still open continues in the log.
  if (state.kept != nullptr) WriteAll(fd, state.kept->data(), state.kept->size());
  DropKept();
  state.keeping = false;
  return true;
}

void StopKeepingConsoleLines() {
  if (state.fd >= 0) return;
  DropKept();
  state.keeping = false;
  state.length = 0;
}

bool ConsoleLogging() { return state.fd >= 0 || state.keeping; }

void AppendToConsoleLog(std::string_view text) {
  if (!ConsoleLogging()) return;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      // A line end alone (the LF CR pair of some messages) adds no line.
      EndLine();
      continue;
    }
    if (state.length == 0) {
      Stamp(state.line);
      state.length = kStampSize;
    }
    state.line[state.length++] = c;
    if (state.length == kStampSize + kMaxLogLine) EndLine();
  }
}

void AppendLineToConsoleLog(std::string_view text) {
  if (!ConsoleLogging()) return;
  if (state.length == 0) {
    LogLine(text);
    return;
  }
  if (state.aside == nullptr) state.aside = new (std::nothrow) std::string;
  if (state.aside == nullptr) return;
  try {
    state.aside->append(text);
    state.aside->push_back('\n');
  } catch (const std::bad_alloc&) {
    // The line is lost, not the log.
  }
}

void CloseConsoleLog(int exit_code) {
  if (state.fd < 0) return;
  char text[64];
  std::snprintf(text, sizeof text, "Run ended with exit status %d.", exit_code);
  LogLine(text);
  ::close(state.fd);
  state.fd = -1;
}

}  // namespace zendra
