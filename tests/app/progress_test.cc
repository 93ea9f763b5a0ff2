// The progress character: drawn in place (character, backspace) while an
// area is read, but only when standard output is a terminal.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/lang_file_builder.h"
#include "tests/support/msg_file_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace zendra {
namespace {

// A *.MSG area of three messages written today (any date counts without a
// statperiod line).
void WriteArea(const test::TempDir& dir) {
  for (int n = 1; n <= 3; ++n) {
    ASSERT_TRUE(test::WriteTestFile(dir.PathOf("msg/" + std::to_string(n) + ".msg"),
                                    test::AnnToAllMsgFile()));
  }
  ASSERT_TRUE(test::WriteTestFile(dir.PathOf("areas.bbs"), "Fmsg R50\r\n"));
  ASSERT_TRUE(test::WriteTestFile(dir.PathOf("Zendra.Cfg"),
                                  "areafile areasbbs areas.bbs\r\n"
                                  "define R50\r\nout r50.rpt\r\nend\r\n"));
  ASSERT_TRUE(test::WriteTestFile(
      dir.PathOf("Zendra.Lng"),
      test::LangFileBuilder().Add(30044, "Area %s... ").Add(30046, "done.").Build()));
}

TEST(ProgressTest, DrawnOnlyOnATerminal) {
  test::TempDir dir;
  WriteArea(dir);
  test::ProgramRun run;
  run.program = ZENDRA_BINARY;
  run.directory = dir.path();
  const std::string terminal = test::RunProgramOnTerminal(run).out;
  // The first character shown, then turned at most ten times a second: how
  // often within three messages depends on the machine's speed, so only the
  // form is fixed here (the rate is ProgressSpinnerTest's).
  const std::string announce = "Area R50... ";
  size_t start = terminal.find(announce);
  ASSERT_NE(start, std::string::npos) << terminal;
  start += announce.size();
  size_t end = terminal.find("done.", start);
  ASSERT_NE(end, std::string::npos) << terminal;
  const std::string drawn = terminal.substr(start, end - start);
  ASSERT_GE(drawn.size(), 2u) << drawn;
  EXPECT_EQ(drawn.substr(0, 2), "\\\b");
  EXPECT_EQ(drawn.size() % 2, 0u) << drawn;
  for (size_t i = 0; i + 1 < drawn.size(); i += 2) {
    EXPECT_NE(std::string_view("\\|/-").find(drawn[i]), std::string_view::npos) << drawn;
    EXPECT_EQ(drawn[i + 1], '\b') << drawn;
  }

  test::ProgramResult redirected = test::RunProgram(run);
  EXPECT_NE(redirected.out.find("Area R50... done.\r\n"), std::string::npos) << redirected.out;
  EXPECT_EQ(redirected.out.find('\b'), std::string::npos);
}

// The log file gets the console line without the progress characters.
TEST(ProgressTest, NeverLogged) {
  test::TempDir dir;
  WriteArea(dir);
  ASSERT_TRUE(test::WriteTestFile(dir.PathOf("Zendra.Cfg"),
                                  "areafile areasbbs areas.bbs\r\nlogfile run.log\r\n"
                                  "define R50\r\nout r50.rpt\r\nend\r\n"));
  test::ProgramRun run;
  run.program = ZENDRA_BINARY;
  run.directory = dir.path();
  const std::string terminal = test::RunProgramOnTerminal(run).out;
  EXPECT_NE(terminal.find("Area R50... \\\b"), std::string::npos) << terminal;
  const std::string log = test::ReadTestFile(dir.PathOf("run.log"));
  EXPECT_NE(log.find(" Area R50... done.\n"), std::string::npos) << log;
  EXPECT_EQ(log.find('\b'), std::string::npos) << log;
}

}  // namespace
}  // namespace zendra
