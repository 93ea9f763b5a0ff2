/*
 * Checks how a finished report text becomes messages ready to post. The text is cut into lines,
 * the lines are grouped into parts under a byte limit, and each part is wrapped in control lines,
 * a tearline and an origin line. The first tests take these steps one at a time; the last runs
 * them together through BuildReportMessages, so a failure there alone points to the assembly.
 */
#include "report/report_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/msg_base.h"

namespace zendra {
namespace {

using Lines = std::vector<std::string>;

// Writes parts as one string to compare: a blank line shows as an extra "|", and a part without
// lines as "[]".
std::string Joined(const std::vector<Lines>& parts) {
  std::string text;
  for (const Lines& part : parts) {
    text += "[";
    for (const std::string& line : part) text += line + "|";
    text += "]";
  }
  return text;
}

// A line end closes a line and does not open another, so a final one adds no blank line, and
// "\r\n" counts once.
TEST(ReportMessageTest, ReportLinesTakeEveryLineEnd) {
  EXPECT_EQ(ReportLines("a\r\nb\r\n\r\nc"), (Lines{"a", "b", "", "c"}));
  EXPECT_EQ(ReportLines("a\nb\rc\r\n"), (Lines{"a", "b", "c"}));
  EXPECT_EQ(ReportLines(""), Lines{});
  EXPECT_EQ(ReportLines("\r\n\r\n"), (Lines{"", ""}));
}

TEST(ReportMessageTest, SplitsAtLineEndsPreferringABlankLineLate) {
  struct Case {
    Lines lines;
    size_t limit;
    std::string parts;
  };
  // Each line costs its length plus one for its end: "aaa" and "bbb" take 4 + 4 and just fill 8.
  // With a limit of 5, pieces hold 4 characters, and the rest, "89", shares its part with "c".
  const Case cases[] = {
      {{"aaa", "bbb"}, 8, "[aaa|bbb|]"},
      {{"aaa", "bbb", "c"}, 8, "[aaa|bbb|][c|]"},
      {{}, 8, "[]"},
      // A blank line that ends in the last quarter (at 16 of 20) is cut behind.
      {{"aaaaaaaaaa", "bbbb", "", "ccc", "dd"}, 20, "[aaaaaaaaaa|bbbb||][ccc|dd|]"},
      // One that ends earlier (at 3 of 20) is not: the part is filled.
      {{"aa", "", "bbbbbbbbbbbb", "ccc", "dd"}, 20, "[aa||bbbbbbbbbbbb|][ccc|dd|]"},
      // A line longer than a message goes in pieces.
      {{"ab", "0123456789", "c"}, 5, "[ab|][0123|][4567|][89|c|]"},
  };
  for (const Case& row : cases) {
    const std::vector<Lines> parts = SplitReportLines(row.lines, row.limit);
    EXPECT_EQ(Joined(parts), row.parts) << row.limit;
    Lines rejoined;
    for (const Lines& part : parts) {
      size_t size = 0;
      for (const std::string& line : part) size += line.size() + 1;
      EXPECT_LE(size, row.limit) << row.parts;
    }
  }
}

TEST(ReportMessageTest, OriginLineKeepsTheAddressWhole) {
  EXPECT_EQ(OriginLine("Zendra Station", {2, 5020, 1, 0}), " * Origin: Zendra Station (2:5020/1)");
  // The name gives way, not the address: 79 less 11 for " * Origin: " and 17 for the address with
  // its blank leaves 51 of the 100 x.
  const std::string line = OriginLine(std::string(100, 'x'), {2, 5020, 1234, 56});
  EXPECT_EQ(line.size(), 79u);
  EXPECT_TRUE(line.ends_with("x (2:5020/1234.56)")) << line;
}

// The offset comes in minutes and is written as hours and minutes: 330 = 5 * 60 + 30 gives 0530.
TEST(ReportMessageTest, TzutcHasFourDigitsAndNoPlus) {
  EXPECT_EQ(TzutcText(0), "0000");
  EXPECT_EQ(TzutcText(180), "0300");
  EXPECT_EQ(TzutcText(330), "0530");
  EXPECT_EQ(TzutcText(-300), "-0500");
  EXPECT_EQ(TzutcText(-570), "-0930");
}

TEST(ReportMessageTest, MessagesCarryKludgesTextTearlineAndOrigin) {
  ReportMessageSettings settings;
  settings.area = "R50.STAT";
  settings.from = "Zendra";
  settings.to = "All";
  settings.subject = "Weekly statistics";
  settings.origin = "Zendra Station";
  settings.address = {2, 5020, 1, 0};
  settings.charset = "CP866";
  // "First" and "Second" with their ends take 6 + 7 = 13 bytes, an exact fit, so "Third" starts
  // the second message.
  settings.split_bytes = 13;
  MsgDateTime written;
  written.year = 2026;
  written.month = 12;
  written.day = 16;
  const std::vector<OutgoingMsg> messages =
      BuildReportMessages("First\r\nSecond\r\nThird\r\n", settings, written, 60, 0x6760a0fe);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].subject, "Weekly statistics (1/2)");
  EXPECT_EQ(messages[1].subject, "Weekly statistics (2/2)");
  // The literal is broken before CHRS because the C would otherwise be read as another digit of
  // the hex escape.
  const std::string kludges = "\x01PID: Zendra 0.3.4a\r\x01TZUTC: 0100\r\x01" "CHRS: CP866 2\r";
  const std::string tail = "--- Zendra 0.3.4a\r * Origin: Zendra Station (2:5020/1)\r";
  EXPECT_EQ(messages[0].text,
            "\x01MSGID: 2:5020/1 6760a0fe\r" + kludges + "First\rSecond\r" + tail);
  // Each part takes the next serial, so a report uses as many serials as it has parts.
  EXPECT_EQ(messages[1].text, "\x01MSGID: 2:5020/1 6760a0ff\r" + kludges + "Third\r" + tail);
  for (const OutgoingMsg& message : messages) {
    EXPECT_EQ(message.area, "R50.STAT");
    EXPECT_EQ(message.written, written);
    EXPECT_EQ(message.arrived, written);
    EXPECT_EQ(message.orig, settings.address);
    EXPECT_EQ(message.attributes, kAttrLocal);
  }

  // One part: the subject as configured; a long one makes room for the
  // part number.
  settings.split_bytes = 16 * 1024;
  EXPECT_EQ(BuildReportMessages("x\r\n", settings, written, 0, 1)[0].subject, "Weekly statistics");
  settings.subject = std::string(80, 's');
  settings.split_bytes = 2;
  const std::vector<OutgoingMsg> long_subject =
      BuildReportMessages("x\r\ny\r\n", settings, written, 0, 1);
  // The 80 characters are cut to 65 before the 6 of " (2/2)" are added, 71 in all, so the part
  // number survives.
  EXPECT_EQ(long_subject[1].subject, std::string(65, 's') + " (2/2)");
}

}  // namespace
}  // namespace zendra
