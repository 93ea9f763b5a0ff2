// End-to-end runs that post reports: into *.MSG, Squish and JAM areas of a
// fidoconfig system and by packet, with the failures that must cost only
// their own post, and a run killed at random moments while it posts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "msgbase/msg_base.h"
#include "msgbase/msg_stream.h"
#include "msgbase/pkt_format.h"
#include "tests/support/base_check.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "util/coding.h"

namespace zendra {
namespace {

const std::string kStart =
    "Zendra/Linux v0.3.4a.\r\n"
    "Loading configuration from \"Zendra.Cfg\"... \r\n"
    "\xC0\xC4 done.\r\n"
    "Loading echo definitions from fidoconfig... done.\r\n";

// A report of a fixed size: 100 lines of its own, the other parts left out.
std::string Template() {
  // The size matters to the split tests: the numbered lines, the empty ones and the heading come
  // to about 5,200 bytes, which makes three parts at postsplit 2 and two parts at postsplit 3.
  // Changing the text or the count of lines can move those numbers.
  std::string text = "#define mainheader\r\n@description: @messages messages\r\n";
  for (int i = 1; i <= 100; ++i) {
    text += "Line " + std::to_string(i) + " of the report, long enough to fill a part.\r\n";
    if (i % 20 == 0) text += "\r\n";
  }
  return text + "#end\r\n";
}

// What a message reads back as.
struct Posted {
  // Lines that start with the byte 1 go to kludges, the others to lines, each in their order in
  // the message, so a test can compare the visible text with the report directly.
  std::string from, to, subject;
  std::vector<std::string> kludges;
  std::vector<std::string> lines;
};

// `base_id` is the letter of the format followed by the path. A base that cannot be opened gives
// an empty result, the same as a base without messages, so callers check the count before they
// look at a message.
std::vector<Posted> ReadAll(const std::string& base_id) {
  std::vector<Posted> messages;
  std::unique_ptr<MsgBase> base;
  if (!OpenMsgBase(base_id, base)) return messages;
  for (base->Seek(0); base->HasCurrent(); base->SeekNext()) {
    // A message that cannot be opened is left out and shows up as a count that is too low.
    if (!base->OpenMsg()) continue;
    Posted posted{base->GetFrom(), base->GetTo(), base->GetSubject(), {}, {}};
    base->SetTextPos(0);
    while (!base->EndOfText()) {
      std::string line;
      base->ReadLineBuf(line, 4096);
      (line.starts_with('\x01') ? posted.kludges : posted.lines).push_back(line);
    }
    base->CloseMsg();
    messages.push_back(posted);
  }
  CloseMsgBase(base);
  return messages;
}

// Only the pair CR LF ends a line here; a lone CR or LF stays inside it and makes a comparison
// fail. Empty lines are kept and a final line end adds none: "a\r\n\r\nb\r\n" gives "a", "" and
// "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // For a last line without an end this goes past the size, which ends the loop.
    start = end + 2;
  }
  return lines;
}

class PostingEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile("Zendra.Lng", test::ReadTestFile(ZENDRA_BUILD_DIR "/Zendra.Lng"));
    WriteFile("t.tpl", Template());
    // The counted area: two messages.
    std::unique_ptr<MsgBase> base = NewFidoMsgBase();
    ASSERT_TRUE(base->Create(dir_.PathOf("fido/msg/r50")));
    for (const char* subject : {"Hello", "Again"}) {
      ASSERT_TRUE(base->CreateNewMsg());
      base->SetFrom("Ann");
      base->SetTo("All");
      base->SetSubject(subject);
      base->SetFromAddress(FidoAddress{2, 5020, 2, 0}, true);
      base->WriteLine("Some text.");
      ASSERT_TRUE(base->WriteMsg());
    }
    base->Close();
  }

  void WriteFile(const std::string& name, const std::string& contents) {
    ASSERT_TRUE(test::WriteTestFile(dir_.PathOf(name), contents));
  }

  // A husky-style fidoconfig with the counted area and the areas posted
  // into (which no group selects), and `extra` lines.
  void WriteFidoconfig(const std::string& extra) {
    WriteFile("fido/config",
              "set base=" + dir_.PathOf("fido") +
                  "\n"
                  "# the system\n" +
                  extra +
                  "EchoArea R50.SYSOP [base]/msg/r50 -b msg\n"
                  "EchoArea R50.STAT [base]/sq/r50stat -b Squish\n"
                  "EchoArea STAT.JAM [base]/jam/stat -b Jam\n"
                  "EchoArea STAT.MSG [base]/msg/stat -b Msg\n"
                  "EchoArea STAT.PASS passthrough\n");
  }

  // `globals` comes before the group and `group_lines` inside it. The expression is anchored at
  // both ends and selects R50.SYSOP alone, so posts into the other areas are never counted and a
  // repeated run writes the same report.
  void WriteConfig(const std::string& globals, const std::string& group_lines) {
    WriteFile("Zendra.Cfg", "areafile fidoconfig\r\n" + globals +
                                "define ^R50\\.SYSOP$\r\n"
                                "description \"R50 statistics\"\r\n"
                                "template t.tpl\r\nout r50.rpt\r\nstatperiod *\r\n" +
                                group_lines + "end\r\n");
  }

  test::ProgramResult Run() {
    test::ProgramRun run;
    run.program = ZENDRA_BINARY;
    run.directory = dir_.path();
    run.environment = {{"FIDOCONFIG", dir_.PathOf("fido/config")}, {"TZ", "UTC"},
                       {"HOME", dir_.path()}};
    return test::RunProgram(run);
  }

  test::TempDir dir_;
};

