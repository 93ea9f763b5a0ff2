#include "config/area_importer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "msgbase/msg_base.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "util/lang_texts.h"

extern char** environ;

namespace zendra {
namespace {

// Group letter 0 below stands for "no letter".
struct Area {
  std::string tag;
  std::string base_id;
  char letter = kDefaultGroupLetter;

  friend bool operator==(const Area&, const Area&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Area& area) {
    out << "{\"" << area.tag << "\", \"" << area.base_id << "\", ";
    if (area.letter == kNoGroupLetter) return out << "no letter}";
    return out << "'" << area.letter << "'}";
  }
};

// The letters that the tilde groups below can tell apart.
constexpr char kLetters[] = {'A', 'B', 'C', 'a'};

// Groups that record every area with its group letter: one group "~X" for
// each letter of kLetters and one that selects every tag.
class RecordingGroups {
 public:
  RecordingGroups() {
    groups_.push_back(std::make_unique<StatGroup>(".*"));
    for (char letter : kLetters) {
      groups_.push_back(std::make_unique<StatGroup>(std::string("~") + letter));
    }
  }

  StatGroups& groups() { return groups_; }

  // Every area in import order, with the letter of the tilde group that
  // took it. The tilde groups must hold the same areas in the same order.
  std::vector<Area> Areas() const {
    std::vector<Area> result;
    for (const EchoArea& area : groups_[0]->areas) {
      result.push_back({area.tag, area.base_id, kNoGroupLetter});
    }
    std::vector<size_t> next(groups_.size(), 0);
    for (Area& area : result) {
      for (size_t g = 1; g < groups_.size(); ++g) {
        const std::vector<EchoArea>& areas = groups_[g]->areas;
        if (next[g] < areas.size() && areas[next[g]].tag == area.tag &&
            areas[next[g]].base_id == area.base_id) {
          area.letter = kLetters[g - 1];
          ++next[g];
        }
      }
    }
    for (size_t g = 1; g < groups_.size(); ++g) {
      EXPECT_EQ(next[g], groups_[g]->areas.size()) << "group ~" << kLetters[g - 1];
    }
    return result;
  }

 private:
  StatGroups groups_;
};

LangTable TestLanguage() {
  LangTable lang;
  lang.Add(kLangStepDone, "done");
  lang.Add(kLangUnknownAreafileType, "Unknown areafile type: ");
  lang.Add(kLangAreasBbsNotOpened, "fault, no areas.bbs");
  lang.Add(kLangAreasBbsLoading, "Loading areas.bbs... ");
  lang.Add(kLangFastEchoLoading, "Loading FastEcho... ");
  return lang;
}

// Removes FIDOCONFIG, under any spelling, for the life of the object, and
// puts back what was there.
class FidoconfigVariable {
 public:
  FidoconfigVariable() {
    for (;;) {
      std::string name;
      for (char** entry = environ; *entry != nullptr && name.empty(); ++entry) {
        std::string text(*entry);
        std::string key = text.substr(0, text.find('='));
        std::string upper = key;
        for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        if (upper == "FIDOCONFIG") {
          saved_.emplace_back(key, text.substr(key.size() + 1));
          name = key;
        }
      }
      if (name.empty()) break;
      unsetenv(name.c_str());
    }
  }
  ~FidoconfigVariable() {
    for (const std::string& name : set_) unsetenv(name.c_str());
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  void Set(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);
    set_.push_back(name);
  }

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
  std::vector<std::string> set_;
};

class AreaImporterTest : public ::testing::Test {
 protected:
  // Writes `contents` to the file `name` of the scratch directory and imports
  // it as `type`; returns the console output.
  std::string Import(std::string_view type, const std::string& contents,
                     const std::string& name = "tosser.cfg") {
    EXPECT_TRUE(test::WriteTestFile(dir_.PathOf(name), contents));
    test::ConsoleCapture capture;
    ImportAreas(type, dir_.PathOf(name), groups_.groups(), lang_);
    return capture.Take();
  }

