#include "util/lang_table.h"

#include <algorithm>
#include <cstring>

#include "util/coding.h"
#include "util/file_system.h"
#include "util/lang_format.h"
#include "util/text.h"

namespace zendra {

bool LangTable::Load(std::string_view file_name) {
  std::string contents;
  if (!ReadWholeFile(file_name, contents)) return false;
  if (contents.size() < 4 || std::memcmp(contents.data(), lang_format::kSignature, 4) != 0) {
    return false;
  }
  if (contents.size() < lang_format::kHeaderSize) return true;
  uint32_t count = DecodeLE32(contents.data() + 4);
  size_t pos = lang_format::kHeaderSize;
  // A file shorter than its record count keeps the records read so far.
  for (uint32_t i = 0; i < count; ++i) {
    if (contents.size() - pos < lang_format::kRecordFixedSize) break;
    int32_t number = static_cast<int32_t>(DecodeLE32(contents.data() + pos));
    size_t length = static_cast<unsigned char>(contents[pos + 4]);
    pos += lang_format::kRecordFixedSize;
    if (contents.size() - pos < length) break;
    entries_.push_back({number, contents.substr(pos, length)});
    pos += length;
  }
  return true;
}

namespace {

// The text of a missing number. An empty string holds no heap memory, so
// this object does not show up in the leak count at the end of a run.
const std::string kNoText;

}  // namespace

const std::string& LangTable::LangText(int32_t number) const {
  for (const Entry& entry : entries_) {
    if (entry.number == number) return entry.text;
  }
  return kNoText;
}

namespace {

// Reads a run of decimal digits at `pos`; none gives `absent`. Values are
// held below 1000 since no text is longer than 255 characters.
size_t ReadCount(std::string_view text, size_t& pos, size_t absent) {
  if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return absent;
  size_t value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    value = std::min<size_t>(value * 10 + static_cast<size_t>(text[pos] - '0'), 999);
    ++pos;
  }
  return value;
}

}  // namespace

std::string FormatLangText(std::string_view format, std::string_view argument) {
  std::string result;
  size_t pos = 0;
  while (pos < format.size() && result.size() < kMaxText) {
    char c = format[pos++];
    if (c != '%') {
      result += c;
      continue;
    }
    if (pos < format.size() && format[pos] == '%') {
      result += '%';
      ++pos;
      continue;
    }
    // A conversion: flags, width, precision, then the letter s.
    size_t conv = pos;
    bool left = false;
    while (conv < format.size() && format[conv] == '-') {
      left = true;
      ++conv;
    }
    size_t width = ReadCount(format, conv, 0);
    size_t precision = std::string_view::npos;
    if (conv < format.size() && format[conv] == '.') {
      ++conv;
      precision = ReadCount(format, conv, 0);
    }
    if (conv >= format.size() || format[conv] != 's') {
      result += '%';  // not a conversion this program knows: kept as text
      continue;
    }
    pos = conv + 1;
    std::string_view value = argument.substr(0, precision);
    size_t fill = width > value.size() ? width - value.size() : 0;
    if (!left) result.append(fill, ' ');
    result += value;
    if (left) result.append(fill, ' ');
  }
  CutTextInPlace(result);
  return result;
}

void LangTable::Add(int32_t number, std::string text) {
  CutTextInPlace(text);
  entries_.push_back({number, std::move(text)});
}

}  // namespace zendra