// Three posts from one group go into a Squish, a JAM and a *.MSG base, and each must read back as
// the report file with tearline and origin behind it.
TEST_F(PostingEndToEndTest, PostsIntoEveryFormat) {
  WriteFidoconfig("Address 2:5020/1.0@fidonet\nOrigin \"Zendra test station\"\n"
                  "EchoTossLog [base]/echotoss.log\n");
  WriteConfig("", "post R50.STAT\r\npost stat.jam\r\npost STAT.MSG\r\npostto \"Sysops\"\r\n");
  // The first run has to make the bases, the second to append to them; both must give the same
  // console. The tag stat.jam is written in lower case on purpose: it finds STAT.JAM, the console
  // shows it as configured, and the toss log has it as the area is defined.
  for (int run = 1; run <= 2; ++run) {
    const test::ProgramResult result = Run();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, kStart +
                              "Processing area R50.SYSOP... done.\r\n"
                              "Posting into R50.STAT... done.\r\n"
                              "Posting into stat.jam... done.\r\n"
                              "Posting into STAT.MSG... done.\r\n");
  }
  const std::vector<std::string> report = SplitLines(test::ReadTestFile(dir_.PathOf("r50.rpt")));
  // Keeps the comparisons below from passing on an empty or shortened report.
  ASSERT_GT(report.size(), 100u);
  std::vector<std::string> lines = report;
  lines.push_back("--- Zendra 0.3.4a");
  // The configured address 2:5020/1.0@fidonet is shown without its zero point and its domain.
  lines.push_back(" * Origin: Zendra test station (2:5020/1)");
  std::vector<std::string> serials;
  for (const char* base : {"Sfido/sq/r50stat", "Jfido/jam/stat", "Ffido/msg/stat"}) {
    const std::vector<Posted> posted = ReadAll(base[0] + dir_.PathOf(base + 1));
    ASSERT_EQ(posted.size(), 2u) << base;
    for (const Posted& message : posted) {
      EXPECT_EQ(message.from, "Zendra");
      EXPECT_EQ(message.to, "Sysops");
      EXPECT_EQ(message.subject, "R50 statistics");
      EXPECT_EQ(message.lines, lines) << base;
      ASSERT_EQ(message.kludges.size(), 4u) << base;
      EXPECT_TRUE(message.kludges[0].starts_with("\x01MSGID: 2:5020/1 ")) << message.kludges[0];
      // Whole MSGID lines are collected over all bases, six in the end. Their address part is the
      // same, so two equal lines mean a repeated serial.
      serials.push_back(message.kludges[0]);
      EXPECT_EQ(message.kludges[1], "\x01PID: Zendra 0.3.4a");
      EXPECT_EQ(message.kludges[2], "\x01TZUTC: 0000");
      EXPECT_EQ(message.kludges[3], "\x01" "CHRS: CP866 2");
    }
  }
  // unique compares neighbours only, hence the sort; it returns the end when nothing repeats.
  std::sort(serials.begin(), serials.end());
  EXPECT_EQ(std::unique(serials.begin(), serials.end()), serials.end()) << "a serial repeats";
  // 1.msg stays the tossers' high-water mark.
  EXPECT_FALSE(test::TestFileExists(dir_.PathOf("fido/msg/stat/1.msg")));
  // One file for each run, numbered from 2.
  EXPECT_TRUE(test::TestFileExists(dir_.PathOf("fido/msg/stat/2.msg")));
  EXPECT_TRUE(test::TestFileExists(dir_.PathOf("fido/msg/stat/3.msg")));
  // The checks return a text, and the empty one means that nothing was found amiss.
  EXPECT_EQ(test::CheckSquishBase(dir_.PathOf("fido/sq/r50stat")), "");
  EXPECT_EQ(test::CheckJamBase(dir_.PathOf("fido/jam/stat")), "");
  EXPECT_EQ(test::CheckFidoArea(dir_.PathOf("fido/msg/stat")), "");
  // Each tag once, however often it was posted into.
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("fido/echotoss.log")), "R50.STAT\nSTAT.JAM\nSTAT.MSG\n");
  // The counted area is as it was.
  EXPECT_EQ(ReadAll("F" + dir_.PathOf("fido/msg/r50")).size(), 2u);
}

// A group with outcharset posts its report in that character set, and the
// CHRS line says so with that set's level.
TEST_F(PostingEndToEndTest, OutcharsetPostsInThatCharset) {
  WriteFidoconfig("Address 2:5020/1\n");
  // byfrom is there for its bars, which are not ASCII and so differ between the two character
  // sets.
  WriteConfig("charset CP866\r\n", "outcharset UTF-8\r\nbyfrom 5\r\npost R50.STAT\r\n");
  EXPECT_EQ(Run().exit_code, 0);
  const std::vector<std::string> report = SplitLines(test::ReadTestFile(dir_.PathOf("r50.rpt")));
  const std::vector<Posted> posted = ReadAll("S" + dir_.PathOf("fido/sq/r50stat"));
  ASSERT_EQ(posted.size(), 1u);
  ASSERT_EQ(posted[0].kludges.size(), 4u);
  EXPECT_EQ(posted[0].kludges[3], "\x01" "CHRS: UTF-8 4");
  std::string text;
  for (const std::string& line : posted[0].lines) text += line + "\n";
  EXPECT_NE(text.find("\xE2\x96\x84"), std::string::npos) << text;  // ▄, a bar of byfrom
  // The same bar is the single byte DC in CP866, so finding that byte would mean text that was
  // posted unconverted.
  EXPECT_EQ(text.find('\xDC'), std::string::npos) << text;
  // The post is longer than the report by its tearline and origin. This check also keeps the
  // std::equal below from running past the posted lines.
  ASSERT_GE(posted[0].lines.size(), report.size());
  EXPECT_TRUE(std::equal(report.begin(), report.end(), posted[0].lines.begin()));
}

