// The newsgroup directories of a news spool as message sources.
#include "msgbase/news_spool_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>

#include "util/file_system.h"

namespace zendra {

// A leading zero is refused so that one number has one file name, since ReadArticleFile builds the
// name back from the number. Ten digits at most cannot overflow the 64-bit sum.
bool NewsSpoolReader::ArticleNumber(std::string_view name, int32_t& number) {
  if (name.empty() || name.size() > 10 || name[0] == '0') return false;
  int64_t value = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // The largest int32_t is left out because HighNumber adds one to the highest number.
  if (value >= INT32_MAX) return false;
  number = static_cast<int32_t>(value);
  return true;
}

std::unique_ptr<NewsSpoolReader> NewsSpoolReader::Open(std::string_view directory, MsgError& error,
                                                       int& system_error, FileSystem& fs) {
  system_error = fs.DirectoryError(directory);
  if (system_error != 0) {
    error = MsgError::kNewsNoDirectory;
    return nullptr;
  }
  std::unique_ptr<NewsSpoolReader> reader(new NewsSpoolReader(fs, fs.ResolvePath(directory)));
  for (const std::string& name : fs.ListDirectory(reader->directory_, "*")) {
    int32_t number = 0;
    if (ArticleNumber(name, number)) reader->numbers_.push_back(number);
  }
  // Seek's binary search and HighNumber's look at the last entry both need ascending order.
  std::sort(reader->numbers_.begin(), reader->numbers_.end());
  error = MsgError::kNone;
  return reader;
}

int32_t NewsSpoolReader::HighNumber() { return numbers_.empty() ? 0 : numbers_.back() + 1; }

// Goes to the first article numbered `number` or higher: with 3, 7 and 9 listed, Seek(5) stops at
// 7 and Seek(10) leaves Valid() false.
void NewsSpoolReader::Seek(int32_t number) {
  Unload();
  index_ = static_cast<size_t>(std::lower_bound(numbers_.begin(), numbers_.end(), number) -
                               numbers_.begin());
}

void NewsSpoolReader::Next() {
  Unload();
  if (index_ < numbers_.size()) ++index_;
}

// The text is cleared before the bytes because it may point into them: an undecoded body is read
// in place.
void NewsSpoolReader::Unload() {
  text().Clear();
  bytes_.clear();
}

bool NewsSpoolReader::Load() {
  Unload();
  int64_t modified = NewsArticle::kNoTime;
  if (!Valid() || !ReadArticleFile(numbers_[index_], modified)) {
    Fail(MsgError::kNewsArticleUnreadable);
    article_.Parse({});
    return false;
  }
  article_.Parse(bytes_, modified);
  article_.Text(text());
  return true;
}

bool NewsSpoolReader::ReadArticleFile(int32_t number, int64_t& modified) {
  const std::string name = directory_ + "/" + std::to_string(number);
  std::unique_ptr<File> file = fs_.Open(name, FileAccess::kReadOnly);
  if (file == nullptr) return false;
  const size_t size = static_cast<size_t>(std::min<uint64_t>(file->Size(), kMaxArticleSize));
  bytes_.resize(size);
  // Cuts the buffer to the bytes really read, which may be fewer than the size asked for.
  bytes_.resize(file->Read(bytes_.data(), size));
  struct stat status;
  if (::stat(name.c_str(), &status) == 0) modified = status.st_mtime;
  return true;
}

}  // namespace zendra
