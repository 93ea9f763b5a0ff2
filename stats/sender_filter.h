// The senders a group leaves out of its statistics (skipfrom): robots,
// rules postings, the reports Zendra posts itself. Each pattern is a
// regular expression as in the define line, found anywhere in the sender's
// name without regard to case (anchor it with ^ and $ to match the whole
// name); a pattern that does not compile matches nothing.
//
// The verdict depends on the name alone, so each distinct name is matched
// once and its verdict kept: a message costs one hash look-up of its
// sender's name.
#ifndef ZENDRA_STATS_SENDER_FILTER_H_
#define ZENDRA_STATS_SENDER_FILTER_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "regexp/reg_exp.h"
#include "stats/hash_index.h"
#include "stats/name_numbers.h"

namespace zendra {

class SenderFilter {
 public:
  // Compiles every pattern once.
  explicit SenderFilter(const std::vector<std::string>& patterns);
  ~SenderFilter();

  // Whether a message from `sender` is left out. Not const: a match uses
  // the expressions' own working memory, and the verdict is kept.
  // `hash` is TextHash(sender).
  bool Skips(std::string_view sender, size_t hash);
  bool Skips(std::string_view sender) { return Skips(sender, TextHash(sender)); }
  bool empty() const { return expressions_.empty(); }

 private:
  bool Matches(std::string_view sender);

  std::vector<std::unique_ptr<RegExp>> expressions_;
  // The names matched so far and their verdicts, by the names' numbers.
  NameNumbers names_;
  std::vector<bool> skipped_;
};

}  // namespace zendra

#endif  // ZENDRA_STATS_SENDER_FILTER_H_
