// The language table: every console message and built-in report wording by
// number, loaded from the language file Zendra.Lng.
#ifndef ZENDRA_UTIL_LANG_TABLE_H_
#define ZENDRA_UTIL_LANG_TABLE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zendra {

class LangTable {
 public:
  // Fills the table from the file; false when the file cannot be opened or
  // does not begin with the language file signature.
  bool Load(std::string_view file_name);
  // The text of the first entry with that number; empty when there is none.
  const std::string& LangText(int32_t number) const;
  // Adds an entry behind the others (for tests and tools).
  void Add(int32_t number, std::string text);
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    int32_t number;
    std::string text;
  };
  std::vector<Entry> entries_;
};

// Formats a language text that takes one text argument. Every "%s" stands
// for `argument`, also with a "-" flag (left-aligned), a width and a
// precision (the most characters taken), as in "%-20.10s"; "%%" stands for
// one "%". Any other "%" is kept as written, so a damaged text never reads
// arguments that are not there. The result is cut at 255 characters.
std::string FormatLangText(std::string_view format, std::string_view argument);

}  // namespace zendra

#endif  // ZENDRA_UTIL_LANG_TABLE_H_
