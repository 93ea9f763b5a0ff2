// The same run on one thread and on several: the console output, every
// report and the data file must be byte for byte the same. Runs the real
// program over a generated sample system (its SMB areas among the others)
// with the demo configuration, and
// with a configuration of awkward areas (a base that cannot be opened, a tag
// listed twice, one base under two tags) whose groups use the data file, run
// twice so the second run starts from the numbers the first one kept, with
// names converted into another character set.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace zendra {
namespace {

namespace fs = std::filesystem;

// What one run leaves: its console output and the files it wrote.
struct RunOutput {
  std::string console;
  std::map<std::string, std::string> files;
};

// The threads lines compared with "threads 1": none (one thread per
// processor) and more threads than this machine may have processors.
const char* const kThreadLines[] = {"", "threads 3\r\n"};

class ThreadsEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeSystem(dir_.PathOf("fido")));
    areas_bbs_ = test::ReadTestFile(dir_.PathOf("fido/areas.bbs"));
    ASSERT_FALSE(areas_bbs_.empty());
  }

  // Lays out the sample system in `dir`; the same bytes every time.
  static bool MakeSystem(const std::string& dir) {
    test::ProgramRun run;
    run.program = ZENDRA_BUILD_DIR "/zendra_sample";
    run.arguments = {"--dir",  dir, "--messages",  "3000", "--areas",        "9",  "--days", "90",
                     "--seed", "1", "--smb-areas", "2",    "--smb-messages", "300"};
    test::ProgramResult result = test::RunProgram(run);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result.exit_code == 0;
  }

  // Runs the program in the run directory `name` (made on the first call,
  // with a sample system of its own in fido/ when `own_system`) with
  // `threads_line` in front of `config`.
  RunOutput Run(const std::string& name, const std::string& threads_line, const std::string& config,
                bool own_system) {
    const std::string run_dir = dir_.PathOf("run-" + name);
    if (!test::TestFileExists(run_dir)) {
      if (own_system) {
        EXPECT_TRUE(MakeSystem(run_dir + "/fido"));
      }
      EXPECT_TRUE(test::WriteTestFile(run_dir + "/Zendra.Lng",
                                      test::ReadTestFile(ZENDRA_BUILD_DIR "/Zendra.Lng")));
      EXPECT_TRUE(
          test::WriteTestFile(run_dir + "/Default.Tpl",
                              test::ReadTestFile(ZENDRA_SOURCE_DIR "/templates/Default.Tpl")));
      EXPECT_TRUE(test::WriteTestFile(run_dir + "/Html.Tpl",
                                      test::ReadTestFile(ZENDRA_SOURCE_DIR "/templates/Html.Tpl")));
    }
    EXPECT_TRUE(test::WriteTestFile(run_dir + "/Zendra.Cfg", threads_line + config));
    test::ProgramRun run;
    run.program = ZENDRA_BINARY;
    run.directory = run_dir;
    run.arguments = {"Zendra.Cfg"};
    test::ProgramResult result = test::RunProgram(run);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(test::ErrCopiesConsoleLines(result));
    RunOutput output;
    output.console = result.out;
    for (const auto& entry : fs::directory_iterator(run_dir)) {
      const std::string file = entry.path().filename().string();
      // Not the input, and not the MSGID serials of posted reports, which
      // come from the clock.
      if (!entry.is_regular_file() || file == "Zendra.Lng" || file == "Default.Tpl" ||
          file == "Html.Tpl" || file == "Zendra.Cfg" || file == "Zendra.Msgid") {
        continue;
      }
      output.files[file] = test::ReadTestFile(entry.path().string());
    }
    return output;
  }

  // Runs `config` on one thread and with each of kThreadLines, `runs` times
  // in a row each, and expects the same output after every run. The reports
  // show the minute they were made: a batch that crosses a minute is run
  // again. The output of the one-thread runs.
  std::vector<RunOutput> CompareThreadCounts(const std::string& config, int runs, bool own_system) {
    for (int attempt = 0;; ++attempt) {
      const std::time_t minute = std::time(nullptr) / 60;
      const std::string batch = std::to_string(attempt);
      std::vector<RunOutput> one_thread;
      std::vector<std::vector<RunOutput>> others(std::size(kThreadLines));
      for (int r = 0; r < runs; ++r) {
        one_thread.push_back(Run(batch + "-one", "threads 1\r\n", config, own_system));
        for (size_t t = 0; t < std::size(kThreadLines); ++t) {
          others[t].push_back(
              Run(batch + "-t" + std::to_string(t), kThreadLines[t], config, own_system));
        }
      }
      if (std::time(nullptr) / 60 != minute && attempt < 2) continue;
      for (size_t t = 0; t < std::size(kThreadLines); ++t) {
        for (int r = 0; r < runs; ++r) {
          const std::string what =
              std::string("\"") + kThreadLines[t] + "\", run " + std::to_string(r + 1);
          EXPECT_EQ(others[t][r].console, one_thread[r].console) << what;
          EXPECT_EQ(others[t][r].files, one_thread[r].files) << what;
        }
      }
      return one_thread;
    }
  }

  test::TempDir dir_;
  std::string areas_bbs_;
};

