#include "stats/name_conversion.h"

#include "util/text.h"

namespace zendra {

NameConversion::NameConversion(const StatConfig& config)
    : config_(config),
      report_(config.report_charset()),
      report_is_utf8_(report_.iconv == "UTF-8"),
      undefined_(UndefinedBytes(report_)) {
  for (bool undefined : undefined_) has_undefined_ = has_undefined_ || undefined;
}

NameConversion::~NameConversion() = default;

void NameConversion::EnterArea(const EchoArea& area) { area_charset_ = config_.AreaCharset(area); }

bool NameConversion::ForMessage(const Charset* named) {
  const Charset* from = named;
  if (from == nullptr) from = area_charset_;
  if (from == nullptr) from = &config_.input_charset();
  current_ = nullptr;
  // A message in the report charset needs no conversion, but bytes that
  // are no characters there (broken UTF-8, 0x80 and up in ASCII) must not
  // reach the report: they are mended.
  mend_ = SameCharset(*from, report_) && (report_is_utf8_ || has_undefined_);
  if (SameCharset(*from, report_)) return mend_;
  for (const std::unique_ptr<CharsetConverter>& converter : converters_) {
    if (SameCharset(*converter->from(), *from)) current_ = converter.get();
  }
  if (current_ == nullptr) {
    auto converter = std::make_unique<CharsetConverter>();
    // A pair iconv cannot convert (none of the table's) leaves the text as
    // it is stored.
    if (!converter->Open(*from, report_)) {
      mend_ = report_is_utf8_ || has_undefined_;
      return mend_;
    }
    current_ = converter.get();
    converters_.push_back(std::move(converter));
  }
  return true;
}

void NameConversion::Convert(std::string& text) {
  if (mend_) {
    if (report_is_utf8_) {
      MendUtf8(text);
    } else {
      MendBytes(text, undefined_);
    }
  } else if (current_ != nullptr) {
    current_->Convert(text, converted_);
    text.swap(converted_);
  } else {
    return;
  }
  // Cut to a text's length, in UTF-8 at a character's edge.
  if (report_is_utf8_) {
    CutUtf8(text, kMaxText);
  } else {
    CutTextInPlace(text);
  }
}

}  // namespace zendra
