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
    has_tearline_ = false;
    // Mail that names a new program in every message keeps the memory
    // small.
    if (texts_.size() >= kMaxTexts) {
      texts_.clear();
      words_.clear();
      ++generation_;
    }
  }
  void Line(std::string_view line) {
    if (line.empty()) return;
    if (line[0] == '\x01') {
      if (!has_pid_ && line.starts_with(kPidPrefix)) TakePid(line.substr(kPidPrefix.size()));
    } else if (line[0] == '-' && !has_pid_) {
      // Once a PID line has named the program, tearlines do not matter.
      TakeTearline(line);
    }
  }

  // The text the program is taken from: the PID or tearline text behind
  // its prefix, empty when the message has neither. Equal texts name equal
  // programs.
  std::string_view Text() const {
    if (has_pid_) return pid_text_;
    return has_tearline_ ? std::string_view(tearline_text_) : std::string_view();
  }
  // The number of Text() among the texts seen, for a caller that keeps
  // something per program; numbers stay while `generation` does.
  uint32_t Number() { return WordsOf(Text()); }
  uint32_t generation() const { return generation_; }
  // The program of a number, empty for none, and its TextHash.
  const std::string& Program(uint32_t number) const { return words_[number].words; }
  size_t ProgramHash(uint32_t number) const { return words_[number].hash; }
  // The program of the message.
  const std::string& Program() { return Program(Number()); }

 private:
  static constexpr size_t kMaxTexts = 4096;
  static constexpr std::string_view kPidPrefix = "\x01PID:";
  struct Words {
    std::string words;
    size_t hash;
  };

  // Takes the text of a PID line behind its prefix.
  void TakePid(std::string_view text);
  void TakeTearline(std::string_view line);
  // The number of the words of `text`, a PID or tearline text behind its
  // prefix: the first word (and with versions the second), cut to 255.
  uint32_t WordsOf(std::string_view text);

  bool versions_;
  bool has_pid_ = false;
  bool has_tearline_ = false;
  std::string pid_text_;
  std::string tearline_text_;
  uint32_t generation_ = 0;
  NameNumbers texts_;         // the texts seen, numbering `words_`
  std::vector<Words> words_;  // their words
};

}  // namespace zendra

#endif  // ZENDRA_STATS_MESSAGE_PROGRAM_H_