  // Imports the fidoconfig file `name` through the environment variable.
  std::string ImportFidoconfigFile(const std::string& name) {
    FidoconfigVariable variable;
    variable.Set("FIDOCONFIG", dir_.PathOf(name));
    test::ConsoleCapture capture;
    ImportAreas("fidoconfig", "", groups_.groups(), lang_);
    return capture.Take();
  }

  test::TempDir dir_;
  RecordingGroups groups_;
  LangTable lang_ = TestLanguage();
};

struct LineCase {
  std::string text;
  std::vector<Area> areas;
};

// Imports every case as a file of its own through `type`.
void CheckCases(std::string_view type, const std::vector<LineCase>& cases) {
  for (const LineCase& row : cases) {
    test::TempDir dir;
    ASSERT_TRUE(test::WriteTestFile(dir.PathOf("tosser.cfg"), row.text));
    RecordingGroups groups;
    LangTable lang = TestLanguage();
    test::ConsoleCapture capture;
    ImportAreas(type, dir.PathOf("tosser.cfg"), groups.groups(), lang);
    capture.Take();
    EXPECT_EQ(groups.Areas(), row.areas) << type << ": " << row.text;
  }
}

// The message bases read the letters that the importers write.
TEST(BaseTypeLetterTest, MessageBasesReadTheImportersLetters) {
  const struct {
    char letter;
    BaseKind kind;
  } rows[] = {{kFidoMsgLetter, BaseKind::kFidoMsg},
              {kFastEchoMsgLetter, BaseKind::kFidoMsg},
              {kSquishLetter, BaseKind::kSquish},
              {kJamLetter, BaseKind::kJam}};
  for (const auto& row : rows) {
    std::string path;
    EXPECT_EQ(SplitBaseId(row.letter + std::string("/fido/r50"), path), row.kind) << row.letter;
    EXPECT_EQ(path, "/fido/r50") << row.letter;
  }
}

TEST_F(AreaImporterTest, AreasBbsLines) {
  const std::vector<LineCase> cases = {
      {"$C:\\SQUISH\\R50 R50.SYSOP 2:999/1", {{"R50.SYSOP", "SC:\\SQUISH\\R50"}}},
      {"!C:\\JAM\\R50 R50.SYSOP", {{"R50.SYSOP", "JC:\\JAM\\R50"}}},
      {"PC:\\MSG\\R50 R50.SYSOP 2:999/1", {}},
      {"FC:\\MSG\\R50 R50", {{"R50", "FC:\\MSG\\R50"}}},
      // The tag keeps its case.
      {"$C:\\SQ\\R50 r50.sysop", {{"r50.sysop", "SC:\\SQ\\R50"}}},
      // "#" is a marker like any other: a *.MSG area.
      {"#C:\\MSG\\R50 R50", {{"R50", "FC:\\MSG\\R50"}}},
      {"$/var/spool/fido/r50 R50", {{"R50", "S/var/spool/fido/r50"}}},
      // A path without a marker is a *.MSG directory, taken whole.
      {"C:\\MSG\\R50 R50", {{"R50", "FC:\\MSG\\R50"}}},
      {"P:\\MSG\\R50 R50", {{"R50", "FP:\\MSG\\R50"}}},
      {"\\MSG\\R50 R50", {{"R50", "F\\MSG\\R50"}}},
      {"..\\MSG\\R50 R50", {{"R50", "F..\\MSG\\R50"}}},
      // "/" in column 1 opens a comment; behind a blank it is the root.
      {"/var/spool/fido/r50 R50", {}},
      {" /var/spool/fido/r50 R50", {{"R50", "F/var/spool/fido/r50"}}},
      // The marker is that of the first word.
      {"  $C:\\SQ\\R50 R50", {{"R50", "SC:\\SQ\\R50"}}},
      // Words are separated by spaces only.
      {"$C:\\SQ\\R50\tR50", {{"", "SC:\\SQ\\R50\tR50"}}},
      {"$C:\\SQ\\R50", {{"", "SC:\\SQ\\R50"}}},
      // Comments, empty and blank lines.
      {"; $C:\\SQ\\R50 R50\n% $C:\\SQ\\R50 R50\n/C:\\SQ\\R50 R50\n\n   \n\t\n", {}},
      {";x\r\n$C:\\A A\r\n!C:\\B B\r\nPC:\\C C\r\n$C:\\D D",
       {{"A", "SC:\\A"}, {"B", "JC:\\B"}, {"D", "SC:\\D"}}},
  };
  CheckCases("areasbbs", cases);
}

TEST_F(AreaImporterTest, SquishAndParTossLines) {
  const std::vector<LineCase> cases = {
      {"EchoArea R50.SYSOP C:\\SQUISH\\R50 -$ -$gB 2:999/1",
       {{"R50.SYSOP", "SC:\\SQUISH\\R50", 'B'}}},
      {"EchoArea R50.OLD C:\\MSG\\R50OLD 2:999/1",
       {{"R50.OLD", "FC:\\MSG\\R50OLD", kNoGroupLetter}}},
      {"EchoArea R50 C:\\SQ\\R50 -0", {}},
      {"EchoArea R50 C:\\SQ\\R50 -$gA -0x 2:999/1", {}},
      // A capital G makes a Squish area without a group.
      {"EchoArea R50 C:\\SQ\\R50 -$GB", {{"R50", "SC:\\SQ\\R50", kNoGroupLetter}}},
      {"EchoArea R50 C:\\SQ\\R50 -$g", {{"R50", "SC:\\SQ\\R50", kNoGroupLetter}}},
      {"EchoArea R50 C:\\SQ\\R50 -$m500", {{"R50", "SC:\\SQ\\R50", kNoGroupLetter}}},
      {"EchoArea R50 C:\\SQ\\R50 -$ga", {{"R50", "SC:\\SQ\\R50", 'a'}}},
      {"EchoArea R50 C:\\SQ\\R50 -$gA -$gC", {{"R50", "SC:\\SQ\\R50", 'C'}}},
      // Options count wherever they stand behind the path.
      {"EchoArea R50 C:\\SQ\\R50 2:999/1 -$gA", {{"R50", "SC:\\SQ\\R50", 'A'}}},
      // The third word is the path even when it looks like an option.
      {"EchoArea R50 -$gA", {{"R50", "F-$gA", kNoGroupLetter}}},
      // Keywords in any case; tags are upper-cased.
      {"ECHOAREA r50.sysop\tC:\\SQ\\R50\t-$gA", {{"R50.SYSOP", "SC:\\SQ\\R50", 'A'}}},
      {"NetArea NETMAIL C:\\MSG\\NET", {{"NETMAIL", "FC:\\MSG\\NET", kNoGroupLetter}}},
      {"badarea BAD C:\\MSG\\BAD", {{"BAD", "FC:\\MSG\\BAD", kNoGroupLetter}}},
      {"DupeArea DUPES C:\\SQ\\DUPES -$", {{"DUPES", "SC:\\SQ\\DUPES", kNoGroupLetter}}},
      {"LocalArea LOCAL C:\\SQ\\LOCAL -$gB", {{"LOCAL", "SC:\\SQ\\LOCAL", 'B'}}},
      // "#" lines, other keywords and comments are ignored.
      {"#EchoArea R50 C:\\SQ\\R50\n# EchoArea R50 C:\\SQ\\R50\nOrigin x\nEchoAreas X Y\n"
       ";EchoArea R50 C:\\SQ\\R50\n  EchoArea R50 C:\\SQ\\R50",
       {{"R50", "FC:\\SQ\\R50", kNoGroupLetter}}},
      // A group letter belongs to its own line only.
      {"EchoArea A C:\\SQ\\A -$gB\nEchoArea B C:\\SQ\\B -$\nEchoArea C C:\\SQ\\C -$gC",
       {{"A", "SC:\\SQ\\A", 'B'}, {"B", "SC:\\SQ\\B", kNoGroupLetter}, {"C", "SC:\\SQ\\C", 'C'}}},
  };
  CheckCases("squish", cases);
  CheckCases("partoss", cases);
}

TEST_F(AreaImporterTest, JtLines) {
  const std::vector<LineCase> cases = {
      {"Area \"R50.SYSOP\" 0 -x\nBase 1 Jam C:\\JAM\\R50", {{"R50.SYSOP", "JC:\\JAM\\R50"}}},
      {"Area \"R50.SYSOP\"\nBase 1 PassThrough x", {}},
      {"AREA \"r50\" \"desc\"\nBASE 1 squish C:\\SQ\\R50", {{"R50", "SC:\\SQ\\R50"}}},
      {"area \"R50\"\nbase 1 MSG \"C:\\MSG\\R50\"", {{"R50", "FC:\\MSG\\R50"}}},
      {"Area \"R50\"\nBase 1 Hudson 7", {{"R50", "F7"}}},
      // A second Base line hands the area over again; a Base line before any
      // Area line has no tag.
      {"Base 1 Jam C:\\JAM\\NONE\nArea \"R50\"\nBase 1 Jam C:\\JAM\\A\nBase 2 Squish C:\\SQ\\B",
       {{"", "JC:\\JAM\\NONE"}, {"R50", "JC:\\JAM\\A"}, {"R50", "SC:\\SQ\\B"}}},
      // A tag without quotes is empty.
      {"Area R50\nBase 1 Jam C:\\JAM\\R50", {{"", "JC:\\JAM\\R50"}}},
      // "#" lines and comments are ignored.
      {"Area \"R50\"\n#Base 1 Jam C:\\JAM\\X\n;Base 1 Jam C:\\JAM\\Y\nDescription \"x\"", {}},
  };
  CheckCases("jt", cases);
}

TEST_F(AreaImporterTest, FidoconfigLines) {
  const std::vector<LineCase> cases = {
      {"EchoArea R50.SYSOP /fido/r50 -b Squish -a 2:999/1\nEchoArea R50.TEST /fido/test",
       {{"R50.SYSOP", "S/fido/r50"}, {"R50.TEST", "F/fido/test"}}},
      {"echoarea r50 /fido/r50 -B JAM\nLocalArea L /fido/l -b Msg\nNETAREA N /fido/n -b squish\n"
       "BadArea B /fido/b\nDupeArea D /fido/d -b",
       {{"R50", "J/fido/r50"},
        {"L", "F/fido/l"},
        {"N", "S/fido/n"},
        {"B", "F/fido/b"},
        {"D", "F/fido/d"}}},
      // The -b option is looked for behind the path only.
      {"EchoArea -b Squish /fido/x", {{"-B", "FSquish"}}},
      {"# EchoArea R50 /fido/r50 -b Squish\n#EchoArea X /x\nLink 2:5020/1", {}},
      // Defaults for the area lines that follow, until cleared or replaced.
      {"EchoArea A /a\nEchoAreaDefaults -a 2:5020/1 -b Squish -dupeCheck move\n"
       "EchoArea B /b\nEchoArea C /c -b Jam\nEchoArea D /d -b msg\nEchoArea E /e\n"
       "echoareadefaults OFF\nEchoArea F /f\nECHOAREADEFAULTS -b jam\nEchoArea G /g\n"
       "EchoAreaDefaults -a 2:5020/1\nEchoArea H /h",
       {{"A", "F/a"},
        {"B", "S/b"},
        {"C", "J/c"},
        {"D", "F/d"},
        {"E", "S/e"},
        {"F", "F/f"},
        {"G", "J/g"},
        {"H", "F/h"}}},
  };
  for (const LineCase& row : cases) {
    test::TempDir dir;
    ASSERT_TRUE(test::WriteTestFile(dir.PathOf("config"), row.text));
    FidoconfigVariable variable;
    variable.Set("FIDOCONFIG", dir.PathOf("config"));
    RecordingGroups groups;
    LangTable lang = TestLanguage();
    test::ConsoleCapture capture;
    ImportAreas("fidoconfig", "", groups.groups(), lang);
    EXPECT_EQ(capture.Take(), "Loading echo definitions from fidoconfig... done.\r\n");
    EXPECT_EQ(groups.Areas(), row.areas) << row.text;
  }
}

// Files as husky-style tossers read them: variables, the environment,
// conditional blocks, comments and passthrough areas.
TEST_F(AreaImporterTest, FidoconfigHuskyStyle) {
  setenv("ZENDRA_TEST_BASES", "/env/bases", 1);
  const std::vector<LineCase> cases = {
      {"set base=/var/spool/fido\nEchoArea R50 [base]/r50 -b Squish",
       {{"R50", "S/var/spool/fido/r50"}}},
      {"Set BASE = \"/q d\"\nEchoArea A [base]/a\nEchoArea B [Base]/b [BASE]",
       {{"A", "F/q"}, {"B", "F/q"}}},
      {"EchoArea E [ZENDRA_TEST_BASES]/e -b Jam\nEchoArea M [module]/m",
       {{"E", "J/env/bases/e"}, {"M", "Fzendra/m"}}},
      // An unknown name stays as written; a variable's value is not expanded again.
      {"set a=[b]\nset b=x\nEchoArea U [nothing]/u\nEchoArea V [a]/v",
       {{"U", "F[nothing]/u"}, {"V", "F[b]/v"}}},
      {"if \"[module]\"==\"hpt\"\nEchoArea HPT /h\nelseif \"[module]\" == \"ZENDRA\"\n"
       "EchoArea OURS /o\nelse\nEchoArea OTHER /x\nendif\nEchoArea AFTER /a",
       {{"OURS", "F/o"}, {"AFTER", "F/a"}}},
      {"if \"a\"!=\"a\"\nEchoArea NO /n\nelse\nEchoArea YES /y\nendif", {{"YES", "F/y"}}},
      {"ifdef ZENDRA_TEST_BASES\nEchoArea D1 /d\nendif\nifndef ZENDRA_TEST_BASES\n"
       "EchoArea D2 /d\nendif\nifdef undefined_var\nEchoArea D3 /d\nelse\nEchoArea D4 /d\n"
       "endif\nset x\nIFDEF X\nEchoArea D5 /d\nENDIF",
       {{"D1", "F/d"}, {"D4", "F/d"}, {"D5", "F/d"}}},
      // Nested blocks: nothing inside a false block is read, not even its
      // set lines or an else.
      {"if \"1\"==\"2\"\nset p=/wrong\nif \"1\"==\"1\"\nEchoArea N1 /n\nelse\n"
       "EchoArea N2 /n\nendif\nelse\nif \"b\"=~\"b*\"\nEchoArea N3 [p]/n\nendif\nendif",
       {{"N3", "F[p]/n"}}},
      // A condition not understood is false; stray block lines are ignored.
      {"if something odd\nEchoArea Q1 /q\nendif\nendif\nelse\nEchoArea Q2 /q", {{"Q2", "F/q"}}},
      {"EchoArea C1 /c # a comment\n  # indented comment\nEchoArea C2#x /c\n"
       "CommentChar ;\nEchoArea C3 /c ; gone\nEchoArea C4 /c # kept -b jam",
       {{"C1", "F/c"}, {"C2#X", "F/c"}, {"C3", "F/c"}, {"C4", "J/c"}}},
      {"EchoArea P1 passthrough\nEchoArea P2 /p -pass\nEchoArea P3 /p -b squish -Pass -a 1:2/3\n"
       "EchoArea P4 PassThrough -b Jam\nEchoArea REAL /r",
       {{"REAL", "F/r"}}},
      // Lines of other tossers and other syntax are skipped.
      {"Address 2:5020/1\n`echo hi`\nRoute crash 2:5020/2 2:*\n[weird\n==\nset\nset =x\n"
       "EchoArea LAST /l",
       {{"LAST", "F/l"}}},
  };
  for (const LineCase& row : cases) {
    test::TempDir dir;
    ASSERT_TRUE(test::WriteTestFile(dir.PathOf("config"), row.text));
    FidoconfigVariable variable;
    variable.Set("FIDOCONFIG", dir.PathOf("config"));
    RecordingGroups groups;
    test::ConsoleCapture capture;
    ImportAreas("fidoconfig", "", groups.groups(), lang_);
    EXPECT_EQ(capture.Take(), "Loading echo definitions from fidoconfig... done.\r\n") << row.text;
    EXPECT_EQ(groups.Areas(), row.areas) << row.text;
  }
  unsetenv("ZENDRA_TEST_BASES");
}

TEST_F(AreaImporterTest, FidoconfigSettingsAcrossIncludes) {
  setenv("ZENDRA_TEST_NODE", "5020/1", 1);
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("config"),
                                  "set zone=2\n"
                                  "if \"[module]\"==\"hpt\"\nAddress 9:9/9\nendif\n"
                                  "include sys.cfg\nAddress 2:5020/2\n"
                                  "Origin \"Second origin\"\nEchoTossLog /other\n"));
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("sys.cfg"),
                                  "address [zone]:[ZENDRA_TEST_NODE].0@fidonet\n"
                                  "ORIGIN  \"The [module] BBS, Moscow\"  \n"
                                  "EchoTossLog \"/var/log/fido/echotoss.log\"\n"));
  FidoconfigVariable variable;
  variable.Set("FIDOCONFIG", dir_.PathOf("config"));
  TosserSettings settings;
  test::ConsoleCapture capture;
  ImportAreas("fidoconfig", "", groups_.groups(), lang_, &settings);
  capture.Take();
  EXPECT_EQ(settings.address, "2:5020/1.0@fidonet");
  EXPECT_EQ(settings.origin, "The zendra BBS, Moscow");
  EXPECT_EQ(settings.echotosslog, "/var/log/fido/echotoss.log");
  unsetenv("ZENDRA_TEST_NODE");
}

