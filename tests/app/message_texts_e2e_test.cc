// Names and subjects that look like template code reach the reports as they
// were written: the real program writes a text report (Default.Tpl) and a
// web page (Html.Tpl) over messages whose texts name template variables and
// functions, and again over the same messages with plain texts of the same
// lengths in their place. The two runs' reports differ in those texts alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/msg_base.h"
#include "msgbase/msg_stream.h"
#include "report/template_functions.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace zendra {
namespace {

// Hostile texts and plain ones of the same length. Each sender and subject
// comes with its own number of messages, so every list has the same order
// in both runs.
struct Text {
  std::string hostile;
  std::string plain;
};

const std::vector<Text> kSenders = {
    {"Ann @version", "Qjjjjjjjjjja"},     {"@username", "Qjjjjjjjb"},       {"@@", "Qc"},
    {"@nothing @echo", "Qjjjjjjjjjjjjd"}, {"@subjectline", "Qjjjjjjjjjje"},
};
const std::vector<Text> kSubjects = {
    {"@echo off", "Qjjjjjjjf"},       {"@echo off & @description", "Qjjjjjjjjjjjjjjjjjjjjjjg"},
    {"@assign @x y", "Qjjjjjjjjjjh"}, {"@rightpad @zname 3", "Qjjjjjjjjjjjjjjjji"},
    {"@USERNAME", "Qjjjjjjjk"},
};

const char kConfig[] =
    "areafile areasbbs areas.bbs\r\n"
    "define R50\r\ndescription \"R50 <b> & co\"\r\ntemplate Default.Tpl\r\nout r50.txt\r\n"
    "statperiod *\r\nbytotal 10\r\nbyfrom 10\r\nbyto 10\r\nbysize 10\r\nbysubjects 10\r\n"
    "byprograms 10\r\nbyquoters 10 1\r\nbyfromto 10\r\nend\r\n"
    "define R50\r\ndescription \"R50 <b> & co\"\r\ntemplate Html.Tpl\r\nout r50.html\r\n"
    "statperiod *\r\nbytotal 10\r\nbyfrom 10\r\nbyto 10\r\nbysize 10\r\nbysubjects 10\r\n"
    "byprograms 10\r\nbyquoters 10 1\r\nbyfromto 10\r\nend\r\n";

class MessageTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Copy(ZENDRA_BUILD_DIR "/Zendra.Lng", "Zendra.Lng");
    Copy(ZENDRA_SOURCE_DIR "/templates/Default.Tpl", "Default.Tpl");
    Copy(ZENDRA_SOURCE_DIR "/templates/Html.Tpl", "Html.Tpl");
    Write("areas.bbs", "./msg/r50 R50\r\n");
    Write("Zendra.Cfg", kConfig);
  }

  void Write(const std::string& name, const std::string& contents) {
    ASSERT_TRUE(test::WriteTestFile(dir_.PathOf(name), contents));
  }
  void Copy(const std::string& from, const std::string& name) {
    const std::string contents = test::ReadTestFile(from);
    ASSERT_FALSE(contents.empty()) << from;
    Write(name, contents);
  }

  // Writes the messages, with the hostile or the plain texts, and runs the
  // program; the text report and the web page.
  std::pair<std::string, std::string> Reports(bool hostile) {
    std::unique_ptr<MsgBase> base = NewFidoMsgBase();
    std::filesystem::remove_all(dir_.PathOf("msg"));
    EXPECT_TRUE(base->Create(dir_.PathOf("msg/r50")));
    // Sender i writes i + 1 messages, with i quoted lines each; subject j
    // comes j + 1 times.
    std::vector<size_t> subjects;
    for (size_t j = 0; j < kSubjects.size(); ++j) subjects.insert(subjects.end(), j + 1, j);
    size_t k = 0;
    for (size_t i = 0; i < kSenders.size(); ++i) {
      for (size_t n = 0; n <= i; ++n, ++k) {
        const Text& from = kSenders[i];
        const Text& subject = kSubjects[subjects[k]];
        EXPECT_TRUE(base->CreateNewMsg());
        base->SetFrom(hostile ? from.hostile : from.plain);
        base->SetTo("All");
        base->SetSubject(hostile ? subject.hostile : subject.plain);
        MsgDateTime date;
        date.year = 2003;
        date.month = 3;
        date.day = static_cast<uint16_t>(1 + k % 7);
        date.hour = static_cast<uint16_t>(k % 24);
        base->SetWritten(date);
        base->SetArrived(date);
        base->SetFromAddress(FidoAddress{2, 5020, static_cast<int16_t>(i + 1), 0}, true);
        base->WriteLine("\x01PID: GoldED+ 1.1");
        for (size_t q = 0; q < i; ++q) base->WriteLine("AB> quoted");
        base->WriteLine("Text.");
        base->WriteLine("--- GoldED+ 1.1");
        EXPECT_TRUE(base->WriteMsg()) << base->GetError();
      }
    }
    base->Close();
    test::ProgramRun run;
    run.program = ZENDRA_BINARY;
    run.directory = dir_.path();
    const test::ProgramResult result = test::RunProgram(run);
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    return {WithoutCreatedLine(test::ReadTestFile(dir_.PathOf("r50.txt"))),
            WithoutCreatedLine(test::ReadTestFile(dir_.PathOf("r50.html")))};
  }

  // The report without the line that tells when it was made.
  static std::string WithoutCreatedLine(std::string report) {
    const size_t at = report.find("Created ");
    if (at == std::string::npos) return report;
    const size_t begin = report.rfind('\n', at) + 1;
    report.erase(begin, report.find('\n', at) + 1 - begin);
    return report;
  }

  // The report with each hostile text, as `form` writes it, replaced by its
  // plain twin; false when a text is not in the report.
  static bool ReplaceHostile(std::string& report, std::string (*form)(std::string_view)) {
    std::vector<Text> texts = kSenders;
    texts.insert(texts.end(), kSubjects.begin(), kSubjects.end());
    // Longer texts first: "@echo off" is a part of another.
    std::sort(texts.begin(), texts.end(),
              [](const Text& a, const Text& b) { return a.hostile.size() > b.hostile.size(); });
    bool all_found = true;
    for (const Text& text : texts) {
      const std::string written = form(text.hostile);
      size_t found = 0;
      for (size_t at = report.find(written); at != std::string::npos;
           at = report.find(written, at + text.plain.size())) {
        report.replace(at, written.size(), text.plain);
        ++found;
      }
      if (found == 0) {
        ADD_FAILURE() << "not in the report: " << written;
        all_found = false;
      }
    }
    return all_found;
  }

  test::TempDir dir_;
};

std::string AsWritten(std::string_view text) { return std::string(text); }

TEST_F(MessageTextsTest, TextsFromMessagesAreWrittenAsTheyAre) {
  auto [plain_text, plain_page] = Reports(false);
  auto [hostile_text, hostile_page] = Reports(true);
  ASSERT_FALSE(plain_text.empty());
  ASSERT_FALSE(plain_page.empty());
  // The program's own values are there as they are.
  EXPECT_NE(plain_text.find("R50 <b> & co"), std::string::npos) << plain_text;
  EXPECT_NE(plain_page.find("R50 &lt;b&gt; &amp; co"), std::string::npos) << plain_page;

  ASSERT_TRUE(ReplaceHostile(hostile_text, AsWritten)) << hostile_text;
  EXPECT_EQ(hostile_text, plain_text);
  ASSERT_TRUE(ReplaceHostile(hostile_page, HtmlEscape)) << hostile_page;
  EXPECT_EQ(hostile_page, plain_page);
}

}  // namespace
}  // namespace zendra
