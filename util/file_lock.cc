#include "util/file_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "util/file_system.h"

namespace zendra {
namespace {

constexpr int kMaxTurns = 1000;

// Whether `path` still leads to the open file `fd`.
bool NameLeadsTo(const std::string& path, int fd) {
  struct stat by_name, by_fd;
  return stat(path.c_str(), &by_name) == 0 && fstat(fd, &by_fd) == 0 &&
         by_name.st_dev == by_fd.st_dev && by_name.st_ino == by_fd.st_ino;
}

int LockBlocking(int fd) {
  int result;
  while ((result = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  return result;
}

}  // namespace

FileLock::~FileLock() {
  struct stat st;
  if (created_ && NameLeadsTo(path_, fd_) && fstat(fd_, &st) == 0 && st.st_size == 0) {
    // Still the empty file this lock created: remove it while locked, so
    // that a waiting run sees that the name has moved on.
    ::unlink(path_.c_str());
  }
  ::close(fd_);
}

std::unique_ptr<FileLock> FileLock::Acquire(std::string_view name,
                                            const std::function<void()>& on_wait) {
  const std::string path = ResolvePath(name);
  bool waited = false;
  // Each turn follows a replacement by another run; a name that keeps
  // failing to create (a dangling link) ends without a lock.
  for (int turn = 0; turn < kMaxTurns; ++turn) {
    bool created = false;
    // Non-blocking, so that a FIFO named as the file does not hang the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
      fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno == EEXIST) continue;  // another run created it first
      created = fd >= 0;
    }
    if (fd < 0) return nullptr;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) {
        ::close(fd);
        return nullptr;
      }
      if (!waited && on_wait) on_wait();
      waited = true;
      if (LockBlocking(fd) != 0) {
        ::close(fd);
        return nullptr;
      }
    }
    if (NameLeadsTo(path, fd)) return std::unique_ptr<FileLock>(new FileLock(fd, path, created));
    // Replaced or removed while this run waited: lock what the name is now.
    ::close(fd);
  }
  return nullptr;
}

}  // namespace zendra
