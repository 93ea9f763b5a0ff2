#include "stats/message_program.h"

#include <algorithm>

#include "util/text.h"

namespace zendra {

namespace {

constexpr std::string_view kPidPrefix = "\x01PID:";
constexpr std::string_view kTearline = "---";

// The next word of `text` from `pos` on, cut to kMaxText; `pos` moves
// behind it.
std::string_view NextWord(std::string_view text, size_t& pos) {
  while (pos < text.size() && kBlanks.Contains(text[pos])) ++pos;
  const size_t start = pos;
  while (pos < text.size() && !kBlanks.Contains(text[pos])) ++pos;
  return text.substr(start, std::min(pos - start, kMaxText));
}

}  // namespace

void MessageProgram::Words(std::string_view text, std::string& words) const {
  size_t pos = 0;
  words.assign(NextWord(text, pos));
  if (versions_ && !words.empty()) {
    const std::string_view version = NextWord(text, pos);
    if (!version.empty()) {
      words += ' ';
      words.append(version);
    }
  }
  CutTextInPlace(words);
}

void MessageProgram::TakePid(std::string_view line) {
  if (!line.starts_with(kPidPrefix)) return;
  Words(line.substr(kPidPrefix.size()), pid_);
  // A PID line without a program does not hide the tearline.
  has_pid_ = !pid_.empty();
}

void MessageProgram::TakeTearline(std::string_view line) {
  // "---" alone or followed by a blank; "----" is a rule, not a tearline.
  if (!line.starts_with(kTearline)) return;
  if (line.size() > kTearline.size() && line[3] != ' ') return;
  Words(line.substr(kTearline.size()), tearline_);
}

}  // namespace zendra
