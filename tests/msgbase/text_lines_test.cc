// Lines read in place from a text in pieces are the lines ReadTextLine
// reads from the same text in one stream, wherever the text is cut.
#include "msgbase/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/msg_base.h"
#include "msgbase/msg_stream.h"

namespace zendra {
namespace {

using std::string_literals::operator""s;

// Gives the reference result. The loop runs until the position reaches the size, so the stream is
// put back to 0 after writing, and an empty text gives no lines at all, not one empty line.
std::vector<std::string> StreamLines(const std::string& text) {
  MemoryStream stream;
  stream.Write(text.data(), text.size());
  stream.Seek(0);
  std::vector<std::string> lines;
  std::string line;
  while (stream.GetPos() < stream.GetSize()) {
    ReadTextLine(stream, stream.GetSize(), line, kLineBufferSize);
    lines.push_back(line);
  }
  return lines;
}

// Reads from the current position to the end, so a second call gives lines only after Rewind. Next
// takes the number of characters to keep, hence one less than the buffer size ReadTextLine gets.
std::vector<std::string> PieceLines(TextLines& text) {
  std::vector<std::string> lines;
  std::string_view line;
  while (text.Next(line, kLineBufferSize - 1)) lines.emplace_back(line);
  return lines;
}

TEST(TextLinesTest, EveryCutGivesTheLinesOfTheWholeText) {
  const std::string long_line(300, 'x');
  const std::string cases[] = {
      "",         "a",           "a\r",         "a\r\n",          "a\n\r",
      "\r\n\r\n", "\r",          "\n\nb",       "a\0b\r"s,        "a\rb\r\nc",
      "\x01PID: x\r\nbody\r",    long_line + "\ry", "q\r" + long_line + "\r\n",
      // Other control characters (tabs, ^A, form feeds) beside and between
      // line ends, within lines long enough to be searched in blocks.
      "\x01MSGID: 2:5020/1 1\r\x01PID: Ed\t\x0b\x0c\x01 and more text after it\r\nnext\r",
      "tab\tafter\ttab\there\x01\x02\x03\x04\x05\x06\x07\x08\x0e and then\0end of it all\n"s,
      "0123456789>abcdefghij\r01234567890>abcdefghij\rab\r> quoted line long enough\r",
      "x>\r\tAB> tabbed quote line\r\x01MSGID: >\r>",
  };
  for (const std::string& text : cases) {
    const std::vector<std::string> expected = StreamLines(text);
    // Both cuts run up to and including the size, so each piece is also tried empty, and a cut
    // falls between a \r and its \n. For "a\r\n", three characters, that makes 4 + 3 + 2 + 1 = 10
    // ways to cut.
    for (size_t cut1 = 0; cut1 <= text.size(); ++cut1) {
      for (size_t cut2 = cut1; cut2 <= text.size(); ++cut2) {
        TextLines lines;
        const std::string_view whole(text);
        lines.Set(whole.substr(0, cut1), whole.substr(cut1, cut2 - cut1), whole.substr(cut2));
        ASSERT_EQ(lines.size(), text.size());
        ASSERT_EQ(PieceLines(lines), expected) << testing::PrintToString(text) << " cut at "
                                               << cut1 << " and " << cut2;
        lines.Rewind();
        ASSERT_EQ(PieceLines(lines), expected) << "after Rewind";
        std::vector<std::string> walked;
        // No Rewind comes before this: PieceLines has just read to the end, so ForEach has to
        // start from the first line on its own.
        lines.ForEach(kLineBufferSize - 1,
                      [&walked](std::string_view line) { walked.emplace_back(line); });
        ASSERT_EQ(walked, expected) << "ForEach, cut at " << cut1 << " and " << cut2;
      }
    }
  }
}

TEST(TextLinesTest, EndsAndStaysAtTheEnd) {
  TextLines lines;
  lines.Set("one\r", "two");
  std::string line;
  ASSERT_TRUE(lines.Next(line, 2));
  EXPECT_EQ(line, "on");
  // The limit of 2 cut "one" to "on"; the rest of that line is dropped, so the next line is "two"
  // and not "e".
  ASSERT_TRUE(lines.Next(line, 255));
  EXPECT_EQ(line, "two");
  EXPECT_FALSE(lines.Next(line, 255));
  EXPECT_FALSE(lines.Next(line, 255));
  lines.Clear();
  EXPECT_EQ(lines.size(), 0u);
  EXPECT_FALSE(lines.Next(line, 255));
}

}  // namespace
}  // namespace zendra
