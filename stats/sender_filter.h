// The senders a group leaves out of its statistics (skipfrom): robots,
// rules postings, the reports Zendra posts itself. Each pattern is a
// regular expression as in the define line, found anywhere in the sender's
// name without regard to case (anchor it with ^ and $ to match the whole
// name); a pattern that does not compile matches nothing.
#ifndef ZENDRA_STATS_SENDER_FILTER_H_
#define ZENDRA_STATS_SENDER_FILTER_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "regexp/reg_exp.h"

namespace zendra {

class SenderFilter {
 public:
  // Compiles every pattern once.
  explicit SenderFilter(const std::vector<std::string>& patterns);
  ~SenderFilter();

  // Whether a message from `sender` is left out. Not const: a match uses
  // the expressions' own working memory.
  bool Skips(std::string_view sender);
  bool empty() const { return expressions_.empty(); }

 private:
  std::vector<std::unique_ptr<RegExp>> expressions_;
};

}  // namespace zendra

#endif  // ZENDRA_STATS_SENDER_FILTER_H_
