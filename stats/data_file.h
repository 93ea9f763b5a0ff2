// The data file: per echo area, the highest message number the area's base
// reported at the end of the last scan, so that groups with usedatafile
// count only the messages added since.
//
// Layout, records to the end of the file, no header:
//   length L (1 byte), L bytes of the upper-cased area tag,
//   number (4 bytes, little-endian, unsigned).
// Files whose numbers use only the lower 16 bits read the same.
#ifndef ZENDRA_STATS_DATA_FILE_H_
#define ZENDRA_STATS_DATA_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zendra {

class LangTable;

struct DataEntry {
  std::string tag;           // upper-cased area tag
  uint32_t last_number = 0;  // highest message number at the end of the last scan
};

class DataEntries {
 public:
  // Reads the file; a missing or unreadable file leaves the list empty. A
  // record cut short at the end of the file is dropped.
  void ReadDataFile(std::string_view file_name);
  // Replaces the file with the entries, unless the list is empty. The file
  // is written beside it and renamed into place, so a failed write keeps the
  // previous file. On failure writes the language text
  // kLangDataFileNotWritten and a line end.
  void WriteDataFile(std::string_view file_name, const LangTable& lang) const;

  // The first entry whose tag equals the upper-cased `tag`; a new entry with
  // last_number 0 is appended when there is none.
  DataEntry& FindOrAppend(std::string_view tag);

  const std::vector<DataEntry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<DataEntry> entries_;
};

}  // namespace zendra

#endif  // ZENDRA_STATS_DATA_FILE_H_
