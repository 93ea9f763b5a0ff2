/*
 * Keeps a tree of directories and files in memory, rooted at one node, and serves the file
 * system's calls from it. Calls that take a name turn it into a path with forward slashes and walk
 * the tree from the root, so relative and absolute names reach the same nodes. An open file shares
 * the node and the mutex with the tree, so it keeps working after its entry is deleted or renamed,
 * and its locks are recorded on the node. The mutex is not recursive: Find, Parent,
 * MakeDirectories and Unlock expect the caller to hold it, while ResolvePath is called with it
 * free.
 */
#include "util/memory_file_system.h"

#include <errno.h>

#include <algorithm>
#include <map>

namespace zendra {

// One type for both kinds of entry: a file uses `bytes` and `locks`, a directory uses `entries`.
// Nodes are held by shared_ptr, so a node lives as long as an entry or an open file refers to it.
struct MemoryFileSystem::Node {
  bool directory = false;
  // Consulted when a file is opened, so a change does not affect files already open.
  bool read_only = false;
  std::string bytes;
  // Being a map, it also sets the order of listings: by name, in byte order.
  std::map<std::string, std::shared_ptr<Node>> entries;  // of a directory
  // The locks the open files of this node hold.
  std::vector<std::pair<const void*, FileSharing>> locks;
};

namespace {

std::string Slashes(std::string_view name) {
  std::string result(name);
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

// The parts between slashes, with empty ones dropped: "/a//b/" gives "a" and "b", and "/" gives
// none. "." and ".." are passed on for the caller to deal with.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    if (slash > pos) parts.push_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return parts;
}

}  // namespace

class MemoryFileSystem::OpenFile final : public File {
 public:
  // The base class is initialised before the members, so `node` can still be read for the size
  // before it is moved into node_.
  OpenFile(std::shared_ptr<std::mutex> mutex, std::shared_ptr<Node> node, std::string path,
           bool readable, bool writable)
      : File(std::move(path), writable, node->bytes.size()),
        mutex_(std::move(mutex)),
        node_(std::move(node)),
        readable_(readable) {}
  // Locks are recorded under this object's address, so they must go before it does; otherwise the
  // node would stay locked by a file that no longer exists.
  ~OpenFile() override {
    std::lock_guard<std::mutex> hold(*mutex_);
    Unlock();
  }

  size_t Read(void* buffer, size_t count) override {
    std::lock_guard<std::mutex> hold(*mutex_);
    const std::string& bytes = node_->bytes;
    if (!readable_ || position_ >= bytes.size()) return 0;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, bytes.size() - position_));
    std::copy_n(bytes.data() + position_, n, static_cast<char*>(buffer));
    position_ += n;
    return n;
  }
  // Writes all of `count` or nothing. The position is compared with kMaxSize first, so that the
  // subtraction after it cannot wrap around.
  size_t Write(const void* buffer, size_t count) override {
    std::lock_guard<std::mutex> hold(*mutex_);
    // Files in memory are small: a write far behind the end fails as one
    // beyond the largest file size does on the disk.
    if (!writable_ || position_ > kMaxSize || count > kMaxSize - position_) return 0;
    std::string& bytes = node_->bytes;
    // A gap between the old end and the position is filled with zeros: 4 bytes written at position
    // 10 of a 3-byte file make it 14 bytes long, with bytes 3 to 9 zero.
    if (bytes.size() < position_ + count) bytes.resize(position_ + count, '\0');
    std::copy_n(static_cast<const char*>(buffer), count, bytes.data() + position_);
    position_ += count;
    size_ = std::max(size_, position_);
    return count;
  }
  // Cuts the file at the current position, or extends it with zeros up to there when the position
  // lies behind the end.
  bool Truncate() override {
    std::lock_guard<std::mutex> hold(*mutex_);
    if (!writable_ || position_ > kMaxSize) return false;
    node_->bytes.resize(position_, '\0');
    size_ = position_;
    return true;
  }
  bool Sync() override { return writable_; }
  // Takes, changes or, with kDefault, releases this file's lock without waiting. Locks bind only
  // those who ask for one: Read and Write do not look at them.
  bool Lock(FileSharing sharing) override {
    std::lock_guard<std::mutex> hold(*mutex_);
    if (sharing == FileSharing::kDefault) {
      Unlock();
      return true;
    }
    // A shared lock needs read access and a write lock write access, as
    // fcntl wants them.
    if (sharing == FileSharing::kDenyWrite ? !readable_ : !writable_) return false;
    // Two kDenyWrite locks go together, but an exclusive one tolerates no other holder. This
    // file's own lock is skipped, so it can be changed from one kind to the other.
    for (const auto& [holder, held] : node_->locks) {
      if (holder == this) continue;
      if (sharing == FileSharing::kExclusive || held == FileSharing::kExclusive) return false;
    }
    // The old lock is given up only once the new one is certain, so a refused request leaves it in
    // place.
    Unlock();
    node_->locks.emplace_back(this, sharing);
    return true;
  }

 private:
  static constexpr uint64_t kMaxSize = uint64_t{1} << 32;

  void Unlock() {
    std::erase_if(node_->locks, [this](const auto& lock) { return lock.first == this; });
  }

  std::shared_ptr<std::mutex> mutex_;
  std::shared_ptr<Node> node_;
  bool readable_;
};

