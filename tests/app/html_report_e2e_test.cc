// The shipped web page template end to end: the real program writes a
// report through templates/Html.Tpl with every report part, over messages
// whose names and subjects hold the characters HTML gives a meaning; the
// page must be valid HTML5 (checked with tidy) with those texts escaped.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>

#include "msgbase/msg_base.h"
#include "msgbase/msg_stream.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "util/version.h"

namespace zendra {
namespace {

const char kGroup[] =
    "description \"Echoes & <friends>\"\r\n"
    "template Html.Tpl\r\n"
    "out report.html\r\n"
    "statperiod *\r\n"
    "bytotal 10\r\nbyfrom 10\r\nbyto 10\r\nbysize 10\r\nbysubjects 10\r\n"
    "byprograms 10\r\nbynets 10\r\nbyquoters 10 1\r\nbyfromto 10\r\n"
    "bydays\r\nbydayofweek\r\nbytime\r\n"
    "skipfrom robot$\r\n"
    "end\r\n";

// The configuration, with `global` lines before the group and `group`
// lines inside it.
std::string Config(const std::string& global = "", const std::string& group = "") {
  return global + "areafile areasbbs areas.bbs\r\ndefine ~A\r\n" + group + kGroup;
}

MsgDateTime Date(int day, int hour) {
  MsgDateTime date;
  date.year = 2003;
  date.month = 3;
  date.day = static_cast<uint16_t>(day);
  date.hour = static_cast<uint16_t>(hour);
  return date;
}

class HtmlReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Copy(ZENDRA_BUILD_DIR "/Zendra.Lng", "Zendra.Lng");
    Copy(ZENDRA_SOURCE_DIR "/templates/Html.Tpl", "Html.Tpl");
    Write("areas.bbs", "!jam/r50 R50.SYSOP\r\n");
    Write("Zendra.Cfg", Config());
    struct Message {
      std::string from;
      std::string to;
      std::string subject;
      MsgDateTime written;
      const char* program;
    } const messages[] = {
        {"Ann <a&b>", "\"Bob\"", "<script>alert(1)</script> @echo", Date(1, 10), "GoldED+ 1.1"},
        {"Bob", "Ann <a&b>", "Re: <script>alert(1)</script> @echo", Date(3, 12), "<Editor>"},
        {"Rules Robot", "All", "Robot <rules>", Date(3, 18), "RobotWare"},
        // A subject whose escaped form is longer than a template line.
        {"Bob", "All", std::string(70, '&'), Date(2, 23), "GoldED+ 1.1"},
    };
    auto base = NewJamBase();
    ASSERT_TRUE(base->Create(dir_.PathOf("jam/r50"))) << base->GetError();
    for (const Message& m : messages) {
      ASSERT_TRUE(base->CreateNewMsg());
      base->SetFrom(m.from);
      base->SetTo(m.to);
      base->SetSubject(m.subject);
      base->SetWritten(m.written);
      base->SetArrived(m.written);
      base->SetFromAddress(FidoAddress{2, 5020, 1, 0}, true);
      base->WriteLine(std::string("\x01PID: ") + m.program);
      base->WriteLine(" AB> a quote");
      base->WriteLine("Some text.");
      base->WriteLine("--- test");
      ASSERT_TRUE(base->WriteMsg()) << base->GetError();
    }
    base->Close();
  }

  void Write(const std::string& name, const std::string& contents) {
    ASSERT_TRUE(test::WriteTestFile(dir_.PathOf(name), contents));
  }
  void Copy(const std::string& from, const std::string& name) {
    const std::string contents = test::ReadTestFile(from);
    ASSERT_FALSE(contents.empty()) << from;
    Write(name, contents);
  }

  // Runs the program; the page it wrote, empty when it failed.
  std::string RunForPage() {
    test::ProgramRun run;
    run.program = ZENDRA_BINARY;
    run.directory = dir_.path();
    const test::ProgramResult result = test::RunProgram(run);
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    return test::ReadTestFile(dir_.PathOf("report.html"));
  }

