// End-to-end runs as cron or a tosser's batch makes them, with nobody
// watching: the exit status, the log file, and what failures (a report that
// cannot be written, a full disk, a closed standard output, a second run,
// memory running out, a kill at any moment) leave behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "util/lang_table.h"
#include "tests/support/msg_file_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "util/text.h"

namespace zendra {
namespace {

using test::ProgramResult;
using test::ProgramRun;

// One data file record.
std::string Record(std::string_view tag, uint32_t number) {
  std::string r(1, static_cast<char>(tag.size()));
  r.append(tag);
  for (int i = 0; i < 4; ++i) r.push_back(static_cast<char>(number >> (8 * i)));
  return r;
}

// The names in `directory` that begin with a dot: temporary files left
// behind.
std::vector<std::string> HiddenFiles(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.') names.push_back(name);
  }
  return names;
}

// A tmpfs mounted for a test (which needs root), unmounted with the object.
class TmpfsMount {
 public:
  TmpfsMount(const std::string& path, const std::string& size) : path_(path) {
    mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    if (!mounted_) error_ = strerror(errno);
  }
  ~TmpfsMount() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string error_;
};

class UnattendedRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lang_.Load(ZENDRA_BUILD_DIR "/Zendra.Lng")) << "the build has no Zendra.Lng";
    Populate();
  }

  // The language file, the template and two *.MSG areas of three messages.
  void Populate() {
    Write("Zendra.Lng", test::ReadTestFile(ZENDRA_BUILD_DIR "/Zendra.Lng"));
    Write("t.tpl", "#define mainheader\r\n@echo: @messages messages\r\n#end\r\n");
    Write("areas.bbs", "./msg/r50 R50\r\n./msg/su SU\r\n");
    for (int n = 1; n <= 3; ++n) {
      Write("msg/r50/" + std::to_string(n) + ".msg", test::AnnToAllMsgFile());
      Write("msg/su/" + std::to_string(n) + ".msg", test::AnnToAllMsgFile());
    }
  }

  void Write(const std::string& name, const std::string& contents) {
    ASSERT_TRUE(test::WriteTestFile(dir_.PathOf(name), contents));
  }
  std::string Read(const std::string& name) const { return test::ReadTestFile(dir_.PathOf(name)); }

  // The configuration: `globals`, then one group per area with its `out`
  // (none: standard output), counting from the data file.
  void Configure(const std::string& globals, const std::string& r50_out,
                 const std::string& su_out) {
    std::string text = "areafile areasbbs areas.bbs\r\n" + globals;
    for (const auto& [tag, out] : {std::pair{"R50", r50_out}, std::pair{"SU", su_out}}) {
      text += std::string("define ^") + tag + "$\r\ntemplate t.tpl\r\nusedatafile\r\n";
      if (!out.empty()) text += "out " + out + "\r\n";
      text += "end\r\n";
    }
    Write("Zendra.Cfg", text);
  }

  ProgramResult Run(const std::function<void(ProgramRun&)>& adjust = {}) {
    ProgramRun run;
    run.program = ZENDRA_BINARY;
    run.directory = dir_.path();
    if (adjust) adjust(run);
    ProgramResult result = test::RunProgram(run);
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.timed_out);
    EXPECT_TRUE(test::ErrCopiesConsoleLines(result));
    return result;
  }

  // The console lines up to the configuration's end, then the import.
  static std::string Configured() {
    return "Zendra/Linux v0.3.4a.\r\n"
           "Loading configuration from \"Zendra.Cfg\"... \r\n"
           "\xC0\xC4 done.\r\n";
  }
  std::string Imported() const { return lang_.LangText(30060) + Done(); }
  std::string Start() const { return Configured() + Imported(); }
  std::string Area(const std::string& tag) const {
    return FormatLangText(lang_.LangText(30044), tag);
  }
  std::string Done() const { return lang_.LangText(30046) + "\r\n"; }
  std::string NotWritten(const std::string& out, const std::string& reason) const {
    return FormatLangText(lang_.LangText(30063), out) + reason + ".\r\n";
  }
  // A report through t.tpl.
  static std::string Report(const std::string& tag, int messages) {
    return tag + ": " + std::to_string(messages) + " messages\r\n\r\n// Zendra/Linux ver.0.3.4a.\r\n";
  }

  test::TempDir dir_;
  LangTable lang_;
};

