// The program's one door to files and directories.
//
// Names are used as written, with a backslash read as a directory separator.
// When a component of a name does not exist as written, it is looked up in
// its directory without regard to letter case, so a configuration that says
// C:\FIDO\R50.SQD finds fido/r50.sqd. Sharing modes are advisory locks:
// denying writers takes a shared lock, which fails while another process
// holds a write lock, and keeps others from taking one.
#ifndef ZENDRA_UTIL_FILE_SYSTEM_H_
#define ZENDRA_UTIL_FILE_SYSTEM_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zendra {

enum class FileAccess {
  kCreate,     // a new empty file; an existing one is emptied (never through a link)
  kCreateNew,  // a new empty file; fails (kExists) when the name exists (a link too)
  kReadWrite,  // an existing file; read-only files are opened for reading only
  kReadOnly,
  kWriteOnly,  // an existing file, or a new one when it does not exist (never through a link)
};

enum class FileSharing {
  kDefault,    // no lock
  kDenyWrite,  // shared lock: fails while another process writes
  kExclusive,  // write lock: fails while another process reads or writes
};

enum class FileStatus {
  kOk,
  kNotFound,
  kExists,      // kCreateNew: the name exists already
  kLocked,      // another process holds a conflicting lock
  kNoAccess,
  kIoError,
};

// An open file. Positions and sizes are 64-bit; reads and writes report the
// number of bytes done.
class File {
 public:
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens `name` (resolved as described above). Returns null and sets
  // `status` when the file cannot be opened.
  static std::unique_ptr<File> Open(std::string_view name, FileAccess access,
                                    FileSharing sharing = FileSharing::kDefault,
                                    FileStatus* status = nullptr);

  // Bytes read; fewer than `count` at the end of the file or on an error.
  size_t Read(void* buffer, size_t count);
  // Reads exactly `count` bytes at `offset`; false when fewer arrive.
  bool ReadAt(uint64_t offset, void* buffer, size_t count);
  size_t Write(const void* buffer, size_t count);
  bool WriteAt(uint64_t offset, const void* buffer, size_t count);
  bool Seek(uint64_t position);
  uint64_t Tell() const { return position_; }
  // The size when the file was opened, as changed by this object's own
  // writes since (another process's later writes are not seen).
  uint64_t Size() const { return size_; }
  // The file ends at the current position.
  bool Truncate();
  // Writes go straight to the file; Flush has nothing to do.
  bool Flush();
  // Forces the data to the disk.
  bool Sync();
  // Whether the file was opened with write access.
  bool writable() const { return writable_; }
  // Upgrades or changes the advisory lock held on the whole file.
  bool Lock(FileSharing sharing);
  const std::string& path() const { return path_; }

 private:
  File(int fd, std::string path, bool writable) : fd_(fd), path_(std::move(path)), writable_(writable) {}
  int fd_;
  std::string path_;
  bool writable_;
  uint64_t position_ = 0;
  uint64_t size_ = 0;
};

// The name as it exists on disk: backslashes become slashes and each
// component that does not exist as written is matched without regard to
// case. Components that cannot be found are left as written.
std::string ResolvePath(std::string_view name);

bool FileExists(std::string_view name);       // a regular file
bool DirectoryExists(std::string_view name);  // a directory
// 0 when `name` is a regular file; else the system's error number (ENOENT
// when it is not there, EACCES when a directory on the way may not be
// searched, EISDIR or EINVAL when it is something else).
int FileError(std::string_view name);
// 0 when the directory `name` can be listed; else the system's error number.
int DirectoryError(std::string_view name);
bool DeleteFile(std::string_view name);
// Replaces `to` with `from` in one step.
bool RenameFile(std::string_view from, std::string_view to);
// Gives the file `from` the name `to` in one step, never replacing a file:
// kExists when `to` exists already (`from` is left as it was).
FileStatus RenameFileNoReplace(std::string_view from, std::string_view to);
// Creates every missing directory of `path`; true when it exists afterwards.
bool CreateDirectories(std::string_view path);
// The current directory, ending without a separator ("/" for the root).
std::string CurrentDirectory();

// Names (without directory) of the regular files of `directory` whose names
// match `mask` (with * and ?) without regard to case. Hidden files (names
// beginning with a dot) are not listed. The order is the directory's own.
std::vector<std::string> ListDirectory(std::string_view directory, std::string_view mask);
// Whether `name` matches the wildcard `mask` without regard to case.
bool WildcardMatch(std::string_view mask, std::string_view name);

// Whole-file helpers for small files (configurations, tests).
bool ReadWholeFile(std::string_view name, std::string& contents);
// Writes through a temporary file beside it and renames it into place.
bool WriteFileAtomically(std::string_view name, std::string_view contents);

}  // namespace zendra

#endif  // ZENDRA_UTIL_FILE_SYSTEM_H_
