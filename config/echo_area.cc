/*
 * Selects areas for a group by its echotag and finds areas by tag. The AreaPatterns constructor
 * splits the echotag into patterns, Match marks each pattern that selects an area, and Unmatched
 * lists those still unmarked, so it means something only after Match has seen the areas.
 * AreaPatternMistake compiles a pattern separately and leaves those marks alone.
 */
#include "config/echo_area.h"

#include <algorithm>
#include <vector>

#include "regexp/reg_exp.h"
#include "regexp/reg_exp_compiler.h"
#include "util/text.h"

namespace zendra {

std::string AreaTagKey(std::string_view tag) { return UpperCase(tag); }

void EchoAreaIndex::Add(const EchoArea& area) { areas_.try_emplace(AreaTagKey(area.tag), area); }

// The pointer leads into the map: a later Add leaves it valid, even on a rehash, but it must not
// outlive the index.
const EchoArea* EchoAreaIndex::FindByKey(const std::string& key) const {
  const auto found = areas_.find(key);
  return found != areas_.end() ? &found->second : nullptr;
}

AreaPatterns::AreaPatterns(std::string_view echotag) {
  const int count = WordCount(echotag, kBlanks);
  for (int i = 1; i <= count; ++i) {
    const std::string_view word = ExtractWordView(i, echotag, kBlanks);
    if (word.empty()) continue;
    Pattern pattern;
    pattern.text = std::string(word);
    if (word[0] == '~') {
      pattern.by_letter = true;
      pattern.has_letter = word.size() >= 2;
      // Only the character after the tilde counts: "~AB" selects group A.
      if (pattern.has_letter) pattern.letter = word[1];
    } else {
      pattern.expression = std::make_unique<RegExp>(word);
    }
    patterns_.push_back(std::move(pattern));
  }
}

// Defaulted here because the header only declares RegExp, and unique_ptr needs the complete type
// to delete it.
AreaPatterns::~AreaPatterns() = default;
AreaPatterns::AreaPatterns(AreaPatterns&&) noexcept = default;
AreaPatterns& AreaPatterns::operator=(AreaPatterns&&) noexcept = default;

bool AreaPatterns::Match(std::string_view tag, char group_letter) {
  bool any = false;
  for (Pattern& pattern : patterns_) {
    // Once the area is selected, only patterns that never selected one are
    // tried, so that Unmatched knows them.
    if (any && pattern.matched) continue;
    // A letter pattern has a null expression, so by_letter must be tested first.
    const bool matches = pattern.by_letter ? pattern.has_letter && pattern.letter == group_letter
                                           : pattern.expression->Match(/*exact_case=*/false, tag);
    if (!matches) continue;
    pattern.matched = true;
    any = true;
  }
  return any;
}

std::string AreaPatterns::Unmatched() const {
  std::string unmatched;
  for (const Pattern& pattern : patterns_) {
    if (pattern.matched) continue;
    if (!unmatched.empty()) unmatched += ' ';
    unmatched += pattern.text;
  }
  return unmatched;
}

std::string AreaPatternMistake(std::string_view pattern) {
  if (pattern.empty()) return std::string();
  if (pattern[0] == '~') {
    return pattern.size() >= 2 ? std::string() : std::string("no group letter after ~");
  }
  std::vector<unsigned char> program;
  std::string error;
  size_t position = 0;
  if (CompileRegExp(pattern, program, error, &position)) return std::string();
  // An error seen only at the end (an unclosed group or set) is shown at
  // the last character.
  const size_t shown = std::min(position + 1, pattern.size());
  // The position counts from 0: in an 8-character pattern, 7 and 8 both show as 8.
  return error + " at position " + IntText(static_cast<int32_t>(shown));
}

// Compiles the whole echotag on each call and drops the marks with the temporary.
bool AreaPatternsMatch(std::string_view echotag, std::string_view tag, char group_letter) {
  return AreaPatterns(echotag).Match(tag, group_letter);
}

}  // namespace zendra
