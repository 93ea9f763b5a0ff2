#include "stats/data_file.h"

#include "util/coding.h"
#include "util/console.h"
#include "util/file_system.h"
#include "util/lang_table.h"
#include "util/lang_texts.h"
#include "util/text.h"

namespace zendra {

void DataEntries::ReadDataFile(std::string_view file_name) {
  std::string contents;
  if (!ReadWholeFile(file_name, contents)) return;
  size_t pos = 0;
  while (pos < contents.size()) {
    size_t length = static_cast<unsigned char>(contents[pos]);
    if (contents.size() - pos < 1 + length + 4) break;
    DataEntry entry;
    entry.tag = contents.substr(pos + 1, length);
    entry.last_number = DecodeLE32(contents.data() + pos + 1 + length);
    entries_.push_back(std::move(entry));
    pos += 1 + length + 4;
  }
}

void DataEntries::WriteDataFile(std::string_view file_name, const LangTable& lang) const {
  if (entries_.empty()) return;
  std::string contents;
  for (const DataEntry& entry : entries_) {
    std::string tag = CutText(entry.tag);
    contents.push_back(static_cast<char>(tag.size()));
    contents.append(tag);
    char number[4];
    EncodeLE32(number, entry.last_number);
    contents.append(number, 4);
  }
  if (!WriteFileAtomically(file_name, contents)) {
    ConsoleWrite(lang.LangText(kLangDataFileNotWritten));
    ConsoleWrite("\r\n");
  }
}

DataEntry& DataEntries::FindOrAppend(std::string_view tag) {
  std::string wanted = CutText(UpperCase(tag));
  for (DataEntry& entry : entries_) {
    if (entry.tag == wanted) return entry;
  }
  entries_.push_back(DataEntry{std::move(wanted), 0});
  return entries_.back();
}

}  // namespace zendra
