// What the readers of news articles share (a spool's group, a newsgroup on
// a server): the fields of the article last loaded, as msgbase/news_article.h
// read it, and the first failure of the walk.
#ifndef ZENDRA_MSGBASE_ARTICLE_READER_H_
#define ZENDRA_MSGBASE_ARTICLE_READER_H_

#include <string_view>

#include "msgbase/msg_reader.h"
#include "msgbase/news_article.h"

namespace zendra {

class ArticleReader : public MsgReader {
 public:
  std::string_view From() override { return article_.from(); }
  std::string_view To() override { return article_.to(); }
  std::string_view Subject() override { return article_.subject(); }
  MsgDateTime Written() override { return article_.written(); }
  MsgDateTime Arrived() override { return article_.arrived(); }
  void Dates(MsgDateTime& written, MsgDateTime& arrived) override {
    written = article_.written();
    arrived = article_.arrived();
  }
  // The gateway's fields give both addresses whole; nothing is assumed.
  void HeaderAddresses(FidoAddress& from, FidoAddress& to) override {
    from = article_.from_address();
    to = article_.to_address();
  }
  void CompleteAddresses(FidoAddress& /*from*/, FidoAddress& /*to*/) override {}
  MsgError error() const override { return error_; }

  // The article last loaded.
  const NewsArticle& article() const { return article_; }

 protected:
  // Records `error` unless an earlier failure is recorded.
  void Fail(MsgError error) {
    if (error_ == MsgError::kNone) error_ = error;
  }

  NewsArticle article_;

 private:
  MsgError error_ = MsgError::kNone;
};

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_ARTICLE_READER_H_
