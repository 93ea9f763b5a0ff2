// Names and subjects of messages converted into the report charset before
// they are counted, so that a writer whose editors use different character
// sets counts once, under a name the report can show.
//
// A message's character set is the one its kludge lines name (CHRS,
// CHARSET, or IBMPC with CODEPAGE), else its area's (areacharset), else the
// configuration's input charset. A message already in the report charset is
// left alone, except that bytes that are no characters there (broken UTF-8,
// 0x80 and up in ASCII) become '?' as a conversion makes them. Each
// conversion is opened at its first use and kept for the run.
#ifndef ZENDRA_STATS_NAME_CONVERSION_H_
#define ZENDRA_STATS_NAME_CONVERSION_H_

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "config/echo_area.h"
#include "config/stat_config.h"
#include "util/charset.h"

namespace zendra {

class NameConversion {
 public:
  // The configuration is borrowed for the conversion's lifetime.
  explicit NameConversion(const StatConfig& config);
  ~NameConversion();
  NameConversion(const NameConversion&) = delete;
  NameConversion& operator=(const NameConversion&) = delete;

  // Another conversion by the same configuration, with converters of its
  // own: iconv converters must not be shared between threads, so each
  // worker of a parallel scan converts with one of these.
  std::unique_ptr<NameConversion> ForAnotherThread() const {
    return std::make_unique<NameConversion>(config_);
  }

  // The area whose messages come next.
  void EnterArea(const EchoArea& area);
  // Chooses the conversion for a message whose kludge lines name `named`
  // (null: none the table knows). False when the message needs none.
  bool ForMessage(const Charset* named);
  // Converts `text` in place by the conversion ForMessage chose.
  void Convert(std::string& text);

  const Charset& report_charset() const { return report_; }

 private:
  const StatConfig& config_;
  const Charset& report_;
  const Charset* area_charset_ = nullptr;
  const bool report_is_utf8_;
  const std::array<bool, 256> undefined_;  // in the report charset
  bool has_undefined_ = false;
  CharsetConverter* current_ = nullptr;
  bool mend_ = false;  // the message is in the report charset: mended only
  // One per source character set met so far.
  std::vector<std::unique_ptr<CharsetConverter>> converters_;
  std::string converted_;
};

}  // namespace zendra

#endif  // ZENDRA_STATS_NAME_CONVERSION_H_
