// The program a message was written with, as its text names it: the first
// word of its ^APID: kludge line, else the first word after "--- " of its
// tearline (the last such line: a tearline quoted in the text comes before
// the message's own). With versions the next word, the version, is kept
// beside the name ("GoldED+/LNX 1.1.5"); without, programs of every version
// count as one.
//
// The scan hands every text line to Line while it walks the message; lines
// that are neither kludges nor tearlines cost one comparison of their first
// character. The words of each distinct PID or tearline text are taken once
// and kept with their hash, so the messages of one program cost a look-up
// of that text.
#ifndef ZENDRA_STATS_MESSAGE_PROGRAM_H_
#define ZENDRA_STATS_MESSAGE_PROGRAM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stats/name_numbers.h"

namespace zendra {

class MessageProgram {
 public:
  explicit MessageProgram(bool versions) : versions_(versions) {}

  // Forgets the previous message.
  void Start() {
    has_pid_ = false;
    tearline_ = kNone;
    // Mail that names a new program in every message keeps the memory
    // small.
    if (texts_.size() >= kMaxTexts) {
      texts_.clear();
      words_.clear();
    }
  }
  void Line(std::string_view line) {
    if (line.empty()) return;
    if (line[0] == '\x01') {
      if (!has_pid_) TakePid(line);
    } else if (line[0] == '-' && !has_pid_) {
      // Once a PID line has named the program, tearlines do not matter.
      TakeTearline(line);
    }
  }
  // The program, empty when the message names none.
  const std::string& Program() const { return Known().words; }
  // TextHash(Program()).
  size_t ProgramHash() const { return Known().hash; }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr size_t kMaxTexts = 4096;
  struct Words {
    std::string words;
    size_t hash;
  };

  void TakePid(std::string_view line);
  void TakeTearline(std::string_view line);
  // The number of the words of `text`, a PID or tearline text behind its
  // prefix: the first word (and with versions the second), cut to 255.
  uint32_t WordsOf(std::string_view text);
  const Words& Known() const {
    if (has_pid_) return words_[pid_];
    return tearline_ != kNone ? words_[tearline_] : kNoWords;
  }

  static const Words kNoWords;
  bool versions_;
  bool has_pid_ = false;
  uint32_t pid_ = kNone;
  uint32_t tearline_ = kNone;
  NameNumbers texts_;         // the texts seen, numbering `words_`
  std::vector<Words> words_;  // their words
};

}  // namespace zendra

#endif  // ZENDRA_STATS_MESSAGE_PROGRAM_H_
