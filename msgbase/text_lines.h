// The lines of a message text that lies in memory, read in place: the text
// may be made of up to three pieces (a format's kludge lines, the stored
// text, lines added behind it) without being copied into one.
//
// A line ends at NUL, LF, CR or CR LF; a line is handed out as a view into
// the text, cut to the room asked for (the rest of it is skipped). These are
// the rules ReadTextLine (msgbase/msg_base.h) applies to a text stream.
#ifndef ZENDRA_MSGBASE_TEXT_LINES_H_
#define ZENDRA_MSGBASE_TEXT_LINES_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "util/byte_search.h"

namespace zendra {

// The line buffer size of the text operations: a line holds size - 1 bytes.
inline constexpr size_t kLineBufferSize = 256;

class TextLines {
 public:
  static constexpr size_t kMaxPieces = 3;

  // The text is the pieces one after the other; they must stay in place
  // while lines are read. A piece that another follows and that does not
  // end with a line end would carry its last line over into the next one:
  // such pieces are joined into one text held here.
  void Set(std::string_view first, std::string_view second = {}, std::string_view third = {});
  void Clear() {
    pieces_ = {};
    known_ends_ = {};
    size_ = 0;
    Rewind();
  }
  // Tells that `piece`, as given to Set, is whole lines, each ended by a
  // lone CR at the offsets `ends` (ascending, the last one the piece's last
  // byte) and holding no other line end: lines as a reader writes kludge
  // lines, which a walk may take without looking for their ends. The
  // offsets must stay in place while lines are read. Not taken where Set
  // joined the pieces; forgotten by the next Set.
  void KnowLineEnds(std::string_view piece, std::span<const uint32_t> ends) {
    for (size_t i = 0; i < kMaxPieces; ++i) {
      if (!piece.empty() && pieces_[i].data() == piece.data() && pieces_[i].size() == piece.size()) {
        known_ends_[i] = ends;
      }
    }
  }
  // The line ends told for piece `i`; empty when none were.
  std::span<const uint32_t> known_line_ends(size_t i) const { return known_ends_[i]; }

  // The size of the whole text in bytes.
  size_t size() const { return size_; }
  // The pieces, one after the other the text (joined pieces are in the
  // first).
  const std::array<std::string_view, kMaxPieces>& pieces() const { return pieces_; }

  // The next line, at most `room` bytes of it; false at the end of the text.
  bool Next(std::string_view& line, size_t room) {
    while (pos_ >= pieces_[piece_].size()) {
      if (piece_ + 1 == kMaxPieces) return false;
      ++piece_;
      pos_ = 0;
      if (!pieces_[piece_].empty()) {
        // A CR at the end of a piece and an LF at the start of the next
        // are one line end.
        if (after_cr_ && pieces_[piece_][0] == '\n') pos_ = 1;
        after_cr_ = false;
      }
    }
    const std::string_view text = pieces_[piece_];
    const char* start = text.data() + pos_;
    const char* stop = text.data() + text.size();
    const char* end = FindTextLineEnd(start, stop);
    line = std::string_view(start, std::min(static_cast<size_t>(end - start), room));
    pos_ = static_cast<size_t>(end - text.data());
    after_cr_ = false;
    if (end < stop) {
      ++pos_;
      if (*end == '\r') {
        if (pos_ < text.size()) {
          if (text[pos_] == '\n') ++pos_;
        } else {
          after_cr_ = true;
        }
      }
    }
    return true;
  }
  // The same, copied into `line`.
  bool Next(std::string& line, size_t room) {
    std::string_view view;
    if (!Next(view, room)) return false;
    line.assign(view);
    return true;
  }
  // Calls take(line) for every line of the text from its start, each cut to
  // `room` bytes: the lines Next gives, in one walk that keeps its place in
  // registers rather than in the object (for the scan's hot loop). Leaves
  // the place of Next as it is.
  template <typename Take>
  void ForEach(size_t room, Take&& take) const {
    bool after_cr = false;
    for (const std::string_view text : pieces_) {
      if (text.empty()) continue;
      const char* p = text.data();
      const char* const stop = p + text.size();
      if (after_cr && *p == '\n') ++p;
      after_cr = false;
      while (p < stop) {
        const char* const end = FindTextLineEnd(p, stop);
        take(std::string_view(p, std::min(static_cast<size_t>(end - p), room)));
        if (end == stop) break;
        p = end + 1;
        if (*end == '\r') {
          if (p == stop) {
            after_cr = true;
          } else if (*p == '\n') {
            ++p;
          }
        }
      }
    }
  }
  // Back to the first line.
  void Rewind() {
    piece_ = 0;
    pos_ = 0;
    after_cr_ = false;
  }

 private:
  std::array<std::string_view, kMaxPieces> pieces_{};
  std::array<std::span<const uint32_t>, kMaxPieces> known_ends_{};
  size_t size_ = 0;
  size_t piece_ = 0;
  size_t pos_ = 0;
  bool after_cr_ = false;  // the last line ended at a CR that ended its piece
  std::string joined_;     // the pieces, when they had to be joined
};

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_TEXT_LINES_H_
