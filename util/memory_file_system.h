// A file system held in memory, for tests: files are byte strings in a tree
// of directories rooted at "/" (a relative name starts there too). It
// behaves as the disk does where the program looks: names are matched
// without regard to case by the same look-up (FileSystem::ResolvePath),
// listings skip hidden names and directories, a file removed or renamed
// stays readable through the files open on it, and the advisory locks of
// open files conflict as open file description locks do, each open File
// being another holder. Safe to use from several threads.
#ifndef ZENDRA_UTIL_MEMORY_FILE_SYSTEM_H_
#define ZENDRA_UTIL_MEMORY_FILE_SYSTEM_H_

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "util/file_system.h"

namespace zendra {

class MemoryFileSystem final : public FileSystem {
 public:
  MemoryFileSystem();
  ~MemoryFileSystem() override;

  // --- Building and looking (names as written, no look-up by case).
  // Makes `name` a file holding `bytes`, with the directories on its way.
  void AddFile(std::string_view name, std::string_view bytes);
  // Makes the directory `name` and those on its way.
  void AddDirectory(std::string_view name);
  // The bytes of the file `name`; false when there is no such file.
  bool GetFile(std::string_view name, std::string& bytes);
  // A read-only file opens for reading only and cannot be replaced.
  void SetReadOnly(std::string_view name, bool read_only);

  // --- FileSystem.
  std::unique_ptr<File> Open(std::string_view name, FileAccess access,
                             FileSharing sharing = FileSharing::kDefault,
                             FileStatus* status = nullptr) override;
  int FileError(std::string_view name) override;
  bool DirectoryExists(std::string_view name) override;
  int DirectoryError(std::string_view name) override;
  std::vector<std::string> ListDirectory(std::string_view directory,
                                         std::string_view mask) override;
  bool DeleteFile(std::string_view name) override;
  bool RenameFile(std::string_view from, std::string_view to) override;
  FileStatus RenameFileNoReplace(std::string_view from, std::string_view to) override;
  bool CreateDirectories(std::string_view path) override;

  struct Node;
  class OpenFile;

 protected:
  bool EntryExists(const std::string& path) override;
  void ForEachEntry(const std::string& directory,
                    const std::function<bool(const char* name)>& visit) override;

 private:
  // The node `path` (slashes only) names, or null with `error` (ENOENT,
  // ENOTDIR) set. Takes the caller's hold of the mutex.
  std::shared_ptr<Node> Find(const std::string& path, int* error = nullptr);
  // The directory `path` goes into and its last component; null when the
  // directory does not exist.
  std::shared_ptr<Node> Parent(const std::string& path, std::string& last);
  // Makes the directories of `path` (slashes only).
  std::shared_ptr<Node> MakeDirectories(const std::string& path);
  // Moves the entry `from` to `to`: over a file there when `replace` (a
  // directory neither moved nor replaced), else only where `to` is free.
  FileStatus MoveEntry(std::string_view from, std::string_view to, bool replace);

  std::shared_ptr<std::mutex> mutex_;
  std::shared_ptr<Node> root_;
};

}  // namespace zendra

#endif  // ZENDRA_UTIL_MEMORY_FILE_SYSTEM_H_
