// News articles as FidoNet gateways write them, read as messages: the names,
// addresses and dates of their headers, the kludge lines kept in X-FTN
// fields, charsets and encoded words, encoded bodies, and hostile input.
#include "msgbase/news_article.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/base_check.h"

namespace zendra {
namespace {

using std::string_literals::operator""s;

std::string DateText(const MsgDateTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour,
                t.min, t.sec);
  return text;
}

// The lines of the text as the scan reads them.
std::vector<std::string> Lines(const NewsArticle& article) {
  TextLines text;
  article.Text(text);
  std::vector<std::string> lines;
  std::string_view line;
  while (text.Next(line, kLineBufferSize - 1)) lines.emplace_back(line);
  EXPECT_EQ(test::CheckKnownLineEnds(text), "");
  return lines;
}

TEST(NewsArticleTest, SenderAndReceiverOfEachGatewayForm) {
  const struct {
    std::string header;
    std::string from;
    std::string address;
    std::string to;
  } cases[] = {
      // ifmail: the address in the From's host, the receiver in X-Comment-To.
      {"From: Ivan Petrov <Ivan.Petrov@p1.f2.n5020.z2.fidonet.org>\nX-Comment-To: Sergey Ivanov\n",
       "Ivan Petrov", "2:5020/2.1", "Sergey Ivanov"},
      {"From: \"Ivan A. Petrov\" <Ivan.A..Petrov@f2.n5020.z2.fidonet.org>\n", "Ivan A. Petrov",
       "2:5020/2", "All"},
      // The old form: the name in a comment.
      {"From: Ivan.Petrov@F2.N5020.Z2.FIDONET.ORG (Ivan Petrov)\n", "Ivan Petrov", "2:5020/2",
       "All"},
      // No name: the local part of a FidoNet host, with its dots as blanks.
      {"From: Ivan_Petrov@p3.f2.n5020.z2.fidonet.net\n", "Ivan Petrov", "2:5020/2.3", "All"},
      // FidoGate: X-FTN-From names the address (and the name where From
      // has none), X-FTN-To the receiver when X-Comment-To is missing.
      {"From: Ivan Petrov <ivan@gate.example.org>\nX-FTN-From: Ivan Petrov @ 2:5020/7.4\n"
       "X-FTN-To: Sysop @ 2:5020/1\n",
       "Ivan Petrov", "2:5020/7.4", "Sysop"},
      {"From: <ivan@gate.example.org>\nX-FTN-From: Vanya @ 2:5020/7\n", "Vanya", "2:5020/7", "All"},
      {"From: <ivan@gate.example.org>\nX-FTN-From: Vanya @ 2:5020/7.1@fidonet\n", "Vanya",
       "2:5020/7.1", "All"},
      {"X-FTN-From: 2:5020/8\n", "", "2:5020/8", "All"},
      // ifmail's X-FTN-Sender when From is a mail address of the Internet.
      {"From: ivan@example.com\nX-FTN-Sender: Ivan <Ivan@f5.n50.z2.fidonet.org>\n"
       "Comment-To: Bob\n",
       "ivan@example.com", "2:50/5", "Bob"},
      // Nothing of FidoNet: the address as the name, no address.
      {"From: news@example.com\nX-Comment-To: \"Some One\" <one@example.com>\n", "news@example.com",
       "", "Some One"},
      {"Subject: none\n", "", "", "All"},
  };
  NewsArticle article;
  for (const auto& row : cases) {
    article.Parse(row.header + "\nbody\n");
    EXPECT_EQ(article.from(), row.from) << row.header;
    EXPECT_EQ(AddressText(article.from_address()), row.address) << row.header;
    EXPECT_EQ(article.to(), row.to) << row.header;
  }
}

TEST(NewsArticleTest, DatesInTheirFormsAndZones) {
  const struct {
    std::string text;
    std::string local;  // empty: not a date
    int32_t zone;
  } cases[] = {
      {"Sun, 03 Jan 2027 10:20:30 +0300", "2027-01-03 10:20:30", 180},
      {"3 Jan 2027 10:20 -0130", "2027-01-03 10:20:00", -90},
      {"  Sun,  3 Jan 2027 10:20:30 +0300 (MSK)", "2027-01-03 10:20:30", 180},
      {"Sun, 3 (a (nested) comment) Jan 2027 10:20:30 GMT", "2027-01-03 10:20:30", 0},
      // Obsolete: two- and three-digit years, named zones, military letters.
      {"Wed, 01 Dec 99 23:59:59 EST", "1999-12-01 23:59:59", -300},
      {"01 Dec 26 08:00:00 PDT", "2026-12-01 08:00:00", -420},
      {"01 Dec 126 08:00:00 Z", "2026-12-01 08:00:00", 0},
      {"01 Dec 2026 08:00:00 MSK", "2026-12-01 08:00:00", 0},
      // RFC 850 and asctime.
      {"Sunday, 03-Jan-27 10:20:30 GMT", "2027-01-03 10:20:30", 0},
      {"Sun Jan  3 10:20:30 2027", "2027-01-03 10:20:30", 0},
      {"29 Feb 2024 00:00:60 +0000", "2024-02-29 00:00:59", 0},
      // Not dates.
      {"", "", 0},
      {"yesterday", "", 0},
      {"30 Feb 2027 10:00:00 +0000", "", 0},
      {"3 Jan 2027 25:00:00 +0000", "", 0},
      {"3 Foo 2027 10:00:00", "", 0},
      {"3 Jan 2027", "", 0},
      {"3 Jan 2027 10:00 +0375", "", 0},
  };
  for (const auto& row : cases) {
    MsgDateTime local;
    int32_t zone = 12345;
    const bool read = ParseArticleDate(row.text, local, zone);
    EXPECT_EQ(read, !row.local.empty()) << row.text;
    if (read) {
      EXPECT_EQ(DateText(local), row.local) << row.text;
      EXPECT_EQ(zone, row.zone) << row.text;
    }
  }
}

TEST(NewsArticleTest, ArrivalIsShownInTheZoneOfTheWriter) {
  const std::string date = "Date: Sun, 03 Jan 2027 10:00:00 +0300\n";
  NewsArticle article;
  // Injection-Date comes before NNTP-Posting-Date, which comes before the
  // time the source gives.
  article.Parse(date +
                    "NNTP-Posting-Date: Sun, 03 Jan 2027 09:00:00 +0000\n"
                    "Injection-Date: Sun, 03 Jan 2027 08:30:00 +0000\n\nx\n",
                0);
  EXPECT_EQ(DateText(article.written()), "2027-01-03 10:00:00");
  EXPECT_EQ(DateText(article.arrived()), "2027-01-03 11:30:00");
  article.Parse(date + "NNTP-Posting-Date: Sun, 3 Jan 2027 09:00:00 UTC\n\nx\n", 0);
  EXPECT_EQ(DateText(article.arrived()), "2027-01-03 12:00:00");
  // 2027-01-03 07:00:00 UTC, an hour after the writing.
  article.Parse(date + "\nx\n", 1798959600 + 3600);
  EXPECT_EQ(DateText(article.arrived()), "2027-01-03 11:00:00");
  article.Parse(date + "\nx\n");
  EXPECT_EQ(article.arrived(), MsgDateTime());
  // No date: written when it arrived, in UTC.
  article.Parse("Subject: x\n\nx\n", 1798959600);
  EXPECT_FALSE(article.has_date());
  EXPECT_EQ(DateText(article.written()), "2027-01-03 07:00:00");
  article.Parse("Subject: x\n\nx\n");
  EXPECT_EQ(DateText(article.written()), "1970-01-01 00:00:00");
}

TEST(NewsArticleTest, FtnFieldsBecomeKludgeLinesInHeaderOrder) {
  NewsArticle article;
  article.Parse(
      "Path: gate!not-for-mail\n"
      "X-FTN-PID: GoldED+/LNX 1.1.5\n"
      "X-FTN-MSGID: 2:5020/2.1 1234abcd\n"
      "x-ftn-reply:   2:5020/9 0000beef  \n"
      "X-FTN-TID: hpt/lnx 1.9\n"
      "X-FTN-Kludge: TZUTC: 0300\n"
      "X-FTN-Kludge: RESCANNED 2:5020/1\n"
      "X-FTN-CHRS: CP866 2\n"
      "X-FTN-Seen-By: 5020/1 2\n"
      "X-FTN-Tearline: GoldED+/LNX 1.1.5\n"
      "X-FTN-Origin: Moscow (2:5020/2.1)\n"
      "\n"
      "Hello.\n> quoted\n");
  EXPECT_EQ(article.kludges(),
            "\x01PID: GoldED+/LNX 1.1.5\r\x01MSGID: 2:5020/2.1 1234abcd\r"
            "\x01REPLY: 2:5020/9 0000beef\r\x01TID: hpt/lnx 1.9\r\x01TZUTC: 0300\r"
            "\x01RESCANNED 2:5020/1\r\x01"
            "CHRS: CP866 2\r");
  ASSERT_NE(article.charset(), nullptr);
  EXPECT_EQ(article.charset()->name, "CP866");
  // FidoGate moves tearline and origin into the header: they come back
  // behind the body.
  EXPECT_EQ(Lines(article),
            (std::vector<std::string>{
                "\x01PID: GoldED+/LNX 1.1.5", "\x01MSGID: 2:5020/2.1 1234abcd",
                "\x01REPLY: 2:5020/9 0000beef", "\x01TID: hpt/lnx 1.9", "\x01TZUTC: 0300",
                "\x01RESCANNED 2:5020/1",
                "\x01"
                "CHRS: CP866 2",
                "Hello.", "> quoted", "--- GoldED+/LNX 1.1.5", " * Origin: Moscow (2:5020/2.1)"}));
}

TEST(NewsArticleTest, TearlineAndOriginInTheBodyStayAsTheyAre) {
  const std::string body = "Hello.\n--- GoldED\n * Origin: here (2:5020/1)\n";
  NewsArticle article;
  const std::string text = "X-FTN-Tearline: other\nX-FTN-Origin: other\n\n" + body;
  article.Parse(text);
  EXPECT_EQ(article.body(), body);
  EXPECT_EQ(article.trail(), "");
  // "(none)" is a tearline without a program; a body without a last line
  // end is not joined to it.
  article.Parse("X-FTN-Tearline: (none)\n\nHello.");
  EXPECT_EQ(article.trail(), "\r---\r");
  EXPECT_EQ(Lines(article), (std::vector<std::string>{"Hello.", "---"}));
}

TEST(NewsArticleTest, CharsetsAndEncodedWords) {
  const struct {
    std::string header;
    std::string subject;
    std::string from;
    std::string kludges;
  } cases[] = {
      // Content-Type's charset, in the program's name, as a CHRS line.
      {"Content-Type: text/plain; charset=koi8-r\nSubject: \xF0\xD2\xC9\xD7\xC5\xD4\n",
       "\xF0\xD2\xC9\xD7\xC5\xD4", "",
       "\x01"
       "CHRS: KOI8-R 2\r"},
      {"Content-Type: text/plain; charset=\"Windows-1251\"; format=flowed\n", "", "",
       "\x01"
       "CHRS: CP1251 2\r"},
      // A gateway that recodes keeps the old CHRS: Content-Type wins, and
      // the kludges of charsets are left out.
      {"X-FTN-CHRS: CP866 2\nX-FTN-Kludge: CODEPAGE: 866\nX-FTN-PID: Ed\n"
       "Content-Type: text/plain; charset=UTF-8\n",
       "", "",
       "\x01"
       "CHRS: UTF-8 4\r\x01PID: Ed\r"},
      // US-ASCII names no charset: the encoded words then do.
      {"Content-Type: text/plain; charset=us-ascii\nSubject: =?koi8-r?B?8NLJ18XU?=\n",
       "\xF0\xD2\xC9\xD7\xC5\xD4", "",
       "\x01"
       "CHRS: KOI8-R 2\r"},
      // Words in B and Q, adjacent words joined, blanks between text kept.
      {"Content-Type: text/plain; charset=koi8-r\n"
       "Subject: Re: =?koi8-r?Q?=F0=D2=C9?= =?koi8-r?q?=D7=C5=D4_x?= end\n"
       "From: =?KOI8-R?B?6dfBzg==?= <a@f1.n2.z2.fidonet.org>\n",
       "Re: \xF0\xD2\xC9\xD7\xC5\xD4 x end", "\xE9\xD7\xC1\xCE",
       "\x01"
       "CHRS: KOI8-R 2\r"},
      // Words in another charset are converted into the article's; a UTF-8
      // character split between two words is whole again.
      {"Content-Type: text/plain; charset=koi8-r\n"
       "Subject: =?utf-8?B?0J/RgNC4?= =?utf-8?B?0LI=?=\n"
       "From: =?windows-1251?Q?=C8=E2=E0=ED?= <a@b.c>\n",
       "\xF0\xD2\xC9\xD7", "\xE9\xD7\xC1\xCE",
       "\x01"
       "CHRS: KOI8-R 2\r"},
      {"Content-Type: text/plain; charset=utf-8\nSubject: =?ISO-8859-5?Q?=BF=E0=D8?=\n",
       "\xD0\x9F\xD1\x80\xD0\xB8", "",
       "\x01"
       "CHRS: UTF-8 4\r"},
      // Without a charset the first encoded word names it; an unknown
      // charset's words are taken as their bytes.
      {"Subject: =?utf-8?Q?=D0=9F?= =?x-unknown?Q?=FF?=\n", "\xD0\x9F\xFF", "",
       "\x01"
       "CHRS: UTF-8 4\r"},
      // Not encoded words: left as they are.
      {"Subject: =?koi8-r?X?abc?= =?koi8-r?B?abc =?=\n", "=?koi8-r?X?abc?= =?koi8-r?B?abc =?=", "",
       ""},
      // The FidoNet kludges name the charset when MIME does not.
      {"X-FTN-CHRS: CP866 2\nSubject: =?koi8-r?B?8NLJ18XU?=\n", "\x8F\xE0\xA8\xA2\xA5\xE2", "",
       "\x01"
       "CHRS: CP866 2\r"},
  };
  NewsArticle article;
  for (const auto& row : cases) {
    article.Parse(row.header + "\nbody\n");
    EXPECT_EQ(article.subject(), row.subject) << row.header;
    if (!row.from.empty()) {
      EXPECT_EQ(article.from(), row.from) << row.header;
    }
    EXPECT_EQ(article.kludges(), row.kludges) << row.header;
  }
}

TEST(NewsArticleTest, EncodedBodiesAreDecoded) {
  const struct {
    std::string header;
    std::string body;
    std::string decoded;
  } cases[] = {
      {"Content-Transfer-Encoding: quoted-printable\n",
       "Caf=C3=A9 =\nsoft break=20\n=3D> quote =  \r\nend=\n",
       "Caf\xC3\xA9 soft break \n=> quote end"},
      {"Content-Transfer-Encoding: QUOTED-PRINTABLE\n", "bad =G1 =4", "bad =G1 =4"},
      {"Content-Transfer-Encoding: base64\n", "SGVs\nbG8K\nPiBx\ndW90ZQo=\n", "Hello\n> quote\n"},
      // Characters outside the alphabet are passed over, "=" ends the data.
      {"Content-Transfer-Encoding: base64\n", "SG!V*s bG8K=ignored", "Hello\n"},
      {"Content-Transfer-Encoding: 8bit\n", "=C3=A9\n", "=C3=A9\n"},
      // A multipart body: its first text part, with its own encoding.
      {"Content-Type: multipart/mixed;\n boundary=\"b-1\"\n",
       "Preamble.\n--b-1\r\nContent-Type: application/octet-stream\n\nAAAA\n"
       "--b-1\nContent-Type: text/plain; charset=koi8-r\nContent-Transfer-Encoding:\n"
       " quoted-printable\n\n=F0=D2=C9\n> q\n--b-1\nContent-Type: text/plain\n\nno\n--b-1--\n",
       "\xF0\xD2\xC9\n> q"},
      {"Content-Type: multipart/mixed; boundary=b\n", "--b\n\nuntyped part\n--b--", "untyped part"},
      // No boundary, no text part, no part at all: the body as it stands.
      {"Content-Type: multipart/mixed\n", "--b\n\nx\n", "--b\n\nx\n"},
      {"Content-Type: multipart/mixed; boundary=b\n", "--b\nContent-Type: image/png\n\nx\n--b--\n",
       "--b\nContent-Type: image/png\n\nx\n--b--\n"},
      {"Content-Type: multipart/mixed; boundary=b\n", "--b--\n--b\n\nx", "--b--\n--b\n\nx"},
      {"Content-Type: multipart/mixed; boundary=b\n", "--b", "--b"},
  };
  NewsArticle article;
  for (const auto& row : cases) {
    const std::string text = row.header + "\n" + row.body;
    article.Parse(text);
    EXPECT_EQ(article.body(), row.decoded) << row.body;
  }
  // The charset of the text part names the article's.
  const std::string multipart =
      "Content-Type: multipart/alternative; boundary=\"=_x\"\n\n--=_x\n"
      "Content-Type: text/plain; charset=windows-1251\n\nbody\n--=_x--\n";
  article.Parse(multipart);
  EXPECT_EQ(article.kludges(),
            "\x01"
            "CHRS: CP1251 2\r");
  EXPECT_EQ(article.body(), "body");
}

TEST(NewsArticleTest, HostileInputStaysBounded) {
  NewsArticle article;
  // Folded fields are unfolded; a folded line without a field is passed
  // over.
  article.Parse(" lost\nSubject: a\n\tlong\n  subject\nFrom: Ivan\n Petrov <x@y.z>\n\nbody\n");
  EXPECT_EQ(article.subject(), "a\tlong  subject");
  EXPECT_EQ(article.from(), "Ivan Petrov");
  // A huge field is cut; so is the number of kludge lines.
  std::string header = "Subject: " + std::string(100000, 'x') + "\n";
  for (int i = 0; i < 1000; ++i) header += "X-FTN-Kludge: K" + std::to_string(i) + "\n";
  header += "\nbody\n";
  article.Parse(header);
  EXPECT_EQ(article.subject().size(), NewsArticle::kMaxFieldSize - 1);
  EXPECT_EQ(Lines(article).size(), NewsArticle::kMaxKludgeLines + 1);
  // No blank line: the body begins at the first line that is no field; an
  // article of fields alone has no body.
  article.Parse("Subject: s\nThis is the text.\n> quoted\n");
  EXPECT_EQ(article.subject(), "s");
  EXPECT_EQ(article.body(), "This is the text.\n> quoted\n");
  article.Parse("Subject: s\nFrom: f");
  EXPECT_EQ(article.body(), "");
  EXPECT_EQ(article.from(), "f");
  // Line ends and NUL inside kludge values cannot make lines of their own.
  article.Parse("X-FTN-PID: a\rb\0c\nX-FTN-MSGID: 2:5020/1\r\n 1\n\n"s);
  EXPECT_EQ(article.kludges(), "\x01PID: a b c\r\x01MSGID: 2:5020/1 1\r");
  // A CR ending the kludge lines and an LF opening the body stay two line
  // ends.
  article.Parse("X-FTN-PID: a\n\n\nsecond\n");
  EXPECT_EQ(Lines(article), (std::vector<std::string>{"\x01PID: a", "", "second"}));
  // Broken encoded words and mailboxes.
  article.Parse("Subject: =?\nFrom: <<<\"\\\nX-Comment-To: (((\n\n");
  EXPECT_EQ(article.subject(), "=?");
  article.Parse("From: =?utf-8?B?====?= <a@p1.f.n.z.fidonet.org>\n\n");
  EXPECT_EQ(article.from(), "");
  EXPECT_EQ(AddressText(article.from_address()), "");
  article.Parse("");
  EXPECT_EQ(article.to(), "All");
  // Overview data: fields alone, lines that are no fields passed over.
  article.ParseHeader("Subject: s\nnot a field\nFrom: A B <A.B@f1.n2.z3.fidonet.org>\n");
  EXPECT_EQ(article.subject(), "s");
  EXPECT_EQ(AddressText(article.from_address()), "3:2/1");
  EXPECT_EQ(article.body(), "");
}

TEST(NewsArticleTest, MimeCharsetNames) {
  const struct {
    std::string_view mime;
    std::string_view program;  // empty: none
  } cases[] = {{"koi8-r", "KOI8-R"},      {"KOI8-U", "KOI8-U"}, {"windows-1251", "CP1251"},
               {"utf-8", "UTF-8"},        {"UTF8", "UTF-8"},    {"ibm866", "CP866"},
               {"x-cp866", "CP866"},      {"cp866", "CP866"},   {"iso-8859-1", "LATIN-1"},
               {"\"us-ascii\"", "ASCII"}, {"iso-8859-5", ""},   {"", ""}};
  for (const auto& row : cases) {
    const Charset* charset = MimeCharset(row.mime);
    EXPECT_EQ(charset == nullptr ? std::string_view() : charset->name, row.program) << row.mime;
  }
}

}  // namespace
}  // namespace zendra
