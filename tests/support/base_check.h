// Consistency checks of message bases straight from their files, for the
// tests of posting: what a tosser or a repair tool would find broken.
// Each returns an empty text for a sound base, else what is wrong.
#ifndef ZENDRA_TESTS_SUPPORT_BASE_CHECK_H_
#define ZENDRA_TESTS_SUPPORT_BASE_CHECK_H_

#include <string>

#include "msgbase/text_lines.h"

namespace zendra::test {

// A store writes two files one after the other, so a run killed between
// those writes leaves one of the states `stopped_store` lets pass: a Squish
// base whose header and frame chain hold a last message that the index
// lacks (the next store writes its record), a JAM base whose active count
// lags behind its index.
//
// The Squish base `path` (without extension): the frame chain from the
// first frame to the last, the index in the same order, the header's counts.
std::string CheckSquishBase(const std::string& path, bool stopped_store = false);
// The JAM base `path`: every index record's header and text inside the
// files, numbers in order, the active count.
std::string CheckJamBase(const std::string& path, bool stopped_store = false);
// The *.MSG directory: every message file holds at least a header, and no
// temporary file of the poster is left (unless `allow_temporary`: a run
// killed while writing leaves its hidden temporary file, which is no
// message and which the next post reuses).
std::string CheckFidoArea(const std::string& directory, bool allow_temporary = false);
// The line ends a reader told for the pieces of a loaded text
// (TextLines::KnowLineEnds): each where a walk finds the end of a line of
// its piece, a lone CR, and no line end between them.
std::string CheckKnownLineEnds(const TextLines& text);

}  // namespace zendra::test

#endif  // ZENDRA_TESTS_SUPPORT_BASE_CHECK_H_