// The log: every console line with a date and time stamp, framed by the
// start and the end of the run with its exit status; a report on standard
// output is no console line. Each run appends.
TEST_F(UnattendedRunTest, LogFileHoldsTheConsoleLinesStamped) {
  Configure("logfile logs/zendra.log\r\n", "", "su.rpt");
  Write("logs/zendra.log", "");
  for (int run = 0; run < 2; ++run) {
    ProgramResult result = Run();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out.substr(0, Start().size()), Start());
    EXPECT_NE(result.out.find(Area("R50") + Report("R50", 3 - run * 2)), std::string::npos)
        << result.out;
  }
  const std::string log = Read("logs/zendra.log");
  const std::regex stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.*))");
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, stamped)) << line;
    lines.push_back(match[1]);
  }
  const std::vector<std::string> run = {
      "Run started.",
      "Zendra/Linux v0.3.4a.",
      "Loading configuration from \"Zendra.Cfg\"... ",
      "\xC0\xC4 done.",
      lang_.LangText(30060) + lang_.LangText(30046),
      Area("R50") + lang_.LangText(30046),
      Area("SU") + lang_.LangText(30046),
      "Run ended with exit status 0.",
  };
  std::vector<std::string> expected = run;
  expected.insert(expected.end(), run.begin(), run.end());
  EXPECT_EQ(lines, expected) << log;
}

