#include "stats/message_program.h"

#include "util/text.h"

namespace zendra {

namespace {

constexpr std::string_view kPidPrefix = "\x01PID:";
constexpr std::string_view kTearline = "---";

}  // namespace

std::string MessageProgram::Words(std::string_view text) const {
  std::string words = ExtractWord(1, text, kBlanks);
  if (versions_ && !words.empty()) {
    std::string version = ExtractWord(2, text, kBlanks);
    if (!version.empty()) words += " " + version;
  }
  return CutText(std::move(words));
}

void MessageProgram::TakePid(std::string_view line) {
  if (!line.starts_with(kPidPrefix)) return;
  pid_ = Words(line.substr(kPidPrefix.size()));
  // A PID line without a program does not hide the tearline.
  has_pid_ = !pid_.empty();
}

void MessageProgram::TakeTearline(std::string_view line) {
  // "---" alone or followed by a blank; "----" is a rule, not a tearline.
  if (!line.starts_with(kTearline)) return;
  if (line.size() > kTearline.size() && line[3] != ' ') return;
  tearline_ = Words(line.substr(kTearline.size()));
}

}  // namespace zendra
