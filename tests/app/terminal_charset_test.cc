// Console texts on a terminal: converted into the locale's character set
// when it is not the console's code page; redirected they keep their bytes.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/lang_file_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace zendra {
namespace {

class TerminalCharsetTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("Zendra.Cfg"), config_));
    ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("Zendra.Lng"),
                                    test::LangFileBuilder().Add(30046, "done.").Build()));
  }

  test::ProgramRun Run(const char* locale) {
    test::ProgramRun run;
    run.program = ZENDRA_BINARY;
    run.directory = dir_.path();
    run.environment = {{"LC_ALL", locale}, {"LC_CTYPE", std::nullopt}, {"LANG", std::nullopt}};
    return run;
  }

  std::string config_ = "; nothing to do\r\n";
  test::TempDir dir_;
};

TEST_F(TerminalCharsetTest, DrawingCharactersFollowTheTerminalsLocale) {
  const std::string utf8 = test::RunProgramOnTerminal(Run("C.UTF-8")).out;
  EXPECT_NE(utf8.find("\r\n└─ done.\r\n"), std::string::npos) << utf8;
  EXPECT_EQ(utf8.find('\xC0'), std::string::npos) << utf8;

  // A plain ASCII terminal gets the nearest ASCII characters.
  const std::string ascii = test::RunProgramOnTerminal(Run("C")).out;
  EXPECT_NE(ascii.find("\r\n+- done.\r\n"), std::string::npos) << ascii;

  const std::string redirected = test::RunProgram(Run("C.UTF-8")).out;
  EXPECT_NE(redirected.find("\r\n\xC0\xC4 done.\r\n"), std::string::npos) << redirected;
}

}  // namespace
}  // namespace zendra