  test::TempDir dir_;
};

TEST_F(HtmlReportTest, EveryPartOnAValidPageWithTheTextsEscaped) {
  const std::string page = RunForPage();
  ASSERT_FALSE(page.empty());

  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\r\n")) << page.substr(0, 100);
  EXPECT_NE(page.find("<meta charset=\"IBM866\">"), std::string::npos);
  EXPECT_NE(page.find("<title>\r\nEchoes &amp; &lt;friends&gt;\r\n</title>"), std::string::npos);
  for (const char* part : {"users", "writers", "receivers", "sizes", "subjects", "programs", "nets",
                           "quoters", "pairs", "days", "weekdays", "hours"}) {
    EXPECT_NE(page.find(std::string("<section id=\"") + part + "\">"), std::string::npos) << part;
  }
  // Names, subjects and programs come escaped, as they were written: a
  // variable's name in a subject is no template code.
  EXPECT_NE(page.find("\r\nAnn &lt;a&amp;b&gt;\r\n"), std::string::npos);
  EXPECT_NE(page.find("\r\n&quot;Bob&quot;\r\n"), std::string::npos);
  EXPECT_NE(page.find("\r\n&lt;script&gt;alert(1)&lt;/script&gt; &#64;echo\r\n"),
            std::string::npos);
  // A subject whose escaped form is longer than a template line is whole.
  std::string ampersands;
  for (int i = 0; i < 70; ++i) ampersands += "&amp;";
  EXPECT_NE(page.find("\r\n" + ampersands + "\r\n"), std::string::npos);
  // The signature is a comment, and the page ends behind it.
  const std::string signature =
      "// " + std::string(kProgramName) + " ver." + std::string(kProgramVersion) + ".";
  EXPECT_TRUE(page.ends_with("\r\n<!--\r\n" + signature + "\r\n-->\r\n</body>\r\n</html>\r\n"))
      << page.substr(page.size() - std::min<size_t>(page.size(), 200));
  EXPECT_NE(page.find("\r\n&lt;Editor&gt;\r\n"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  // The robot left out of everything.
  EXPECT_EQ(page.find("Robot"), std::string::npos);
  // Every variable was expanded: "@" stands only in the style sheet's rule.
  const std::regex variable("@[A-Za-z]+");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), variable);
       it != std::sregex_iterator(); ++it) {
    EXPECT_EQ(it->str(), "@media");
  }

  const std::string tidy = test::FindProgram("tidy");
  if (tidy.empty()) GTEST_SKIP() << "tidy is not installed (Debian package tidy): page not checked";
  test::ProgramRun check;
  check.program = tidy;
  // -raw: the page's bytes are code page 866, which tidy cannot decode.
  check.arguments = {"-errors", "-quiet", "-raw", dir_.PathOf("report.html")};
  const test::ProgramResult checked = test::RunProgram(check);
  EXPECT_EQ(checked.exit_code, 0) << checked.err;
  EXPECT_EQ(checked.err, "");
}

// The page declares the character set its file is written in: the group's
// outcharset, else the configuration's charset, by the name browsers know.
TEST_F(HtmlReportTest, DeclaresTheCharsetOfTheFile) {
  const struct {
    const char* global;
    const char* group;
    const char* declared;
  } cases[] = {
      {"", "", "IBM866"},
      {"charset CP1251\r\n", "", "windows-1251"},
      {"charset LATIN-1\r\n", "", "ISO-8859-1"},
      {"charset CP1251\r\n", "outcharset UTF-8\r\n", "UTF-8"},
      {"charset CP437\r\n", "", "CP437"},  // no browser knows it: its own name
  };
  for (const auto& c : cases) {
    Write("Zendra.Cfg", Config(c.global, c.group));
    const std::string page = RunForPage();
    EXPECT_NE(page.find(std::string("<meta charset=\"") + c.declared + "\">"), std::string::npos)
        << c.global << c.group;
  }
}

}  // namespace
}  // namespace zendra
