/*
 * Resolves names without regard to letter case and reads, writes, locks, lists and renames files
 * through POSIX calls. The look-up is written once against two virtual steps, an existence test
 * and a directory walk, which the disk implementation supplies. Opening a file resolves its name,
 * turns the descriptor into a File that owns it, and takes the lock last. A File keeps its own
 * position and passes it to positioned reads and writes, so the descriptor's offset plays no part.
 * The helpers at the end build on these pieces for wildcards and whole files.
 */
#include "util/file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "util/text.h"

namespace zendra {

namespace {

std::string Slashes(std::string_view name) {
  std::string result(name);
  for (char& c : result) {
    if (c == '\\') c = '/';
  }
  return result;
}

// An empty directory means the current one, so the component stays relative; a directory ending in
// a slash, such as the root, gets no second one.
std::string Join(const std::string& directory, const std::string& component) {
  if (directory.empty()) return component;
  if (directory.back() == '/') return directory + component;
  return directory + "/" + component;
}

}  // namespace

// Compares in upper case and stops the walk at the first match by returning false from the
// visitor. When several entries differ only in case, the directory's own order therefore decides
// which one is found.
std::string FileSystem::FindIgnoringCase(const std::string& directory,
                                         const std::string& component) {
  const std::string wanted = UpperCase(component);
  auto same = [&wanted](const char* name) {
    size_t i = 0;
    for (; name[i] != '\0'; ++i) {
      // The length test comes first, so wanted is never indexed past its end when the entry name
      // is longer.
      if (i == wanted.size() || UpCaseChar(name[i]) != wanted[i]) return false;
    }
    return i == wanted.size();
  };
  std::string found;
  ForEachEntry(directory, [&](const char* name) {
    if (!same(name)) return true;
    found = name;
    return false;
  });
  return found;
}

// Resolves every component; from the first one that exists under no case
// on, the rest stays as written.
std::string FileSystem::ResolvePath(std::string_view name) {
  std::string path = Slashes(name);
  // A name that exists as written wins over any other spelling and costs a single look-up.
  if (path.empty() || EntryExists(path)) return path;
  std::string result;
  size_t pos = 0;
  if (path[0] == '/') {
    result = "/";
    pos = 1;
  }
  // Mostly only the last component differs (a base's file named by the
  // program in another case): when the directory exists as written, the
  // look-up starts there.
  const size_t last_slash = path.find_last_of('/');
  // For "fido/R50.SQD" with an existing fido, result starts as "fido" and pos as 5, so only
  // "R50.SQD" is looked up. A file directly under the root (last_slash is 0) and a name ending in
  // a slash take the full walk instead.
  if (last_slash != std::string::npos && last_slash > 0 && last_slash + 1 < path.size()) {
    const std::string directory = path.substr(0, last_slash);
    const std::string_view last = std::string_view(path).substr(last_slash + 1);
    if (last != "." && last != ".." && EntryExists(directory)) {
      result = directory;
      pos = last_slash + 1;
    }
  }
  bool lost = false;  // a component was not found: the rest stays as written
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    std::string component = path.substr(pos, slash - pos);
    pos = slash + 1;
    // Doubled slashes give empty components, which are skipped; an empty one at the very end means
    // the name ended in a slash.
    if (component.empty()) {
      if (slash == path.size()) break;
      continue;
    }
    std::string candidate = Join(result, component);
    if (!lost && !EntryExists(candidate) && component != "." && component != "..") {
      std::string found = FindIgnoringCase(result, component);
      if (!found.empty()) {
        candidate = Join(result, found);
      } else {
        // Nothing below a missing directory can be found, so the later components are joined
        // without searching.
        lost = true;
      }
    }
    result = candidate;
    if (slash == path.size()) break;
  }
  // The walk drops a trailing slash, so it is put back: "FIDO/" becomes "fido/". The root already
  // ends in one and gets no second.
  if (!path.empty() && path.back() == '/' && (result.empty() || result.back() != '/')) {
    result.push_back('/');
  }
  return result;
}

File::~File() = default;

// Moves the position like Seek followed by Read: afterwards it stands behind the bytes that
// arrived, even when they were too few.
bool File::ReadAt(uint64_t offset, void* buffer, size_t count) {
  return Seek(offset) && Read(buffer, count) == count;
}