// A message that cannot be read is counted out and named in the log file
// with its area, how many of the area's could not be read and why the first
// failed, in area order however many threads scan; the console says nothing
// of it.
TEST_F(UnattendedRunTest, LogFileNamesTheMessagesThatCouldNotBeRead) {
  Write("msg/r50/2.msg", "cut short");
  Write("msg/su/1.msg", "");
  Write("msg/su/3.msg", std::string(100, 'x'));
  for (const char* threads : {"threads 1\r\n", "threads 3\r\n"}) {
    std::filesystem::remove(dir_.PathOf("z.log"));
    Write("Zendra.Cfg", std::string("areafile areasbbs areas.bbs\r\nlogfile z.log\r\n") + threads +
                            "define ^R50$ ^SU$\r\ndescription \"Both\"\r\ntemplate t.tpl\r\n"
                            "out both.rpt\r\nend\r\n");
    const ProgramResult result = Run();
    EXPECT_EQ(result.exit_code, 0);
    const std::string announced = FormatLangText(lang_.LangText(30045), "Both");
    EXPECT_EQ(result.out, Start() + announced + Done()) << threads;
    EXPECT_EQ(result.err, "") << threads;
    EXPECT_EQ(Read("both.rpt"), Report("", 3));  // three of six messages read
    std::vector<std::string> lines;
    std::istringstream in(Read("z.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(20));
    ASSERT_GE(lines.size(), 6u);
    const std::vector<std::string> scan(lines.begin() + 5, lines.end() - 1);
    EXPECT_EQ(scan, (std::vector<std::string>{
                        announced + lang_.LangText(30046),
                        "Unreadable messages in R50: 1 (a message file cannot be read).",
                        "Unreadable messages in SU: 2 (a message file cannot be read).",
                    }))
        << threads;
  }
}

// 0 when all was done; 2 when the run went on but something failed. Bases
// that do not open are no failure.
TEST_F(UnattendedRunTest, ExitStatusTellsWhatFailed) {
  const struct {
    std::string globals;
    std::string r50_out;
    std::string console;  // what follows the configuration's lines
    int exit_code;
  } cases[] = {
      {"", "r50.rpt", Imported() + Area("R50") + Done() + Area("SU") + Done(), 0},
      // The group's own template as its output.
      {"", "T.TPL",
       Imported() + Area("R50") + FormatLangText(lang_.LangText(30064), "T.TPL") + "\r\n" +
           Area("SU") + Done(),
       2},
      {"", "/dev/full",
       Imported() + Area("R50") + NotWritten("/dev/full", "No space left on device") +
           Area("SU") + Done(),
       2},
      {"datafile nowhere/z.dat\r\n", "r50.rpt",
       Imported() + Area("R50") + Done() + Area("SU") + Done() + lang_.LangText(30058) + "\r\n",
       2},
      {"logfile nowhere/z.log\r\n", "r50.rpt",
       FormatLangText(lang_.LangText(30066), "nowhere/z.log") + "No such file or directory.\r\n" +
           Imported() + Area("R50") + Done() + Area("SU") + Done(),
       2},
      // A link left under the log's name is not written through.
      {"logfile planted.log\r\n", "r50.rpt",
       FormatLangText(lang_.LangText(30066), "planted.log") + "it is a symbolic link.\r\n" +
           Imported() + Area("R50") + Done() + Area("SU") + Done(),
       2},
      // A FIFO named as the data file is named and left alone.
      {"datafile fifo.dat\r\n", "r50.rpt",
       Imported() + FormatLangText(lang_.LangText(30102), "fifo.dat") + "\r\n" + Area("R50") +
           Done() + Area("SU") + Done(),
       2},
  };
  Write("victim", "keep me");
  ASSERT_EQ(symlink(dir_.PathOf("victim").c_str(), dir_.PathOf("planted.log").c_str()), 0);
  ASSERT_EQ(mkfifo(dir_.PathOf("fifo.dat").c_str(), 0644), 0);
  for (const auto& c : cases) {
    Configure(c.globals, c.r50_out, "su.rpt");
    ProgramResult result = Run();
    EXPECT_EQ(result.exit_code, c.exit_code) << c.globals << c.r50_out;
    EXPECT_EQ(result.out, Configured() + c.console) << c.globals << c.r50_out;
    std::filesystem::remove(dir_.PathOf("Zendra.Dat"));
  }
  EXPECT_EQ(Read("t.tpl"), "#define mainheader\r\n@echo: @messages messages\r\n#end\r\n");
  EXPECT_EQ(Read("victim"), "keep me");
  EXPECT_TRUE(std::filesystem::is_fifo(dir_.PathOf("fifo.dat")));
}

// A report that cannot be written keeps its group's numbers in the data
// file, so that its messages are counted again by the next run; the other
// group's numbers advance.
TEST_F(UnattendedRunTest, FailedReportKeepsItsNumbersForTheNextRun) {
  Configure("", "nowhere/r50.rpt", "su.rpt");
  const std::string old_data = Record("R50", 1);
  Write("Zendra.Dat", old_data);
  ProgramResult result = Run();
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, Start() + Area("R50") +
                            NotWritten("nowhere/r50.rpt", "No such file or directory") +
                            Area("SU") + Done());
  EXPECT_EQ(Read("Zendra.Dat"), Record("R50", 1) + Record("SU", 3));
  EXPECT_EQ(Read("su.rpt"), Report("SU", 3));
}

// `zendra | head`: a closed standard output ends the console output
// quietly; the reports, the data file and the log are still written.
TEST_F(UnattendedRunTest, ClosedStandardOutputEndsTheConsoleQuietly) {
  Configure("logfile zendra.log\r\n", "r50.rpt", "");
  ProgramResult result = Run([](ProgramRun& run) { run.stdout_reader_closed = true; });
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(Read("r50.rpt"), Report("R50", 3));
  EXPECT_EQ(Read("Zendra.Dat"), Record("R50", 3) + Record("SU", 3));
  const std::string log = Read("zendra.log");
  EXPECT_NE(log.find(" Run ended with exit status 0.\n"), std::string::npos) << log;
}

// A configuration that cannot be run still writes the log it names: the
// crontab and systemd examples send the sysop there. The log holds the
// mistake with its file and line, and the exit status.
TEST_F(UnattendedRunTest, RefusedConfigurationWritesItsLog) {
  Write("Zendra.Cfg",
        "logfile zendra.log\r\nareafile areasbbs areas.bbs\r\ndefine *R50\r\ntemplate "
        "t.tpl\r\nend\r\n");
  ProgramResult result = Run();
  EXPECT_EQ(result.exit_code, 1) << result.out;
  const std::string log = Read("zendra.log");
  for (const std::string line :
       {"\xC3\xC4 Invalid pattern \"*R50\" at line: 3 of \"Zendra.Cfg\": ?+* follows nothing at "
        "position 1.\n",
        "The configuration \"Zendra.Cfg\" has mistakes: nothing is run.\n",
        "Run ended with exit status 1.\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\nin:\n" << log;
  }
  EXPECT_FALSE(test::TestFileExists(dir_.PathOf("Zendra.Dat")));
}

// A run that finds the data file locked by another run waits (and says
// so), then reads what that run wrote, even though it replaced the file.
TEST_F(UnattendedRunTest, SecondRunWaitsForTheDataFile) {
  Configure("", "r50.rpt", "su.rpt");
  Write("Zendra.Dat", Record("R50", 1) + Record("SU", 1));
  // Not inherited by the run, which would then hold the lock itself.
  const int held = open(dir_.PathOf("Zendra.Dat").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  ProgramResult result;
  std::thread waiting([&] { result = Run(); });
  // Wait until the run blocks on the lock (a waiter shows in /proc/locks).
  bool blocked = false;
  for (int i = 0; i < 1000 && !blocked; ++i) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
      if (line.find("->") != std::string::npos && line.find("FLOCK") != std::string::npos) {
        blocked = true;
      }
    }
    if (!blocked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(blocked);
  // The other run ends: it replaces the data file with its numbers.
  Write("Zendra.Dat.new", Record("R50", 3) + Record("SU", 2));
  ASSERT_EQ(rename(dir_.PathOf("Zendra.Dat.new").c_str(), dir_.PathOf("Zendra.Dat").c_str()), 0);
  close(held);
  waiting.join();

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, Start() +
                            FormatLangText(lang_.LangText(30065), "Zendra.Dat") + Done() +
                            Area("R50") + Done() + Area("SU") + Done());
  // Counted from the other run's numbers: message 3 alone, then 2 and 3.
  EXPECT_EQ(Read("r50.rpt"), Report("R50", 1));
  EXPECT_EQ(Read("su.rpt"), Report("SU", 2));
  EXPECT_EQ(Read("Zendra.Dat"), Record("R50", 3) + Record("SU", 3));
}

// Runs killed at random moments, the writing of the reports and of the
// data file included, leave every file either as it was or as a whole run
// writes it, never torn; and a data file with the new numbers comes only
// with the reports that counted them.
TEST_F(UnattendedRunTest, KilledRunsLeaveEveryFileOldOrNew) {
  // On a tmpfs where one can be mounted: without waits for the disk, many
  // more runs fit into the test's few seconds.
  TmpfsMount fast(dir_.path(), "64m");
  if (fast.mounted()) Populate();
  Configure("", "r50.rpt", "su.rpt");
  // Many entries, so that writing the data file takes a moment too.
  std::string old_data = Record("R50", 1);
  for (int i = 0; i < 5000; ++i) old_data += Record("AREA." + std::to_string(i), i);
  const std::string old_report = std::string(30000, 'o');
  auto reset = [&] {
    Write("Zendra.Dat", old_data);
    Write("r50.rpt", old_report);
    Write("su.rpt", old_report);
    for (const std::string& name : HiddenFiles(dir_.path())) {
      std::filesystem::remove(dir_.PathOf(name));
    }
  };
  // Kills fall anywhere in the time of a run (the quickest of three; it
  // includes starting the program, so most kills hit a run in progress).
  int run_us = 0;
  for (int i = 0; i < 3; ++i) {
    reset();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Run().exit_code, 0);
    const int us = static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - started)
                                        .count());
    run_us = i == 0 ? us : std::min(run_us, us);
  }
  const std::string new_data = Read("Zendra.Dat");
  const std::string new_r50 = Read("r50.rpt");
  const std::string new_su = Read("su.rpt");
  ASSERT_NE(new_data, old_data);

  std::mt19937 random(17);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int killed = 0;
  int runs = 0;
  while (std::chrono::steady_clock::now() < until && runs < 300) {
    ++runs;
    reset();
    const int delay_us = std::uniform_int_distribution<int>(0, run_us * 3 / 4)(random);
    ProgramResult result = Run([delay_us](ProgramRun& run) {
      run.on_start = [delay_us](int pid) {
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
        kill(pid, SIGKILL);
      };
    });
    if (result.signal == SIGKILL) ++killed;
    const std::string data = Read("Zendra.Dat");
    const std::string r50 = Read("r50.rpt");
    const std::string su = Read("su.rpt");
    ASSERT_TRUE(data == old_data || data == new_data) << "run " << runs << " after " << delay_us;
    ASSERT_TRUE(r50 == old_report || r50 == new_r50) << "run " << runs << " after " << delay_us;
    ASSERT_TRUE(su == old_report || su == new_su) << "run " << runs << " after " << delay_us;
    if (data == new_data) {
      ASSERT_EQ(r50, new_r50) << "run " << runs;
      ASSERT_EQ(su, new_su) << "run " << runs;
    }
  }
  EXPECT_GT(killed, 0);
}

