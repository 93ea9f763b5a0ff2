// End-to-end runs over a news spool: the same messages, written once as the
// articles a FidoNet gateway puts into a spool and once into a JAM base,
// give the same report; with usedatafile the next run counts only the
// articles that came since.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

#include "msgbase/jam_format.h"
#include "tests/support/jam_base_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace zendra {
namespace {

// One message of the list both sources are made from.
struct Letter {
  std::string from;
  std::string host;   // the From's FidoNet host, without the domain
  std::string msgid;  // the MSGID's address and serial
  std::string to;
  std::string subject;      // as the JAM base stores it
  // It has to encode the same bytes as subject, because the JAM base stores subject raw and the
  // two reports are compared whole.
  std::string subject_b64;  // non-empty: the article's subject is this KOI8-R encoded word
  int day;
  int hour;
  // Hours from writing to arrival: the article carries them in Injection-Date, the JAM message in
  // its processing date.
  int delay_hours;
  std::string pid;
  // Lines without their ends. With gate_trail set, the last two have to be the tearline and the
  // origin, since ArticleOf cuts them off by position.
  std::vector<std::string> body;
  bool gate_trail = false;  // tearline and origin in FidoGate's fields
  bool base64 = false;      // the article's body in base64
};

// Each letter takes another way through ArticleOf: the first is plain, the second has its tearline
// and origin moved into header fields, the third has an encoded subject and a base64 body. The
// third is written on day 2 at 23:00 and arrives 5 hours later, so its two dates fall on different
// days.
const std::vector<Letter>& FirstLetters() {
  static const std::vector<Letter> letters = {
      {"Ivan Petrov",
       "p1.f2.n5020.z2",
       "2:5020/2.1 11111111",
       "All",
       "Kernel 6.1",
       "",
       1,
       9,
       2,
       "GoldED+/LNX 1.1.5",
       {"Hello, All!", "", "Who runs kernel 6.1?", "--- GoldED+/LNX 1.1.5",
        " * Origin: Moscow (2:5020/2.1)"}},
      {"Sergey Ivanov",
       "f3.n5020.z2",
       "2:5020/3 22222222",
       "Ivan Petrov",
       "Re: Kernel 6.1",
       "",
       1,
       14,
       1,
       "hpt/lnx 1.9",
       {"IP> Who runs kernel 6.1?", "", "I do.", "--- hpt", " * Origin: Home (2:5020/3)"},
       true},
      {"Anna Smirnova",
       "f4.n5030.z2",
       "2:5030/4 33333333",
       "All",
       "\xF0\xD2\xC9\xD7\xC5\xD4",  // "Привет" in KOI8-R
       "8NLJ18XU",
       2,
       23,
       5,
       "",
       {"A question.", "> quoted", "> twice", "--- Msged", " * Origin: Spb (2:5030/4)"},
       false,
       true},
  };
  return letters;
}

// Boris writes only here and Sergey Ivanov only in FirstLetters; the test tells by these two names
// which letters a report has counted.
const std::vector<Letter>& LaterLetters() {
  static const std::vector<Letter> letters = {
      {"Ivan Petrov",
       "p1.f2.n5020.z2",
       "2:5020/2.1 44444444",
       "Anna Smirnova",
       "Answers",
       "",
       3,
       8,
       3,
       "GoldED+/LNX 1.1.5",
       {"Two answers.", "--- GoldED+/LNX 1.1.5", " * Origin: Moscow (2:5020/2.1)"}},
      {"Boris",
       "f9.n5020.z2",
       "2:5020/9 55555555",
       "All",
       "Answers",
       "",
       3,
       12,
       1,
       "",
       {"And mine.", "--- ", " * Origin: Nowhere (2:5020/9)"}},
  };
  return letters;
}

// Seconds of a date and time of December 2026, as a clock shows it.
uint32_t ClockSeconds(int day, int hour) {
  // Zeroed so that minutes, seconds and the daylight saving flag are 0 and do not vary from run to
  // run.
  struct tm t = {};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = day;
  t.tm_hour = hour;
  // timegm takes the fields as they stand, so the time zone of the test process does not shift
  // them. The result is a clock reading without a zone.
  return static_cast<uint32_t>(timegm(&t));
}

// The zone is appended as text and shifts nothing, so the caller passes seconds already moved to
// that zone. Day 1, hour 9 with "+0300" gives "Tue, 01 Dec 2026 09:00:00 +0300".
std::string RfcDate(uint32_t seconds, const char* zone) {
  const time_t at = seconds;
  struct tm t;
  gmtime_r(&at, &t);
  char text[64];
  strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S ", &t);
  return text + std::string(zone);
}

std::string Base64(std::string_view bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // The cast to unsigned char keeps a byte above 0x7F from being sign-extended over the
    // neighbouring bits where char is signed.
    uint32_t bits = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) bits |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) bits |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[bits >> 18 & 63];
    out += kAlphabet[bits >> 12 & 63];
    // A last group of one byte ends in two "=", one of two bytes in a single "=".
    out += i + 1 < bytes.size() ? kAlphabet[bits >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[bits & 63] : '=';
    // 57 bytes make 19 groups, or 76 characters, the longest line MIME allows; the group starting
    // at offset 54 is the last of a line. The 65-byte body of the third letter gives one full line
    // and a second of 12 characters.
    if (i % 57 == 54) out += '\n';
  }
  return out + "\n";
}

