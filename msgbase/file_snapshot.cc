/*
 * Saves a file's size and chosen byte ranges, and later writes back only what differs. A snapshot
 * holds just a pointer to its FileSystem, which must therefore outlive it.
 */
#include "msgbase/file_snapshot.h"

#include <algorithm>
#include <memory>

#include "util/file_system.h"

namespace zendra {

FileSnapshot TakeSnapshot(FileSystem& fs, const std::string& name,
                          const std::vector<std::pair<uint64_t, size_t>>& ranges) {
  FileSnapshot snapshot;
  snapshot.fs = &fs;
  snapshot.name = name;
  std::unique_ptr<File> file = fs.Open(name, FileAccess::kReadOnly);
  // A file that cannot be opened is recorded with size 0 and no regions, so a restore that does
  // open it cuts it to nothing.
  if (file == nullptr) return snapshot;
  snapshot.size = file->Size();
  for (const auto& [offset, length] : ranges) {
    // With size 100, a range at offset 100 is skipped and (90, 20) keeps 10 bytes.
    if (offset >= snapshot.size) continue;
    std::string bytes(static_cast<size_t>(std::min<uint64_t>(length, snapshot.size - offset)),
                      '\0');
    if (file->ReadAt(offset, bytes.data(), bytes.size()))
      snapshot.regions.emplace_back(offset, bytes);
  }
  return snapshot;
}

void RestoreSnapshots(const std::vector<FileSnapshot>& files) {
  for (const FileSnapshot& snapshot : files) {
    if (snapshot.fs == nullptr) continue;
    std::unique_ptr<File> file = snapshot.fs->Open(snapshot.name, FileAccess::kReadWrite);
    if (file == nullptr) continue;
    bool changed = false;
    if (file->Size() != snapshot.size && file->Seek(snapshot.size) && file->Truncate()) {
      changed = true;
    }
    for (const auto& [offset, bytes] : snapshot.regions) {
      std::string now(bytes.size(), '\0');
      // A range that still matches is not rewritten, so an unchanged file is not synced either.
      if (file->ReadAt(offset, now.data(), now.size()) && now == bytes) continue;
      file->WriteAt(offset, bytes.data(), bytes.size());
      changed = true;
    }
    if (changed) file->Sync();
  }
}

}  // namespace zendra