// Joining the parts, each without its tearline and origin, must give back the report line by line,
// so no line may be lost, repeated or cut where two parts meet.
TEST_F(PostingEndToEndTest, SplitReportReadsBackAsTheReport) {
  WriteFidoconfig("Address 2:5020/1\n");
  WriteConfig("origin \"Split test\"\r\n", "post R50.STAT\r\npostsplit 2\r\npostsubject Figures\r\n");
  const test::ProgramResult result = Run();
  EXPECT_EQ(result.out, kStart + "Processing area R50.SYSOP... done.\r\nPosting into R50.STAT... done.\r\n");
  const std::string report = test::ReadTestFile(dir_.PathOf("r50.rpt"));
  // postsplit counts in units of 1024 bytes, so 2 allows 2048 a part. A report between 4096 and
  // 6144 bytes is what makes the three parts expected below; these two checks show at once when
  // the template has outgrown that.
  ASSERT_GT(report.size(), 4096u);
  ASSERT_LT(report.size(), 6144u);
  const std::vector<Posted> posted = ReadAll("S" + dir_.PathOf("fido/sq/r50stat"));
  ASSERT_EQ(posted.size(), 3u);
  std::vector<std::string> joined;
  for (size_t i = 0; i < posted.size(); ++i) {
    EXPECT_EQ(posted[i].subject, "Figures (" + std::to_string(i + 1) + "/3)");
    std::vector<std::string> lines = posted[i].lines;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "--- Zendra 0.3.4a");
    EXPECT_EQ(lines.back(), " * Origin: Split test (2:5020/1)");
    size_t size = 0;
    // Adds up the part's report text with one byte for each line end. The last two lines, tearline
    // and origin, do not count towards the limit. Writing k + 2 on the left avoids a subtraction
    // from an unsigned size.
    for (size_t k = 0; k + 2 < lines.size(); ++k) size += lines[k].size() + 1;
    EXPECT_LE(size, 2048u);
    joined.insert(joined.end(), lines.begin(), lines.end() - 2);
  }
  EXPECT_EQ(joined, SplitLines(report));
}

// A post line names its area in any letter case; an area the tosser lists
// twice is posted into at its first base, and the toss log names it as the
// tosser does.
TEST_F(PostingEndToEndTest, ATagListedTwiceIsPostedIntoItsFirstBase) {
  WriteFidoconfig(
      "Address 2:5020/1\nEchoTossLog [base]/echotoss.log\n"
      "EchoArea r50.stat [base]/sq/first -b Squish\n");
  WriteConfig("", "post r50.Stat\r\n");
  const test::ProgramResult result = Run();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out,
            kStart + "Processing area R50.SYSOP... done.\r\nPosting into r50.Stat... done.\r\n");
  EXPECT_EQ(ReadAll("S" + dir_.PathOf("fido/sq/first")).size(), 1u);
  EXPECT_FALSE(test::TestFileExists(dir_.PathOf("fido/sq/r50stat.sqd")));
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("fido/echotoss.log")), "R50.STAT\n");
}

TEST_F(PostingEndToEndTest, FailuresCostOnlyTheirOwnPost) {
  // No Address line and no address in Zendra.Cfg: the second post finds its area but has no
  // address to post from.
  WriteFidoconfig("");
  WriteConfig("", "post NO.SUCH.AREA\r\npost R50.STAT\r\n");
  test::ProgramResult result = Run();
  EXPECT_EQ(result.exit_code, 2);  // the report was written, a post was not
  EXPECT_EQ(result.out, kStart +
                            "Processing area R50.SYSOP... done.\r\n"
                            "Posting into NO.SUCH.AREA... the area is not defined in the tosser "
                            "configuration.\r\n"
                            "Posting into R50.STAT... no address is known: give address in the "
                            "configuration.\r\n");
  EXPECT_TRUE(test::TestFileExists(dir_.PathOf("r50.rpt")));
  // The post without an address failed before anything was made for the base, even its directory.
  EXPECT_FALSE(std::filesystem::exists(dir_.PathOf("fido/sq")));

  // A base that cannot be made: the Squish base's directory is a file.
  WriteFile("fido/sq", "in the way");
  // The address now comes from zendra's own configuration, as fidoconfig still has none. The
  // second post follows the failing one to show that the run goes on.
  WriteConfig("address 2:5020/1\r\n", "post R50.STAT\r\npost STAT.MSG\r\n");
  result = Run();
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, kStart +
                            "Processing area R50.SYSOP... done.\r\n"
                            "Posting into R50.STAT... unable to post: the base cannot be "
                            "created.\r\n"
                            "Posting into STAT.MSG... done.\r\n");
  // The file that blocked the directory must not have been replaced or changed.
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("fido/sq")), "in the way");
}