// The demo posts a report into one of its areas (its post line turned on,
// as demo/run does): each run gets a sample system of its own, as the demo
// lays it out. The log, stamped with the times, is left out.
TEST_F(ThreadsEndToEndTest, DemoConfiguration) {
  std::string config = test::ReadTestFile(ZENDRA_SOURCE_DIR "/demo/Zendra.Cfg");
  ASSERT_NE(config.find("areafile areasbbs fido/areas.bbs"), std::string::npos);
  for (const auto& [from, to] : {std::pair{"\n; post R50.SYSOP\n", "\npost R50.SYSOP\n"},
                                 std::pair{"\nlogfile zendra.log\n", "\n"}}) {
    const size_t at = config.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    config.replace(at, std::string_view(from).size(), to);
  }
  const std::vector<RunOutput> output = CompareThreadCounts(config, 1, true);
  // Not equal by being empty: the group of all areas counted every message,
  // and the report the run posted before it.
  const std::map<std::string, std::string>& files = output[0].files;
  ASSERT_TRUE(files.count("all.rpt")) << output[0].console;
  EXPECT_NE(files.at("all.rpt").find(" Messages                     3,301 "), std::string::npos)
      << files.at("all.rpt");

  // Every web page the demo makes is valid HTML5 in UTF-8, as tidy reads it.
  ASSERT_TRUE(files.count("all.html")) << output[0].console;
  ASSERT_TRUE(files.count("r50.html")) << output[0].console;
  const std::string tidy = test::FindProgram("tidy");
  if (tidy.empty())
    GTEST_SKIP() << "tidy is not installed (Debian package tidy): pages not checked";
  for (const auto& [name, page] : files) {
    if (!name.ends_with(".html")) continue;
    EXPECT_NE(page.find("<meta charset=\"UTF-8\">"), std::string::npos) << name;
    const std::string path = dir_.PathOf("checked-" + name);
    ASSERT_TRUE(test::WriteTestFile(path, page));
    test::ProgramRun check;
    check.program = tidy;
    check.arguments = {"-errors", "-quiet", "-utf8", path};
    const test::ProgramResult checked = test::RunProgram(check);
    EXPECT_EQ(checked.exit_code, 0) << name << "\n" << checked.err;
    EXPECT_EQ(checked.err, "") << name;
  }
}

TEST_F(ThreadsEndToEndTest, AwkwardAreasWithTheDataFile) {
  // The sample's areas, then a base that cannot be opened, a tag listed a
  // second time for the same base, and a base listed under a second tag.
  std::string areas = areas_bbs_;
  areas += "$" + dir_.PathOf("nowhere/base") + " SU.MISSING\r\n";
  areas += "$" + dir_.PathOf("fido/squish/su.general") + " su.general\r\n";
  areas += "!" + dir_.PathOf("fido/jam/ru.linux") + " RU.LINUX.COPY\r\n";
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("areas.bbs"), areas));
  const std::string config =
      "areafile areasbbs " + dir_.PathOf("areas.bbs") +
      "\r\n"
      // Names converted on every worker with converters of its own.
      "charset koi8-r\r\nareacharset ^RU\\. cp1251\r\n"
      "define ~A\r\ndescription \"All\"\r\nout all.rpt\r\nstatperiod *\r\nbytotal 20\r\n"
      "byfrom 20\r\nbyto 20\r\nbysize 20\r\nbysubjects 20\r\nbydays\r\nbydayofweek\r\n"
      "bytime\r\nusedatafile\r\nend\r\n"
      "define ^SU\\. ^RU\\.\r\ndescription \"On the console\"\r\ntemplate builtin\r\n"
      "statperiod days 30\r\nbyfrom 10\r\nbyto 10\r\nbysubjects 10\r\nbydays\r\nend\r\n";
  const std::vector<RunOutput> output = CompareThreadCounts(config, 2, false);
  EXPECT_TRUE(output[1].files.count("Zendra.Dat")) << output[1].console;
}

}  // namespace
}  // namespace zendra
