// Shared pieces of the fuzzing harnesses: a scratch directory per process in
// which the inputs of the harnesses that read real files are written, the
// splitting of one input into several files, and the walk over a message
// base (built in memory by its harness) that reads every message the way
// the message scan does.
#ifndef ZENDRA_FUZZ_FUZZ_SUPPORT_H_
#define ZENDRA_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/file_system.h"

namespace zendra::fuzz {

// The scratch directory of this process, created on first use under
// $TMPDIR (or /tmp) and removed with its contents when the process exits.
// No trailing slash.
const std::string& ScratchDir();
// ScratchDir() + "/" + name.
std::string ScratchPath(std::string_view name);
// Writes the bytes to the file, replacing it, and creates its missing
// directories. Aborts when the file cannot be written (the harness itself
// is broken then).
void WriteScratchFile(const std::string& path, std::string_view bytes);
// Removes every entry of the directory (recursively), keeping the directory.
void EmptyDirectory(const std::string& path);

// Sends standard output to /dev/null, so console messages of the readers
// cost nothing; libFuzzer writes its own reports to standard error.
void DiscardStandardOutput();

// Splits an input into files: each chunk is a 4-byte little-endian length
// followed by that many bytes (fewer when the input ends first). At most
// `max_chunks` chunks; input left after them is ignored.
std::vector<std::string_view> SplitChunks(const uint8_t* data, size_t size, size_t max_chunks);
// The inverse, for the seed generator.
std::string JoinChunks(const std::vector<std::string>& chunks);

// The one-time set-up of the message base harnesses: standard output
// discarded. Cheap to repeat.
void PrepareBaseHarness();

// Opens the base with OpenMsgReader, its files through `fs`, and reads every
// message from the first to the last as the message scan does. Returns the
// number of messages opened.
int WalkMsgBase(std::string_view base_id, FileSystem& fs);

}  // namespace zendra::fuzz

#endif  // ZENDRA_FUZZ_FUZZ_SUPPORT_H_
