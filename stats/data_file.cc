/*
 * Loads records of tag and number into a list, finds or appends entries by normalised tag, and
 * writes the whole list back. The index holds views of the entries' tags and pointers to the
 * entries, so it depends on the deque leaving them in place. Every new entry passes through one
 * method, which keeps tags unique and adds at the end; rolling back relies on that order.
 */
#include "stats/data_file.h"

#include <sys/stat.h>

#include <memory>

#include "util/coding.h"
#include "util/console.h"
#include "util/file_replacer.h"
#include "util/file_system.h"
#include "util/lang_table.h"
#include "util/lang_texts.h"
#include "util/text.h"

namespace zendra {
namespace {

// The file is read in blocks of this size, so reading costs no more memory
// than the entries it adds.
constexpr size_t kReadBlock = 65536;

}  // namespace

DataEntry& DataEntries::Add(std::string tag, uint32_t number) {
  auto found = index_.find(tag);
  if (found != index_.end()) return *found->second;
  DataEntry& entry = entries_.emplace_back(DataEntry{std::move(tag), number});
  // The key has to view the entry's own tag: the argument has been moved from and is gone after
  // the call.
  index_.emplace(entry.tag, &entry);
  return entry;
}

void DataEntries::ReadDataFile(std::string_view file_name) {
  std::unique_ptr<File> file = DiskFileSystem().Open(file_name, FileAccess::kReadOnly);
  if (!file) return;
  // `pending` holds the start of a record that continues in the next block.
  std::string pending;
  std::string block(kReadBlock, '\0');
  for (;;) {
    const size_t count = file->Read(block.data(), block.size());
    if (count == 0) break;
    pending.append(block.data(), count);
    size_t pos = 0;
    while (pos < pending.size()) {
      const size_t length = static_cast<unsigned char>(pending[pos]);
      // A record takes 1 + length + 4 bytes, so a 3-byte tag needs 8; with fewer at hand, the rest
      // must come from the next block.
      if (pending.size() - pos < 1 + length + 4) break;
      Add(pending.substr(pos + 1, length), DecodeLE32(pending.data() + pos + 1 + length));
      pos += 1 + length + 4;
    }
    pending.erase(0, pos);
  }
}

bool DataEntries::WriteDataFile(std::string_view file_name, const LangTable& lang) const {
  if (entries_.empty()) return true;
  FileReplacer file;
  bool written = file.Open(file_name);
  std::string contents;
  for (const DataEntry& entry : entries_) {
    if (!written) break;
    // The length written next has only one byte, hence the cut.
    std::string tag = CutText(entry.tag);
    contents.push_back(static_cast<char>(tag.size()));
    contents.append(tag);
    char number[4];
    EncodeLE32(number, entry.last_number);
    contents.append(number, 4);
    if (contents.size() >= kReadBlock) {
      written = file.Write(contents);
      contents.clear();
    }
  }
  // The commit is reached only when the open and all writes have succeeded.
  written = written && file.Write(contents) && file.Commit();
  if (!written) {
    ConsoleWrite(lang.LangText(kLangDataFileNotWritten));
    ConsoleWrite("\r\n");
  }
  return written;
}

bool IsUsableDataFileName(std::string_view file_name) {
  struct stat st;
  // The mode is read only after stat succeeded, since a failed call leaves it unset.
  return stat(ResolvePath(file_name).c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

std::string DataFileTag(std::string_view tag) { return CutText(UpperCase(tag)); }

const DataEntry* DataEntries::Find(std::string_view tag) const {
  auto found = index_.find(DataFileTag(tag));
  return found != index_.end() ? found->second : nullptr;
}

DataEntry& DataEntries::FindOrAppend(std::string_view tag) {
  return Add(DataFileTag(tag), 0);
}

DataEntries::Checkpoint DataEntries::MakeCheckpoint() const {
  Checkpoint checkpoint;
  checkpoint.numbers.reserve(entries_.size());
  for (const DataEntry& entry : entries_) checkpoint.numbers.push_back(entry.last_number);
  return checkpoint;
}

void DataEntries::RollBack(const Checkpoint& checkpoint) {
  while (entries_.size() > checkpoint.numbers.size()) {
    // Erase before the pop: the index key views the tag that the pop destroys.
    index_.erase(entries_.back().tag);
    entries_.pop_back();
  }
  for (size_t i = 0; i < entries_.size(); ++i) entries_[i].last_number = checkpoint.numbers[i];
}

}  // namespace zendra
