/*
 * Chooses a converter for each message and rewrites its names with it. EnterArea sets the area's
 * fallback character set, ForMessage then sets current_, and Convert follows that choice until the
 * next ForMessage, so the calls must come in this order.
 */
#include "stats/name_conversion.h"

#include "util/text.h"

namespace zendra {

NameConversion::NameConversion(const StatConfig& config)
    : config_(config), report_(config.report_charset()) {}

NameConversion::~NameConversion() = default;

void NameConversion::EnterArea(const EchoArea& area) { area_charset_ = config_.AreaCharset(area); }

bool NameConversion::ForMessage(const Charset* named) {
  const Charset* from = named;
  if (from == nullptr) from = area_charset_;
  if (from == nullptr) from = &config_.input_charset();
  // Cleared first, so that after either early false return Convert leaves the text alone.
  current_ = nullptr;
  if (SameCharset(*from, report_)) return false;
  for (const std::unique_ptr<CharsetConverter>& converter : converters_) {
    if (SameCharset(*converter->from(), *from)) current_ = converter.get();
  }
  if (current_ == nullptr) {
    auto converter = std::make_unique<CharsetConverter>();
    // A pair iconv cannot convert (none of the table's) leaves the text as
    // it is stored.
    if (!converter->Open(*from, report_)) return false;
    current_ = converter.get();
    converters_.push_back(std::move(converter));
  }
  return true;
}

void NameConversion::Convert(std::string& text) {
  if (current_ == nullptr) return;
  current_->Convert(text, converted_);
  // Swapping keeps both buffers' storage in use for the next text.
  text.swap(converted_);
  CutTextInPlace(text);
}

}  // namespace zendra
