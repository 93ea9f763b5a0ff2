// Warnings and errors on standard error, for cron and the journal: the
// whole console line, with LF line ends, in the locale's character set,
// once where standard output and standard error are one terminal; the log
// file in the locale's character set too; and the shipped crontab line,
// whose mail shows the failure itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/msg_file_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace zendra {
namespace {

// Lines of the console that warn, as written on standard error.
const std::string kNoTemplate =
    "Unable to open template file ~missing.tpl~. Using default templates... done.\n";
const std::string kNotWritten =
    "Processing area R50... unable to write the report file nowhere/r50.rpt: "
    "No such file or directory.\n";
// A report file name in Cyrillic letters, in code page 866 and in UTF-8.
const std::string kCp866Name = "\xAE\xE2\xE7\xF1\xE2";
const std::string kUtf8Name = "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82";

class StandardErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Write("Zendra.Lng", test::ReadTestFile(ZENDRA_BUILD_DIR "/Zendra.Lng"));
    Write("t.tpl", "#define mainheader\r\n@echo\r\n#end\r\n");
    Write("areas.bbs", "./msg/r50 R50\r\n");
    Write("msg/r50/1.msg", test::AnnToAllMsgFile());
  }

  void Write(const std::string& name, const std::string& contents) {
    ASSERT_TRUE(test::WriteTestFile(dir_.PathOf(name), contents));
  }

  // A configuration with a log file and a group of R50 writing to `out`;
  // `mistake` adds a group before it whose template is missing.
  void Configure(const std::string& out, bool mistake) {
    std::string text = "areafile areasbbs areas.bbs\r\nlogfile zendra.log\r\n";
    if (mistake) text += "define ^R50$\r\ntemplate missing.tpl\r\nout r50.rpt\r\nend\r\n";
    text += "define ^R50$\r\ntemplate t.tpl\r\nout " + out + "\r\nend\r\n";
    Write("Zendra.Cfg", text);
  }

  test::ProgramRun Program(const std::string& locale) {
    test::ProgramRun run;
    run.program = ZENDRA_BINARY;
    run.directory = dir_.path();
    run.environment = {{"LC_ALL", locale}};
    return run;
  }

  test::TempDir dir_;
};

// In the C locale the texts keep their bytes (code page 866); a UTF-8
// locale gets UTF-8. Progress lines stay on standard output alone, also the
// one a warning line follows.
TEST_F(StandardErrorTest, WarningLinesGoToStandardErrorAndTheLogInTheLocalesCharset) {
  const struct {
    const char* locale;
    std::string name;  // the report file's name
    std::string last;  // the configuration's last branch character
  } cases[] = {
      {"C", kCp866Name, "\xC0\xC4"},
      {"C.UTF-8", kUtf8Name, "\xE2\x94\x94\xE2\x94\x80"},
  };
  for (const auto& c : cases) {
    std::remove(dir_.PathOf("zendra.log").c_str());
    Configure("nowhere/" + kCp866Name + ".rpt", true);
    const test::ProgramResult result = test::RunProgram(Program(c.locale));
    EXPECT_EQ(result.exit_code, 2) << c.locale;
    std::string not_written = kNotWritten;
    not_written.replace(not_written.find("r50.rpt"), 3, c.name);
    EXPECT_EQ(result.err, kNoTemplate + not_written) << c.locale;
    // Standard output as it always was.
    EXPECT_NE(result.out.find("\r\nProcessing area R50... done.\r\n" +
                              kNoTemplate.substr(0, kNoTemplate.size() - 1) + "\r\n"),
              std::string::npos)
        << c.locale << result.out;
    const std::string log = test::ReadTestFile(dir_.PathOf("zendra.log"));
    EXPECT_NE(log.find(" " + not_written), std::string::npos) << c.locale << log;
    EXPECT_NE(log.find(" " + c.last + " done.\n"), std::string::npos) << c.locale << log;
    EXPECT_EQ(log.find('\r'), std::string::npos) << c.locale;

    // Without a mistake, nothing on standard error.
    Configure("r50.rpt", false);
    const test::ProgramResult clean = test::RunProgram(Program(c.locale));
    EXPECT_EQ(clean.exit_code, 0) << c.locale;
    EXPECT_EQ(clean.err, "") << c.locale << clean.out;
  }
}

