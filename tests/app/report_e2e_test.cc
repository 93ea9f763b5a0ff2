// End-to-end runs of the program over *.MSG, Squish and JAM areas: the
// report files it writes, byte for byte, and reports on standard output
// between the console lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "msgbase/msg_base.h"
#include "msgbase/msg_stream.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "util/lang_table.h"
#include "util/text.h"

namespace zendra {
namespace {

const std::string kStart =
    "Zendra/Linux v0.3.4a.\r\n"
    "Loading configuration from \"Zendra.Cfg\"... \r\n"
    "\xC0\xC4 done.\r\n";

// The template of the reports: its own main header and list lines; every
// other part uses the built-in layout.
const char kTemplate[] =
    "#define mainheader\r\n"
    "@description: @messages messages from @totalusers users,"
    " @statfromday.@statfrommonth.@statfromyear-@stattoday.@stattomonth.@stattoyear\r\n"
    "#end\r\n"
    "#define topwriterslist\r\n"
    "@num @username @usermessagesfrom\r\n"
    "#end\r\n"
    "#define topsubjectslist\r\n"
    "@num @subjectline @subjecttotal\r\n"
    "#end\r\n";

// (No station line at the top: the importer would take it for an area.)
const char kAreasBbs[] =
    "./msg/r50 R50.SYSOP\r\n"
    "$sq/sugen SU.GENERAL\r\n"
    "!jam/rufido RU.FIDO\r\n";

// A group of the configuration with the parts the template shows.
std::string Group(const std::string& pattern, const std::string& description,
                  const std::string& out) {
  std::string text =
      "define " + pattern + "\r\ndescription \"" + description + "\"\r\ntemplate t.tpl\r\n";
  if (!out.empty()) text += "out " + out + "\r\n";
  return text + "statperiod *\r\nbyfrom 5\r\nbysubjects 5\r\nbydays\r\nend\r\n";
}

MsgDateTime Date(int day, int hour) {
  MsgDateTime date;
  date.year = 2003;
  date.month = 3;
  date.day = static_cast<uint16_t>(day);
  date.hour = static_cast<uint16_t>(hour);
  return date;
}

class ReportEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lang_.Load(ZENDRA_BUILD_DIR "/Zendra.Lng")) << "the build has no Zendra.Lng";
    WriteFile("Zendra.Lng", test::ReadTestFile(ZENDRA_BUILD_DIR "/Zendra.Lng"));
    WriteFile("t.tpl", kTemplate);
    WriteFile("areas.bbs", kAreasBbs);
    // The same three messages in every area, written by each format's own
    // write side.
    WriteBase(NewFidoMsgBase(), "msg/r50");
    WriteBase(NewSquishBase(), "sq/sugen");
    WriteBase(NewJamBase(), "jam/rufido");
  }

  void WriteFile(const std::string& name, const std::string& contents) {
    ASSERT_TRUE(test::WriteTestFile(dir_.PathOf(name), contents));
  }

  void WriteBase(std::unique_ptr<MsgBase> base, const std::string& path) {
    struct Message {
      const char* from;
      const char* to;
      const char* subject;
      MsgDateTime written;
    } const messages[] = {
        {"Ann", "All", "Hello", Date(1, 10)},
        {"Bob", "Ann", "Re: Hello", Date(3, 12)},
        {"Ann", "Bob", "Plans", Date(3, 18)},
    };
    ASSERT_TRUE(base->Create(dir_.PathOf(path))) << path << ": " << base->GetError();
    for (const Message& m : messages) {
      ASSERT_TRUE(base->CreateNewMsg()) << path;
      base->SetFrom(m.from);
      base->SetTo(m.to);
      base->SetSubject(m.subject);
      base->SetWritten(m.written);
      base->SetArrived(m.written);
      base->SetFromAddress(FidoAddress{2, 5020, 1, 0}, true);
      base->WriteLine("Hello there.");
      base->WriteLine("--- test");
      ASSERT_TRUE(base->WriteMsg()) << path << ": " << base->GetError();
    }
    base->Close();
  }

  std::string Run(int exit_code = 0) {
    test::ProgramRun run;
    run.program = ZENDRA_BINARY;
    run.directory = dir_.path();
    test::ProgramResult result = test::RunProgram(run);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exit_code, exit_code);
    EXPECT_TRUE(test::ErrCopiesConsoleLines(result));
    return result.out;
  }

  std::string Lines(int first, int last) const {
    std::string text;
    for (int n = first; n <= last; ++n) text += lang_.LangText(n) + "\r\n";
    return text;
  }

  // The report of the three messages counted `times` over.
  std::string Report(const std::string& description, int times) const {
    const std::string n = IntText(times);
    return description + ": " + IntText(3 * times) +
           " messages from 2 users, 01.03.2003-03.03.2003\r\n"
           "\r\n" +
           Lines(30007, 30010) + "1 Ann " + IntText(2 * times) + "\r\n2 Bob " + n +
           "\r\n"
           "\r\n" +
           Lines(30019, 30022) + "1 Hello " + IntText(2 * times) + "\r\n2 Plans " + n +
           "\r\n"
           "\r\n" +
           Lines(30023, 30026) + " 01.03.03" + PadLeft(n, 4) + " \xB3" + std::string(31, '\xDC') +
           "\r\n" + " 02.03.03   0 \xB3\r\n" + " 03.03.03" + PadLeft(IntText(2 * times), 4) +
           " \xB3" + std::string(62, '\xDC') + "\r\n" + Lines(30027, 30027) +
           "\r\n"
           "// Zendra/Linux ver.0.3.4a.\r\n";
  }

  std::string Loaded() const { return lang_.LangText(30060) + lang_.LangText(30046) + "\r\n"; }
  std::string Done() const { return lang_.LangText(30046) + "\r\n"; }
  std::string Area(const std::string& tag) const {
    return FormatLangText(lang_.LangText(30044), tag);
  }
  std::string GroupOf(const std::string& description) const {
    return FormatLangText(lang_.LangText(30045), description);
  }

  test::TempDir dir_;
  LangTable lang_;
};