bool File::WriteAt(uint64_t offset, const void* buffer, size_t count) {
  return Seek(offset) && Write(buffer, count) == count;
}

bool File::Seek(uint64_t position) {
  // Offsets reach the system as a signed off_t, so a larger value would turn negative. A position
  // past the end of the file is accepted.
  if (position > static_cast<uint64_t>(INT64_MAX)) return false;
  position_ = position;
  return true;
}

namespace {

// --- The disk

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string path, bool writable, uint64_t size)
      : File(std::move(path), writable, size), fd_(fd) {}
  // Closing the descriptor also releases the lock, which belongs to its open file description.
  ~PosixFile() override { ::close(fd_); }

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  bool Truncate() override;
  // fdatasync writes the data and the metadata needed to read it back, such as a new size, but may
  // leave out the timestamps.
  bool Sync() override { return fdatasync(fd_) == 0; }
  bool Lock(FileSharing sharing) override;

 private:
  int fd_;
};

// One pread may deliver less than asked or be interrupted by a signal, so it is repeated until
// count is reached. Zero (end of file) or an error ends the loop, and the caller sees both only as
// a short count.
size_t PosixFile::Read(void* buffer, size_t count) {
  size_t done = 0;
  char* out = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(position_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
    position_ += static_cast<uint64_t>(n);
  }
  return done;
}

size_t PosixFile::Write(const void* buffer, size_t count) {
  size_t done = 0;
  const char* in = static_cast<const char*>(buffer);
  while (done < count) {
    ssize_t n = ::pwrite(fd_, in + done, count - done, static_cast<off_t>(position_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
    position_ += static_cast<uint64_t>(n);
  }
  // The size only grows here: 10 bytes written at 0 into a 100-byte file leave it at 100, while 10
  // bytes written at 95 make it 105.
  if (position_ > size_) size_ = position_;
  return done;
}

// With the position past the end, ftruncate lengthens the file with zeros instead of cutting it.
// The cached size changes only on success.
bool PosixFile::Truncate() {
  if (ftruncate(fd_, static_cast<off_t>(position_)) != 0) return false;
  size_ = position_;
  return true;
}

bool PosixFile::Lock(FileSharing sharing) {
  // Zeroed as a whole because open file description locks require l_pid to be 0. A length of 0
  // covers everything to the end of the file, however far it grows. The request does not wait: a
  // conflicting lock makes it fail at once.
  struct flock lock = {};
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  switch (sharing) {
    case FileSharing::kDefault:
      lock.l_type = F_UNLCK;
      break;
    case FileSharing::kDenyWrite:
      lock.l_type = F_RDLCK;
      break;
    case FileSharing::kExclusive:
      // A write lock needs a descriptor open for writing, which a file that fell back to reading
      // only does not have.
      if (!writable_) return false;
      lock.l_type = F_WRLCK;
      break;
  }
  // Open file description locks belong to this File alone, so closing
  // another descriptor of the same file does not drop them.
  return fcntl(fd_, F_OFD_SETLK, &lock) == 0;
}

// Opens `path`; on a read-only file (or medium) asked for reading and
// writing, opens it for reading only.
int OpenDescriptor(const std::string& path, int flags, FileAccess access, bool& writable) {
  // The mode matters only when the flags create the file, and the umask is taken off it.
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0 && access == FileAccess::kReadWrite && (errno == EACCES || errno == EROFS)) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    writable = false;
  }
  return fd;
}

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> Open(std::string_view name, FileAccess access, FileSharing sharing,
                             FileStatus* status) override;
  int FileError(std::string_view name) override;
  bool DirectoryExists(std::string_view name) override;
  int DirectoryError(std::string_view name) override;
  std::vector<std::string> ListDirectory(std::string_view directory,
                                         std::string_view mask) override;
  bool DeleteFile(std::string_view name) override {
    return ::unlink(ResolvePath(name).c_str()) == 0;
  }
  bool RenameFile(std::string_view from, std::string_view to) override {
    return ::rename(ResolvePath(from).c_str(), ResolvePath(to).c_str()) == 0;
  }
  FileStatus RenameFileNoReplace(std::string_view from, std::string_view to) override;
  bool CreateDirectories(std::string_view path) override;

 protected:
  // lstat looks at the link itself, so a symbolic link whose target is gone still counts as an
  // existing name.
  bool EntryExists(const std::string& path) override {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
  }
  void ForEachEntry(const std::string& directory,
                    const std::function<bool(const char* name)>& visit) override;
};