// A serial file that cannot be used (here a link to nothing) ends every
// post of the run at once with the file and the reason: nothing is posted,
// the run never hangs, the exit status is 2. By default the serial file is
// one per system, so two data file directories share it.
TEST_F(PostingEndToEndTest, SerialFileThatCannotBeUsedStopsThePosts) {
  WriteFidoconfig("Address 2:5020/1\n");
  const std::string serials = dir_.PathOf("zendra.msgid");
  ASSERT_EQ(symlink(dir_.PathOf("nowhere").c_str(), serials.c_str()), 0);
  WriteConfig("msgidfile " + serials + "\r\n", "post STAT.MSG\r\npost R50.STAT\r\n");
  const test::ProgramResult result = Run();
  EXPECT_EQ(result.exit_code, 2);
  const std::string failed = "unable to post: the MSGID serial file " + serials +
                             " cannot be written (it is a symbolic link).\r\n";
  EXPECT_EQ(result.out, kStart + "Processing area R50.SYSOP... done.\r\n" +
                            "Posting into STAT.MSG... " + failed + "Posting into R50.STAT... " +
                            failed);
  EXPECT_FALSE(std::filesystem::exists(dir_.PathOf("fido/msg/stat")));
  EXPECT_FALSE(std::filesystem::exists(dir_.PathOf("fido/sq")));
  EXPECT_FALSE(std::filesystem::exists(dir_.PathOf("nowhere")));

  // Without msgidfile: one file for the system, whatever the data file.
  std::filesystem::remove(serials);
  for (const std::string directory : {"daily", "monthly"}) {
    std::filesystem::create_directories(dir_.PathOf(directory));
    WriteConfig("datafile " + dir_.PathOf(directory + "/Zendra.Dat") + "\r\n", "post STAT.MSG\r\n");
    ASSERT_EQ(Run().exit_code, 0);
    EXPECT_FALSE(std::filesystem::exists(dir_.PathOf(directory + "/Zendra.Msgid")));
  }
  std::vector<std::string> msgids;
  for (const Posted& message : ReadAll("F" + dir_.PathOf("fido/msg/stat"))) {
    msgids.push_back(message.kludges[0]);
  }
  ASSERT_EQ(msgids.size(), 2u);
  EXPECT_NE(msgids[0], msgids[1]);
}

// The echo toss log is never written through a link planted under its name:
// the post stays in the base, the console names the log, exit status 2.
TEST_F(PostingEndToEndTest, TossLogLinkIsNeverWrittenThrough) {
  WriteFidoconfig("Address 2:5020/1\nEchoTossLog [base]/echotoss.log\n");
  WriteFile("victim", "kept\n");
  ASSERT_EQ(symlink(dir_.PathOf("victim").c_str(), dir_.PathOf("fido/echotoss.log").c_str()), 0);
  WriteConfig("", "post STAT.MSG\r\n");
  const test::ProgramResult result = Run();
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, kStart + "Processing area R50.SYSOP... done.\r\n" +
                            "Posting into STAT.MSG... done.\r\n" +
                            "Unable to write the echo toss log " + dir_.PathOf("fido/echotoss.log") +
                            "\r\n");
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("victim")), "kept\n");
  EXPECT_EQ(ReadAll("F" + dir_.PathOf("fido/msg/stat")).size(), 1u);
}

// Without out, the report goes to standard output as before, and is posted.
TEST_F(PostingEndToEndTest, ReportOnStandardOutputIsPostedToo) {
  WriteFidoconfig("Address 2:5020/1\n");
  WriteFile("Zendra.Cfg",
            "areafile fidoconfig\r\ndefine ^R50\\.SYSOP$\r\ndescription \"R50\"\r\n"
            "template t.tpl\r\nstatperiod *\r\npost STAT.MSG\r\nend\r\n");
  const test::ProgramResult result = Run();
  EXPECT_EQ(result.exit_code, 0);
  // The order is what counts: the report comes first, then the end of the area's own line, then
  // the posting line.
  const size_t report = result.out.find("R50: 2 messages\r\n");
  const size_t posting = result.out.find("done.\r\nPosting into STAT.MSG... done.\r\n");
  ASSERT_NE(report, std::string::npos) << result.out;
  EXPECT_GT(posting, report) << result.out;
  const std::vector<Posted> posted = ReadAll("F" + dir_.PathOf("fido/msg/stat"));
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].lines[0], "R50: 2 messages");
}

// A disk that fills up while a post is written (a file size limit on the
// run): the post fails with its console line and the base is byte for byte
// as it was.
TEST_F(PostingEndToEndTest, FullDiskLeavesTheBaseAsItWas) {
  WriteFidoconfig("Address 2:5020/1\n");
  WriteConfig("", "post R50.STAT\r\npost STAT.JAM\r\n");
  // Every run adds a report of about 5,200 bytes to each base, so six of them bring the data files
  // to some 31,000 bytes, well over the 24,000 asked for below.
  for (int i = 0; i < 6; ++i) ASSERT_EQ(Run().exit_code, 0);
  // The order is relied on below: index 0 is the Squish data file and index 4 the JAM text file,
  // the two that must be larger than the limit.
  const std::vector<std::string> files = {"fido/sq/r50stat.sqd", "fido/sq/r50stat.sqi",
                                          "fido/jam/stat.jhr", "fido/jam/stat.jdx",
                                          "fido/jam/stat.jdt"};
  std::vector<std::string> before;
  for (const std::string& file : files) before.push_back(test::ReadTestFile(dir_.PathOf(file)));
  // Larger than the report and the small files, smaller than the bases'
  // data files, which a post appends to.
  ASSERT_GT(before[0].size(), 24000u);
  ASSERT_GT(before[4].size(), 24000u);
  // The limit has to apply to the program alone, so it is set in a child between fork and exec; it
  // stays in force across the exec.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const struct rlimit limit = {20000, 20000};
    // By default a write over the limit kills the process with this signal. Ignored, it lets the
    // write fail with an error as on a full disk, and an ignored signal stays ignored after the
    // exec.
    signal(SIGXFSZ, SIG_IGN);
    // _exit leaves without flushing the buffers or running the exit handlers copied from the test
    // process. The status 127 cannot be mistaken for the 2 that is expected of the program.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || chdir(dir_.path().c_str()) != 0) _exit(127);
    setenv("FIDOCONFIG", dir_.PathOf("fido/config").c_str(), 1);
    // The console goes to a file in the scratch directory; it is short and stays far below the
    // limit itself.
    if (freopen(dir_.PathOf("console").c_str(), "w", stdout) == nullptr) _exit(127);
    execl(ZENDRA_BINARY, ZENDRA_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // 2 as in the other tests with failed posts: the report was written, the posts were not.
  EXPECT_EQ(WEXITSTATUS(status), 2);
  const std::string failed = "unable to post: the message could not be written (disk full?).\r\n";
  EXPECT_TRUE(test::ReadTestFile(dir_.PathOf("console"))
                  .ends_with("Posting into R50.STAT... " + failed + "Posting into STAT.JAM... " +
                             failed))
      << test::ReadTestFile(dir_.PathOf("console"));
  for (size_t i = 0; i < files.size(); ++i) {
    // Compared as a plain condition, so a failure prints the file's name and not kilobytes of
    // binary data.
    EXPECT_TRUE(test::ReadTestFile(dir_.PathOf(files[i])) == before[i]) << files[i] << " changed";
  }
}

// A group that writes its report in UTF-8 posts it in UTF-8, with the CHRS
// line to say so.
TEST_F(PostingEndToEndTest, OutcharsetReportIsPostedInIt) {
  // DA C4 are the box characters ┌─ in CP866. This replaces the long template from SetUp.
  WriteFile("t.tpl", "#define mainheader\r\n\xDA\xC4 @description\r\n#end\r\n");
  WriteFidoconfig("Address 2:5020/1\n");
  WriteConfig("", "outcharset UTF-8\r\npost STAT.MSG\r\n");
  ASSERT_EQ(Run().exit_code, 0);
  const std::vector<Posted> posted = ReadAll("F" + dir_.PathOf("fido/msg/stat"));
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].kludges[3], "\x01" "CHRS: UTF-8 4");
  ASSERT_FALSE(posted[0].lines.empty());
  // Each box character has become three bytes: DA is now E2 94 8C and C4 is E2 94 80.
  EXPECT_EQ(posted[0].lines[0], "\xE2\x94\x8C\xE2\x94\x80 R50 statistics");
}

