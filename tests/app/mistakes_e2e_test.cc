// End-to-end runs with the mistakes a sysop makes: in the configuration, in
// the area file and with message bases. Each is named on the console with
// where it is, and the exit status tells cron: 1 when the configuration
// cannot be run at all, 2 when a group or a base failed and the rest ran.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/jam_base_builder.h"
#include "tests/support/msg_file_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace zendra {
namespace {

constexpr char kBranch[] = "\xC3\xC4";

const std::string kGlobals = "areafile areasbbs areas.bbs\r\naddress 2:5020/1\r\n";

// Two groups: R50.SYSOP (report r50.txt, posted into STAT.MSG) with
// `r50_lines` in its block, and SU.GENERAL (report su.txt).
std::string TwoGroups(const std::string& r50_lines, const std::string& globals = kGlobals) {
  return globals +
         "define ^R50\\.SYSOP$\r\ntemplate t.tpl\r\nout r50.txt\r\npost STAT.MSG\r\n" +
         r50_lines +
         "end\r\n"
         "define ^SU\\.GENERAL$\r\ntemplate t.tpl\r\nout su.txt\r\nend\r\n";
}

class MistakesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Write("Zendra.Lng", test::ReadTestFile(ZENDRA_BUILD_DIR "/Zendra.Lng"));
    Write("t.tpl", "#define mainheader\r\n@echo: @messages messages\r\n#end\r\n");
    Write("areas.bbs", "./msg/r50 R50.SYSOP\r\n./msg/su SU.GENERAL\r\n./msg/stat STAT.MSG\r\n");
    for (int n = 1; n <= 2; ++n) {
      Write("msg/r50/" + std::to_string(n) + ".msg", test::AnnToAllMsgFile());
      Write("msg/su/" + std::to_string(n) + ".msg", test::AnnToAllMsgFile());
    }
  }

  void Write(const std::string& name, const std::string& contents) {
    ASSERT_TRUE(test::WriteTestFile(dir_.PathOf(name), contents));
  }
  bool Exists(const std::string& name) const { return test::TestFileExists(dir_.PathOf(name)); }
  // The messages posted into STAT.MSG.
  size_t Posts() const {
    const std::string stat = dir_.PathOf("msg/stat");
    if (!std::filesystem::exists(stat)) return 0;
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(stat)) {
      count += entry.path().extension() == ".msg";
    }
    return count;
  }

  // Runs the program in the test's directory; `as_nobody` runs it as the
  // unprivileged user when the test runs as root.
  test::ProgramResult Run(bool as_nobody = false) {
    test::ProgramRun run;
    run.directory = dir_.path();
    run.environment = {{"TZ", "UTC"}};
    if (as_nobody && geteuid() == 0) {
      run.program = test::FindProgram("setpriv");
      run.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", ZENDRA_BINARY};
    } else {
      run.program = ZENDRA_BINARY;
    }
    return test::RunProgram(run);
  }

  test::TempDir dir_;
};

