#include "stats/text_facts.h"

#include <algorithm>

#include "msgbase/kludge_line.h"
#include "msgbase/msg_reader.h"
#include "msgbase/text_lines.h"
#include "util/byte_search.h"

namespace zendra {

namespace {

// Lines that nobody wrote are not counted as text: kludge lines (^A),
// those beginning with "@", tearlines ("---"), origin lines (" * Origin")
// and, behind an origin line, the SEEN-BY lines tossers add. The first
// character decides most lines without a comparison.
inline bool IsOriginLine(std::string_view line) { return line.substr(0, 9) == " * Origin"; }
inline bool IsSeenByLine(std::string_view line) { return line.substr(0, 7) == "SEEN-BY"; }

inline bool IsUnwrittenLine(std::string_view line, bool in_trail) {
  if (line.empty()) return false;
  switch (line[0]) {
    case '\x01':
    case '@':
      return true;
    case '-':
      return line.substr(0, 3) == "---";
    case ' ':
      return IsOriginLine(line);
    case 'S':
      return in_trail && IsSeenByLine(line);
    default:
      return false;
  }
}

// Whether one of the first 11 characters is a quote mark.
inline bool HasQuoteMark(std::string_view line) { return HasByteInHead<11>(line, '>'); }

}  // namespace

void TextFacts::Start() {
  address_line_count = 0;
  lines = 0;
  quoted = 0;
  in_trail = false;
  trail_start = nullptr;
  charset.Clear();
  if (want_program) program.Start();
}

// Inlined into the walk over the lines, its only caller.
[[gnu::always_inline]] inline void TextFacts::TakeLine(std::string_view line) {
  // The first character sorts the lines; most are plain text, counted and
  // done with. Only kludge lines name addresses and character sets, only
  // kludge lines and tearlines the program.
  switch (line.empty() ? '\0' : line[0]) {
    case '\x01':
      TakeKludgeLine(line);
      return;
    case '-':
      if (want_program) program.Line(line);
      break;
    case ' ':
      if (IsOriginLine(line)) {
        in_trail = true;
        return;
      }
      break;
    default:
      break;
  }
  if (IsUnwrittenLine(line, in_trail)) return;
  ++lines;
  if (HasQuoteMark(line)) ++quoted;
}

void TextFacts::TakeKnownLines(std::string_view piece, std::span<const uint32_t> ends,
                               size_t longest) {
  size_t start = 0;
  for (const uint32_t end : ends) {
    TakeLine(std::string_view(piece.data() + start, std::min<size_t>(end - start, longest)));
    start = end + 1;
  }
}

void TextFacts::TakeOpeningLine(std::string_view line) {
  if (IsUnwrittenLine(line, in_trail)) {
    // Counted with the others already: taken back.
    --lines;
    if (HasQuoteMark(line)) --quoted;
  }
  if (line.starts_with('\x01')) {
    TakeKludgeLine(line);
  } else if (line.starts_with('-')) {
    if (want_program) program.Line(line);
  } else if (!in_trail && IsOriginLine(line)) {
    in_trail = true;
    trail_start = line.data();
  }
}

void TextFacts::UncountSeenByLines(const char* p, const char* const stop) {
  while (p < stop) {
    const char* const end = FindTextLineEnd(p, stop);
    const std::string_view line(p, static_cast<size_t>(end - p));
    if (IsSeenByLine(line)) {
      --lines;
      if (HasQuoteMark(line)) --quoted;
    }
    if (end == stop) break;
    p = end + 1;
    if (*end == '\r' && p < stop && *p == '\n') ++p;
  }
}

void TextFacts::UncountTrailingSeenByLines(const TextLines& text) {
  for (size_t i = TextLines::kMaxPieces; i-- > 0;) {
    std::string_view piece = text.pieces()[i];
    while (!piece.empty()) {
      size_t end = piece.size();
      while (end > 0 && IsTextLineEnd(piece[end - 1])) --end;
      size_t start = end;
      while (start > 0 && !IsTextLineEnd(piece[start - 1])) --start;
      if (start == 0 && end > 0) {
        // A line that may go on in the piece before is left as it is.
        for (size_t j = i; j-- > 0;) {
          const std::string_view before = text.pieces()[j];
          if (before.empty()) continue;
          if (!IsTextLineEnd(before.back())) return;
          break;
        }
      }
      const std::string_view line = piece.substr(start, end - start);
      if (IsSeenByLine(line)) {
        --lines;
        if (HasQuoteMark(line)) --quoted;
      } else if (!line.empty() && line[0] != '\x01') {
        return;
      }
      piece = piece.substr(0, start);
    }
  }
}

void TextFacts::TakeKludgeLine(std::string_view line) {
  // The letter behind the ^A tells which prefix the line may have.
  bool names_address = false;
  switch (line.size() > 1 ? line[1] : '\0') {
    case 'M':
      names_address = line.starts_with(kMsgIdPrefix);
      break;
    case 'I':
      names_address = line.starts_with(kIntlPrefix);
      break;
    case 'F':
      names_address = line.starts_with(kFmptPrefix);
      break;
    case 'T':
      names_address = line.starts_with(kToptPrefix);
      break;
    default:
      break;
  }
  if (names_address) {
    if (address_line_count == address_lines.size()) address_lines.emplace_back();
    address_lines[address_line_count++].assign(line);
  }
  if (want_charset) charset.Add(line);
  if (want_program) program.Line(line);
}

FidoAddress TextFacts::FromAddress(MsgReader& reader) const {
  FidoAddress from;
  FidoAddress to;
  reader.HeaderAddresses(from, to);
  for (size_t i = 0; i < address_line_count; ++i) ParseFromKludgeLine(address_lines[i], from);
  reader.CompleteAddresses(from, to);
  return from;
}

FidoAddress TextFacts::ToAddress(MsgReader& reader) const {
  FidoAddress from;
  FidoAddress to;
  reader.HeaderAddresses(from, to);
  for (size_t i = 0; i < address_line_count; ++i) ParseToKludgeLine(address_lines[i], to);
  reader.CompleteAddresses(from, to);
  return to;
}

void TakeLinesOneByOne(const TextLines& text, TextFacts& facts) {
  text.ForEach(kLineBufferSize - 1, [&facts](std::string_view line) { facts.TakeLine(line); });
}

}  // namespace zendra