// Names, subject and origin written in UTF-8 in Zendra.Cfg reach a post in
// the group's outcharset, like its report.
TEST_F(PostingEndToEndTest, ConfigurationTextsArePostedInTheOutcharset) {
  struct Case {
    const char* outcharset;
    const char* chrs;
    std::string from, subject, origin;  // "Статистик", "Статистика", "Станция #1"
  };
  const Case cases[] = {
      {"UTF-8", "\x01" "CHRS: UTF-8 4", "\xD0\xA1\xD1\x82\xD0\xB0\xD1\x82\xD0\xB8\xD1\x81\xD1\x82\xD0\xB8\xD0\xBA",
       "\xD0\xA1\xD1\x82\xD0\xB0\xD1\x82\xD0\xB8\xD1\x81\xD1\x82\xD0\xB8\xD0\xBA\xD0\xB0",
       "\xD0\xA1\xD1\x82\xD0\xB0\xD0\xBD\xD1\x86\xD0\xB8\xD1\x8F #1"},
      {"KOI8-R", "\x01" "CHRS: KOI8-R 2", "\xF3\xD4\xC1\xD4\xC9\xD3\xD4\xC9\xCB",
       "\xF3\xD4\xC1\xD4\xC9\xD3\xD4\xC9\xCB\xC1", "\xF3\xD4\xC1\xCE\xC3\xC9\xD1 #1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcharset);
    std::filesystem::remove_all(dir_.PathOf("fido/msg/stat"));
    WriteFidoconfig("Address 2:5020/1\n");
    WriteConfig("origin \"\xD0\xA1\xD1\x82\xD0\xB0\xD0\xBD\xD1\x86\xD0\xB8\xD1\x8F #1\"\r\n",
                std::string("outcharset ") + c.outcharset +
                    "\r\npostfrom \"\xD0\xA1\xD1\x82\xD0\xB0\xD1\x82\xD0\xB8\xD1\x81\xD1\x82\xD0\xB8\xD0\xBA\"\r\n"
                    "postsubject \"\xD0\xA1\xD1\x82\xD0\xB0\xD1\x82\xD0\xB8\xD1\x81\xD1\x82\xD0\xB8\xD0\xBA\xD0\xB0\"\r\n"
                    "post STAT.MSG\r\n");
    ASSERT_EQ(Run().exit_code, 0);
    const std::vector<Posted> posted = ReadAll("F" + dir_.PathOf("fido/msg/stat"));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].from, c.from);
    EXPECT_EQ(posted[0].subject, c.subject);
    EXPECT_EQ(posted[0].kludges[3], c.chrs);
    ASSERT_FALSE(posted[0].lines.empty());
    EXPECT_EQ(posted[0].lines.back(), " * Origin: " + c.origin + " (2:5020/1)");
  }
}

// The packet's messages, each as its text (AREA line to PATH line).
std::vector<std::string> PacketTexts(const std::string& bytes) {
  std::vector<std::string> texts;
  // Without the terminator at the very end the packet counts as partial and gives no texts at all.
  // The kill test relies on this: an empty result there stands for a damaged packet.
  if (bytes.size() < pkt::kHeaderSize + 2 || !bytes.ends_with(pkt::kTerminator)) return texts;
  size_t pos = pkt::kHeaderSize;
  while (pos + 2 <= bytes.size() && DecodeLE16(&bytes[pos]) == 2) {
    pos += pkt::kMsgHeaderSize + pkt::kMsgDateSize;
    // Skips the three strings in front of the text: to, from and subject.
    for (int field = 0; field < 3; ++field) pos = bytes.find('\0', pos) + 1;
    const size_t end = bytes.find('\0', pos);
    texts.push_back(bytes.substr(pos, end - pos));
    pos = end + 1;
  }
  return texts;
}

