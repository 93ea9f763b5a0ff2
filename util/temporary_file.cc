#include "util/temporary_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <random>

namespace zendra {
namespace {

// Names tried before the directory is taken to be unusable.
constexpr int kNameAttempts = 100;

// When this run began: a leftover changed since may be another run's file
// that it has only just created. (A file of this run's own is locked while
// it is in use, which keeps it whatever its time says.)
const timespec kRunStart = [] {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}();

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

std::string RandomPart() {
  static thread_local std::mt19937_64 random{std::random_device{}() ^
                                             (static_cast<uint64_t>(getpid()) << 32)};
  char text[24];
  static_assert(kTemporaryRandomLength == 12);
  std::snprintf(text, sizeof text, "%012llx",
                static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFULL));
  return text;
}

std::string WithSlash(std::string_view directory) {
  std::string dir = ResolvePath(directory);
  if (dir.empty()) dir = ".";
  if (dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

std::unique_ptr<File> CreateTemporaryFile(std::string_view directory, std::string_view prefix,
                                          std::string_view suffix, std::string& name,
                                          FileStatus* status) {
  FileStatus ignored;
  if (status == nullptr) status = &ignored;
  const std::string dir = WithSlash(directory);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = dir + std::string(prefix) + RandomPart() + std::string(suffix);
    std::unique_ptr<File> file =
        DiskFileSystem().Open(name, FileAccess::kCreateNew, FileSharing::kExclusive, status);
    if (file != nullptr) return file;
    if (*status == FileStatus::kLocked)
      ::unlink(name.c_str());  // another run took it for a leftover
    if (*status != FileStatus::kExists && *status != FileStatus::kLocked) return nullptr;
  }
  return nullptr;
}

bool IsLeftoverTemporary(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
      !Before(st.st_mtim, kRunStart)) {
    return false;
  }
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

void RemoveLeftoverTemporaries(std::string_view directory, std::string_view prefix,
                               std::string_view suffix, size_t middle) {
  const std::string dir = WithSlash(directory);
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + middle + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
      continue;
    }
    const std::string path = dir + std::string(name);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    // Removed while locked, so that no run takes it up in between.
    struct stat by_name, by_fd;
    if (IsLeftoverTemporary(fd) && lstat(path.c_str(), &by_name) == 0 && fstat(fd, &by_fd) == 0 &&
        by_name.st_ino == by_fd.st_ino && by_name.st_dev == by_fd.st_dev) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
  closedir(listing);
}

void SyncDirectory(std::string_view directory) {
  const int fd = ::open(WithSlash(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  ::close(fd);
}

}  // namespace zendra