TEST_F(ReportEndToEndTest, EachFormatAndAllTogether) {
  WriteFile("Zendra.Cfg",
            "areafile areasbbs areas.bbs\r\n" + Group("^R50\\.SYSOP$", "Sysops", "r50.rpt") +
                Group("^SU\\.GENERAL$", "General", "su.rpt") +
                Group("^RU\\.FIDO$", "Fido", "ru.rpt") + Group("~A", "All areas", "all.rpt"));
  EXPECT_EQ(Run(), kStart + Loaded() + Area("R50.SYSOP") + Done() + Area("SU.GENERAL") + Done() +
                       Area("RU.FIDO") + Done() + GroupOf("All areas") + Done());
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("r50.rpt")), Report("Sysops", 1));
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("su.rpt")), Report("General", 1));
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("ru.rpt")), Report("Fido", 1));
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("all.rpt")), Report("All areas", 3));
}

TEST_F(ReportEndToEndTest, TwoGroupsWritingOneFileLeaveTheLaterReport) {
  WriteFile("same.rpt", std::string(10000, 'x'));
  WriteFile("Zendra.Cfg", "areafile areasbbs areas.bbs\r\n" +
                              Group("^R50\\.SYSOP$", "Sysops", "same.rpt") +
                              Group("^SU\\. ^RU\\.", "Others", "SAME.RPT"));
  EXPECT_EQ(Run(), kStart + Loaded() + Area("R50.SYSOP") + Done() + GroupOf("Others") + Done());
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("same.rpt")), Report("Others", 2));
}

// A report that cannot be written ends its group's line with the file and
// the reason instead of "done."; the run goes on and ends with status 2.
TEST_F(ReportEndToEndTest, OutInMissingDirectory) {
  WriteFile("Zendra.Cfg", "areafile areasbbs areas.bbs\r\n" +
                              Group("^R50\\.SYSOP$", "Sysops", "nowhere/r50.rpt") +
                              Group("^SU\\.GENERAL$", "General", "su.rpt"));
  EXPECT_EQ(Run(2), kStart + Loaded() + Area("R50.SYSOP") +
                        FormatLangText(lang_.LangText(30063), "nowhere/r50.rpt") +
                        "No such file or directory.\r\n" + Area("SU.GENERAL") + Done());
  EXPECT_FALSE(test::TestFileExists(dir_.PathOf("nowhere")));
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("su.rpt")), Report("General", 1));
}

TEST_F(ReportEndToEndTest, ReportOnStandardOutputBetweenTheConsoleLines) {
  WriteFile("Zendra.Cfg", "areafile areasbbs areas.bbs\r\n" + Group("^R50\\.SYSOP$", "Sysops", "") +
                              Group("^RU\\.FIDO$", "Fido", "ru.rpt") +
                              Group("^SU\\.GENERAL$", "General", ""));
  EXPECT_EQ(Run(), kStart + Loaded() + Area("R50.SYSOP") + Report("Sysops", 1) + Done() +
                       Area("RU.FIDO") + Done() + Area("SU.GENERAL") + Report("General", 1) +
                       Done());
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("ru.rpt")), Report("Fido", 1));
}


// A group with usedatafile counts, on its next run, only the messages from
// the number the data file remembers (that message included). Runs without
// such a group leave no data file behind.
TEST_F(ReportEndToEndTest, DataFileLimitsTheNextRun) {
  const std::string config = "areafile areasbbs areas.bbs\r\n" +
                             Group("^R50\\.SYSOP$", "Sysops", "r50.rpt") +
                             Group("^SU\\.GENERAL$", "General", "su.rpt");
  WriteFile("Zendra.Cfg", config);
  Run();
  EXPECT_FALSE(test::TestFileExists(dir_.PathOf("Zendra.Dat")));

  // The same groups, remembering their numbers in a data file of their own.
  std::string remembering = config;
  for (size_t at = 0; (at = remembering.find("end\r\n", at)) != std::string::npos; at += 16) {
    remembering.insert(at, "usedatafile\r\n");
  }
  WriteFile("Zendra.Cfg", "datafile numbers.dat\r\n" + remembering);
  Run();
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("r50.rpt")), Report("Sysops", 1));
  // Tags upper-cased, numbers in 32 bits: the *.MSG and Squish bases both
  // end at message 3.
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("numbers.dat")),
            std::string("\x09R50.SYSOP\x03\0\0\0\x0ASU.GENERAL\x03\0\0\0", 29));

  Run();
  for (const char* report : {"r50.rpt", "su.rpt"}) {
    const std::string text = test::ReadTestFile(dir_.PathOf(report));
    EXPECT_NE(text.find(": 1 messages from 1 users, 03.03.2003-03.03.2003\r\n"), std::string::npos)
        << report << ":\n" << text;
  }
}

}  // namespace
}  // namespace zendra
