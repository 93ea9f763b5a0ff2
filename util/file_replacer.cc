#include "util/file_replacer.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/file_system.h"
#include "util/temporary_file.h"

namespace zendra {
namespace {

constexpr int kMaxLinkHops = 40;
// The longest file name part taken into a temporary name, so that the
// temporary name stays within the limit of one directory entry.
constexpr size_t kMaxTemporaryStem = 200;
// The characters mkostemp puts in place of XXXXXX.
constexpr size_t kRandomLength = 6;

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the file at their end, which need not exist.
std::string FollowLinks(std::string path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char link[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), link, sizeof link - 1);
    if (length <= 0) return path;
    std::string next(link, static_cast<size_t>(length));
    path = next[0] == '/' ? next : DirectoryOf(path) + "/" + next;
  }
  return path;  // a loop: opening it reports the error
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

FileReplacer::~FileReplacer() { Discard(); }

void FileReplacer::Fail(int error_number) {
  if (error_.empty()) error_ = strerror(error_number);
}

void FileReplacer::CloseDescriptor() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool FileReplacer::Open(std::string_view name) {
  Discard();
  error_.clear();
  target_ = FollowLinks(ResolvePath(name));
  if (target_.empty()) {
    Fail(ENOENT);
    return false;
  }
  struct stat st;
  const bool exists = stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    Fail(EISDIR);
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // Without a reader a FIFO refuses at once instead of hanging the run.
    direct_ = true;
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
      Fail(errno);
      return false;
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return true;
  }
  // A file the runner may not write is not replaced behind its back.
  if (exists && faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
    Fail(errno);
    return false;
  }
  std::string stem = BaseNameOf(target_);
  if (stem.size() > kMaxTemporaryStem) stem.resize(kMaxTemporaryStem);
  // A hidden name, so that a leftover of a killed run is not listed as a
  // message or taken for a report.
  // Leftovers of this file's killed runs go first.
  RemoveLeftoverTemporaries(DirectoryOf(target_), "." + stem + "~", "", kRandomLength);
  std::string pattern = DirectoryOf(target_) + "/." + stem + "~XXXXXX";
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    Fail(errno);
    return false;
  }
  temporary_ = std::move(pattern);
  // Locked while written, so that no other run takes it for a leftover.
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  fcntl(fd_, F_OFD_SETLK, &lock);
  if (exists) {
    // Keep the file's owner (where allowed) and its permissions.
    if (fchown(fd_, st.st_uid, st.st_gid) != 0) {
      // Not allowed for other users' files: the new file is the runner's.
    }
    fchmod(fd_, st.st_mode & 07777);
  } else {
    fchmod(fd_, NewFileMode());
  }
  return true;
}

bool FileReplacer::Write(std::string_view bytes) {
  if (fd_ < 0 || failed()) return false;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(n < 0 ? errno : ENOSPC);
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool FileReplacer::Finish() {
  if (finished_) return true;
  if (fd_ < 0) {
    if (!failed()) Fail(EBADF);
    return false;
  }
  if (!direct_ && !failed() && fsync(fd_) != 0) Fail(errno);
  // A new version stays open, and so locked, until it is renamed.
  if (direct_) {
    if (::close(fd_) != 0 && !failed()) Fail(errno);
    fd_ = -1;
  }
  if (failed()) {
    Discard();
    return false;
  }
  finished_ = true;
  return true;
}

bool FileReplacer::Commit() {
  if (!Finish()) return false;
  if (direct_) return true;
  if (temporary_.empty()) return true;  // committed before
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    Fail(errno);
    Discard();
    return false;
  }
  temporary_.clear();
  CloseDescriptor();
  // The rename itself reaches the disk with the directory.
  const int dir = ::open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    ::close(dir);
  }
  return true;
}

void FileReplacer::Discard() {
  CloseDescriptor();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  direct_ = false;
  finished_ = false;
}

bool SameExistingFile(std::string_view a, std::string_view b) {
  struct stat sa, sb;
  return stat(ResolvePath(a).c_str(), &sa) == 0 && stat(ResolvePath(b).c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace zendra
