// New files written under a temporary name before they are given their
// real one (a *.MSG message, a packet), and the leftovers of killed runs.
//
// A temporary file is created fresh: under a name of its own (a prefix, a
// random part and a suffix), exclusively, so that an existing file or
// symbolic link of that name is never opened or followed, and locked while
// this run writes it. The next run in the directory removes a leftover when
// it is the runner's own, no run holds its lock, and it is older than the
// run itself.
#ifndef ZENDRA_UTIL_TEMPORARY_FILE_H_
#define ZENDRA_UTIL_TEMPORARY_FILE_H_

#include <memory>
#include <string>
#include <string_view>

#include "util/file_system.h"

namespace zendra {

// Creates a new file `directory`/`prefix`RANDOM`suffix` (the directory as
// it is on disk) with the permissions of the umask, locked for writing.
// Null with `status` set when none can be made; `name` gets the full name.
std::unique_ptr<File> CreateTemporaryFile(std::string_view directory, std::string_view prefix,
                                          std::string_view suffix, std::string& name,
                                          FileStatus* status = nullptr);

// The length of the random part of a temporary name.
inline constexpr size_t kTemporaryRandomLength = 12;

// Removes the leftovers `prefix`, `middle` characters, `suffix` in
// `directory`: regular files of the runner's own that no process holds
// locked, last changed before this run began. Symbolic links and other
// users' files stay.
void RemoveLeftoverTemporaries(std::string_view directory, std::string_view prefix,
                               std::string_view suffix, size_t middle = kTemporaryRandomLength);

// Whether `fd`, an open regular file, may be taken for a leftover: not
// locked by anyone, the runner's own, last changed before this run began.
bool IsLeftoverTemporary(int fd);

// Forces the directory entries of `directory` (a rename into it) to the disk.
void SyncDirectory(std::string_view directory);

}  // namespace zendra

#endif  // ZENDRA_UTIL_TEMPORARY_FILE_H_
