// Addresses read from kludge lines, and the origin line.
#include "msgbase/kludge_line.h"

#include "util/text.h"

namespace zendra {

namespace {

// Takes an address apart from single lines, and builds the origin line from one. The callers feed
// a text line by line, and each matching line overwrites only the parts of the address it carries,
// so the result adds up over the whole text and later lines win.
bool StartsWith(std::string_view line, std::string_view prefix) {
  return line.substr(0, prefix.size()) == prefix;
}

// Only the low 16 bits are kept, so 65537 would become point 1.
int16_t PointOf(std::string_view word) {
  int32_t number = 0;
  ParseWordNumber(word, number);
  return static_cast<int16_t>(static_cast<uint16_t>(number));
}

// Reads zone:net/node from `word` into `address`, keeping its point: INTL
// lines carry addresses without points.
void TakeIntlAddress(std::string_view word, FidoAddress& address) {
  // Saved because parsing may overwrite it: an FMPT line ahead of the INTL line has already set
  // the point.
  int16_t point = address.point;
  StrToAddr(address, word);
  address.point = point;
}

}  // namespace

// INTL names the destination first and the origin second, hence word 3 here and word 2 in
// ParseToKludgeLine.
void ParseFromKludgeLine(std::string_view line, FidoAddress& address) {
  if (StartsWith(line, kMsgIdPrefix)) StrToAddr(address, ExtractWord(2, line, kBlanks));
  if (StartsWith(line, kIntlPrefix)) {
    TakeIntlAddress(ExtractWord(3, line, kBlanks), address);
  } else if (StartsWith(line, kFmptPrefix)) {
    address.point = PointOf(ExtractWord(2, line, kBlanks));
  }
}

void ParseToKludgeLine(std::string_view line, FidoAddress& address) {
  if (StartsWith(line, kIntlPrefix)) {
    TakeIntlAddress(ExtractWord(2, line, kBlanks), address);
  } else if (StartsWith(line, kToptPrefix)) {
    address.point = PointOf(ExtractWord(2, line, kBlanks));
  }
}

std::string OriginLine(const FidoAddress& address, std::string_view origin) {
  std::string tail = " (" + AddrToStr(address) + ")";
  const std::string_view kHead = " * Origin: ";
  size_t used = kHead.size() + tail.size();
  // With a tail of 11 characters, 11 + 11 are used and 57 remain for the text. The test keeps the
  // subtraction from wrapping when the address alone fills the line; the address is never cut.
  size_t keep = used < kMaxOriginLine ? kMaxOriginLine - used : 0;
  std::string line(kHead);
  line.append(origin.substr(0, keep));
  line.append(tail);
  return line;
}

}  // namespace zendra
