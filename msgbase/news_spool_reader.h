// A newsgroup of a traditional news spool read as an echo area: the
// directory of the group (INN's tradspool writes fido7.su.linux into
// <spool>/fido7/su/linux), one file per article named by its number. The
// walk goes over the article files in number order and reads each with
// NewsArticle (msgbase/news_article.h); nothing is ever written. Numbers are
// the article numbers; HighNumber is one more than the highest, as a JAM
// base gives it, so the data file's number starts the next run at the first
// new article.
#ifndef ZENDRA_MSGBASE_NEWS_SPOOL_READER_H_
#define ZENDRA_MSGBASE_NEWS_SPOOL_READER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/article_reader.h"
#include "msgbase/msg_reader.h"
#include "msgbase/news_article.h"
#include "util/file_system.h"

namespace zendra {

class NewsSpoolReader final : public ArticleReader {
 public:
  // An article file larger than this is read up to it.
  static constexpr size_t kMaxArticleSize = size_t{16} << 20;

  // Lists the article files of the group directory `directory`. Null when
  // it cannot be listed, with `error` kNewsNoDirectory and the system's
  // error number in `system_error`.
  static std::unique_ptr<NewsSpoolReader> Open(std::string_view directory, MsgError& error,
                                               int& system_error,
                                               FileSystem& fs = DiskFileSystem());

  // Whether `name` is an article file's name: digits alone, a number from 1
  // to 2147483646.
  static bool ArticleNumber(std::string_view name, int32_t& number);

  int32_t HighNumber() override;
  void Seek(int32_t number) override;
  void Next() override;
  bool Valid() override { return index_ < numbers_.size(); }
  int32_t Number() override { return Valid() ? numbers_[index_] : 0; }

  bool Load() override;

 private:
  NewsSpoolReader(FileSystem& fs, std::string directory)
      : fs_(fs), directory_(std::move(directory)) {}
  // Reads the article file `number` into bytes_ and its modification time
  // (Unix seconds) into `modified`: the reader's one way into the files.
  bool ReadArticleFile(int32_t number, int64_t& modified);
  void Unload();

  FileSystem& fs_;
  std::string directory_;
  std::vector<int32_t> numbers_;
  size_t index_ = 0;
  std::string bytes_;
};

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_NEWS_SPOOL_READER_H_