// A full disk (a small tmpfs, mounted when the tests run as root): the
// report and the data file that do not fit are reported, the old ones stay
// whole, and no temporary file is left.
TEST_F(UnattendedRunTest, FullDiskKeepsTheOldReportAndDataFile) {
  const std::string disk = dir_.PathOf("disk");
  std::filesystem::create_directory(disk);
  TmpfsMount full(disk, "64k");
  if (!full.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: " << full.error();
  Write("disk/r50.rpt", "old report\r\n");
  Write("disk/z.dat", Record("R50", 1));
  {
    // Fill the rest of the disk.
    std::ofstream filler(disk + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) {
    }
  }
  // A report larger than what is left, and a data file that grows.
  Write("big.tpl", "#define mainheader\r\n@echo: @messages messages\r\n" +
                       std::string(16384, 'x') + "\r\n#end\r\n");
  Write("Zendra.Cfg",
        "areafile areasbbs areas.bbs\r\ndatafile disk/z.dat\r\n"
        "define ^R50$\r\ntemplate big.tpl\r\nusedatafile\r\nout disk/r50.rpt\r\nend\r\n"
        "define ^SU$\r\ntemplate t.tpl\r\nusedatafile\r\nout su.rpt\r\nend\r\n");
  ProgramResult result = Run();
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, Start() + Area("R50") +
                            NotWritten("disk/r50.rpt", "No space left on device") + Area("SU") +
                            Done() + lang_.LangText(30058) + "\r\n");
  EXPECT_EQ(Read("disk/r50.rpt"), "old report\r\n");
  EXPECT_EQ(Read("disk/z.dat"), Record("R50", 1));
  EXPECT_EQ(HiddenFiles(disk), std::vector<std::string>());
}

