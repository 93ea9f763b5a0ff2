#include "report/msgid_serial_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "util/environment.h"
#include "util/file_system.h"
#include "util/lang_texts.h"

namespace zendra {
namespace {

// Closes the descriptor when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string DirectoryOf(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// Whether the runner may write `file`, or create it when it is missing.
bool MayWrite(const std::string& file) {
  struct stat st;
  if (lstat(file.c_str(), &st) == 0) {
    return S_ISREG(st.st_mode) && faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
  }
  const std::string directory = DirectoryOf(file);
  return errno == ENOENT && stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// The serial of a file's first 8 bytes; 0 when they are not one.
uint32_t ParseSerial(const char* text, size_t size) {
  if (size < 8) return 0;
  uint32_t value = 0;
  for (size_t i = 0; i < 8; ++i) {
    const char c = text[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return 0;
    }
    value = value << 4 | digit;
  }
  return value;
}

// The serial in the old file; 0 when it has none or is not a regular file.
uint32_t OldSerial(std::string_view old_file) {
  if (old_file.empty()) return 0;
  const Descriptor fd(
      ::open(ResolvePath(old_file).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  char text[8];
  const ssize_t got = pread(fd.get(), text, sizeof text, 0);
  return got == 8 ? ParseSerial(text, 8) : 0;
}

}  // namespace

std::string SerialFailureReason(const SerialFailure& failure, const LangTable& lang) {
  if (failure.text != 0) return lang.LangText(failure.text);
  return strerror(failure.system_error);
}

std::string OldMsgidSerialFilePath(std::string_view data_file) {
  const size_t separator = data_file.find_last_of("/\\");
  const std::string directory = separator == std::string_view::npos
                                    ? std::string()
                                    : std::string(data_file.substr(0, separator + 1));
  return directory + std::string(kOldMsgidFileName);
}

std::string MsgidSerialFilePath(const std::optional<std::string>& configured,
                                std::string_view data_file, std::string_view system_file) {
  if (configured) return *configured;
  if (MayWrite(std::string(system_file))) return std::string(system_file);
  std::string home = GetEnvironment("HOME");
  if (!home.empty()) {
    if (home.back() != '/') home += '/';
    const std::string file = home + std::string(kHomeMsgidFileName);
    // A home that is not there (HOME=/nonexistent of a system account)
    // cannot keep the file; one that has it keeps it, whatever it is.
    struct stat st;
    if (lstat(file.c_str(), &st) == 0 || MayWrite(file)) return file;
  }
  return OldMsgidSerialFilePath(data_file);
}

bool ReserveMsgidSerials(std::string_view file, uint32_t count, int64_t unix_time, uint32_t& first,
                         SerialFailure& failure, std::string_view old_file, int lock_wait_ms) {
  failure = SerialFailure();
  const std::string path = ResolvePath(file);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lock_wait_ms);
  // Opened as it is, or made new; never through a link, never a FIFO that
  // would hang the open. Each turn either ends or waits, until the deadline.
  int fd = -1;
  for (;;) {
    fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == ENOENT) {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                  0666);
      if (fd < 0 && errno == EEXIST && std::chrono::steady_clock::now() < deadline) {
        continue;  // another run made it just now
      }
    }
    if (fd < 0) {
      if (errno == ELOOP) {
        failure.text = kLangSerialFileSymbolicLink;
      } else {
        failure.system_error = errno;
      }
      return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      failure.text = kLangSerialFileNotRegular;
      return false;
    }
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) break;
    const int lock_error = errno;
    ::close(fd);
    if (lock_error != EAGAIN && lock_error != EACCES) {
      failure.system_error = lock_error;
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      failure.text = kLangSerialFileLocked;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const Descriptor serials(fd);
  char text[16] = {};
  const ssize_t got = pread(fd, text, 8, 0);
  const uint32_t last = std::max(got == 8 ? ParseSerial(text, 8) : 0, OldSerial(old_file));
  const uint64_t now = unix_time > 0 ? static_cast<uint64_t>(unix_time) : 0;
  const uint64_t start = std::max<uint64_t>(now, uint64_t{last} + 1);
  if (start + count > UINT32_MAX) {
    failure.text = kLangSerialsUsedUp;
    return false;
  }
  first = static_cast<uint32_t>(start);
  std::snprintf(text, sizeof text, "%08x\n", static_cast<unsigned>(start + count - 1));
  // The same 9 bytes at the same place each time: a run stopped during the
  // write leaves the old serial or the new one.
  if (pwrite(fd, text, 9, 0) != 9 || ftruncate(fd, 9) != 0 || fdatasync(fd) != 0) {
    failure.system_error = errno;
    return false;
  }
  return true;
}

}  // namespace zendra
