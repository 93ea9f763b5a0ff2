#include "stats/sender_filter.h"

#include <functional>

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

bool SenderFilter::Skips(std::string_view sender) {
  if (expressions_.empty()) return false;
  const size_t hash = std::hash<std::string_view>{}(sender);
  const uint32_t found =
      index_.Find(hash, [&](uint32_t number) { return names_[number] == sender; });
  if (found != HashIndex::kNone) return skipped_[found];
  const bool skipped = Matches(sender);
  names_.emplace_back(sender);
  skipped_.push_back(skipped);
  index_.Insert(hash, static_cast<uint32_t>(skipped_.size() - 1));
  return skipped;
}

}  // namespace zendra