TEST_F(AreaImporterTest, FidoconfigFollowsIncludes) {
  // config -> areas/echo.cfg (relative to config) -> more.cfg (relative to
  // areas/), which includes config again and itself: both are read once.
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("config"),
                                  "EchoArea A /a\nInclude areas/echo.cfg\nEchoArea D /d\n"
                                  "include " +
                                      dir_.PathOf("abs.cfg") + "\n"));
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("areas/echo.cfg"),
                                  "EchoAreaDefaults -b Squish\nEchoArea B /b\nINCLUDE more.cfg\n"));
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("areas/more.cfg"),
                                  "EchoArea C /c\ninclude ../config\ninclude more.cfg\n"
                                  "include ./more.cfg\n"));
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("abs.cfg"), "EchoArea E /e -b jam\n"));
  EXPECT_EQ(ImportFidoconfigFile("config"),
            "Loading echo definitions from fidoconfig... done.\r\n");
  // The defaults set inside an included file hold on behind it.
  EXPECT_EQ(
      groups_.Areas(),
      (std::vector<Area>{{"A", "F/a"}, {"B", "S/b"}, {"C", "S/c"}, {"D", "S/d"}, {"E", "J/e"}}));
}

TEST_F(AreaImporterTest, FidoconfigReportsMissingIncludes) {
  ASSERT_TRUE(
      test::WriteTestFile(dir_.PathOf("config"), "include missing.cfg\nEchoArea A /a\ninclude\n"));
  EXPECT_EQ(ImportFidoconfigFile("config"),
            "Loading echo definitions from fidoconfig... done.\r\n"
            "Unable to open included file " +
                dir_.PathOf("missing.cfg") + "\r\n");
  EXPECT_EQ(groups_.Areas(), (std::vector<Area>{{"A", "F/a"}}));
}