// Standard output and standard error on one terminal: each line once (the
// spinner may stand between a line's beginning and its warning).
TEST_F(StandardErrorTest, OneTerminalShowsEachLineOnce) {
  Configure("nowhere/r50.rpt", true);
  const test::ProgramResult result = test::RunProgramOnTerminal(Program("C.UTF-8"));
  EXPECT_EQ(result.exit_code, 2);
  for (const std::string text : {"Unable to open template file", "unable to write the report"}) {
    const size_t first = result.out.find(text);
    ASSERT_NE(first, std::string::npos) << result.out;
    EXPECT_EQ(result.out.find(text, first + 1), std::string::npos) << result.out;
  }
}

// The shipped crontab line (the tosser left out, the paths those of the
// test): cron mails what it writes, which names the failure itself, then the
// exit status and the log; the line keeps the status.
TEST_F(StandardErrorTest, CrontabLineMailsTheFailure) {
  const std::string crontab = test::ReadTestFile(ZENDRA_SOURCE_DIR "/contrib/zendra.crontab");
  std::string command = crontab.substr(crontab.rfind("\n30 6 * * *  ") + 13);
  ASSERT_EQ(command.back(), '\n');
  command.pop_back();
  const std::vector<std::pair<std::string, std::string>> replacements = {
      {"cd /home/fido && crashmail TOSS >/dev/null; ", ""},
      {"cd /home/fido/zendra", "cd " + dir_.path()},
      {"/usr/bin/zendra", ZENDRA_BINARY},
      {"/etc/zendra/Zendra.Cfg", "Zendra.Cfg"},
  };
  for (const auto& [from, to] : replacements) {
    const size_t at = command.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << command;
    command.replace(at, from.size(), to);
  }
  Configure("nowhere/r50.rpt", false);
  test::ProgramRun run = Program("C.UTF-8");
  run.program = "/bin/sh";
  run.arguments = {"-c", command};
  const test::ProgramResult result = test::RunProgram(run);
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out + result.err,
            kNotWritten + "zendra: exit status 2, see /home/fido/zendra/zendra.log\n");

  // A mistake in the configuration: nothing runs, and the mail names the
  // line with its file and number, then the exit status.
  Write("Zendra.Cfg",
        "areafile areasbbs areas.bbs\r\nlogfile zendra.log\r\ndefine ^R50$\r\ntemplate "
        "t.tpl\r\nstatperiod dayz 7\r\nend\r\n");
  const test::ProgramResult refused = test::RunProgram(run);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out + refused.err,
            "\xE2\x94\x9C\xE2\x94\x80 Unknown period \"dayz\" at line: 5 of \"Zendra.Cfg\".\n"
            "The configuration \"Zendra.Cfg\" has mistakes: nothing is run.\n"
            "zendra: exit status 1, see /home/fido/zendra/zendra.log\n");

  Configure("r50.rpt", false);
  const test::ProgramResult clean = test::RunProgram(run);
  EXPECT_EQ(clean.exit_code, 0);
  EXPECT_EQ(clean.out + clean.err, "");
}

// The example configuration installed with the program, as shipped (its
// post line commented out, its log on), over the sample system it goes
// with: a clean run gives cron nothing to mail.
TEST_F(StandardErrorTest, ShippedExampleRunsWithoutAWord) {
  test::ProgramRun sample;
  sample.program = ZENDRA_BUILD_DIR "/zendra_sample";
  sample.arguments = {
      "--dir", dir_.PathOf("fido"), "--messages", "600", "--areas", "9", "--days", "90", "--seed",
      "1",     "--smb-areas",       "2"};
  ASSERT_EQ(test::RunProgram(sample).exit_code, 0);
  for (const char* name : {"Default.Tpl", "Html.Tpl"}) {
    Write(name, test::ReadTestFile(std::string(ZENDRA_SOURCE_DIR "/templates/") + name));
  }
  Write("Zendra.Cfg", test::ReadTestFile(ZENDRA_SOURCE_DIR "/demo/Zendra.Cfg"));
  for (const char* locale : {"C", "C.UTF-8"}) {
    const test::ProgramResult result = test::RunProgram(Program(locale));
    EXPECT_EQ(result.exit_code, 0) << locale << result.out;
    EXPECT_EQ(result.err, "") << locale;
    EXPECT_TRUE(test::TestFileExists(dir_.PathOf("builtin.rpt"))) << locale;
  }
  EXPECT_NE(test::ReadTestFile(dir_.PathOf("zendra.log")).find("Run ended with exit status 0."),
            std::string::npos);
}

}  // namespace
}  // namespace zendra