// With postpkt the posts of all areas are gathered into one packet, which is written once after
// the last of them; the bases themselves are left alone.
TEST_F(PostingEndToEndTest, PostsByPacket) {
  WriteFidoconfig("Address 2:5020/1\n");
  std::filesystem::create_directories(dir_.PathOf("inbound"));
  // A limit of 3072 bytes cuts the report of about 5,200 bytes in two. It holds for both areas, so
  // the packet has four messages: 0 and 1 for R50.STAT, 2 and 3 for STAT.JAM.
  WriteConfig("postpkt inbound\r\npktpassword secret\r\n",
              "post R50.STAT\r\npost STAT.JAM\r\npostsplit 3\r\n");
  test::ProgramResult result = Run();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, kStart +
                            "Processing area R50.SYSOP... done.\r\n"
                            "Posting into R50.STAT... added to the packet.\r\n"
                            "Posting into STAT.JAM... added to the packet.\r\n"
                            "Writing the packet into inbound... done.\r\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.PathOf("inbound"))) {
    names.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(names.size(), 1u);
  // Eight characters of name and the four of ".pkt".
  EXPECT_EQ(names[0].size(), 12u);
  EXPECT_TRUE(names[0].ends_with(".pkt"));
  const std::string bytes = test::ReadTestFile(dir_.PathOf("inbound/" + names[0]));
  EXPECT_EQ(bytes.substr(pkt::kPassword, 6), "secret");
  const std::vector<std::string> texts = PacketTexts(bytes);
  ASSERT_EQ(texts.size(), 4u);  // two parts in each area
  EXPECT_TRUE(texts[0].starts_with("AREA:R50.STAT\r\x01MSGID: 2:5020/1 ")) << texts[0];
  EXPECT_TRUE(texts[2].starts_with("AREA:STAT.JAM\r")) << texts[2];
  for (const std::string& text : texts) {
    // No origin is configured in either file, so the group's description takes its place. SEEN-BY
    // and PATH name our own node, because the packet carries the message as already sent by it.
    EXPECT_TRUE(text.ends_with(" * Origin: R50 statistics (2:5020/1)\rSEEN-BY: 5020/1\r"
                               "\x01PATH: 5020/1\r"))
        << text;
  }
  // No base was touched.
  EXPECT_FALSE(std::filesystem::exists(dir_.PathOf("fido/sq")));
  EXPECT_FALSE(std::filesystem::exists(dir_.PathOf("fido/jam")));

  // A missing directory: the packet fails alone.
  std::filesystem::remove_all(dir_.PathOf("inbound"));
  // The same configuration runs again, now without its directory. The posts are still gathered,
  // and the failure shows only when the packet is to be written.
  result = Run();
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_TRUE(result.out.ends_with(
      "Writing the packet into inbound... unable to write the packet: the directory does not "
      "exist.\r\n"))
      << result.out;
  EXPECT_TRUE(test::TestFileExists(dir_.PathOf("r50.rpt")));
}

// On a husky system: postpkt without a directory writes into the
// fidoconfig's LocalInbound; postpkt naming its Inbound or ProtInbound is
// said to be refused there; no postpkt line posts into the base with the
// toss log, which a LocalArea is not noted in.
TEST_F(PostingEndToEndTest, PacketsGoWhereHptTossesThem) {
  WriteFidoconfig("Address 2:5020/1\nInbound [base]/in/unsec\nProtInbound [base]/in/\n"
                  "LocalInbound [base]/in/local\nEchoTossLog [base]/echotoss.log\n"
                  "LocalArea STAT.LOCAL [base]/msg/local -b Msg\n");
  for (const char* inbound : {"in/unsec", "in/local"}) {
    std::filesystem::create_directories(dir_.PathOf(std::string("fido/") + inbound));
  }
  auto packets = [this](const std::string& directory) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.PathOf(directory))) {
      count += entry.path().extension() == ".pkt";
    }
    return count;
  };
  const std::string local = dir_.PathOf("fido/in/local");
  WriteConfig("postpkt\r\n", "post R50.STAT\r\n");
  test::ProgramResult result = Run();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(result.out.ends_with("Posting into R50.STAT... added to the packet.\r\n"
                                   "Writing the packet into " + local + "... done.\r\n"))
      << result.out;
  EXPECT_EQ(packets("fido/in/local"), 1u);

  for (const std::string inbound : {"fido/in/unsec", "fido/in"}) {
    WriteConfig("postpkt " + inbound + "\r\n", "post R50.STAT\r\n");
    result = Run();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(result.out.ends_with(
        "Posting into R50.STAT... added to the packet.\r\n"
        "postpkt " + inbound + " is an inbound where hpt refuses a packet from this system's own "
        "address; hpt tosses it from LocalInbound " + local + ".\r\n"
        "Writing the packet into " + inbound + "... done.\r\n"))
        << result.out;
    EXPECT_EQ(packets(inbound), 1u);
  }

  WriteConfig("", "post R50.STAT\r\npost STAT.LOCAL\r\n");
  result = Run();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(result.out.ends_with("Posting into R50.STAT... done.\r\n"
                                   "Posting into STAT.LOCAL... done.\r\n"))
      << result.out;
  EXPECT_EQ(ReadAll("F" + dir_.PathOf("fido/msg/local")).size(), 1u);
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("fido/echotoss.log")), "R50.STAT\n");
}