MemoryFileSystem::MemoryFileSystem()
    : mutex_(std::make_shared<std::mutex>()), root_(std::make_shared<Node>()) {
  root_->directory = true;
}

MemoryFileSystem::~MemoryFileSystem() = default;

// Walks the path from the root and returns its node, or null with ENOENT or ENOTDIR in `error`. An
// empty path is not found, while "/" is the root.
std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::Find(const std::string& path,
                                                               int* error) {
  int ignored;
  if (error == nullptr) error = &ignored;
  *error = ENOENT;
  if (path.empty()) return nullptr;
  // The nodes from the root to the current one, kept because nodes do not know their parents. For
  // "a/b/../c" the trail grows to root, a, b, drops b at "..", and goes on to c. At the root, ".."
  // stays there.
  std::vector<std::shared_ptr<Node>> trail = {root_};
  for (const std::string& part : Components(path)) {
    if (!trail.back()->directory) {
      *error = ENOTDIR;
      return nullptr;
    }
    if (part == ".") continue;
    if (part == "..") {
      if (trail.size() > 1) trail.pop_back();
      continue;
    }
    auto it = trail.back()->entries.find(part);
    if (it == trail.back()->entries.end()) return nullptr;
    trail.push_back(it->second);
  }
  // A name ending in a slash is a directory's.
  if (path.back() == '/' && !trail.back()->directory) {
    *error = ENOTDIR;
    return nullptr;
  }
  *error = 0;
  return trail.back();
}

// Splits off the last component into `last` and finds the directory before it, whether or not
// `last` exists in it. Null when the name ends in a slash, "." or "..", since no entry could be
// created or removed under it.
std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::Parent(const std::string& path,
                                                                 std::string& last) {
  const size_t slash = path.find_last_of('/');
  last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return nullptr;
  std::shared_ptr<Node> parent =
      slash == std::string::npos ? root_ : Find(path.substr(0, slash + 1));
  if (slash == 0) parent = root_;
  return parent != nullptr && parent->directory ? parent : nullptr;
}

// Returns the directory at `path`, creating what is lacking; an empty path gives the root. A file
// in the way gives null, and then nothing has been created, since everything below a new directory
// is new as well.
std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::MakeDirectories(const std::string& path) {
  std::shared_ptr<Node> node = root_;
  for (const std::string& part : Components(path)) {
    if (part == ".") continue;
    // A missing name is inserted here as a null pointer and filled at once through the reference.
    std::shared_ptr<Node>& entry = node->entries[part];
    if (entry == nullptr) {
      entry = std::make_shared<Node>();
      entry->directory = true;
    }
    if (!entry->directory) return nullptr;
    node = entry;
  }
  return node;
}

void MemoryFileSystem::AddFile(std::string_view name, std::string_view bytes) {
  std::lock_guard<std::mutex> hold(*mutex_);
  const std::string path = Slashes(name);
  const size_t slash = path.find_last_of('/');
  std::shared_ptr<Node> directory =
      slash == std::string::npos ? root_ : MakeDirectories(path.substr(0, slash));
  if (directory == nullptr) return;
  // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
  std::shared_ptr<Node>& file = directory->entries[path.substr(slash + 1)];
  // An existing file keeps its node, so files open on it see the new bytes and its read-only mark
  // stays. A directory of that name is replaced together with its contents.
  if (file == nullptr || file->directory) file = std::make_shared<Node>();
  file->bytes = std::string(bytes);
}

