// The data file: per echo area, the highest message number the area's base
// reported at the end of the last scan, so that groups with usedatafile
// count only the messages added since.
//
// Layout, records to the end of the file, no header:
//   length L (1 byte), L bytes of the upper-cased area tag,
//   number (4 bytes, little-endian, unsigned).
// Files whose numbers use only the lower 16 bits read the same.
//
// The program never writes a tag twice, but a damaged or foreign file may:
// only the first record of a tag counts, so the list (and its memory) grows
// with the distinct tags alone, whatever the file holds.
#ifndef ZENDRA_STATS_DATA_FILE_H_
#define ZENDRA_STATS_DATA_FILE_H_

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zendra {

class LangTable;

// The tag under which the data file keeps an area: upper-cased, cut to 255
// bytes.
// Whether `file_name` may be used as a data file: missing, or a regular
// file (through links). A FIFO, a directory or a device is left alone.
bool IsUsableDataFileName(std::string_view file_name);

std::string DataFileTag(std::string_view tag);

struct DataEntry {
  std::string tag;          // upper-cased area tag
  uint32_t last_number = 0;  // highest message number at the end of the last scan
};

class DataEntries {
 public:
  DataEntries() = default;
  DataEntries(const DataEntries&) = delete;
  DataEntries& operator=(const DataEntries&) = delete;

  // Reads the file; a missing or unreadable file leaves the list empty. A
  // record cut short at the end of the file is dropped, and so is every
  // record whose tag an earlier record had.
  void ReadDataFile(std::string_view file_name);
  // Replaces the file with the entries, unless the list is empty. The file
  // is written beside it and renamed into place, so a failed write keeps the
  // previous file. On failure writes the language text
  // kLangDataFileNotWritten and a line end and returns false.
  bool WriteDataFile(std::string_view file_name, const LangTable& lang) const;

  // The first entry whose tag equals the upper-cased `tag`; a new entry with
  // last_number 0 is appended when there is none. The entry stays where it is
  // while others are appended.
  DataEntry& FindOrAppend(std::string_view tag);
  // The first entry whose tag equals the upper-cased `tag`, or nullptr.
  const DataEntry* Find(std::string_view tag) const;

  // The numbers as they are now, to go back to when what a scan counted
  // cannot be reported.
  struct Checkpoint {
    std::vector<uint32_t> numbers;
  };
  Checkpoint MakeCheckpoint() const;
  // Restores the numbers of the checkpoint and removes the entries appended
  // since.
  void RollBack(const Checkpoint& checkpoint);

  const std::deque<DataEntry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  // Appends an entry unless one has the tag already.
  DataEntry& Add(std::string tag, uint32_t number);

  std::deque<DataEntry> entries_;
  // Tag to entry; the keys view the entries' own tags.
  std::unordered_map<std::string_view, DataEntry*> index_;
};

}  // namespace zendra

#endif  // ZENDRA_STATS_DATA_FILE_H_
