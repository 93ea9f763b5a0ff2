#include "stats/sender_filter.h"

namespace zendra {

SenderFilter::SenderFilter(const std::vector<std::string>& patterns) {
  for (const std::string& pattern : patterns) {
    if (!pattern.empty()) expressions_.push_back(std::make_unique<RegExp>(pattern));
  }
}

SenderFilter::~SenderFilter() = default;

bool SenderFilter::Skips(std::string_view sender) {
  for (const auto& expression : expressions_) {
    if (expression->Match(/*exact_case=*/false, sender)) return true;
  }
  return false;
}

}  // namespace zendra
