// An exclusive lock on a file that the program reads at the start of a run
// and replaces at its end (the data file), so that two runs sharing it take
// turns instead of one overwriting the other's numbers.
//
// The lock is an advisory whole-file lock (flock) that only other runs of
// the program look at; it ends with the object or with the process. Since
// the file is replaced by renaming, a run that waited checks after getting
// the lock that the name still leads to the file it locked, and otherwise
// locks the new file. A missing file is created empty to have something to
// lock; the lock removes it again at the end while it is still empty.
#ifndef ZENDRA_UTIL_FILE_LOCK_H_
#define ZENDRA_UTIL_FILE_LOCK_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zendra {

class FileLock {
 public:
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Locks the file `name` (resolved like every file name of the program).
  // When another process holds the lock, calls `on_wait` once and waits for
  // it. Null when the file can neither be opened nor created; the caller
  // then goes on without a lock.
  static std::unique_ptr<FileLock> Acquire(std::string_view name,
                                           const std::function<void()>& on_wait);

 private:
  FileLock(int fd, std::string path, bool created)
      : fd_(fd), path_(std::move(path)), created_(created) {}
  int fd_;
  std::string path_;
  bool created_;  // the lock created the file
};

}  // namespace zendra

#endif  // ZENDRA_UTIL_FILE_LOCK_H_