// postpkt without a directory where there is no LocalInbound (none in the
// fidoconfig, or an area file of another kind): the console says so and
// the report is posted into the base, as without postpkt.
TEST_F(PostingEndToEndTest, BarePostpktWithoutLocalInboundPostsIntoTheBase) {
  const std::string said =
      "postpkt without a directory means fidoconfig's LocalInbound, and there is none: the "
      "reports are posted into the message bases.\r\n";
  WriteFidoconfig("Address 2:5020/1\nInbound [base]/in\n");
  WriteConfig("postpkt\r\n", "post R50.STAT\r\n");
  test::ProgramResult result = Run();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, kStart + said +
                            "Processing area R50.SYSOP... done.\r\n"
                            "Posting into R50.STAT... done.\r\n");
  EXPECT_TRUE(test::ErrCopiesConsoleLines(result));
  EXPECT_EQ(ReadAll("S" + dir_.PathOf("fido/sq/r50stat")).size(), 1u);

  WriteFile("areas.bbs", " " + dir_.PathOf("fido/msg/r50") + " R50.SYSOP\n$" +
                             dir_.PathOf("fido/sq/r50stat") + " R50.STAT\n");
  WriteFile("Zendra.Cfg",
            "areafile areasbbs areas.bbs\r\naddress 2:5020/1\r\npostpkt\r\n"
            "define ^R50\\.SYSOP$\r\ndescription \"R50\"\r\ntemplate t.tpl\r\nout r50.rpt\r\n"
            "post R50.STAT\r\nend\r\n");
  result = Run();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(result.out.ends_with("Loading echo definitions from areas.bbs... done.\r\n" + said +
                                   "Processing area R50.SYSOP... done.\r\n"
                                   "Posting into R50.STAT... done.\r\n"))
      << result.out;
  EXPECT_EQ(ReadAll("S" + dir_.PathOf("fido/sq/r50stat")).size(), 2u);
}

// Runs killed at random moments while they post many messages: every base
// stays sound and no partial packet appears.
TEST_F(PostingEndToEndTest, KilledRunsLeaveNoDamage) {
  WriteFidoconfig("Address 2:5020/1\n");
  std::filesystem::create_directories(dir_.PathOf("inbound"));
  // One-kilobyte parts: about five messages a post.
  WriteConfig("", "post R50.STAT\r\npost STAT.JAM\r\npost STAT.MSG\r\npostsplit 1\r\n");
  std::mt19937 random(12345);
  const std::string program = ZENDRA_BINARY;
  auto run_and_kill = [&](int delay_us) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (chdir(dir_.path().c_str()) != 0) _exit(127);
      setenv("FIDOCONFIG", dir_.PathOf("fido/config").c_str(), 1);
      setenv("HOME", dir_.path().c_str(), 1);
      if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    usleep(static_cast<useconds_t>(delay_us));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
  };
  // How long a whole run takes, to spread the kills over it.
  const auto start = std::chrono::steady_clock::now();
  Run();
  const int run_us = static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
  for (int i = 0; i < 40; ++i) {
    // Every other run posts by packet.
    WriteConfig(i % 2 == 0 ? "" : "postpkt inbound\r\n",
                "post R50.STAT\r\npost STAT.JAM\r\npost STAT.MSG\r\npostsplit 1\r\n");
    run_and_kill(std::uniform_int_distribution<int>(0, run_us)(random));
    // A kill between the two files' writes of a store leaves the state
    // the checks let pass as a stopped store.
    ASSERT_EQ(test::CheckSquishBase(dir_.PathOf("fido/sq/r50stat"), true), "") << "run " << i;
    ASSERT_EQ(test::CheckJamBase(dir_.PathOf("fido/jam/stat"), true), "") << "run " << i;
    ASSERT_EQ(test::CheckFidoArea(dir_.PathOf("fido/msg/stat"), true), "") << "run " << i;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.PathOf("inbound"))) {
      const std::string name = entry.path().filename().string();
      if (!name.ends_with(".pkt")) continue;
      const std::string bytes = test::ReadTestFile(entry.path().string());
      ASSERT_FALSE(PacketTexts(bytes).empty()) << name << " is partial, run " << i;
    }
  }
  // The bases still take posts and read back whole.
  WriteConfig("", "post R50.STAT\r\npost STAT.JAM\r\npost STAT.MSG\r\n");
  const std::string last_run = Run().out;
  EXPECT_TRUE(last_run.ends_with("Posting into STAT.MSG... done.\r\n")) << last_run;
  EXPECT_EQ(test::CheckFidoArea(dir_.PathOf("fido/msg/stat")), "");
  // A whole run completes a Squish store that a kill stopped, and makes a
  // JAM header block that a kill left behind agree with the index.
  EXPECT_EQ(test::CheckSquishBase(dir_.PathOf("fido/sq/r50stat")), "");
  EXPECT_EQ(test::CheckJamBase(dir_.PathOf("fido/jam/stat")), "");
  for (const char* base : {"Sfido/sq/r50stat", "Jfido/jam/stat", "Ffido/msg/stat"}) {
    for (const Posted& message : ReadAll(base[0] + dir_.PathOf(base + 1))) {
      EXPECT_EQ(message.lines.back(), " * Origin: R50 statistics (2:5020/1)") << base;
    }
  }
}

// The sanitizers' options for a program that strace traces: the leak
// check cannot work under ptrace, so it is left out there.
std::string AsanOptionsUnderTrace() {
  const char* options = std::getenv("ASAN_OPTIONS");
  std::string traced = options != nullptr ? options : "";
  if (!traced.empty()) traced.push_back(':');
  return traced + "detect_leaks=0";
}

