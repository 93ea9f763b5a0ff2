// A Usenet news article read as an echomail message: the fields the scan
// takes from a message header, and a text made of the FidoNet kludge lines a
// gateway kept in the article's header, the body and the tearline and origin
// line a gateway moved into the header.
//
// What is read (the man page tells the same):
// - From: the sender's name is the display name of the From field ("Ivan
//   Petrov <...>", "\"Ivan Petrov\" <...>" or the old "addr (Ivan Petrov)"),
//   else the name of X-FTN-From ("Ivan Petrov @ 2:5020/1.2"), else the
//   local part of a FidoNet host's address with its dots and underscores as
//   spaces ("Ivan.Petrov@p2.f1.n5020.z2.fidonet.org"), else the address as
//   written. The address in the header is that of X-FTN-From, else the
//   FidoNet host of From ([pP.]fF.nN.zZ.<any domain>), else that of
//   X-FTN-Sender; a MSGID kludge line overrides it as in every base.
// - To: X-Comment-To, else Comment-To, else the name of X-FTN-To, else
//   "All". Subject: Subject.
// - Written: the Date field (RFC 5322 and its obsolete forms: two-digit
//   years, named zones, comments, missing seconds; also RFC 850's dashes and
//   asctime's order), as the writer's own clock showed it, as a FidoNet
//   message date is. Arrived: Injection-Date, else NNTP-Posting-Date, else
//   the time given by the source (the spool file's), shown in the zone of
//   the Date field, so that the delivering time is the time that passed.
// - Kludge lines, in header order: X-FTN-MSGID, -REPLY, -PID, -TID, -CHRS,
//   -CHARSET, -CODEPAGE and -TZUTC as "^ANAME: value", and every X-FTN-Kludge
//   ("MSGID: 2:5020/1 1234abcd") as "^A" + its value.
// - The character set of the bytes: Content-Type's charset (a CHRS line in
//   the program's name for it comes first, and the FidoNet character set
//   kludges are left out: gateways that recode keep the old CHRS), else
//   those kludges, else the charset of the first MIME encoded word of From,
//   X-Comment-To or Subject. Encoded words (=?charset?B?...?= and ?Q?) are
//   decoded and converted into that character set.
// - The body: quoted-printable and base64 bodies decoded; other bodies read
//   in place, byte for byte. Of a multipart body, the first text part (type
//   text/* or none), with its own encoding and charset. X-FTN-Tearline and X-FTN-Origin are added as
//   "--- ..." and " * Origin: ..." behind the body when its last lines have
//   none.
//
// Bounded against hostile input: a field's value is cut at kMaxFieldSize
// bytes, at most kMaxKludgeLines kludge lines are made, each cut to a text
// line's room; a header without the blank line ends at the first line that
// is no field; invalid base64 characters are passed over.
#ifndef ZENDRA_MSGBASE_NEWS_ARTICLE_H_
#define ZENDRA_MSGBASE_NEWS_ARTICLE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/fido_address.h"
#include "msgbase/msg_date_time.h"
#include "msgbase/text_lines.h"
#include "util/charset.h"

namespace zendra {

// Reads an RFC 5322 date-time (and the obsolete forms named above):
// `local` receives the date and time as written, `zone_minutes` its offset
// from UTC (0 for "-0000", UT, GMT and zones no standard names). False when
// the text holds no such date.
bool ParseArticleDate(std::string_view text, MsgDateTime& local, int32_t& zone_minutes);

// The program's character set for a MIME charset name (koi8-r,
// windows-1251, utf-8, ibm866, iso-8859-1, ..., or a FidoNet name such as
// CP866), compared without regard to case; null for one it does not know.
const Charset* MimeCharset(std::string_view name);

class NewsArticle {
 public:
  static constexpr size_t kMaxFieldSize = 4096;
  static constexpr size_t kMaxKludgeLines = 64;
  // No time known: for ParseArticle's `fallback_arrival`.
  static constexpr int64_t kNoTime = INT64_MIN;

  NewsArticle();
  ~NewsArticle();
  NewsArticle(const NewsArticle&) = delete;
  NewsArticle& operator=(const NewsArticle&) = delete;

  // Reads a whole article: header, blank line, body (lines end with LF or
  // CR LF). A body that is not decoded is read in place: `bytes` must stay
  // where it is while the text is read. `fallback_arrival` (Unix seconds)
  // is the arrival where the header names none.
  void Parse(std::string_view bytes, int64_t fallback_arrival = kNoTime);
  // Reads header fields alone ("Name: value" lines, as an overview line or
  // HDR answers give them): the text then holds the kludge lines only.
  void ParseHeader(std::string_view header, int64_t fallback_arrival = kNoTime);

  std::string_view from() const { return from_; }
  std::string_view to() const { return to_; }
  std::string_view subject() const { return subject_; }
  const FidoAddress& from_address() const { return from_address_; }
  const FidoAddress& to_address() const { return to_address_; }
  const MsgDateTime& written() const { return written_; }
  // Zero fields when no arrival is known.
  const MsgDateTime& arrived() const { return arrived_; }
  // Whether the Date field was read.
  bool has_date() const { return has_date_; }
  // The character set of the text and the names; null when none is named.
  const Charset* charset() const { return charset_; }

  // The three parts of the text.
  std::string_view kludges() const { return kludges_; }
  std::string_view body() const { return body_; }
  std::string_view trail() const { return trail_; }
  // Hands the text to `lines`: kludge lines (their line ends told), body,
  // trail. Valid while the article and its bytes stay.
  void Text(TextLines& lines) const;

 private:
  struct Fields;
  class Converters;

  void ParseFields(std::string_view header, bool whole_article);
  void Finish(int64_t fallback_arrival);
  void DecideCharset();
  // `raw` with its encoded words decoded into the article's charset.
  void DecodeText(std::string_view raw, std::string& out);
  void TakeFrom();
  void TakeTo();
  void TakeDates(int64_t fallback_arrival);
  void MakeKludges();
  void DecodeBody(std::string_view body);
  void MakeTrail();

  std::unique_ptr<Fields> fields_;
  std::unique_ptr<Converters> converters_;
  std::string from_;
  std::string to_;
  std::string subject_;
  FidoAddress from_address_;
  FidoAddress to_address_;
  MsgDateTime written_;
  MsgDateTime arrived_;
  int32_t zone_minutes_ = 0;
  bool has_date_ = false;
  const Charset* charset_ = nullptr;
  bool charset_from_mime_ = false;
  std::string kludges_;
  std::vector<uint32_t> kludge_ends_;
  std::string_view body_;
  std::string decoded_body_;
  std::string trail_;
};

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_NEWS_ARTICLE_H_
