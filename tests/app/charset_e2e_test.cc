// End-to-end runs with character sets: one writer whose editors write
// UTF-8 and code page 866 counted once with a charset line (and twice
// without one), a report written in UTF-8 with outcharset, and a report on
// a UTF-8 terminal.
#include <gtest/gtest.h>
#include <iconv.h>

#include <memory>
#include <string>

#include "msgbase/msg_base.h"
#include "msgbase/msg_stream.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "util/charset.h"

namespace zendra {
namespace {

// Each test here builds a fresh message base and configuration in a temporary directory, starts
// the real program there and searches the bytes it produced. The fixture stores one name as UTF-8
// once and as code page 866 twice, so how often each spelling shows up tells whether names were
// converted before being counted. SetUp leaves out Zendra.Cfg, so a test has to call WriteConfig
// before it runs the program.
const std::string kIvanUtf8 = "Иван Петров";
const std::string kIvan866 = "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2";

// The output buffer always suffices, since UTF-16 needs at most two bytes for each UTF-8 byte: a
// four-byte sequence becomes four. A result of -1 therefore means an invalid or cut-off sequence,
// such as a lone 0xB3.
bool IsUtf8(const std::string& text) {
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  std::string copy = text;
  std::string out(text.size() * 2 + 2, '\0');
  char* in = copy.data();
  size_t in_left = copy.size();
  char* out_ptr = out.data();
  size_t out_left = out.size();
  const bool ok = iconv(cd, &in, &in_left, &out_ptr, &out_left) != static_cast<size_t>(-1);
  iconv_close(cd);
  return ok;
}

// Whether iconv reads the whole text as `charset` without a fault.
bool IsValidIn(const std::string& text, const std::string& charset) {
  iconv_t cd = iconv_open("UTF-16LE", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string copy = text;
  std::string out(text.size() * 4 + 4, '\0');
  char* in = copy.data();
  size_t in_left = copy.size();
  char* out_ptr = out.data();
  size_t out_left = out.size();
  const bool ok = iconv(cd, &in, &in_left, &out_ptr, &out_left) != static_cast<size_t>(-1);
  iconv_close(cd);
  return ok;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  // Stepping by one byte also counts overlapping matches: "aa" is found twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class CharsetEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile("Zendra.Lng", test::ReadTestFile(ZENDRA_BUILD_DIR "/Zendra.Lng"));
    WriteFile("Default.Tpl", test::ReadTestFile(ZENDRA_SOURCE_DIR "/templates/Default.Tpl"));
    WriteFile("areas.bbs", "./msg/r50 R50.SYSOP\r\n");
    std::unique_ptr<MsgBase> base = NewFidoMsgBase();
    ASSERT_TRUE(base->Create(dir_.PathOf("msg/r50")));
    // The same writer from a UTF-8 editor, a code page 866 editor and one
    // that writes no CHRS line.
    const struct {
      const std::string& from;
      const char* chrs;
    } messages[] = {{kIvanUtf8,
                     "\x01"
                     "CHRS: UTF-8 4"},
                    {kIvan866,
                     "\x01"
                     "CHRS: CP866 2"},
                    {kIvan866, nullptr}};
    for (const auto& m : messages) {
      ASSERT_TRUE(base->CreateNewMsg());
      base->SetFrom(m.from);
      base->SetTo("All");
      base->SetSubject("Hello");
      MsgDateTime date;
      date.year = 2003;
      date.month = 3;
      date.day = 1;
      base->SetWritten(date);
      base->SetArrived(date);
      if (m.chrs != nullptr) base->AddKludge(m.chrs);
      base->WriteLine("Hello there.");
      ASSERT_TRUE(base->WriteMsg()) << base->GetError();
    }
    base->Close();
  }

  void WriteFile(const std::string& name, const std::string& contents) {
    ASSERT_TRUE(test::WriteTestFile(dir_.PathOf(name), contents));
  }

  // The globals land before "define" and the group lines between "define" and "end". Either may be
  // empty; otherwise each line must bring its own "\r\n", or it runs into the next one.
  void WriteConfig(const std::string& globals, const std::string& group) {
    WriteFile("Zendra.Cfg", "areafile areasbbs areas.bbs\r\n" + globals +
                                "define R50\r\ntemplate Default.Tpl\r\nbyfrom 5\r\n" + group +
                                "end\r\n");
  }

  test::ProgramRun Program() const {
    test::ProgramRun run;
    run.program = ZENDRA_BINARY;
    run.directory = dir_.path();
    // Terminal and redirected runs share this locale, so a difference between their outputs comes
    // from where the output goes.
    run.environment = {{"LC_ALL", "C.UTF-8"}};
    return run;
  }

  test::TempDir dir_;
};

TEST_F(CharsetEndToEndTest, OneWriterCountsOnceAndTheReportIsUtf8) {
  WriteConfig("charset CP866\r\n", "out r50.txt\r\noutcharset UTF-8\r\n");
  EXPECT_EQ(test::RunProgram(Program()).exit_code, 0);
  const std::string report = test::ReadTestFile(dir_.PathOf("r50.txt"));
  EXPECT_TRUE(IsUtf8(report)) << report;
  EXPECT_EQ(Count(report, kIvanUtf8), 1u) << report;
  EXPECT_NE(report.find("─"), std::string::npos) << report;
  EXPECT_NE(report.find("│"), std::string::npos) << report;
  // 0xB3 is the vertical line in code page 866. The UTF-8 forms of the name and of the two line
  // characters don't contain that byte, so a hit would mean an unconverted frame.
  EXPECT_EQ(report.find('\xB3'), std::string::npos) << report;
}

TEST_F(CharsetEndToEndTest, WithoutACharsetLineNamesAreCountedAsStored) {
  WriteConfig("", "out r50.txt\r\n");
  EXPECT_EQ(test::RunProgram(Program()).exit_code, 0);
  const std::string report = test::ReadTestFile(dir_.PathOf("r50.txt"));
  // Two users: the UTF-8 bytes and the code page 866 bytes.
  EXPECT_EQ(Count(report, kIvanUtf8), 1u) << report;
  // Two messages carry these bytes, yet they appear once: equal bytes still fall together.
  EXPECT_EQ(Count(report, kIvan866), 1u) << report;
  EXPECT_NE(report.find('\xB3'), std::string::npos) << report;
}

TEST_F(CharsetEndToEndTest, AReportOnAUtf8TerminalIsShownInUtf8) {
  // With no "out" line in the group, the report goes to the console.
  WriteConfig("charset CP866\r\n", "");
  const std::string terminal = test::RunProgramOnTerminal(Program()).out;
  EXPECT_TRUE(IsUtf8(terminal)) << terminal;
  EXPECT_EQ(Count(terminal, kIvanUtf8), 1u) << terminal;
  EXPECT_NE(terminal.find("│"), std::string::npos) << terminal;

  // Redirected, the same report keeps the code page 866 bytes.
  const std::string redirected = test::RunProgram(Program()).out;
  EXPECT_EQ(Count(redirected, kIvan866), 1u) << redirected;
  EXPECT_EQ(Count(redirected, kIvanUtf8), 0u) << redirected;
}

// Reports over names and subjects with bytes that are invalid where they
// stand (LATIN-1 and cut sequences in messages labelled UTF-8, a UTF-8 name
// labelled ASCII) are valid in every report charset, in the built-in layout
// and on the web page: broken UTF-8 becomes '?', and the drawing characters
// are those of the report's character set.
TEST_F(CharsetEndToEndTest, EveryReportIsValidInItsCharacterSet) {
  WriteFile("Html.Tpl", test::ReadTestFile(ZENDRA_SOURCE_DIR "/templates/Html.Tpl"));
  std::unique_ptr<MsgBase> base = NewFidoMsgBase();
  ASSERT_TRUE(base->Open(dir_.PathOf("msg/r50"), BaseAccess::kReadWrite));
  const struct {
    const char* from;
    const char* subject;
    const char* chrs;
  } broken[] = {
      {"J\xFCrgen", "Gr\xFC\xDF Gott",
       "\x01"
       "CHRS: UTF-8 4"},
      {"Cut \xD0", "\xE2\x94 half a box",
       "\x01"
       "CHRS: UTF-8 4"},
      {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "\xC3\xA9t\xC3\xA9",
       "\x01"
       "CHRS: ASCII 1"},
  };
  for (const auto& m : broken) {
    ASSERT_TRUE(base->CreateNewMsg());
    base->SetFrom(m.from);
    base->SetTo(m.from);
    base->SetSubject(m.subject);
    MsgDateTime date;
    date.year = 2003;
    date.month = 3;
    date.day = 2;
    base->SetWritten(date);
    base->SetArrived(date);
    base->AddKludge(m.chrs);
    // Program names with bytes no character set has all of.
    base->AddKludge("\x01" "PID: \x81\x8D\x90\x98\xFF 3");
    base->WriteLine("AB> quoted");
    base->WriteLine("--- Tear\x81\xFF" "er 1.0");
    ASSERT_TRUE(base->WriteMsg()) << base->GetError();
  }
  base->Close();
  const std::string parts =
      "statperiod *\r\nbytotal 9\r\nbyfrom 9\r\nbyto 9\r\nbysize 9\r\nbysubjects 9\r\n"
      "byquoters 9 1\r\nbyfromto 9\r\nbyprograms 9\r\nbydays\r\nbydayofweek\r\nbytime\r\n";
  for (const char* charset :
       {"CP866", "CP437", "CP850", "CP852", "CP848", "CP1250", "CP1251", "CP1252", "MAC", "LATIN-1",
        "LATIN-2", "LATIN-5", "LATIN-9", "KOI8-R", "KOI8-U", "UTF-8", "ASCII"}) {
    const Charset* table = FindCharset(charset);
    ASSERT_NE(table, nullptr) << charset;
    WriteFile("Zendra.Cfg", "areafile areasbbs areas.bbs\r\ncharset " + std::string(charset) +
                                "\r\ndefine R50\r\ntemplate builtin\r\nout r50.txt\r\n" + parts +
                                "end\r\ndefine R50\r\ntemplate Html.Tpl\r\nout r50.html\r\n" +
                                parts +
                                "end\r\ndefine R50\r\ntemplate Default.Tpl\r\nout r50.tpl\r\n" +
                                parts + "end\r\n");
    const test::ProgramResult result = test::RunProgram(Program());
    EXPECT_EQ(result.exit_code, 0) << charset;
    for (const char* name : {"r50.txt", "r50.html", "r50.tpl"}) {
      const std::string report = test::ReadTestFile(dir_.PathOf(name));
      EXPECT_NE(report.find("quoters"), std::string::npos) << charset << " " << name;
      EXPECT_TRUE(IsValidIn(report, std::string(table->iconv))) << charset << " " << name << "\n"
                                                                << report;
    }
    if (std::string_view(charset) == "LATIN-1") {
      // Drawing characters the set lacks are drawn with ASCII look-alikes.
      const std::string report = test::ReadTestFile(dir_.PathOf("r50.txt"));
      EXPECT_NE(report.find(" 2 ##########"), std::string::npos) << report;
    }
    if (std::string_view(charset) == "UTF-8") {
      // A broken name is mended as a conversion would mend it, and the
      // drawing characters are Unicode's.
      const std::string report = test::ReadTestFile(dir_.PathOf("r50.txt"));
      EXPECT_NE(report.find("J?rgen"), std::string::npos) << report;
      EXPECT_NE(report.find("Cut ?"), std::string::npos) << report;
      EXPECT_NE(report.find("\xE2\x94\x82"), std::string::npos) << report;  // a vertical line
      // A template in code page 866 is read as such.
      const std::string from_template = test::ReadTestFile(dir_.PathOf("r50.tpl"));
      EXPECT_TRUE(IsValidIn(from_template, "UTF-8")) << from_template;
      EXPECT_NE(from_template.find("\xE2\x94\x80"), std::string::npos) << from_template;
    }
  }
}

}  // namespace
}  // namespace zendra