// Every mistake: the line that names it, the exit status, and what was
// written and posted. A group with a mistake is not run while the other
// group is; a configuration with no group that can run writes nothing.
TEST_F(MistakesTest, EachMistakeIsNamedWithItsFileAndLine) {
  const std::string not_run = "The configuration \"Zendra.Cfg\" has mistakes: nothing is run.\r\n";
  const std::string refused =
      "Processing area R50.SYSOP... not run: the configuration has mistakes in this group.\r\n";
  const struct {
    const char* name;
    std::string config;
    std::vector<std::string> lines;  // each expected on the console, whole
    int exit_code;
    bool r50_report;
    bool su_report;
  } cases[] = {
      {"no mistake", TwoGroups(""), {}, 0, true, true},
      {"pattern with a typo",
       kGlobals + "define ^R5O\\.\r\ntemplate t.tpl\r\nout r50.txt\r\nend\r\n",
       {"Processing area ... no area matches \"^R5O\\.\" in areasbbs \"areas.bbs\".\r\n"},
       2,
       false,
       false},
      // Named beside a pattern that selects an area; the report is written.
      {"pattern with a typo among others",
       kGlobals + "define ^R50\\.SYSOP$ ^R5O\\. ~Q\r\ntemplate t.tpl\r\nout r50.txt\r\npost "
                  "STAT.MSG\r\nend\r\n",
       {"Processing area R50.SYSOP... no area matches \"^R5O\\. ~Q\" in areasbbs "
        "\"areas.bbs\".\r\ndone.\r\n"},
       2,
       true,
       false},
      {"invalid regular expression",
       kGlobals + "define ^R50\\.( ^SU[\r\ntemplate t.tpl\r\nout r50.txt\r\nend\r\n",
       {std::string(kBranch) +
            " Invalid pattern \"^R50\\.(\" at line: 3 of \"Zendra.Cfg\": unmatched () at "
            "position 7.\r\n",
        std::string(kBranch) +
            " Invalid pattern \"^SU[\" at line: 3 of \"Zendra.Cfg\": unmatched [] at position "
            "4.\r\n",
        not_run},
       1,
       false,
       false},
      {"pattern starting with *",
       TwoGroups("", kGlobals + "define *R50\r\ntemplate t.tpl\r\nend\r\n"),
       {std::string(kBranch) +
            " Invalid pattern \"*R50\" at line: 3 of \"Zendra.Cfg\": ?+* follows nothing at "
            "position 1.\r\n",
        "Processing area ... not run: the configuration has mistakes in this group.\r\n"},
       2,
       true,
       true},
      {"areafile mistyped",
       TwoGroups("", "areafiel areasbbs areas.bbs\r\n"),
       {std::string(kBranch) + " Unknown keyword \"areafiel\" at line: 1.\r\n",
        "\xB3  \xC0\xC4 Did you mean \"areafile\"?\r\n", not_run},
       1,
       false,
       false},
      {"end missing",
       kGlobals + "define ^R50\\.SYSOP$\r\ntemplate t.tpl\r\nout r50.txt\r\n",
       {std::string(kBranch) +
            " No end for the define \"^R50\\.SYSOP$\" at line: 3 of \"Zendra.Cfg\".\r\n",
        not_run},
       1,
       false,
       false},
      {"empty configuration",
       "",
       {"The configuration \"Zendra.Cfg\" is empty: nothing is run.\r\n"},
       1,
       false,
       false},
      {"no group",
       kGlobals,
       {"The configuration \"Zendra.Cfg\" defines no group: nothing is run.\r\n"},
       1,
       false,
       false},
      {"unknown period",
       TwoGroups("statperiod dayz 7\r\n"),
       {std::string(kBranch) + " Unknown period \"dayz\" at line: 7 of \"Zendra.Cfg\".\r\n",
        refused},
       2,
       false,
       true},
      {"impossible date range",
       TwoGroups("statperiod 1.13.2026-31.12.2026\r\n"),
       {std::string(kBranch) +
            " Impossible period \"1.13.2026-31.12.2026\" at line: 7 of \"Zendra.Cfg\": there is "
            "no month 13.\r\n",
        refused},
       2,
       false,
       true},
      {"date range backwards",
       TwoGroups("statperiod 31.12.2026-1.12.2026\r\n"),
       {std::string(kBranch) +
            " Impossible period \"31.12.2026-1.12.2026\" at line: 7 of \"Zendra.Cfg\": the days "
            "run backwards, from 31 to 1 (day, month and year each lie between their own "
            "bounds).\r\n",
        refused},
       2,
       false,
       true},
      {"a misspelt word after a number",
       TwoGroups("byprograms 5 verisons\r\n"),
       {std::string(kBranch) +
            " Unknown word \"verisons\" at line: 7 of \"Zendra.Cfg\": only \"versions\" may "
            "follow the number.\r\n",
        refused},
       2,
       false,
       true},
      {"a word for a number",
       TwoGroups("bytotal five\r\n"),
       {std::string(kBranch) + " Not a number \"five\" at line: 7 of \"Zendra.Cfg\".\r\n",
        refused},
       2,
       false,
       true},
      {"description without quotes",
       TwoGroups("description Region 50\r\n"),
       {std::string(kBranch) +
            " Description without double quotes at line: 7 of \"Zendra.Cfg\".\r\n",
        refused},
       2,
       false,
       true},
      {"unknown keyword in a group",
       TwoGroups("bytotl 10\r\n"),
       {std::string(kBranch) + " Unknown keyword \"bytotl\" at line: 7.\r\n",
        "\xB3  \xC0\xC4 Did you mean \"bytotal\"?\r\n", refused},
       2,
       false,
       true},
      {"group keyword before any define",
       TwoGroups("", kGlobals + "out r50.txt\r\n"),
       {std::string(kBranch) + " Area is not defined.\n\r",
        "\xB3  \xC0\xC4 \"out\" at line: 3 of \"Zendra.Cfg\" stands before any define.\r\n",
        not_run},
       1,
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("Zendra.Cfg", c.config);
    std::filesystem::remove_all(dir_.PathOf("msg/stat"));
    for (const char* name : {"r50.txt", "su.txt", "Zendra.Dat"}) {
      std::filesystem::remove(dir_.PathOf(name));
    }
    const test::ProgramResult result = Run();
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.out;
    for (const std::string& line : c.lines) {
      EXPECT_NE(result.out.find(line), std::string::npos) << line << "\nin:\n" << result.out;
    }
    // What failed also reaches standard error, for cron and the journal.
    EXPECT_EQ(result.err.empty(), c.exit_code == 0) << result.err;
    EXPECT_EQ(Exists("r50.txt"), c.r50_report) << result.out;
    EXPECT_EQ(Exists("su.txt"), c.su_report) << result.out;
    EXPECT_EQ(Posts(), c.r50_report ? 1u : 0u) << result.out;
    // A configuration that cannot be run writes no data file.
    if (c.exit_code == 1) {
      EXPECT_FALSE(Exists("Zendra.Dat")) << result.out;
    }
  }
}

// An areas.bbs that writes Linux paths without a marker: the lines are
// comments, and the first one is named once for the file.
TEST_F(MistakesTest, AreasBbsPathsWithoutMarkerAreNamed) {
  Write("areas.bbs",
        "; Linux paths\r\n/var/spool/fido/r50 R50.SYSOP\r\n/var/spool/fido/su SU.GENERAL\r\n"
        "/ an ordinary comment\r\n");
  Write("Zendra.Cfg", TwoGroups(""));
  const test::ProgramResult result = Run();
  EXPECT_EQ(result.exit_code, 2);
  const std::string named =
      "A comment line of \"areas.bbs\" looks like an area: put a blank or a marker ($ Squish, ! "
      "JAM) in front of its path. Line 2: \"/var/spool/fido/r50 R50.SYSOP\" (2 such lines).\r\n";
  EXPECT_NE(result.out.find(named), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Processing area ... no area matches \"^SU\\.GENERAL$\" in areasbbs "
                            "\"areas.bbs\".\r\n"),
            std::string::npos)
      << result.out;
}