TEST_F(AreaImporterTest, FidoconfigVariable) {
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("config"), "EchoArea A /a\n"));
  {
    // The variable's name is matched without regard to case.
    FidoconfigVariable variable;
    variable.Set("FidoConfig", dir_.PathOf("config"));
    test::ConsoleCapture capture;
    ImportAreas("FidoConfig", "ignored", groups_.groups(), lang_);
    EXPECT_EQ(capture.Take(), "Loading echo definitions from fidoconfig... done.\r\n");
    EXPECT_EQ(groups_.Areas(), (std::vector<Area>{{"A", "F/a"}}));
  }
  {
    FidoconfigVariable variable;
    test::ConsoleCapture capture;
    ImportAreas("fidoconfig", dir_.PathOf("config"), groups_.groups(), lang_);
    EXPECT_EQ(capture.Take(), "Fidoconfig environment is not defined!");
  }
  {
    FidoconfigVariable variable;
    variable.Set("FIDOCONFIG", dir_.PathOf("missing"));
    test::ConsoleCapture capture;
    ImportAreas("fidoconfig", "", groups_.groups(), lang_);
    EXPECT_EQ(capture.Take(),
              "Loading echo definitions from fidoconfig... fault. Error opening config.\r\n");
  }
  EXPECT_EQ(groups_.Areas().size(), 1u);
}

