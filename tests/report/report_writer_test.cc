#include "report/report_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "report/report_sections.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "util/console.h"
#include "util/text.h"

namespace zendra {
namespace {

std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The report of a group with every part off and the built-in layout.
const std::string kBuiltInReport = Crlf({"Stats [R50] \"\"", "", "", "", "", "Period: none", "0",
                                         "0", "0", "0", "0", "", "// Zendra/Linux ver.0.3.4a."});
// The same group through the template of the fixture.
const std::string kTemplateReport = Crlf({"Report of R50", "", "// Zendra/Linux ver.0.3.4a."});

class ReportWriterTest : public ::testing::Test {
 protected:
  ReportWriterTest() : group_("R50") {
    lang_.Add(30050, "Stats");
    lang_.Add(30051, "Period: ");
    lang_.Add(30052, "none");
    lang_.Add(30063, "unable to write the report file %s: ");
    lang_.Add(30064, "refused to write the report over its own template %s.");
    group_.template_name = "Report.Tpl";
    EXPECT_TRUE(test::WriteTestFile(dir_.PathOf("tpl/Report.Tpl"),
                                    "#define mainheader\r\nReport of @echo\r\n#end\r\n"));
    group_.areas.push_back(EchoArea{"R50", "Sbase/r50"});
  }

  // One writer's report, written and finished, returning the console output;
  // `written` receives what Finish returned.
  std::string WriteReport(bool* written = nullptr) {
    test::ConsoleCapture console;
    ReportWriter writer(dir_.path() + "/tpl/", group_, stats_.totals, lang_);
    writer.WriteReport(stats_);
    const bool done = writer.Finish();
    if (written != nullptr) *written = done;
    return console.Take();
  }

  test::TempDir dir_;
  StatGroup group_;
  LangTable lang_;
  GroupStats stats_;
};

TEST_F(ReportWriterTest, OutFileIsCreatedAndReplaced) {
  const std::string out = dir_.PathOf("r50.rpt");
  group_.out = out;
  EXPECT_EQ(WriteReport(), "");
  EXPECT_EQ(test::ReadTestFile(out), kTemplateReport);

  // An existing, longer file is emptied first.
  ASSERT_TRUE(test::WriteTestFile(out, std::string(5000, 'x')));
  EXPECT_EQ(WriteReport(), "");
  EXPECT_EQ(test::ReadTestFile(out), kTemplateReport);
}

TEST_F(ReportWriterTest, OutFileNamesAreResolvedFromTheCurrentDirectory) {
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("reports/old.txt"), "old"));
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  group_.out = "REPORTS\\R50.Rpt";  // backslash and another letter case
  const std::string console = WriteReport();
  ASSERT_EQ(chdir(previous), 0);

  EXPECT_EQ(console, "");
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("reports/R50.Rpt")), kTemplateReport);
}

// An output that cannot be written is named on the console with the
// reason; the writer says it failed, and what was there stays as it was.
TEST_F(ReportWriterTest, OutputThatCannotBeWrittenIsReported) {
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("dir/old"), "x"));
  ASSERT_EQ(mkfifo(dir_.PathOf("fifo").c_str(), 0600), 0);
  const struct {
    std::string out;
    std::string reason;
  } cases[] = {
      {dir_.PathOf("missing/r50.rpt"), "No such file or directory"},
      {dir_.PathOf("dir"), "Is a directory"},
      {"/dev/full", "No space left on device"},
      {dir_.PathOf("fifo"), "No such device or address"},  // no reader
  };
  for (const auto& c : cases) {
    group_.out = c.out;
    bool written = true;
    EXPECT_EQ(WriteReport(&written), "unable to write the report file " + c.out + ": " + c.reason + ".\r\n") << c.out;
    EXPECT_FALSE(written) << c.out;
  }
  EXPECT_FALSE(test::TestFileExists(dir_.PathOf("missing")));
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("dir/old")), "x");
  // A device that takes the report is written directly.
  group_.out = "/dev/null";
  bool written = false;
  EXPECT_EQ(WriteReport(&written), "");
  EXPECT_TRUE(written);
}

// The group's own template as its output is refused before anything is
// written; the template stays whole.
TEST_F(ReportWriterTest, OutNamingTheOwnTemplateIsRefused) {
  const std::string tpl = test::ReadTestFile(dir_.PathOf("tpl/Report.Tpl"));
  group_.out = dir_.PathOf("tpl/../tpl/REPORT.TPL");
  bool written = true;
  EXPECT_EQ(WriteReport(&written),
            "refused to write the report over its own template " + *group_.out + ".\r\n");
  EXPECT_FALSE(written);
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("tpl/Report.Tpl")), tpl);
}

TEST_F(ReportWriterTest, ReportWithoutOutGoesToStandardOutputInOrder) {
  test::ConsoleCapture console;
  ConsoleWrite("Processing area R50... ");
  ReportWriter writer(dir_.path() + "/tpl/", group_, stats_.totals, lang_);
  writer.WriteReport(stats_);
  writer.Finish();
  ConsoleWrite("done.\r\n");
  EXPECT_EQ(console.Take(), "Processing area R50... " + kTemplateReport + "done.\r\n");
}

TEST_F(ReportWriterTest, MissingTemplateUsesTheBuiltInLayout) {
  group_.template_name = "Missing.Tpl";
  EXPECT_EQ(WriteReport(),
            "done.\r\nUnable to open template file ~Missing.Tpl~. Using default templates... " +
                kBuiltInReport);

  // The message comes also when the report goes to a file.
  group_.out = dir_.PathOf("r50.rpt");
  EXPECT_EQ(WriteReport(),
            "done.\r\nUnable to open template file ~Missing.Tpl~. Using default templates... ");
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("r50.rpt")), kBuiltInReport);
}

// "template builtin" asks for the built-in layout: no file is looked for,
// so none is missed, whatever the name's case.
TEST_F(ReportWriterTest, BuiltinTemplateIsTheBuiltInLayoutWithoutAWord) {
  for (const char* name : {"builtin", "BuiltIn"}) {
    group_.template_name = name;
    group_.out.reset();
    EXPECT_EQ(WriteReport(), kBuiltInReport) << name;
    group_.out = dir_.PathOf("r50.rpt");
    EXPECT_EQ(WriteReport(), "") << name;
    EXPECT_EQ(test::ReadTestFile(dir_.PathOf("r50.rpt")), kBuiltInReport) << name;
  }
}

TEST_F(ReportWriterTest, LargeReportFileIsWrittenWhole) {
  // About 300 KB of subject lines: several blocks of the output buffer.
  group_.by_subjects = 4000;
  for (int i = 0; i < 4000; ++i) {
    stats_.subjects.FindOrAdd("Subject number " + IntText(i)).count = i + 1;
  }
  group_.out = dir_.PathOf("big.rpt");
  EXPECT_EQ(WriteReport(), "");

  ReportTemplate tpl(group_, stats_.totals);
  ASSERT_TRUE(tpl.OpenTemplateFile(dir_.path() + "/tpl/", "Report.Tpl"));
  tpl.ReadSections();
  StringReportOutput expected;
  ReportSections(expected, group_, lang_, &tpl).WriteAll(stats_);
  ASSERT_GT(expected.text().size(), 4 * FileReportOutput::kBufferSize);
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("big.rpt")), expected.text());
}

}  // namespace
}  // namespace zendra