void MemoryFileSystem::AddDirectory(std::string_view name) {
  std::lock_guard<std::mutex> hold(*mutex_);
  MakeDirectories(Slashes(name));
}

bool MemoryFileSystem::GetFile(std::string_view name, std::string& bytes) {
  std::lock_guard<std::mutex> hold(*mutex_);
  std::shared_ptr<Node> node = Find(Slashes(name));
  if (node == nullptr || node->directory) return false;
  bytes = node->bytes;
  return true;
}

void MemoryFileSystem::SetReadOnly(std::string_view name, bool read_only) {
  std::lock_guard<std::mutex> hold(*mutex_);
  if (std::shared_ptr<Node> node = Find(Slashes(name))) node->read_only = read_only;
}

bool MemoryFileSystem::EntryExists(const std::string& path) {
  std::lock_guard<std::mutex> hold(*mutex_);
  return Find(path) != nullptr;
}

// `visit` runs with the mutex held, so it must not call back into a method that locks it.
// Returning false ends the walk.
void MemoryFileSystem::ForEachEntry(const std::string& directory,
                                    const std::function<bool(const char* name)>& visit) {
  std::lock_guard<std::mutex> hold(*mutex_);
  std::shared_ptr<Node> node = directory.empty() ? root_ : Find(directory);
  if (node == nullptr || !node->directory) return;
  for (const auto& [name, entry] : node->entries) {
    if (!visit(name.c_str())) break;
  }
}

std::unique_ptr<File> MemoryFileSystem::Open(std::string_view name, FileAccess access,
                                             FileSharing sharing, FileStatus* status) {
  FileStatus ignored;
  if (status == nullptr) status = &ignored;
  const bool creates = access == FileAccess::kCreate || access == FileAccess::kCreateNew ||
                       access == FileAccess::kWriteOnly;
  // As on the disk: an existing file by the name as written, else (and
  // always before creating) by the name the look-up finds.
  std::string path = creates ? ResolvePath(name) : Slashes(name);
  // A unique_lock, because the mutex has to be released for the second look-up below and again
  // before locking the file.
  std::unique_lock<std::mutex> hold(*mutex_);
  int error = 0;
  std::shared_ptr<Node> node = Find(path, &error);
  if (node == nullptr && !creates) {
    hold.unlock();
    std::string resolved = ResolvePath(name);
    hold.lock();
    if (resolved != path) {
      path = std::move(resolved);
      node = Find(path, &error);
    }
  }
  if (node != nullptr && access == FileAccess::kCreateNew) {
    *status = FileStatus::kExists;
    return nullptr;
  }
  if (node == nullptr) {
    std::string last;
    // Only a missing name may be created, and only in a directory that exists; a file used as a
    // directory on the way (ENOTDIR) is reported as kIoError.
    std::shared_ptr<Node> parent = creates && error == ENOENT ? Parent(path, last) : nullptr;
    if (parent == nullptr) {
      *status = error == ENOTDIR ? FileStatus::kIoError : FileStatus::kNotFound;
      return nullptr;
    }
    node = std::make_shared<Node>();
    parent->entries[last] = node;
  } else if (node->directory) {
    // Read-only, a directory opens and is then refused as no regular file.
    *status = access == FileAccess::kReadOnly ? FileStatus::kNoAccess : FileStatus::kIoError;
    return nullptr;
  }
  bool readable = access != FileAccess::kWriteOnly;
  bool writable = access != FileAccess::kReadOnly;
  // A read-only file asked for with kReadWrite still opens, but for reading alone; the creating
  // modes are refused.
  if (node->read_only && writable) {
    if (access != FileAccess::kReadWrite) {
      *status = FileStatus::kNoAccess;
      return nullptr;
    }
    writable = false;
  }
  // Stands behind the read-only check, so a refused open leaves the contents alone. kWriteOnly
  // keeps the old bytes.
  if (access == FileAccess::kCreate) {
    // Emptied at once, as O_TRUNC does, whatever lock another holds.
    node->bytes.clear();
  }
  auto file = std::make_unique<OpenFile>(mutex_, node, path, readable, writable);
  // Lock takes the mutex itself, and so does the destructor that runs when the lock is refused;
  // holding it here would deadlock.
  hold.unlock();
  if (sharing != FileSharing::kDefault && !file->Lock(sharing)) {
    *status = FileStatus::kLocked;
    return nullptr;
  }
  *status = FileStatus::kOk;
  return file;
}