// The article a gateway writes: written at +0300, injected `delay_hours`
// later.
std::string ArticleOf(const Letter& letter) {
  std::string local = letter.from;
  for (char& c : local) c = c == ' ' ? '.' : c;
  const uint32_t written = ClockSeconds(letter.day, letter.hour);
  std::string text = "Path: gate.example.org!not-for-mail\n";
  text += "From: " + letter.from + " <" + local + "@" + letter.host + ".fidonet.org>\n";
  text += "Newsgroups: fido7.su.linux\n";
  text +=
      "Subject: " +
      (letter.subject_b64.empty() ? letter.subject : "=?koi8-r?B?" + letter.subject_b64 + "?=") +
      "\n";
  text += "Date: " + RfcDate(written, "+0300") + "\n";
  // Taking off 3 hours turns the +0300 clock into UTC before the delay is added: written at 9:00
  // with a delay of 2 hours, the first letter is injected at 08:00 +0000.
  text +=
      "Injection-Date: " + RfcDate(written - 3 * 3600 + letter.delay_hours * 3600, "+0000") + "\n";
  // The serial behind the last blank of the MSGID becomes the Message-ID: "2:5020/2.1 11111111"
  // gives <11111111@gate>. Letters therefore need serials of their own.
  text += "Message-ID: <" + letter.msgid.substr(letter.msgid.rfind(' ') + 1) + "@gate>\n";
  // A letter to All goes without the field, so the equal reports also show that a missing receiver
  // counts as All.
  if (letter.to != "All") text += "X-Comment-To: " + letter.to + "\n";
  text += "X-FTN-MSGID: " + letter.msgid + "\n";
  if (!letter.pid.empty()) text += "X-FTN-PID: " + letter.pid + "\n";
  std::vector<std::string> body = letter.body;
  // The offsets skip "--- " (4 characters) and " * Origin: " (11), so "--- hpt" leaves "hpt". Both
  // lines then leave the body and stand in the header alone.
  if (letter.gate_trail) {
    text += "X-FTN-Tearline: " + body[body.size() - 2].substr(4) + "\n";
    text += "X-FTN-Origin: " + body.back().substr(11) + "\n";
    body.resize(body.size() - 2);
  }
  std::string body_text;
  for (const std::string& line : body) body_text += line + "\n";
  // These fields have to be added before the blank line that ends the header, and the encoding
  // comes after the trail was cut so that it covers the final body.
  if (letter.base64) {
    text += "MIME-Version: 1.0\nContent-Transfer-Encoding: base64\n";
    body_text = Base64(body_text);
  }
  return text + "\n" + body_text;
}

test::JamTestMessage JamMessageOf(const Letter& letter) {
  test::JamTestMessage message;
  // The subject bytes are KOI8-R here, and JAM text carries no character set of its own, so the
  // kludge names it as the encoded word does in the article.
  if (!letter.subject_b64.empty()) message.Add(jam::kFtsKludge, "CHRS: KOI8-R 2");
  message.Add(jam::kSenderName, letter.from).Add(jam::kReceiverName, letter.to);
  message.Add(jam::kSubject, letter.subject).Add(jam::kMsgId, letter.msgid);
  if (!letter.pid.empty()) message.Add(jam::kPid, letter.pid);
  // The body keeps its tearline and origin even with gate_trail set; the program has to find the
  // same facts in the article's header fields.
  for (const std::string& line : letter.body) message.text += line + "\r";
  message.date_written = ClockSeconds(letter.day, letter.hour);
  // Both JAM dates are clock readings in the writer's zone, so the delay is added without the 3
  // hours that ArticleOf takes off for UTC.
  message.date_processed = message.date_written + letter.delay_hours * 3600;
  return message;
}

class NewsSpoolEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* run : {"jam", "news"}) {
      const std::string directory = dir_.PathOf(run);
      ASSERT_TRUE(test::WriteTestFile(directory + "/Zendra.Lng",
                                      test::ReadTestFile(ZENDRA_BUILD_DIR "/Zendra.Lng")));
      ASSERT_TRUE(
          test::WriteTestFile(directory + "/Default.Tpl",
                              test::ReadTestFile(ZENDRA_SOURCE_DIR "/templates/Default.Tpl")));
      // The area source is the one difference between the two configurations, so a difference in
      // the reports comes from how the messages were read.
      const std::string areas = std::string(run) == "jam" ? "areafile areasbbs areas.bbs\r\n"
                                                          : "areafile newsspool spool\r\n";
      ASSERT_TRUE(test::WriteTestFile(
          directory + "/Zendra.Cfg",
          areas +
              "define ^SU\\.LINUX$\r\ndescription \"Linux\"\r\nout linux.rpt\r\nstatperiod *\r\n"
              "bytotal 20\r\nbyfrom 20\r\nbyto 20\r\nbysize 20\r\nbysubjects 20\r\nbydays\r\n"
              "bydayofweek\r\nbytime\r\nbyprograms 10\r\nbynets 10\r\nbyquoters 10\r\n"
              "byfromto 10\r\nusedatafile\r\nend\r\n"));
    }
    ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("jam/areas.bbs"), "!jam/sulinux SU.LINUX\r\n"));
  }

  // Writes the spool and the JAM base with `letters`, the article files
  // numbered from `first_number`.
  void Write(const std::vector<Letter>& letters, int first_number) {
    // Numbers have to go on behind those of an earlier call, or the new articles overwrite the old
    // files and the next run finds nothing new.
    int number = first_number;
    for (const Letter& letter : letters) {
      ASSERT_TRUE(test::WriteTestFile(
          dir_.PathOf("news/spool/fido7/su/linux/" + std::to_string(number++)), ArticleOf(letter)));
      // jam_ keeps the letters of earlier calls, so the base written below holds old and new ones
      // together, as the spool directory does.
      jam_.Add(JamMessageOf(letter));
    }
    ASSERT_TRUE(jam_.Write(dir_.PathOf("jam/jam/sulinux")));
  }

  // The report of a run in `run`, without its line of creation.
  std::string Report(const std::string& run) {
    test::ProgramRun program;
    program.program = ZENDRA_BINARY;
    program.directory = dir_.PathOf(run);
    program.environment.emplace_back("TZ", "UTC");
    const test::ProgramResult result = test::RunProgram(program);
    // An EXPECT and not an ASSERT, since a fatal assertion cannot leave a function that returns a
    // value.
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_TRUE(test::ErrCopiesConsoleLines(result));
    std::string report = test::ReadTestFile(dir_.PathOf(run + "/linux.rpt"));
    const size_t created = report.find("Created ");
    // The line break stays. Without one behind "Created ", the length runs past the end and erase
    // stops at the end of the text.
    if (created != std::string::npos) report.erase(created, report.find('\n', created) - created);
    return report;
  }

  test::TempDir dir_;
  test::JamBaseBuilder jam_;
};

TEST_F(NewsSpoolEndToEndTest, CountsEqualThoseOfAJamBaseAndOnlyNewArticlesNext) {
  // Starting at 17 gives the articles the numbers 17 to 19, so the data file shows that real
  // article numbers are kept and not a count of messages.
  Write(FirstLetters(), 17);
  const std::string first = Report("news");
  EXPECT_EQ(first, Report("jam"));
  // Two reports that both lack the letters would be equal too, so names, program, subject and
  // address are looked for as well.
  for (const char* seen : {"Ivan Petrov", "Sergey Ivanov", "Anna Smirnova", "GoldED+/LNX",
                           "\xF0\xD2\xC9\xD7\xC5\xD4", "2:5020/2.1"}) {
    EXPECT_NE(first.find(seen), std::string::npos) << seen << "\n" << first;
  }
  // The data file keeps the article number behind the last one, as for a
  // JAM base one more than the highest.
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("news/Zendra.Dat")),
            std::string("\x08SU.LINUX\x14\0\0\0", 13));

  Write(LaterLetters(), 20);
  const std::string second = Report("news");
  EXPECT_EQ(second, Report("jam"));
  EXPECT_EQ(second.find("Sergey Ivanov"), std::string::npos) << second;
  EXPECT_NE(second.find("Boris"), std::string::npos) << second;
  // A length byte, the 8 characters of the tag and a four-byte number, low byte first, make 13.
  // Articles 20 and 21 leave 22 (0x16). The length is passed because the zero bytes would end a
  // plain string.
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("news/Zendra.Dat")),
            std::string("\x08SU.LINUX\x16\0\0\0", 13));
}

}  // namespace
}  // namespace zendra
