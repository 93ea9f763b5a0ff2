/*
 * Fills a list of numbered texts from a binary file or one at a time, and searches it from the
 * front, so the first of two equal numbers wins; Load appends to what is already there.
 */
#include "app/lang_table.h"

#include <cstring>

#include "app/lang_format.h"
#include "util/coding.h"
#include "util/file_system.h"

namespace zendra {

bool LangTable::Load(std::string_view file_name) {
  std::string contents;
  if (!ReadWholeFile(file_name, contents)) return false;
  if (contents.size() < 4 ||
      std::memcmp(contents.data(), lang_format::kSignature, 4) != 0) {
    return false;
  }
  if (contents.size() < lang_format::kHeaderSize) return true;
  uint32_t count = DecodeLE32(contents.data() + 4);
  size_t pos = lang_format::kHeaderSize;
  // A file shorter than its record count keeps the records read so far.
  for (uint32_t i = 0; i < count; ++i) {
    // `pos` never passes the end of the contents, so this subtraction cannot wrap around.
    if (contents.size() - pos < lang_format::kRecordFixedSize) break;
    int32_t number = static_cast<int32_t>(DecodeLE32(contents.data() + pos));
    // Read as unsigned: where char is signed, a length byte of 200 would turn negative and then
    // into a huge size_t.
    size_t length = static_cast<unsigned char>(contents[pos + 4]);
    pos += lang_format::kRecordFixedSize;
    if (contents.size() - pos < length) break;
    entries_.push_back({number, contents.substr(pos, length)});
    pos += length;
  }
  return true;
}

const std::string& LangTable::LangText(int32_t number) const {
  static const std::string* const kEmpty = new std::string();
  for (const Entry& entry : entries_) {
    if (entry.number == number) return entry.text;
  }
  return *kEmpty;
}

void LangTable::Add(int32_t number, std::string text) {
  // 255 is the longest text that a record's one-byte length can describe.
  if (text.size() > 255) text.resize(255);
  entries_.push_back({number, std::move(text)});
}

}  // namespace zendra