// 0 for a file, EISDIR for a directory, else the error of the walk. DirectoryError is its mirror
// image, with ENOTDIR for a file.
int MemoryFileSystem::FileError(std::string_view name) {
  const std::string path = ResolvePath(name);
  std::lock_guard<std::mutex> hold(*mutex_);
  int error = 0;
  std::shared_ptr<Node> node = Find(path, &error);
  if (node == nullptr) return error;
  return node->directory ? EISDIR : 0;
}

bool MemoryFileSystem::DirectoryExists(std::string_view name) {
  const std::string path = ResolvePath(name);
  std::lock_guard<std::mutex> hold(*mutex_);
  std::shared_ptr<Node> node = Find(path);
  return node != nullptr && node->directory;
}

int MemoryFileSystem::DirectoryError(std::string_view name) {
  const std::string path = ResolvePath(name);
  std::lock_guard<std::mutex> hold(*mutex_);
  int error = 0;
  std::shared_ptr<Node> node = Find(path, &error);
  if (node == nullptr) return error;
  return node->directory ? 0 : ENOTDIR;
}

std::vector<std::string> MemoryFileSystem::ListDirectory(std::string_view directory,
                                                         std::string_view mask) {
  const std::string path = ResolvePath(directory);
  std::lock_guard<std::mutex> hold(*mutex_);
  std::vector<std::string> names;
  // Find rejects an empty path, so the root is chosen here for it.
  std::shared_ptr<Node> node = path.empty() ? root_ : Find(path);
  if (node == nullptr || !node->directory) return names;
  for (const auto& [name, entry] : node->entries) {
    // Names with a leading dot and subdirectories are left out.
    if (name[0] != '.' && !entry->directory && WildcardMatch(mask, name)) names.push_back(name);
  }
  return names;
}

bool MemoryFileSystem::DeleteFile(std::string_view name) {
  const std::string path = ResolvePath(name);
  std::lock_guard<std::mutex> hold(*mutex_);
  std::string last;
  std::shared_ptr<Node> parent = Parent(path, last);
  if (parent == nullptr) return false;
  auto it = parent->entries.find(last);
  if (it == parent->entries.end() || it->second->directory) return false;
  // Only the entry goes; a file still open keeps the node and its bytes.
  parent->entries.erase(it);
  return true;
}

bool MemoryFileSystem::RenameFile(std::string_view from, std::string_view to) {
  return MoveEntry(from, to, /*replace=*/true) == FileStatus::kOk;
}

FileStatus MemoryFileSystem::RenameFileNoReplace(std::string_view from, std::string_view to) {
  return MoveEntry(from, to, /*replace=*/false);
}

// Moves the node itself, so open files, locks and the read-only mark go with it. Without `replace`
// any existing target is refused, even the source's own name, but directories may be moved.
FileStatus MemoryFileSystem::MoveEntry(std::string_view from, std::string_view to, bool replace) {
  const std::string source = ResolvePath(from);
  const std::string target = ResolvePath(to);
  std::lock_guard<std::mutex> hold(*mutex_);
  std::string source_last, target_last;
  std::shared_ptr<Node> source_parent = Parent(source, source_last);
  std::shared_ptr<Node> target_parent = Parent(target, target_last);
  if (source_parent == nullptr || target_parent == nullptr) return FileStatus::kNotFound;
  auto it = source_parent->entries.find(source_last);
  if (it == source_parent->entries.end()) return FileStatus::kNotFound;
  auto existing = target_parent->entries.find(target_last);
  if (!replace) {
    if (existing != target_parent->entries.end()) return FileStatus::kExists;
  } else if (it->second->directory ||
             (existing != target_parent->entries.end() && existing->second->directory)) {
    // A replacing rename moves files only, and over files only.
    return FileStatus::kNoAccess;
  }
  // Held here because erasing the entry invalidates `it`. The target is then set by name, not
  // through `existing`, which is the same erased entry when a file is renamed to itself.
  std::shared_ptr<Node> node = it->second;
  source_parent->entries.erase(it);
  target_parent->entries[target_last] = node;
  return FileStatus::kOk;
}

bool MemoryFileSystem::CreateDirectories(std::string_view path) {
  const std::string resolved = ResolvePath(path);
  // MakeDirectories would return the root for an empty path and so report success.
  if (resolved.empty()) return false;
  std::lock_guard<std::mutex> hold(*mutex_);
  return MakeDirectories(resolved) != nullptr;
}

}  // namespace zendra
