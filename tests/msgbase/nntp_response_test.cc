// The pieces of a news server's answers: status lines, lines cut out of
// the bytes as they come, multi-line blocks, each bounded.
#include "msgbase/nntp_response.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zendra {
namespace {

// A status line is three digits from 100 to 599, then either the end or a space and the text.
// "205" and "480 " both give an empty text, while "2000 four digits" fails because its fourth
// character is no space.
TEST(NntpStatusTest, ReadsThreeDigitsAndTheText) {
  struct Case {
    const char* line;
    bool ok;
    int code;
    const char* text;
  } const cases[] = {
      {"200 news.example.org ready", true, 200, "news.example.org ready"},
      {"211 12 1 12 fido7.su.linux", true, 211, "12 1 12 fido7.su.linux"},
      {"205", true, 205, ""},
      {"480 ", true, 480, ""},
      {"099 low", false, 0, ""},
      {"600 high", false, 0, ""},
      {"20x nope", false, 0, ""},
      {"2000 four digits", false, 0, ""},
      {"20", false, 0, ""},
      {"", false, 0, ""},
  };
  for (const Case& c : cases) {
    NntpStatus status;
    EXPECT_EQ(ParseNntpStatus(c.line, status), c.ok) << c.line;
    // For a refused line only the result is checked; what the status holds then is left open.
    if (!c.ok) continue;
    EXPECT_EQ(status.code, c.code) << c.line;
    EXPECT_EQ(status.text, c.text) << c.line;
  }
}

// Takes all the complete lines out of the buffer. Each is copied at once, because a string_view
// does not own its bytes and the buffer may reuse them on later calls.
std::vector<std::string> Lines(NntpLineBuffer& buffer) {
  std::vector<std::string> lines;
  std::string_view line;
  while (buffer.NextLine(line)) lines.emplace_back(line);
  return lines;
}

TEST(NntpLineBufferTest, LinesEndAtLfWhereverTheBytesAreCut) {
  const std::string bytes = "200 hello\r\n215 list\r\na 1 1 y\nb 2 1 y\r\n.\r\n";
  // Every cut of the bytes into two parts gives the same lines.
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    NntpLineBuffer buffer;
    buffer.Feed(bytes.substr(0, cut));
    std::vector<std::string> lines = Lines(buffer);
    buffer.Feed(bytes.substr(cut));
    for (std::string& line : Lines(buffer)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"200 hello", "215 list", "a 1 1 y", "b 2 1 y", "."}))
        << cut;
    EXPECT_EQ(buffer.pending(), 0u);
  }
}

TEST(NntpLineBufferTest, ALineOverTheCapKeepsItsHeadAndTheBufferStaysBounded) {
  NntpLineBuffer buffer(8);
  buffer.Feed("one\n0123456789abcdef");
  // A server that never ends the line costs no more memory, whether or
  // not the lines before it were taken.
  for (int i = 0; i < 1000; ++i) buffer.Feed(std::string(1000, 'x'));
  // Twelve is "one" with its LF, 4 bytes, and the first 8 bytes of the endless line. The million
  // bytes fed after them are dropped.
  EXPECT_LE(buffer.pending(), 12u);
  EXPECT_EQ(Lines(buffer), (std::vector<std::string>{"one"}));
  // The cap counts the line without its CR LF. So "01234567" fits whole and "0123456789" is cut to
  // the same text, and the "tail" that ends the first long line belongs to the dropped part.
  buffer.Feed("tail\r\nshort\r\n01234567\r\n0123456789\r\n");
  EXPECT_EQ(Lines(buffer), (std::vector<std::string>{"01234567", "short", "01234567", "01234567"}));
}

TEST(NntpBlockTest, TakesOffTheDotStuffingAndEndsAtTheLoneDot) {
  NntpBlock block;
  EXPECT_EQ(block.TakeLine("line"), NntpBlock::Step::kMore);
  EXPECT_EQ(block.TakeLine("..dotted"), NntpBlock::Step::kMore);
  EXPECT_EQ(block.TakeLine(".."), NntpBlock::Step::kMore);
  EXPECT_EQ(block.TakeLine(""), NntpBlock::Step::kMore);
  EXPECT_EQ(block.TakeLine("."), NntpBlock::Step::kDone);
  // A leading dot is taken off when more follows, so ".." is a line of one dot and only "." alone
  // ends the block. That last line is neither stored nor counted, and the empty line before it is
  // kept as a bare LF.
  EXPECT_EQ(block.text(), "line\n.dotted\n.\n\n");
  EXPECT_EQ(block.lines(), 4u);
  std::vector<std::string> lines;
  ForEachBlockLine(block.text(), [&lines](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(lines, (std::vector<std::string>{"line", ".dotted", ".", ""}));
}

TEST(NntpBlockTest, ABlockPastItsCapIsRefused) {
  NntpBlock block(10);
  EXPECT_EQ(block.TakeLine("12345"), NntpBlock::Step::kMore);
  // The cap includes the LF stored with each line: "12345" takes 6 bytes, and "1234" would take 5
  // more, which makes 11 against a cap of 10. The refused line leaves the text as it was.
  EXPECT_EQ(block.TakeLine("1234"), NntpBlock::Step::kTooLarge);
  EXPECT_EQ(block.text(), "12345\n");
}

TEST(ArticleNumberTest, DigitsAloneUpToTheLargestNumber) {
  int64_t number = 0;
  EXPECT_TRUE(ParseArticleNumber("9223372036854775807", number));
  EXPECT_EQ(number, INT64_MAX);
  // One above the largest int64_t has to be refused rather than wrapped round to a negative
  // number. The twenty nines on the next line would not fit an unsigned 64-bit number either.
  EXPECT_FALSE(ParseArticleNumber("9223372036854775808", number));
  EXPECT_FALSE(ParseArticleNumber("99999999999999999999", number));
  EXPECT_FALSE(ParseArticleNumber("-1", number));
  EXPECT_FALSE(ParseArticleNumber("", number));
  EXPECT_FALSE(ParseArticleNumber("12a", number));
}

}  // namespace
}  // namespace zendra
