/*
 * Stores a text's pieces for reading by line, copying them into one buffer only when a line would
 * run across pieces.
 */
#include "msgbase/text_lines.h"

namespace zendra {

void TextLines::Set(std::string_view first, std::string_view second, std::string_view third) {
  pieces_ = {first, second, third};
  known_ends_ = {};
  size_ = first.size() + second.size() + third.size();
  Rewind();
  for (size_t i = 0; i + 1 < kMaxPieces; ++i) {
    const std::string_view piece = pieces_[i];
    if (piece.empty() || IsTextLineEnd(piece.back())) continue;
    bool followed = false;
    for (size_t k = i + 1; k < kMaxPieces; ++k) followed = followed || !pieces_[k].empty();
    // Only empty pieces follow, so the open line ends with the text.
    if (!followed) break;
    joined_.clear();
    for (std::string_view part : pieces_) joined_.append(part);
    // "ab" and "c\r" become "abc\r"; size_ stays 4.
    pieces_ = {std::string_view(joined_), {}, {}};
    break;
  }
}

}  // namespace zendra