TEST_F(AreaImporterTest, ConsoleTexts) {
  struct Case {
    std::string type;
    std::string done;     // after reading a file
    std::string missing;  // for a file that does not exist
  };
  const Case cases[] = {
      {"areasbbs", "Loading areas.bbs... done\r\n", "Loading areas.bbs... fault, no areas.bbs\r\n"},
      {"AreasBbs", "Loading areas.bbs... done\r\n", "Loading areas.bbs... fault, no areas.bbs\r\n"},
      {"squish", "Loading echo definitions from ParToss config... done.\r\n",
       "Loading echo definitions from ParToss config... fault. Error opening config.\r\n"},
      {"PARTOSS", "Loading echo definitions from ParToss config... done.\r\n",
       "Loading echo definitions from ParToss config... fault. Error opening config.\r\n"},
      {"JT", "Loading echo definitions from JT config... done.\r\n",
       "Loading echo definitions from JT config... fault. Error opening config.\r\n"},
      {"fastecho", "",
       "Loading FastEcho... fault.\r\nUnable to open file " + dir_.PathOf("nope") + "\r\n"},
      {"Hudson", "Unknown areafile type: Hudson\r\n", "Unknown areafile type: Hudson\r\n"},
      {"", "", ""},
  };
  for (const Case& row : cases) {
    if (!row.done.empty()) {
      EXPECT_EQ(Import(row.type, "; nothing\n"), row.done) << row.type;
    }
    test::ConsoleCapture capture;
    ImportAreas(row.type, dir_.PathOf("nope"), groups_.groups(), lang_);
    EXPECT_EQ(capture.Take(), row.missing) << row.type;
  }
  EXPECT_TRUE(groups_.Areas().empty());
}