// Bases that do not open are named with tag, path and reason. One that is
// not there is no failure; one that is there and cannot be read is, for
// Squish, JAM and *.MSG alike. Read rights are tested as an unprivileged
// user (root reads every file).
TEST_F(MistakesTest, BasesThatDoNotOpenAreNamed) {
  Write("areas.bbs",
        "./msg/r50 R50.SYSOP\r\n$./sq/gone R50.GONE\r\n!./jam/cut R50.CUT\r\n"
        "!./jam/noise R50.NOISE\r\n./msg/su SU.GENERAL\r\n./msg/stat STAT.MSG\r\n");
  Write("jam/cut.jhr", std::string(1024, '\0'));
  // A header file of other bytes than JAM's, beside an index that points
  // into it: no base to read, not an empty one.
  Write("jam/noise.jhr", "These fifty bytes are not a JAM header block, no.");
  Write("jam/noise.jdx", std::string("\0\0\0\0\x20\0\0\0", 8));
  Write("jam/noise.jdt", "");
  Write("Zendra.Cfg", kGlobals +
                          "define ^R50\\.\r\ndescription \"R50\"\r\ntemplate t.tpl\r\nout "
                          "r50.txt\r\nend\r\n");
  test::ProgramResult result = Run();
  EXPECT_EQ(result.exit_code, 2);  // the damaged base
  EXPECT_NE(result.out.find("unable to open the message base of R50.GONE \"./sq/gone\": No such "
                            "file or directory.\r\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("unable to open the message base of R50.CUT \"./jam/cut\": no .jdx "
                            "file.\r\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("unable to open the message base of R50.NOISE \"./jam/noise\": header "
                            "damaged.\r\n"),
            std::string::npos)
      << result.out;
  EXPECT_TRUE(Exists("r50.txt"));

  // The damaged base reaches cron; the missing one does not.
  EXPECT_NE(result.err.find("R50.CUT"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("R50.GONE"), std::string::npos) << result.err;

  // Only a base that is not there: no failure, and nothing for cron, on
  // one thread and on several.
  std::filesystem::remove(dir_.PathOf("jam/cut.jhr"));
  std::filesystem::remove(dir_.PathOf("jam/noise.jhr"));
  for (const char* threads : {"threads 1\r\n", "threads 2\r\n"}) {
    SCOPED_TRACE(threads);
    Write("Zendra.Cfg", kGlobals + threads +
                            "define ^R50\\.\r\ndescription \"R50\"\r\ntemplate t.tpl\r\nout "
                            "r50.txt\r\nend\r\n");
    result = Run();
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_NE(result.out.find("unable to open the message base of R50.CUT \"./jam/cut\": No such "
                              "file or directory.\r\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.err, "");
  }
}

// A template variable that no variable or function begins is named with its
// line, once; an address and the template's own @assign names are no
// mistakes. The report is written with the name as it stands.
TEST_F(MistakesTest, UnknownTemplateVariablesAreNamed) {
  Write("t.tpl",
        "#define mainheader\r\n@echo: @TotalUzers @messages @zlater\r\n"
        "Mail sysop@example.org; again @totaluzers, @Xyzzy, @media\r\n@assign @zlater x\r\n#end\r\n");
  Write("Zendra.Cfg", TwoGroups(""));
  const test::ProgramResult result = Run();
  EXPECT_EQ(result.exit_code, 0) << result.out;
  const std::string named =
      "unknown template variables @TotalUzers at line: 2, @Xyzzy at line: 3 of \"";
  EXPECT_NE(result.out.find("Processing area R50.SYSOP... " + named), std::string::npos)
      << result.out;
  EXPECT_NE(result.err.find(named), std::string::npos) << result.err;
  EXPECT_NE(test::ReadTestFile(dir_.PathOf("r50.txt")).find("R50.SYSOP: @TotalUzers 2"),
            std::string::npos);
}

TEST_F(MistakesTest, BasesThatMayNotBeReadAreFailures) {
  if (geteuid() == 0 && test::FindProgram("setpriv").empty()) GTEST_SKIP() << "no setpriv";
  Write("areas.bbs",
        "./msg/r50 R50.SYSOP\r\n$./sq/r50 R50.SQUISH\r\n!./jam/r50 R50.JAM\r\n"
        "./msg/su SU.GENERAL\r\n");
  Write("sq/r50.sqd", std::string(256, '\0'));
  Write("sq/r50.sqi", "");
  ASSERT_TRUE(test::JamBaseBuilder().Write(dir_.PathOf("jam/r50"), /*lower_case=*/true));
  Write("Zendra.Cfg", kGlobals +
                          "define ^R50\\.\r\ndescription \"R50\"\r\ntemplate t.tpl\r\nout "
                          "r50.txt\r\nend\r\n"
                          "define ^SU\\.\r\ntemplate t.tpl\r\nout su.txt\r\nend\r\n");
  // With rights to every file (root, or the owner): no failure.
  test::ProgramResult result = Run();
  EXPECT_EQ(result.exit_code, 0) << result.out;

  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(dir_.PathOf("sq/r50.sqd").c_str(), 0), 0);
  ASSERT_EQ(chmod(dir_.PathOf("jam/r50.jhr").c_str(), 0), 0);
  ASSERT_EQ(chmod(dir_.PathOf("msg/su").c_str(), 0), 0);
  result = Run(/*as_nobody=*/true);
  ASSERT_TRUE(result.started);
  if (result.out.find("Permission denied") == std::string::npos && geteuid() == 0) {
    GTEST_SKIP() << "the unprivileged user could not be taken on:\n" << result.out << result.err;
  }
  EXPECT_EQ(result.exit_code, 2) << result.out;
  EXPECT_NE(result.out.find("unable to open the message base of R50.SQUISH \"./sq/r50\": "
                            "Permission denied.\r\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("unable to open the message base of R50.JAM \"./jam/r50\": "
                            "Permission denied.\r\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Processing area SU.GENERAL... unable to open the message base of "
                            "SU.GENERAL \"./msg/su\": Permission denied.\r\n"),
            std::string::npos)
      << result.out;
  // The base that could be read is still reported.
  EXPECT_TRUE(Exists("r50.txt"));
  chmod(dir_.PathOf("msg/su").c_str(), 0755);
}

}  // namespace
}  // namespace zendra
