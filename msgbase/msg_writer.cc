// What the writers of all formats share.
#include "msgbase/msg_writer.h"

#include "util/file_system.h"

namespace zendra {

// Tries the named files in turn for write access and an exclusive lock; an unwritable file ends
// the search and outranks a lock met earlier, while unopened ones are skipped.
BaseLock ProbeFileLocks(const std::vector<std::string>& names, FileSystem& fs) {
  BaseLock state = BaseLock::kFree;
  for (const std::string& name : names) {
    std::unique_ptr<File> file = fs.Open(name, FileAccess::kReadWrite);
    if (file == nullptr) continue;
    if (!file->writable()) return BaseLock::kReadOnly;
    if (state == BaseLock::kFree && !file->Lock(FileSharing::kExclusive)) state = BaseLock::kLocked;
  }
  return state;
}

}  // namespace zendra
