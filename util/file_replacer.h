// Writing a new version of a file so that a reader, a crash or a full disk
// finds either the old file or the whole new one, never a mix.
//
// A regular file (or a name that does not exist yet) is written under a new
// unique name in the same directory, created exclusively (an existing file
// or link of that name is never followed), forced to the disk and renamed
// over the file. The new file gets the old one's permissions (and owner,
// where allowed); a new file gets the usual ones of the umask. When the name
// is a symbolic link, the file it points to is replaced and the link stays.
// A file that the runner may not write is refused like any other failure.
// The new version is locked while written; the leftover of a killed run is
// removed by the next one that replaces the file (util/temporary_file.h).
// A device or FIFO cannot be replaced: it is opened and written directly.
//
// Use:
//   FileReplacer file;
//   if (!file.Open(name) || !file.Write(bytes) || !file.Commit()) ... file.error()
// Without Commit, the destructor removes the new version and the file stays
// as it was.
#ifndef ZENDRA_UTIL_FILE_REPLACER_H_
#define ZENDRA_UTIL_FILE_REPLACER_H_

#include <string>
#include <string_view>

namespace zendra {

class FileReplacer {
 public:
  FileReplacer() = default;
  ~FileReplacer();
  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;

  // Prepares the new version of `name` (resolved like every file name of
  // the program). False when that is impossible (missing directory, no
  // access, a directory of that name); error() says why.
  bool Open(std::string_view name);
  // Appends the bytes. False once any write has failed (the rest is then
  // dropped); error() says why.
  bool Write(std::string_view bytes);
  // Forces the new version to the disk; it replaces the file at Commit (a
  // device or FIFO is done and closed). Until then it stays open and locked,
  // so that no run takes it for a killed run's leftover. False when anything
  // failed since Open; the new version is then dropped.
  bool Finish();
  // Puts the new version in place: Finish, then renamed over the file and
  // closed.
  // False when anything failed since Open; the file then stays as it was
  // (a device or FIFO keeps what reached it).
  bool Commit();
  // Drops the new version; the file stays as it was.
  void Discard();

  // The file the new version replaces (after case and link resolution).
  const std::string& target() const { return target_; }
  // The system's text for the first failure, empty when there was none.
  const std::string& error() const { return error_; }
  bool failed() const { return !error_.empty(); }

 private:
  void Fail(int error_number);
  void CloseDescriptor();

  int fd_ = -1;
  bool finished_ = false;  // on the disk, waiting for Commit
  bool direct_ = false;    // a device or FIFO, written in place
  std::string target_;     // what is replaced
  std::string temporary_;  // the new version's name until Commit
  std::string error_;
};

// Whether the two names lead to one and the same existing file (through
// letter case, links or another spelling).
bool SameExistingFile(std::string_view a, std::string_view b);

}  // namespace zendra

#endif  // ZENDRA_UTIL_FILE_REPLACER_H_
