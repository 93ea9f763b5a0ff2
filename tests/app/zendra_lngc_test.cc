// The language compiler, run as a program: the source format and its errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "util/lang_table.h"

namespace zendra {
namespace {

// Runs the built compiler as a separate process, so the tests see just its exit code, error output
// and output file.
class LangCompilerTest : public ::testing::Test {
 protected:
  // Compiles `source` (written to src.txt) into out.lng.
  test::ProgramResult Compile(const std::string& source) {
    EXPECT_TRUE(test::WriteTestFile(dir_.PathOf("src.txt"), source));
    test::ProgramRun run;
    run.program = ZENDRA_BUILD_DIR "/zendra_lngc";
    // Both names are relative and resolve against run.directory. The compiler quotes the source
    // name as given, so expected messages can begin with "src.txt:" whatever the scratch directory
    // is called.
    run.arguments = {"src.txt", "out.lng"};
    run.directory = dir_.path();
    return test::RunProgram(run);
  }

  test::TempDir dir_;
};

TEST_F(LangCompilerTest, CompilesTextsInSourceOrder) {
  // 255 bytes is the longest text accepted. This line goes last and has no newline, so an
  // unterminated final line is covered too.
  const std::string longest = "30004 = \"" + std::string(255, 'a') + "\"";
  test::ProgramResult result = Compile(
      "# comment\r\n"
      "\r\n"
      "   # indented comment\n"
      "30044 = \"Processing %s... \"   # trailing comment\r\n"
      "30001 = \" \" \"\\xC4\" * 5 \"|\"\n"
      "30002=\"\\\\ \\\" \\r\\n \\t \\xda\\xDC\"\n"
      "-3 = \"\"\n"
      "30003 = \"x\" * 0 \"# not a comment\"\n" +
      longest);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  std::string bytes = test::ReadTestFile(dir_.PathOf("out.lng"));
  // substr throws when its start lies past the end, so a short file has to stop the test here.
  ASSERT_GE(bytes.size(), 8u);
  // The explicit length keeps the zero bytes, which would otherwise end the literal. The last four
  // bytes are the record count, low byte first: 6. In the record that follows, 5C 75 00 00 is
  // 0x755C = 30044 and 0x11 is the 17 bytes of text.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x33\x60\xD0\xF1\x06\x00\x00\x00", 8));
  // The first record as stored: number, length, text.
  EXPECT_EQ(bytes.substr(8, 5 + 17), std::string("\x5C\x75\x00\x00\x11", 5) + "Processing %s... ");

  LangTable table;
  ASSERT_TRUE(table.Load(dir_.PathOf("out.lng")));
  EXPECT_EQ(table.size(), 6u);
  EXPECT_EQ(table.LangText(30044), "Processing %s... ");
  // The repeat count applies to the piece just before it: one blank, five \xC4 bytes, then "|".
  EXPECT_EQ(table.LangText(30001), " \xC4\xC4\xC4\xC4\xC4|");
  EXPECT_EQ(table.LangText(30002), "\\ \" \r\n \t \xDA\xDC");
  EXPECT_EQ(table.LangText(-3), "");
  EXPECT_EQ(table.LangText(30003), "# not a comment");
  EXPECT_EQ(table.LangText(30004), std::string(255, 'a'));
}

TEST_F(LangCompilerTest, RejectsMalformedLines) {
  struct Case {
    const char* line;
    const char* message;
  };
  // Doubled backslashes reach the compiler as escapes, while the \t in "a\tb" is a real tab. "ab"
  // * 128 has a valid count but makes 256 bytes, one too many.
  const Case cases[] = {
      {"30044 \"text\"", "expected \"=\" after the number"},
      {"= \"text\"", "a line must begin with a text number"},
      {"abc = \"text\"", "a line must begin with a text number"},
      {"30044 =", "expected a quoted text after \"=\""},
      {"30044 = text", "expected a quoted text after \"=\""},
      {"30044 = \"open", "missing closing double quote"},
      {"30044 = \"a\" junk", "unexpected characters after the text"},
      {"30044 = \"\\q\"", "unknown escape \\q"},
      {"30044 = \"\\x4\"", "\\x needs two hexadecimal digits"},
      {"30044 = \"\\xG0\"", "\\x needs two hexadecimal digits"},
      {"30044 = \"a\\", "backslash at the end of the line"},
      {"30044 = \"a\tb\"", "control character in a text (write it as an escape)"},
      {"30044 = \"a\" *", "expected a repeat count after \"*\""},
      {"30044 = \"a\" * 256", "repeat count larger than 255"},
      {"30044 = \"ab\" * 128", "text longer than 255 bytes"},
      {"2147483648 = \"a\"", "text number out of range"},
      {"-2147483649 = \"a\"", "text number out of range"},
  };
  for (const Case& c : cases) {
    // The valid first line shows that errors carry the right line number and that one bad line
    // suppresses the whole output.
    test::ProgramResult result = Compile(std::string("1 = \"ok\"\n") + c.line + "\n");
    EXPECT_EQ(result.exit_code, 1) << c.line;
    EXPECT_EQ(result.err, std::string("src.txt:2: ") + c.message + "\n") << c.line;
    EXPECT_FALSE(test::TestFileExists(dir_.PathOf("out.lng"))) << c.line;
  }
}

TEST_F(LangCompilerTest, ReportsEveryBadLineAndRepeatedNumbers) {
  test::ProgramResult result =
      Compile("30046 = \"done.\"\n30044 = oops\n30046 = \"again\"\n2147483647 = \"max\"\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err,
            "src.txt:2: expected a quoted text after \"=\"\n"
            "src.txt:3: text number 30046 already given at line 1\n");
  EXPECT_FALSE(test::TestFileExists(dir_.PathOf("out.lng")));
}

TEST_F(LangCompilerTest, RefusesWrongArgumentsAndMissingSource) {
  test::ProgramRun run;
  run.program = ZENDRA_BUILD_DIR "/zendra_lngc";
  run.directory = dir_.path();
  test::ProgramResult result = test::RunProgram(run);
  // Exit code 2 means the run could not start on a source; malformed source gives 1.
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err, "Usage: zendra_lngc <source> <output>\n");

  run.arguments = {"missing.txt", "out.lng"};
  result = test::RunProgram(run);
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err, "missing.txt: cannot read the file\n");
  EXPECT_FALSE(test::TestFileExists(dir_.PathOf("out.lng")));
}

}  // namespace
}  // namespace zendra
