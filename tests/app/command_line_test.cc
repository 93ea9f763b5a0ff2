// The command line: the table of what each argument list asks for, and the
// program's answers to --help, --version and a bad option, byte for byte.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/lang_file_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace zendra {
namespace {

using Request = CommandLine::Request;

TEST(CommandLineTest, ArgumentsGiveTheirRequest) {
  struct Case {
    std::vector<const char*> arguments;  // after the program name
    Request request;
    std::string config_file;
    std::string bad_option;
  };
  const Case cases[] = {
      {{}, Request::kRun, "", ""},
      {{"my.cfg"}, Request::kRun, "my.cfg", ""},
      {{"my.cfg", "other.cfg"}, Request::kRun, "my.cfg", ""},  // later names are ignored
      {{""}, Request::kRun, "", ""},
      {{"./-odd.cfg"}, Request::kRun, "./-odd.cfg", ""},
      {{"--help"}, Request::kHelp, "", ""},
      {{"--version"}, Request::kVersion, "", ""},
      {{"my.cfg", "--version"}, Request::kVersion, "", ""},
      {{"--version", "--help"}, Request::kVersion, "", ""},  // the first option decides
      {{"-odd.cfg"}, Request::kBadOption, "", "-odd.cfg"},
      {{"-"}, Request::kBadOption, "", "-"},
      {{"--"}, Request::kBadOption, "", "--"},
      {{"-h"}, Request::kHelp, "", ""},
      {{"-H"}, Request::kBadOption, "", "-H"},
      {{"--HELP"}, Request::kBadOption, "", "--HELP"},
      {{"--help=x"}, Request::kBadOption, "", "--help=x"},
      {{"my.cfg", "-v", "--help"}, Request::kBadOption, "", "-v"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"zendra"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::string shown;
    for (const char* argument : c.arguments) shown += std::string(" '") + argument + "'";
    CommandLine command = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(command.request, c.request) << shown;
    EXPECT_EQ(command.config_file, c.config_file) << shown;
    EXPECT_EQ(command.bad_option, c.bad_option) << shown;
  }
}

const std::string kBanner = "Zendra/Linux v0.3.4a.\r\n";
const std::string kHelp =
    "Usage: Zendra [<ConfigFile>]\r\n"
    "       ConfigFile - configuration file name.\r\n"
    "       Zendra --help    - this text (also -h).\r\n"
    "       Zendra --version - name and version.\r\n";

class CommandLineRunTest : public ::testing::Test {
 protected:
  test::ProgramResult Run(const std::vector<std::string>& arguments) {
    test::ProgramRun run;
    run.program = ZENDRA_BINARY;
    run.arguments = arguments;
    run.directory = dir_.path();
    run.environment = {{"ZENDRA_LNG", std::nullopt}};
    test::ProgramResult result = test::RunProgram(run);
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(test::ErrCopiesConsoleLines(result));
    return result;
  }

  test::TempDir dir_;
};

// The answers come before anything is loaded: the directory holds a
// configuration and a language file that would show if they were read.
TEST_F(CommandLineRunTest, OptionsAreAnsweredWithoutARun) {
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("Zendra.Lng"), test::LangFileBuilder().Build()));
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("Zendra.Cfg"), "datafile run.dat\r\n"));
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    std::string out;
  };
  const Case cases[] = {
      {{"--version"}, 0, kBanner},
      {{"--help"}, 0, kBanner + kHelp},
      {{"-h"}, 0, kBanner + kHelp},
      {{"-x"}, 1, kBanner + "Unknown option: -x\r\n" + kHelp},
      {{"Zendra.Cfg", "--verbose"}, 1, kBanner + "Unknown option: --verbose\r\n" + kHelp},
  };
  for (const Case& c : cases) {
    test::ProgramResult result = Run(c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.arguments[0];
    EXPECT_EQ(result.out, c.out) << c.arguments[0];
  }
  EXPECT_FALSE(test::TestFileExists(dir_.PathOf("run.dat")));
}

TEST_F(CommandLineRunTest, ConfigurationNamedWithALeadingDashIsRead) {
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("Zendra.Lng"), test::LangFileBuilder().Build()));
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("-odd.cfg"), "define R50\r\ntemplate r.tpl\r\nend\r\n"));
  test::ProgramResult result = Run({"./-odd.cfg"});
  // Read and run: the group selects no area, as there is no area file (the
  // empty language file's texts say nothing more).
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, kBanner + "Loading configuration from \"./-odd.cfg\"... \r\n"
                                  "\xC0\xC4 done.\r\n\r\n");
}

}  // namespace
}  // namespace zendra