// A run killed just before each of its writes in turn (strace stops it on
// entering the Nth pwrite), from the first to the last: every base reads
// as before or with the post whole, no packet is partial, and one more run
// leaves every base consistent, with the header blocks of JAM included.
TEST_F(PostingEndToEndTest, KilledAtEveryWriteThenOneMoreRun) {
  const std::string strace = test::FindProgram("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  WriteFidoconfig("Address 2:5020/1\n");
  std::filesystem::create_directories(dir_.PathOf("inbound"));
  const std::string posts = "post R50.STAT\r\npost STAT.JAM\r\npost STAT.MSG\r\npostsplit 1\r\n";
  auto check = [&](bool stopped, const std::string& where) {
    EXPECT_EQ(test::CheckSquishBase(dir_.PathOf("fido/sq/r50stat"), stopped), "") << where;
    EXPECT_EQ(test::CheckJamBase(dir_.PathOf("fido/jam/stat"), stopped), "") << where;
    EXPECT_EQ(test::CheckFidoArea(dir_.PathOf("fido/msg/stat"), stopped), "") << where;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.PathOf("inbound"))) {
      const std::string name = entry.path().filename().string();
      if (!name.ends_with(".pkt")) continue;
      EXPECT_FALSE(PacketTexts(test::ReadTestFile(entry.path().string())).empty())
          << name << " is partial, " << where;
    }
  };
  // The bases exist before the first kill.
  WriteConfig("", posts);
  ASSERT_EQ(Run().exit_code, 0);
  for (const bool by_packet : {false, true}) {
    WriteConfig(by_packet ? "postpkt inbound\r\n" : "", posts);
    bool whole = false;
    for (int write = 1; !whole && write < 1000; ++write) {
      const std::string where = (by_packet ? "packet, write " : "bases, write ") +
                                std::to_string(write);
      test::ProgramRun run;
      run.program = strace;
      run.arguments = {"-f", "-o", "/dev/null", "-e", "trace=pwrite64",
                       "-e", "inject=pwrite64:signal=KILL:when=" + std::to_string(write),
                       ZENDRA_BINARY};
      run.directory = dir_.path();
      run.environment = {{"FIDOCONFIG", dir_.PathOf("fido/config")}, {"TZ", "UTC"},
                         {"HOME", dir_.path()}, {"ASAN_OPTIONS", AsanOptionsUnderTrace()}};
      const test::ProgramResult killed = test::RunProgram(run);
      whole = killed.exit_code == 0;
      ASSERT_TRUE(whole || killed.signal == SIGKILL || killed.exit_code == 128 + SIGKILL)
          << where << ": " << killed.exit_code << " " << killed.err << killed.out;
      check(true, where);
      const test::ProgramResult again = Run();
      ASSERT_EQ(again.exit_code, 0) << where << "\n" << again.out;
      check(false, where + ", one more run");
      if (HasFatalFailure() || HasFailure()) return;
    }
    EXPECT_TRUE(whole);
  }
}

// What a post writes reaches the disk before the step that makes it
// visible: the JAM text and header before the index record points at them,
// a *.MSG message and a packet before they get their names. Seen in the
// system calls strace records (with the file of each descriptor).
TEST_F(PostingEndToEndTest, PostsReachTheDiskBeforeTheyAreVisible) {
  const std::string strace = test::FindProgram("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  WriteFidoconfig("Address 2:5020/1\n");
  std::filesystem::create_directories(dir_.PathOf("inbound"));
  for (const bool by_packet : {false, true}) {
    WriteConfig(by_packet ? "postpkt inbound\r\n" : "",
                "post STAT.JAM\r\npost STAT.MSG\r\npost R50.STAT\r\npostsplit 1\r\n");
    test::ProgramRun run;
    run.program = strace;
    run.arguments = {"-f", "-y", "-o", dir_.PathOf("trace"), "-e",
                     "trace=pwrite64,fdatasync,fsync,renameat2", ZENDRA_BINARY};
    run.directory = dir_.path();
    run.environment = {{"FIDOCONFIG", dir_.PathOf("fido/config")}, {"TZ", "UTC"},
                       {"HOME", dir_.path()}, {"ASAN_OPTIONS", AsanOptionsUnderTrace()}};
    ASSERT_EQ(test::RunProgram(run).exit_code, 0);
    const std::regex call(R"re((pwrite64|fdatasync|fsync)\(\d+<([^>]*)>)re");
    const std::regex rename(R"re(renameat2\([^,]*, "([^"]*)")re");
    const std::regex write_size(R"re(, (\d+), \d+\) += )re");
    std::set<std::string> unsynced;
    // A Squish message frame (a frame header and a message header at the
    // least) written and not yet synced: the chain, the base header and the
    // index must wait for it.
    std::string squish_frame_unsynced;
    int made_visible = 0;
    std::istringstream trace(test::ReadTestFile(dir_.PathOf("trace")));
    for (std::string line; std::getline(trace, line);) {
      std::smatch match;
      if (std::regex_search(line, match, call)) {
        const std::string file = match[2];
        if (match[1] == "pwrite64") {
          if (file.ends_with(".sqd") || file.ends_with(".sqi")) {
            EXPECT_EQ(squish_frame_unsynced, "") << "linked before it is on the disk: " << line;
            std::smatch size;
            if (file.ends_with(".sqd") && std::regex_search(line, size, write_size) &&
                std::stoul(size[1]) >= 28 + 238) {
              squish_frame_unsynced = file;
              ++made_visible;
            }
          }
          if (file.ends_with(".jdx")) {
            for (const char* extension : {".jdt", ".jhr"}) {
              const std::string part = file.substr(0, file.size() - 4) + extension;
              EXPECT_EQ(unsynced.count(part), 0u) << part << " before the index: " << line;
            }
            ++made_visible;
          }
          unsynced.insert(file);
        } else {
          unsynced.erase(file);
          if (file == squish_frame_unsynced) squish_frame_unsynced.clear();
        }
      } else if (std::regex_search(line, match, rename) &&
                 std::string(match[1]).find("/.zendra-") != std::string::npos) {
        // By its name alone: strace shows descriptors' files by their real path.
        const std::string name = std::filesystem::path(std::string(match[1])).filename();
        for (const std::string& file : unsynced) {
          EXPECT_FALSE(file.ends_with("/" + name)) << "named before it is on the disk: " << line;
        }
        ++made_visible;
      }
    }
    EXPECT_GE(made_visible, by_packet ? 1 : 3) << test::ReadTestFile(dir_.PathOf("trace"));
  }
}

}  // namespace
}  // namespace zendra
