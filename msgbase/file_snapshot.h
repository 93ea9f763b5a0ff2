// Byte ranges of files kept before a change and put back after it failed,
// so that a failed store leaves a base byte for byte as it was. The formats
// say which files and ranges a store may change (MsgBase::KeepBeforeAppend).
#ifndef ZENDRA_MSGBASE_FILE_SNAPSHOT_H_
#define ZENDRA_MSGBASE_FILE_SNAPSHOT_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "util/file_system.h"

namespace zendra {

struct FileSnapshot {
  FileSystem* fs = nullptr;  // where the file is
  std::string name;
  uint64_t size = 0;
  // Byte ranges the change may overwrite in place, with their old bytes.
  std::vector<std::pair<uint64_t, std::string>> regions;
};

// Keeps the size of `name` and its bytes at the given ranges (offset,
// length); a range behind the end is left out, one that runs past it cut.
FileSnapshot TakeSnapshot(FileSystem& fs, const std::string& name,
                          const std::vector<std::pair<uint64_t, size_t>>& ranges);

// Puts back what differs from the snapshots: the sizes and the ranges. The
// files are opened without a lock of their own, so the caller that changed
// them may still hold its lock on them.
void RestoreSnapshots(const std::vector<FileSnapshot>& files);

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_FILE_SNAPSHOT_H_
