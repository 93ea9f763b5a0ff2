// What the scan learns from the lines of a message text: the written and
// the quoted lines, the address and character set kludge lines, the
// program. TextFacts takes the lines one by one; the block-wise count of
// stats/line_census.cc takes the plain lines itself and hands it the
// others.
#ifndef ZENDRA_STATS_TEXT_FACTS_H_
#define ZENDRA_STATS_TEXT_FACTS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/fido_address.h"
#include "stats/message_program.h"
#include "util/charset.h"

namespace zendra {

class MsgReader;
class TextLines;

// What one pass over the text of a message gathers. Work on the lines of a
// message joins here and in TextFacts::TakeLine, so the text is still read
// once.
struct TextFacts {
  // Starts over.
  void Start();
  // Takes one line of the text.
  void TakeLine(std::string_view line);
  // The lines of `piece` whose ends (the CR or LF behind each line) the
  // reader told, one after the other from the piece's start, each cut to
  // `longest` bytes (TakeLine is inlined into the scan's own walks).
  void TakeKnownLines(std::string_view piece, std::span<const uint32_t> ends, size_t longest);
  // For a walk that counts the lines and the quoted lines itself: what
  // TakeLine does beyond that for a line that opens with ^A, "-", "@" or a
  // blank (any other line is passed over). An origin line sets `in_trail`
  // and, the first time, `trail_start`.
  void TakeOpeningLine(std::string_view line);
  // For the same walk, once it has counted [p, stop) behind an origin line
  // (lines start at p): takes back the SEEN-BY lines among them.
  void UncountSeenByLines(const char* p, const char* stop);
  // Once every line is taken: in a text without an origin line, the SEEN-BY
  // lines at its end (kludge and empty lines among them) are a tosser's all
  // the same and are taken back.
  void UncountTrailingSeenByLines(const TextLines& text);
  // What a kludge line adds: its address, character set and program.
  void TakeKludgeLine(std::string_view line);
  // The sender's and the receiver's address: the header's as the reader
  // gives them, then the address kludge lines kept by the pass. Worked out
  // only when asked for (mostly the first message of a sender needs them).
  FidoAddress FromAddress(MsgReader& reader) const;
  FidoAddress ToAddress(MsgReader& reader) const;

  // The kludge lines that carry addresses (MSGID, INTL, FMPT, TOPT), in
  // text order: the first `address_line_count` of `address_lines`.
  std::vector<std::string> address_lines;
  size_t address_line_count = 0;
  // The written lines: not the kludge lines, "@" lines, tearlines, origin
  // lines, the SEEN-BY lines behind an origin line and those that end a
  // text without one.
  int32_t lines = 0;
  int32_t quoted = 0;  // written lines with a quote mark among their first 11 characters
  // Set by the first origin line: SEEN-BY lines from here on are a
  // tosser's. `trail_start` is where that origin line starts in the text,
  // when a walk by blocks took it.
  bool in_trail = false;
  const char* trail_start = nullptr;
  // The kludge lines that name the text's character set, gathered only
  // when `want_charset`.
  bool want_charset = false;
  CharsetKludges charset;
  // The program the text names, gathered only when `want_program`.
  bool want_program = false;
  MessageProgram program{false};
};

// Takes the lines of `text` one by one through TextFacts::TakeLine: the
// walk of GatherTextFacts where the processor cannot count them by blocks
// (stats/line_census.h).
void TakeLinesOneByOne(const TextLines& text, TextFacts& facts);

}  // namespace zendra

#endif  // ZENDRA_STATS_TEXT_FACTS_H_
