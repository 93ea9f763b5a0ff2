#include "stats/message_program.h"

#include <algorithm>

#include "util/text.h"

namespace zendra {

namespace {

constexpr std::string_view kTearline = "---";

// Space and tab, the blanks between words (kBlanks, without a table
// look-up per byte).
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The next word of `text` from `pos` on, cut to kMaxText; `pos` moves
// behind it.
std::string_view NextWord(std::string_view text, size_t& pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  const size_t start = pos;
  while (pos < text.size() && !IsBlank(text[pos])) ++pos;
  return text.substr(start, std::min(pos - start, kMaxText));
}

}  // namespace

uint32_t MessageProgram::WordsOf(std::string_view text) {
  const uint32_t number = texts_.Number(text);
  if (number < words_.size()) return number;
  size_t pos = 0;
  const std::string_view name = NextWord(text, pos);
  const std::string_view version =
      versions_ && !name.empty() ? NextWord(text, pos) : std::string_view();
  std::string words(name);
  if (!version.empty()) {
    words += ' ';
    words.append(version);
  }
  CutTextInPlace(words);
  const size_t hash = TextHash(words);
  words_.push_back(Words{std::move(words), hash});
  return number;
}

void MessageProgram::TakePid(std::string_view text) {
  // A PID line without a program does not hide the tearline.
  for (char c : text) {
    if (!IsBlank(c)) {
      has_pid_ = true;
      pid_text_.assign(text);
      return;
    }
  }
}

void MessageProgram::TakeTearline(std::string_view line) {
  // "---" alone or followed by a blank; "----" is a rule, not a tearline.
  if (!line.starts_with(kTearline)) return;
  if (line.size() > kTearline.size() && line[3] != ' ') return;
  has_tearline_ = true;
  tearline_text_.assign(line.substr(kTearline.size()));
}

}  // namespace zendra