TEST_F(AreaImporterTest, AreaReachesEveryMatchingGroupInOrder) {
  StatGroups groups;
  groups.push_back(std::make_unique<StatGroup>("^R50$"));
  groups.push_back(std::make_unique<StatGroup>("NOTHING"));
  groups.push_back(std::make_unique<StatGroup>("~A R50"));
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("areas.bbs"),
                                  "$/sq/r50 R50\n$/sq/r50s R50.SYSOP\n!/jam/x X\n$/sq/r50 R50\n"));
  test::ConsoleCapture capture;
  ImportAreas("areasbbs", dir_.PathOf("areas.bbs"), groups, lang_);
  capture.Take();
  auto tags = [](const StatGroup& group) {
    std::string result;
    for (const EchoArea& area : group.areas) result += area.tag + " ";
    return result;
  };
  EXPECT_EQ(tags(*groups[0]), "R50 R50 ");
  EXPECT_EQ(tags(*groups[1]), "");
  EXPECT_EQ(tags(*groups[2]), "R50 R50.SYSOP X R50 ");
}

TEST_F(AreaImporterTest, LongLinesAreCut) {
  // Only the first 255 characters of a line count: 1 + 240 + 1 + 13.
  const std::string path(240, 'p');
  Import("areasbbs", "$" + path + " TAG-IS-CUT-HERE\n$/b B\n");
  EXPECT_EQ(groups_.Areas(), (std::vector<Area>{{"TAG-IS-CUT-HE", "S" + path}, {"B", "S/b"}}));
}

}  // namespace
}  // namespace zendra