// A directory that cannot be opened is treated like an empty one. The entries "." and ".." are
// passed to the visitor too.
void PosixFileSystem::ForEachEntry(const std::string& directory,
                                   const std::function<bool(const char* name)>& visit) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return;
  while (struct dirent* entry = readdir(dir)) {
    if (!visit(entry->d_name)) break;
  }
  closedir(dir);
}

// Tries the name, falls back to the look-up, then checks what was opened and locks it. The type is
// checked on the descriptor, not the name, so the answer holds for the very file that was opened.
std::unique_ptr<File> PosixFileSystem::Open(std::string_view name, FileAccess access,
                                            FileSharing sharing, FileStatus* status) {
  FileStatus ignored;
  if (status == nullptr) status = &ignored;
  // Non-blocking, so that a FIFO or a device named by a configuration does
  // not hang the open; only regular files are taken (below).
  int flags = O_CLOEXEC | O_NONBLOCK;
  bool writable = true;
  bool creates = true;
  switch (access) {
    case FileAccess::kCreate:
      flags |= O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW;
      break;
    case FileAccess::kCreateNew:
      flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
      break;
    case FileAccess::kReadWrite:
      flags |= O_RDWR;
      creates = false;
      break;
    case FileAccess::kReadOnly:
      flags |= O_RDONLY;
      writable = false;
      creates = false;
      break;
    case FileAccess::kWriteOnly:
      flags |= O_WRONLY | O_CREAT | O_NOFOLLOW;
      break;
  }
  // An existing file is opened by the name as written when it has that name
  // (the common case costs no look-up); otherwise, and always before a file
  // may be created, each component is matched without regard to case, so a
  // file that exists under another case is opened under the name it has.
  std::string path;
  int fd = -1;
  if (!creates) {
    path = Slashes(name);
    fd = OpenDescriptor(path, flags, access, writable);
  }
  // Only a missing name or directory leads to the look-up for an existing file; a refusal such as
  // EACCES is reported as it is. The second attempt is skipped when resolving changed nothing.
  if (fd < 0 && (creates || errno == ENOENT || errno == ENOTDIR)) {
    std::string resolved = ResolvePath(name);
    if (creates || resolved != path) {
      path = std::move(resolved);
      fd = OpenDescriptor(path, flags, access, writable);
    }
  }
  if (fd < 0) {
    *status = errno == ENOENT   ? FileStatus::kNotFound
              : errno == EEXIST ? FileStatus::kExists
              : (errno == EACCES || errno == EPERM || errno == EROFS) ? FileStatus::kNoAccess
                                                                       : FileStatus::kIoError;
    return nullptr;
  }
  struct stat st;
  // Opening a directory for reading succeeds, so it is turned away here, along with FIFOs and
  // devices.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *status = FileStatus::kNoAccess;
    return nullptr;
  }
  // From here the File owns the descriptor, so returning null after a failed lock also closes it.
  std::unique_ptr<File> file =
      std::make_unique<PosixFile>(fd, std::move(path), writable, static_cast<uint64_t>(st.st_size));
  if (sharing != FileSharing::kDefault && !file->Lock(sharing)) {
    *status = FileStatus::kLocked;
    return nullptr;
  }
  *status = FileStatus::kOk;
  return file;
}

