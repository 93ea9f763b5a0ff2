/*
 * Hands out lines from a block buffer that Fill reloads once pos_ reaches end_, so one line may
 * span several blocks.
 */
#include "util/text_file.h"

#include "util/text.h"

namespace zendra {

// With a size of 0 Fill would ask for no bytes and take the empty result for the end of the file.
TextFileReader::TextFileReader(size_t buffer_size) : buffer_(buffer_size == 0 ? 1 : buffer_size) {}

TextFileReader::~TextFileReader() = default;

bool TextFileReader::Open(std::string_view name) {
  Close();
  file_ = DiskFileSystem().Open(name, FileAccess::kReadOnly);
  return file_ != nullptr;
}

void TextFileReader::Close() {
  file_.reset();
  pos_ = end_ = 0;
  eof_ = false;
}

bool TextFileReader::Fill() {
  if (eof_ || !file_) return false;
  end_ = file_->Read(buffer_.data(), buffer_.size());
  pos_ = 0;
  if (end_ == 0) eof_ = true;
  return end_ > 0;
}

bool TextFileReader::ReadLine(std::string& line) {
  line.clear();
  if (!file_) return false;
  if (pos_ >= end_ && !Fill()) return false;
  for (;;) {
    if (pos_ >= end_ && !Fill()) return true;  // last line without a line end
    char c = buffer_[pos_++];
    if (c == '\n') return true;
    if (c == '\r') {
      // The CR may be the last byte of its block; without loading the next one here, a following
      // LF would come back as an extra empty line.
      if (pos_ >= end_) Fill();
      if (pos_ < end_ && buffer_[pos_] == '\n') ++pos_;
      return true;
    }
    if (line.size() < kMaxText) line.push_back(c);
  }
}

}  // namespace zendra
