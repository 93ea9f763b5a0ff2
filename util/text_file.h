// Line-by-line reading of text files (configurations, tosser configurations,
// templates). A line ends at LF, CR LF or a lone CR; a line longer than
// kMaxText characters is cut and the rest of it is dropped.
#ifndef ZENDRA_UTIL_TEXT_FILE_H_
#define ZENDRA_UTIL_TEXT_FILE_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/file_system.h"

namespace zendra {

class TextFileReader {
 public:
  // `buffer_size` is the size of the read buffer.
  explicit TextFileReader(size_t buffer_size = 61440);
  ~TextFileReader();

  // Opens the file for reading; false when it cannot be opened.
  bool Open(std::string_view name);
  bool IsOpen() const { return file_ != nullptr; }
  // The next line without its line end; false at the end of the file.
  bool ReadLine(std::string& line);
  void Close();

 private:
  bool Fill();
  std::unique_ptr<File> file_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
};

}  // namespace zendra

#endif  // ZENDRA_UTIL_TEXT_FILE_H_