// Memory running out (here under an address space limit, while the second
// group reads its huge template) ends the run with a console line; the data
// file and the reports stay as they were, the first group's finished report
// included, and no temporary file is left.
TEST_F(UnattendedRunTest, OutOfMemoryEndsTheRunAndChangesNoFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
#endif
  std::string huge = "#define mainheader\r\n";
  const std::string line = std::string(200, 'x') + "\r\n";
  while (huge.size() < (24 << 20)) huge += line;
  Write("huge.tpl", huge + "#end\r\n");
  Write("Zendra.Cfg",
        "areafile areasbbs areas.bbs\r\n"
        "define ^R50$\r\ntemplate t.tpl\r\nusedatafile\r\nout r50.rpt\r\nend\r\n"
        "define ^SU$\r\ntemplate huge.tpl\r\nusedatafile\r\nout su.rpt\r\nend\r\n");
  const std::string data = Record("R50", 1);
  Write("Zendra.Dat", data);
  Write("r50.rpt", "old report\r\n");
  ProgramResult result = Run([](ProgramRun& run) {
    run.arguments = {"-c", "ulimit -v 20000 && exec " ZENDRA_BINARY};
    run.program = "/bin/sh";
  });
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, Start() + Area("R50") + Done() + Area("SU") +
                            "\r\nOut of memory! The run ends here; the report files and the "
                            "data file stay as they were.\r\n");
  EXPECT_EQ(Read("Zendra.Dat"), data);
  EXPECT_EQ(Read("r50.rpt"), "old report\r\n");
  EXPECT_FALSE(test::TestFileExists(dir_.PathOf("su.rpt")));
  EXPECT_EQ(HiddenFiles(dir_.path()), std::vector<std::string>());
}

}  // namespace
}  // namespace zendra
