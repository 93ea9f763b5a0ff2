/*
 * Decides whether a sender's name matches one of the expressions, keeping the verdict in skipped_
 * under the name's number.
 */
#include "stats/sender_filter.h"

namespace zendra {

SenderFilter::SenderFilter(const std::vector<std::string>& patterns) {
  for (const std::string& pattern : patterns) {
    if (!pattern.empty()) expressions_.push_back(std::make_unique<RegExp>(pattern));
  }
}

SenderFilter::~SenderFilter() = default;

bool SenderFilter::Matches(std::string_view sender) {
  for (const auto& expression : expressions_) {
    if (expression->Match(/*exact_case=*/false, sender)) return true;
  }
  return false;
}

bool SenderFilter::Skips(std::string_view sender, size_t hash) {
  if (expressions_.empty()) return false;
  const uint32_t number = names_.Number(sender, hash);
  // A number not below the size belongs to a new name; its verdict must be appended before another
  // name is numbered, or the indexes drift apart.
  if (number < skipped_.size()) return skipped_[number];
  const bool skipped = Matches(sender);
  skipped_.push_back(skipped);
  return skipped;
}

}  // namespace zendra
