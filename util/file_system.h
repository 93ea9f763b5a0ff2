// The program's one door to files and directories: a FileSystem, the disk
// or a tree in memory for tests.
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
#include <functional>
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

// An open file of a FileSystem. Positions and sizes are 64-bit; reads and
// writes report the number of bytes done.
class File {
 public:
  virtual ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Bytes read; fewer than `count` at the end of the file or on an error.
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Reads exactly `count` bytes at `offset`; false when fewer arrive.
  bool ReadAt(uint64_t offset, void* buffer, size_t count);
  virtual size_t Write(const void* buffer, size_t count) = 0;
  bool WriteAt(uint64_t offset, const void* buffer, size_t count);
  bool Seek(uint64_t position);
  uint64_t Tell() const { return position_; }
  // The size when the file was opened, as changed by this object's own
  // writes since (another process's later writes are not seen).
  uint64_t Size() const { return size_; }
  // The file ends at the current position.
  virtual bool Truncate() = 0;
  // Writes go straight to the file; Flush has nothing to do.
  bool Flush() { return true; }
  // Forces the data to the disk.
  virtual bool Sync() = 0;
  // Whether the file was opened with write access.
  bool writable() const { return writable_; }
  // Upgrades or changes the advisory lock held on the whole file. The lock
  // belongs to this object: another File of the same file, in this process
  // or another, is kept out as another process would be.
  virtual bool Lock(FileSharing sharing) = 0;
  const std::string& path() const { return path_; }

 protected:
  File(std::string path, bool writable, uint64_t size)
      : path_(std::move(path)), writable_(writable), size_(size) {}

  std::string path_;
  bool writable_;
  uint64_t position_ = 0;
  uint64_t size_ = 0;
};

// Files and directories: the disk (DiskFileSystem) or, in tests, a tree in
// memory (util/memory_file_system.h). Every name is resolved as described
// at the top of this file; the look-up without regard to case is done here,
// once for all implementations, over EntryExists and ForEachEntry.
class FileSystem {
 public:
  FileSystem() = default;
  virtual ~FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  // Opens `name`. Returns null and sets `status` when the file cannot be
  // opened.
  virtual std::unique_ptr<File> Open(std::string_view name, FileAccess access,
                                     FileSharing sharing = FileSharing::kDefault,
                                     FileStatus* status = nullptr) = 0;

  // The name as it exists: backslashes become slashes and each component
  // that does not exist as written is matched without regard to case.
  // Components that cannot be found are left as written.
  std::string ResolvePath(std::string_view name);

  // 0 when `name` is a regular file; else the system's error number (ENOENT
  // when it is not there, EACCES when a directory on the way may not be
  // searched, EISDIR or EINVAL when it is something else).
  virtual int FileError(std::string_view name) = 0;
  bool FileExists(std::string_view name) { return FileError(name) == 0; }
  virtual bool DirectoryExists(std::string_view name) = 0;
  // 0 when the directory `name` can be listed; else the system's error number.
  virtual int DirectoryError(std::string_view name) = 0;
  // Names (without directory) of the regular files of `directory` whose
  // names match `mask` (with * and ?) without regard to case. Hidden files
  // (names beginning with a dot) are not listed. The order is the
  // directory's own.
  virtual std::vector<std::string> ListDirectory(std::string_view directory,
                                                 std::string_view mask) = 0;
  virtual bool DeleteFile(std::string_view name) = 0;
  // Replaces `to` with `from` in one step.
  virtual bool RenameFile(std::string_view from, std::string_view to) = 0;
  // Gives the file `from` the name `to` in one step, never replacing a file:
  // kExists when `to` exists already (`from` is left as it was).
  virtual FileStatus RenameFileNoReplace(std::string_view from, std::string_view to) = 0;
  // Creates every missing directory of `path`; true when it exists afterwards.
  virtual bool CreateDirectories(std::string_view path) = 0;

 protected:
  // The two steps of the look-up. Whether `path` (slashes only) names an
  // entry of any kind, a symbolic link itself included.
  virtual bool EntryExists(const std::string& path) = 0;
  // Calls `visit` with each entry name of `directory` ("" is the current
  // directory) in the directory's order until it returns false.
  virtual void ForEachEntry(const std::string& directory,
                            const std::function<bool(const char* name)>& visit) = 0;

 private:
  // The entry of `directory` equal to `component` without regard to case;
  // empty when there is none.
  std::string FindIgnoringCase(const std::string& directory, const std::string& component);
};

// The disk, through the POSIX calls; advisory locks are open file
// description locks (fcntl). One instance serves the whole program.
FileSystem& DiskFileSystem();

// The disk's file system for callers that need no other (configuration
// files, the report, the data file, the log).
inline std::string ResolvePath(std::string_view name) { return DiskFileSystem().ResolvePath(name); }
inline bool FileExists(std::string_view name) { return DiskFileSystem().FileExists(name); }
inline bool DirectoryExists(std::string_view name) {
  return DiskFileSystem().DirectoryExists(name);
}
inline int FileError(std::string_view name) { return DiskFileSystem().FileError(name); }
inline int DirectoryError(std::string_view name) { return DiskFileSystem().DirectoryError(name); }
inline bool DeleteFile(std::string_view name) { return DiskFileSystem().DeleteFile(name); }
inline bool RenameFile(std::string_view from, std::string_view to) {
  return DiskFileSystem().RenameFile(from, to);
}
inline FileStatus RenameFileNoReplace(std::string_view from, std::string_view to) {
  return DiskFileSystem().RenameFileNoReplace(from, to);
}
inline bool CreateDirectories(std::string_view path) {
  return DiskFileSystem().CreateDirectories(path);
}
inline std::vector<std::string> ListDirectory(std::string_view directory, std::string_view mask) {
  return DiskFileSystem().ListDirectory(directory, mask);
}
// The current directory, ending without a separator ("/" for the root).
std::string CurrentDirectory();

// Whether `name` matches the wildcard `mask` without regard to case.
bool WildcardMatch(std::string_view mask, std::string_view name);

// Whole-file helpers for small files (configurations, tests).
bool ReadWholeFile(FileSystem& fs, std::string_view name, std::string& contents);
inline bool ReadWholeFile(std::string_view name, std::string& contents) {
  return ReadWholeFile(DiskFileSystem(), name, contents);
}
// Writes through a temporary file beside it and renames it into place.
bool WriteFileAtomically(std::string_view name, std::string_view contents);

}  // namespace zendra

#endif  // ZENDRA_UTIL_FILE_SYSTEM_H_