bool PosixFileSystem::DirectoryExists(std::string_view name) {
  std::string path = ResolvePath(name);
  if (path.empty()) return false;
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// stat follows links, so a link to a regular file gives 0. A directory gives EISDIR, a FIFO or
// device EINVAL.
int PosixFileSystem::FileError(std::string_view name) {
  struct stat st;
  if (stat(ResolvePath(name).c_str(), &st) != 0) return errno;
  if (S_ISREG(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

// Opens the directory instead of only looking at it, so one that exists but may not be read
// reports its error.
int PosixFileSystem::DirectoryError(std::string_view name) {
  const std::string path = ResolvePath(name);
  if (path.empty()) return ENOENT;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return errno;
  closedir(dir);
  return 0;
}

FileStatus PosixFileSystem::RenameFileNoReplace(std::string_view from, std::string_view to) {
  const std::string source = ResolvePath(from);
  const std::string target = ResolvePath(to);
  // The kernel checks the target and renames in one step, so no file can appear under the new name
  // in between. The fallback keeps this rule because link fails with EEXIST when the target
  // exists.
  int result = ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the flag: a second link, then the old name goes.
    result = ::link(source.c_str(), target.c_str());
    if (result == 0) ::unlink(source.c_str());
  }
  // The unlink above runs only after success, so on failure errno still comes from the rename or
  // link.
  if (result == 0) return FileStatus::kOk;
  if (errno == EEXIST) return FileStatus::kExists;
  if (errno == ENOENT) return FileStatus::kNotFound;
  if (errno == EACCES || errno == EPERM || errno == EROFS) return FileStatus::kNoAccess;
  return FileStatus::kIoError;
}

// Makes each prefix in turn: "a/b" gives "a", then "a/b"; the empty prefix before a leading slash
// is skipped. The mkdir results are ignored because existing directories fail too, and the final
// check decides.
bool PosixFileSystem::CreateDirectories(std::string_view path) {
  std::string resolved = ResolvePath(path);
  if (resolved.empty()) return false;
  std::string prefix;
  size_t pos = 0;
  while (pos <= resolved.size()) {
    size_t slash = resolved.find('/', pos);
    if (slash == std::string::npos) slash = resolved.size();
    prefix = resolved.substr(0, slash);
    if (!prefix.empty()) ::mkdir(prefix.c_str(), 0777);
    pos = slash + 1;
  }
  return DirectoryExists(resolved);
}

std::vector<std::string> PosixFileSystem::ListDirectory(std::string_view directory,
                                                        std::string_view mask) {
  std::vector<std::string> names;
  std::string path = ResolvePath(directory);
  DIR* dir = opendir(path.empty() ? "." : path.c_str());
  if (dir == nullptr) return names;
  while (struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' || !WildcardMatch(mask, name)) continue;
    bool regular = entry->d_type == DT_REG;
    // Some file systems do not report a type, and a link's own type says nothing about its target.
    // Both are settled by stat, so a link to a regular file is listed.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat st;
      regular = stat(Join(path, name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

}  // namespace

FileSystem& DiskFileSystem() {
  // No state and nothing to free: a static object, no heap.
  static PosixFileSystem disk;
  return disk;
}

std::string CurrentDirectory() {
  char buffer[4096];
  if (getcwd(buffer, sizeof buffer) == nullptr) return ".";
  return buffer;
}

// Greedy matching that remembers only the last star. For "*.SQD" and "r50.sqd" the star first
// takes nothing; each mismatch on "." lets it take one more character, until n is 3 and the rest
// matches.
bool WildcardMatch(std::string_view mask, std::string_view name) {
  size_t m = 0, n = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || UpCaseChar(mask[m]) == UpCaseChar(name[n]))) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // Back to just behind the star, which now covers one more character of the name.
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // The name is used up, so what is left of the mask may only be stars, which match nothing.
  return m == mask.size();
}

bool ReadWholeFile(FileSystem& fs, std::string_view name, std::string& contents) {
  std::unique_ptr<File> file = fs.Open(name, FileAccess::kReadOnly);
  if (!file) return false;
  // Sized from the length at opening, then cut to what was read. When the open fails, contents
  // keeps its old value.
  contents.resize(file->Size());
  size_t n = file->Read(contents.data(), contents.size());
  contents.resize(n);
  return true;
}

// The temporary file lies beside the target because rename cannot cross file systems. It is synced
// before the rename, so the name never passes to data that was not yet forced to the disk, and the
// inner block closes it first.
bool WriteFileAtomically(std::string_view name, std::string_view contents) {
  std::string target = ResolvePath(name);
  std::string temporary = target + ".tmp~";
  {
    std::unique_ptr<File> file = DiskFileSystem().Open(temporary, FileAccess::kCreate);
    if (!file) return false;
    if (file->Write(contents.data(), contents.size()) != contents.size() || !file->Sync()) {
      file.reset();
      ::unlink(temporary.c_str());
      return false;
    }
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace zendra
