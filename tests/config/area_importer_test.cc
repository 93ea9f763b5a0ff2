#include "config/area_importer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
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
  lang.Add(kLangFidoconfigCommandNotRun, "fidoconfig %s: command not run.");
  lang.Add(kLangFidoconfigIncludedAgain, "fidoconfig %s: included again.");
  lang.Add(kLangFidoconfigLineCut, "fidoconfig %s: line cut.");
  lang.Add(kLangFidoconfigVariableCut, "fidoconfig %s: variable cut.");
  lang.Add(kLangSbbsechoLoading, "Loading sbbsecho... ");
  lang.Add(kLangSbbsechoNotOpened, "fault.");
  lang.Add(kLangSbbsechoUnknownSub, "sbbsecho %s: unknown sub ");
  lang.Add(kLangSbbsechoAreaFileNotOpened, "sbbsecho: no area file %s.");
  lang.Add(kLangNewsSpoolLoading, "Loading spool... ");
  lang.Add(kLangNewsSpoolNotRead, "fault, no spool");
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

// Makes `directory` the current directory for the life of the object.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& directory)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
  }
  ~WorkingDirectory() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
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
              {kJamLetter, BaseKind::kJam},
              {kSmbLetter, BaseKind::kSmb},
              {kNewsSpoolLetter, BaseKind::kNewsSpool}};
  // Synchronet's bases have a letter of their own, which no other format
  // takes.
  for (char letter :
       {kFidoMsgLetter, kFastEchoMsgLetter, kSquishLetter, kJamLetter, kFidoMsgAnyLetter,
        kNewsSpoolLetter}) {
    EXPECT_NE(letter, kSmbLetter);
  }
  for (const auto& row : rows) {
    std::string path;
    EXPECT_EQ(SplitBaseId(row.letter + std::string("/fido/r50"), path), row.kind) << row.letter;
    EXPECT_EQ(path, "/fido/r50") << row.letter;
  }
}

// With an index, every area the groups are offered is kept there by tag,
// the first of a tag standing for it, whether a group selects it or not.
TEST_F(AreaImporterTest, TheIndexKeepsEveryAreaOffered) {
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("areas.bbs"),
                                  "!/j/first r50.stat\r\n$/s/second R50.STAT\r\n"
                                  "./m/other OTHER\r\nP PASS.THROUGH\r\n"));
  StatGroups none;
  none.push_back(std::make_unique<StatGroup>("^NOTHING$"));
  EchoAreaIndex index;
  test::ConsoleCapture capture;
  EXPECT_TRUE(ImportAreas("areasbbs", dir_.PathOf("areas.bbs"), AreaTargets(none, &index), lang_));
  EXPECT_TRUE(none[0]->areas.empty());
  EXPECT_EQ(index.size(), 2u);
  ASSERT_NE(index.Find("R50.STAT"), nullptr);
  EXPECT_EQ(index.Find("R50.STAT")->tag, "r50.stat");
  EXPECT_EQ(index.Find("R50.STAT")->base_id, "J/j/first");
  ASSERT_NE(index.Find("other"), nullptr);
  EXPECT_EQ(index.Find("other")->base_id, "F./m/other");
  EXPECT_EQ(index.Find("PASS.THROUGH"), nullptr);
}

TEST_F(AreaImporterTest, AreasBbsLines) {
  const std::vector<LineCase> cases = {
      {"$C:\\SQUISH\\R50 R50.SYSOP 2:999/1", {{"R50.SYSOP", "SC:\\SQUISH\\R50"}}},
      {"!C:\\JAM\\R50 R50.SYSOP", {{"R50.SYSOP", "JC:\\JAM\\R50"}}},
      {"B/sbbs/data/subs/fido_r50 R50", {{"R50", "B/sbbs/data/subs/fido_r50"}}},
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
       {{"R50.SYSOP", "S/fido/r50"}, {"R50.TEST", "S/fido/test"}}},
      {"echoarea r50 /fido/r50 -B JAM\nLocalArea L /fido/l -b Msg\nNETAREA N /fido/n -b squish\n"
       "BadArea B /fido/b\nDupeArea D /fido/d -b",
       {{"R50", "J/fido/r50"}, {"L", "F/fido/l"}}},
      // The third word is the path only when it holds a "/".
      {"EchoArea -b Squish /fido/x", {}},
      {"# EchoArea R50 /fido/r50 -b Squish\n#EchoArea X /x\nLink 2:5020/1", {}},
      // Defaults for the area lines that follow, until cleared or replaced.
      {"EchoArea A /a\nEchoAreaDefaults -a 2:5020/1 -b Squish -dupeCheck move\n"
       "EchoArea B /b\nEchoArea C /c -b Jam\nEchoArea D /d -b msg\nEchoArea E /e\n"
       "echoareadefaults OFF\nEchoArea F /f\nECHOAREADEFAULTS -b jam\nEchoArea G /g\n"
       "EchoAreaDefaults -a 2:5020/1\nEchoArea H /h",
       {{"A", "S/a"},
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
       {{"A", "S/q"}, {"B", "S/q"}}},
      {"EchoArea E [ZENDRA_TEST_BASES]/e -b Jam\nEchoArea M [module]/m",
       {{"E", "J/env/bases/e"}, {"M", "Szendra/m"}}},
      // An unknown name stands for nothing; a set line's variables are put in
      // when it is read.
      {"set a=[b]\nset b=x\nEchoArea U [nothing]/u\nEchoArea V [a]/v",
       {{"U", "S/u"}, {"V", "S/v"}}},
      {"if \"[module]\"==\"hpt\"\nEchoArea HPT /h\nelseif \"[module]\" == \"ZENDRA\"\n"
       "EchoArea OURS /o\nelse\nEchoArea OTHER /x\nendif\nEchoArea AFTER /a",
       {{"OURS", "S/o"}, {"AFTER", "S/a"}}},
      {"if \"a\"!=\"a\"\nEchoArea NO /n\nelse\nEchoArea YES /y\nendif", {{"YES", "S/y"}}},
      {"ifdef ZENDRA_TEST_BASES\nEchoArea D1 /d\nendif\nifndef ZENDRA_TEST_BASES\n"
       "EchoArea D2 /d\nendif\nifdef undefined_var\nEchoArea D3 /d\nelse\nEchoArea D4 /d\n"
       "endif\nset x\nIFDEF X\nEchoArea D5 /d\nENDIF",
       {{"D1", "S/d"}, {"D4", "S/d"}}},  // "set x" sets nothing
      // Nested blocks: nothing inside a false block is read, not even its
      // set lines or an else.
      {"if \"1\"==\"2\"\nset p=/wrong\nif \"1\"==\"1\"\nEchoArea N1 /n\nelse\n"
       "EchoArea N2 /n\nendif\nelse\nif \"b\"=~\"b*\"\nEchoArea N3 [p]/n\nendif\nendif",
       {{"N3", "S/n"}}},
      // A condition not understood is false; stray block lines are ignored.
      {"if something odd\nEchoArea Q1 /q\nendif\nendif\nelse\nEchoArea Q2 /q", {{"Q2", "S/q"}}},
      {"EchoArea C1 /c # a comment\n  # indented comment\nEchoArea C2#x /c\n"
       "CommentChar ;\nEchoArea C3 /c ; gone\nEchoArea C4 /c # kept -b jam",
       {{"C1", "S/c"}, {"C2#X", "S/c"}, {"C3", "S/c"}, {"C4", "J/c"}}},
      {"EchoArea P1 passthrough\nEchoArea P2 /p -pass\nEchoArea P3 /p -b squish -Pass -a 1:2/3\n"
       "EchoArea P4 PassThrough -b Jam\nEchoArea REAL /r",
       {{"REAL", "S/r"}}},
      // Lines of other tossers and other syntax are skipped.
      {"Address 2:5020/1\nRoute crash 2:5020/2 2:*\n[weird\n==\nset\nset =x\n"
       "EchoArea LAST /l",
       {{"LAST", "S/l"}}},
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

// Areas as fidoconf reads them, line for line: each row's areas with the
// base type fidoconf gives them ('S'quish, 'J'am, 'M'sg or 'P'assthrough)
// and their paths; the importer takes every area that is not passthrough.
TEST_F(AreaImporterTest, FidoconfigReadAsFidoconfDoes) {
  struct FidoconfArea {
    std::string tag;
    char type;
    std::string path;
  };
  struct Row {
    std::string text;  // etc/config, read from the scratch directory
    std::vector<FidoconfArea> areas;
    std::string notices = "";  // console lines behind the loading line
  };
  unsetenv("ZENDRA_UNDEFINED");
  const std::vector<Row> rows = {
      // The predefined [OS] of a Linux system.
      {"if \"[OS]\"==\"UNIX\"\nEchoArea OS.YES /fido/[os]/a\nelse\nEchoArea OS.NO /n\nendif",
       {{"OS.YES", 'S', "/fido/UNIX/a"}}},
      // A blank and a backslash at the end continue the line; a backslash
      // alone does not. Comments are cut from the whole line.
      {"EchoArea CONT \\\n  /fido/cont \\\n/b -b \\\nJam\nEchoArea ONE /x\\\n"
       "EchoArea CUT /c \\\n# -b Jam\nEchoArea LAST /l \\",
       {{"CONT", 'J', "/fido/cont"}, {"ONE", 'S', "/x\\"}, {"CUT", 'S', "/c"},
        {"LAST", 'S', "/l"}}},
      // Only a space before the backslash continues: after a tab the line
      // ends with a word "\", and the next line is a line of its own.
      {"EchoArea TAB /t\t\\\n-b Jam\nEchoArea SPACE\t \\\n/s -b Jam",
       {{"TAB", 'S', "/t"}, {"SPACE", 'J', "/s"}}},
      // An undefined variable stands for nothing.
      {"EchoArea U /fido/[ZENDRA_UNDEFINED]u\nEchoArea V /fido/[]v", {{"U", 'S', "/fido/u"},
                                                                      {"V", 'S', "/fido/v"}}},
      // "set X=" leaves X undefined.
      {"set X=1\nset X=\nifdef X\nEchoArea X.DEF /x\nendif\nifndef X\nEchoArea X.UNDEF /x\n"
       "endif\nset y=\"\"\nifdef y\nEchoArea Y.DEF /y\nendif",
       {{"X.UNDEF", 'S', "/x"}}},
      // A quoted tag loses its quotes; escapes of the characters that mean
      // something.
      {"EchoArea \"R50.SYSOP\" /fido/r50 -b Jam\nEchoArea \"\" /e\nEchoArea E[[]1] /e[#]",
       {{"R50.SYSOP", 'J', "/fido/r50"}, {"E[1]", 'S', "/e#"}}},
      // Passthrough defaults: an area without a path is passthrough, and
      // one with a path too (its -b does not count).
      {"EchoAreaDefaults passthrough\nEchoArea P1\nEchoArea P2 2:5020/1\nEchoArea P3 /p -b Jam\n"
       "EchoAreaDefaults off\nEchoArea M /m\nEchoArea NOPATH -b Jam",
       {{"P1", 'P', ""}, {"P2", 'P', ""}, {"P3", 'P', "/p"}, {"M", 'M', "/m"}}},
      // The base type without -b: Squish before any EchoAreaDefaults, then
      // the defaults' (Msg when they name none, or are off); a LocalArea
      // takes no defaults.
      {"EchoArea S1 /s\nEchoAreaDefaults -b Jam -a 2:5020/1\nEchoArea J1 /j\nLocalArea L1 /l\n"
       "EchoAreaDefaults -a 2:5020/1\nEchoArea M1 /m\nEchoAreaDefaults off\nEchoArea M2 /m\n"
       "EchoArea S2 /s -b squish\nEchoArea P4 /p -pass -b Jam",
       {{"S1", 'S', "/s"}, {"J1", 'J', "/j"}, {"L1", 'S', "/l"}, {"M1", 'M', "/m"},
        {"M2", 'M', "/m"}, {"S2", 'S', "/s"}, {"P4", 'P', "/p"}}},
      // "#" starts a comment at the line start or with a blank before and
      // behind it, inside quotes too.
      {"EchoArea C1 /c # comment -b Jam\nEchoArea C2 /c #1 -b Jam\n"
       "EchoArea C3 /c -d \"A # B\" -b Jam\n  # EchoArea C4 /c\nEchoArea C5#x /c\n"
       "EchoArea C6 /c\t#\t-b Jam\nEchoArea C7 /c -d \"A #B\" -b Jam",
       {{"C1", 'S', "/c"}, {"C2", 'J', "/c"}, {"C3", 'S', "/c"}, {"C5#X", 'S', "/c"},
        {"C6", 'S', "/c"}, {"C7", 'J', "/c"}}},
      // A relative include is taken from the current directory, not from
      // the including file's.
      {"include areas.cfg\ninclude etc/more.cfg", {{"CWD", 'S', "/cwd"}, {"MORE", 'S', "/more"}}},
      // Netmail, bad and dupe areas are no echoes.
      {"NetArea NETMAIL /n -b Squish\nNetmailArea NM2 /n2\nBadArea BAD /bad -b Squish\n"
       "DupeArea DUPE /dupe -b Jam\nLocalArea LOCAL /local -b Jam\nEchoArea ECHO /e",
       {{"LOCAL", 'J', "/local"}, {"ECHO", 'S', "/e"}}},
      // Backquoted commands are not run: their lines are named, and an
      // area or set line holding one is left out.
      {"EchoArea CMD `echo /x`\nset v=`hostname`\nEchoArea V /[v]v\n"
       "if \"`uname`\"==\"\"\nEchoArea IF.EMPTY /i\nendif\nEchoArea TICK /t`",
       {{"V", 'S', "/v"}, {"IF.EMPTY", 'S', "/i"}, {"TICK", 'S', "/t`"}},
       "fidoconfig etc/config line 1: command not run.\r\n"
       "fidoconfig etc/config line 2: command not run.\r\n"
       "fidoconfig etc/config line 4: command not run.\r\n"},
  };
  for (const Row& row : rows) {
    test::TempDir dir;
    const WorkingDirectory working(dir.path());
    ASSERT_TRUE(test::WriteTestFile(dir.PathOf("etc/config"), row.text));
    ASSERT_TRUE(test::WriteTestFile(dir.PathOf("areas.cfg"), "EchoArea CWD /cwd\n"));
    ASSERT_TRUE(test::WriteTestFile(dir.PathOf("etc/areas.cfg"), "EchoArea BESIDE /beside\n"));
    ASSERT_TRUE(test::WriteTestFile(dir.PathOf("etc/more.cfg"), "EchoArea MORE /more\n"));
    FidoconfigVariable variable;
    variable.Set("FIDOCONFIG", "etc/config");
    RecordingGroups groups;
    test::ConsoleCapture capture;
    ImportAreas("fidoconfig", "", groups.groups(), lang_);
    EXPECT_EQ(capture.Take(),
              "Loading echo definitions from fidoconfig... done.\r\n" + row.notices)
        << row.text;
    std::vector<Area> imported;
    for (const FidoconfArea& area : row.areas) {
      if (area.type == 'P') continue;
      imported.push_back({area.tag, (area.type == 'M' ? 'F' : area.type) + area.path});
    }
    EXPECT_EQ(groups.Areas(), imported) << row.text;
  }
}

// Files that would take the machine: each includes the next twice, and a
// variable doubles forty times. Each file is read once, the variable and the
// line stop at their limit, and the console names the lines.
TEST_F(AreaImporterTest, FidoconfigThatWouldTakeTheMachine) {
  const WorkingDirectory working(dir_.path());
  for (int i = 0; i < 30; ++i) {
    const std::string next = "f" + std::to_string(i + 1);
    ASSERT_TRUE(test::WriteTestFile(
        dir_.PathOf("f" + std::to_string(i)),
        i == 29 ? "EchoArea DEEP /deep\n" : "include " + next + "\ninclude " + next + "\n"));
  }
  std::string config = "include f0\nset a=x\n";
  for (int i = 0; i < 40; ++i) config += "set a=[a][a]\n";
  config += "EchoArea LONG /[a]\nEchoArea AFTER /after\n";
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("config"), config));
  std::string expected = "Loading echo definitions from fidoconfig... done.\r\n";
  // The include chain is named innermost first.
  for (int i = 28; i >= 0; --i) {
    expected += "fidoconfig f" + std::to_string(i) + " line 2: included again.\r\n";
  }
  // 2^13 = 8192: the thirteenth doubling is the first that is cut.
  for (int line = 15; line <= 42; ++line) {
    expected += "fidoconfig " + dir_.PathOf("config") + " line " + std::to_string(line) +
                ": variable cut.\r\n";
  }
  expected += "fidoconfig " + dir_.PathOf("config") + " line 43: line cut.\r\n";
  EXPECT_EQ(ImportFidoconfigFile("config"), expected);
  const std::vector<Area> areas = groups_.Areas();
  ASSERT_EQ(areas.size(), 3u);
  EXPECT_EQ(areas[0], (Area{"DEEP", "S/deep"}));
  EXPECT_EQ(areas[1].tag, "LONG");
  EXPECT_TRUE(areas[1].base_id.starts_with("S/xxxxxxxx")) << areas[1].base_id;
  EXPECT_EQ(areas[2], (Area{"AFTER", "S/after"}));
}

TEST_F(AreaImporterTest, FidoconfigSettingsAcrossIncludes) {
  setenv("ZENDRA_TEST_NODE", "5020/1", 1);
  const WorkingDirectory working(dir_.path());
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

// A "#" inside an origin is no comment; the inbound directories.
TEST_F(AreaImporterTest, FidoconfigOriginAndInbounds) {
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("config"),
                                  "Origin Station #1 of Moscow # the BBS\n"
                                  "Inbound /fido/in/unsec\nProtInbound /fido/in\n"
                                  "LocalInbound [OS]/local\nLocalInbound /second\n"));
  FidoconfigVariable variable;
  variable.Set("FIDOCONFIG", dir_.PathOf("config"));
  TosserSettings settings;
  test::ConsoleCapture capture;
  ImportAreas("fidoconfig", "", groups_.groups(), lang_, &settings);
  capture.Take();
  EXPECT_EQ(settings.origin, "Station #1 of Moscow");
  EXPECT_EQ(settings.inbound, "/fido/in/unsec");
  EXPECT_EQ(settings.protinbound, "/fido/in");
  EXPECT_EQ(settings.localinbound, "UNIX/local");
}

TEST_F(AreaImporterTest, FidoconfigFollowsIncludes) {
  // config -> areas/echo.cfg -> areas/more.cfg, each named from the current
  // directory, which include config again and more.cfg under other names:
  // each file is read once, and each include again named on the console.
  const WorkingDirectory working(dir_.path());
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("config"),
                                  "EchoArea A /a\nInclude areas/echo.cfg\nEchoArea D /d\n"
                                  "include " +
                                      dir_.PathOf("abs.cfg") + "\n"));
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("areas/echo.cfg"),
                                  "EchoAreaDefaults -b Squish\nEchoArea B /b\nINCLUDE areas/more.cfg\n"));
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("areas/more.cfg"),
                                  "EchoArea C /c\ninclude config\ninclude areas/../areas/more.cfg\n"
                                  "include ./areas/more.cfg\n"));
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("abs.cfg"), "EchoArea E /e -b jam\n"));
  EXPECT_EQ(ImportFidoconfigFile("config"),
            "Loading echo definitions from fidoconfig... done.\r\n"
            "fidoconfig areas/more.cfg line 2: included again.\r\n"
            "fidoconfig areas/more.cfg line 3: included again.\r\n"
            "fidoconfig areas/more.cfg line 4: included again.\r\n");
  // The defaults set inside an included file hold on behind it.
  EXPECT_EQ(
      groups_.Areas(),
      (std::vector<Area>{{"A", "S/a"}, {"B", "S/b"}, {"C", "S/c"}, {"D", "S/d"}, {"E", "J/e"}}));
}

TEST_F(AreaImporterTest, FidoconfigReportsMissingIncludes) {
  const WorkingDirectory working(dir_.path());
  ASSERT_TRUE(
      test::WriteTestFile(dir_.PathOf("config"), "include missing.cfg\nEchoArea A /a\ninclude\n"));
  EXPECT_EQ(ImportFidoconfigFile("config"),
            "Loading echo definitions from fidoconfig... done.\r\n"
            "Unable to open included file missing.cfg\r\n");
  EXPECT_EQ(groups_.Areas(), (std::vector<Area>{{"A", "S/a"}}));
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
    EXPECT_EQ(groups_.Areas(), (std::vector<Area>{{"A", "S/a"}}));
  }
  {
    FidoconfigVariable variable;
    test::ConsoleCapture capture;
    ImportAreas("fidoconfig", dir_.PathOf("config"), groups_.groups(), lang_);
    EXPECT_EQ(capture.Take(), "Fidoconfig environment is not defined!\r\n");
  }
  {
    FidoconfigVariable variable;
    variable.Set("FIDOCONFIG", dir_.PathOf("missing"));
    test::ConsoleCapture capture;
    ImportAreas("fidoconfig", "", groups_.groups(), lang_);
    EXPECT_EQ(capture.Take(), "Loading echo definitions from fidoconfig... fault. Error opening "
                              "config. \"" + dir_.PathOf("missing") +
                                  "\": No such file or directory.\r\n");
  }
  EXPECT_EQ(groups_.Areas().size(), 1u);
}

TEST_F(AreaImporterTest, ConsoleTexts) {
  struct Case {
    std::string type;
    std::string done;     // after reading a file
    std::string missing;  // for a file that does not exist
  };
  // A file that does not open is named with the system's reason.
  const std::string nope = " \"" + dir_.PathOf("nope") + "\": No such file or directory.";
  const Case cases[] = {
      {"areasbbs", "Loading areas.bbs... done\r\n",
       "Loading areas.bbs... fault, no areas.bbs" + nope + "\r\n"},
      {"AreasBbs", "Loading areas.bbs... done\r\n",
       "Loading areas.bbs... fault, no areas.bbs" + nope + "\r\n"},
      {"squish", "Loading echo definitions from ParToss config... done.\r\n",
       "Loading echo definitions from ParToss config... fault. Error opening config." + nope +
           "\r\n"},
      {"PARTOSS", "Loading echo definitions from ParToss config... done.\r\n",
       "Loading echo definitions from ParToss config... fault. Error opening config." + nope +
           "\r\n"},
      {"JT", "Loading echo definitions from JT config... done.\r\n",
       "Loading echo definitions from JT config... fault. Error opening config." + nope + "\r\n"},
      {"fastecho", "",
       "Loading FastEcho... fault.\r\nUnable to open file " + dir_.PathOf("nope") + "\r\n"},
      {"sbbsecho", "", "Loading sbbsecho... fault." + nope + "\r\n"},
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

// A Synchronet system as sbbsecho sees it: ctrl/sbbsecho.ini, main.ini and
// msgs.ini, and the area list in data/. Each row changes some of the files;
// the areas are checked with their base ids (a path without a leading "/"
// is taken from the system's root directory) and the console behind the
// loading line.
TEST_F(AreaImporterTest, SbbsechoSystems) {
  const std::string sbbsecho_ini =
      "; sbbsecho's own\n"
      "Inbound = ../fido/nonsecure\n"
      "AreaFile = ../data/areas.bbs\n"
      "[node:2:5020/1]\n"
      "\tGroupHub = Local, fidonet\n";
  const std::string main_ini = "name=My BBS\n[dir]\n\tdata=../data/\n\texec=../exec/\n";
  const std::string msgs_ini =
      "settings=0xffff0000\n"
      "[grp:FidoNet]\n\tdescription=FidoNet\n\tcode_prefix=FIDO_\n"
      "[grp:Local]\n\tcode_prefix=LOCAL-\n"
      // Netted through FidoNet (bit 5) with a tag of their own, from the
      // name, and from the newsgroup; the last has a data_dir of its own.
      "[sub:FidoNet:R50]\n\tname=R50 Sysops\n\tsettings=0x20\n\tarea_tag=R50.SYSOP\n"
      "[sub:FidoNet:SU_GEN]\n\tname=Su General\n\tsettings=0x160020\n\tarea_tag=\n"
      "[sub:fidonet:Linux]\n\tnewsgroup=su.linux\n\tsettings=32\n\tdata_dir=../bases/\n"
      "[sub:FidoNet:BAD]\n\tsettings=0x20\n"
      // Not netted, and of a group that is not there.
      "[sub:Local:GENERAL]\n\tsettings=0x160000\n"
      "[sub:Nowhere:LOST]\n\tsettings=0x20\n";
  const std::string areas_bbs =
      "; code          tag         links\n"
      "FIDO_R50       R50.SYSOP   2:5020/1\n"
      "  P            SU.PASS     2:5020/1\n"
      "fido_bad       *BAD\n"
      "FIDO_NONE      SU.UNKNOWN  2:5020/1\n"
      "local-general\tlocal.echo\n"
      "Fido_R50       r50.again\n"
      "LOCAL-GENERAL  LOCAL.ECHO\n"
      "\n"
      "% not a comment here\n";
  const std::vector<Area> listed = {{"R50.SYSOP", "Bsbbs/data/subs/fido_r50"},
                                    {"LOCAL.ECHO", "Bsbbs/data/subs/local-general"},
                                    {"R50.AGAIN", "Bsbbs/data/subs/fido_r50"}};
  const Area su_gen = {"SU_GENERAL", "Bsbbs/data/subs/fido_su_gen"};
  const Area linux = {"SU.LINUX", "Bsbbs/bases/fido_linux"};
  auto with = [](std::vector<Area> areas, const std::vector<Area>& more) {
    areas.insert(areas.end(), more.begin(), more.end());
    return areas;
  };
  // "%" is no comment to sbbsecho.
  const std::string unknown =
      "sbbsecho @sbbs/data/areas.bbs line 5: unknown sub FIDO_NONE.\r\n"
      "sbbsecho @sbbs/data/areas.bbs line 10: unknown sub %.\r\n";
  struct Row {
    std::string what;
    std::vector<std::pair<std::string, std::string>> files;  // under sbbs/
    std::vector<Area> areas;
    std::string console = "";  // behind "Loading sbbsecho... done"
    bool read = true;
  };
  const std::vector<Row> rows = {
      {"areas.bbs and the sub-boards sbbsecho adds", {}, with(listed, {su_gen, linux}), unknown},
      {"no AreaFile: the default one",
       {{"ctrl/sbbsecho.ini", "[node:2:5020/1]\nGroupHub=FidoNet,Local\n"}},
       with(listed, {su_gen, linux}),
       unknown},
      {"a blank AreaFile and no areas.bbs: only the sub-boards",
       {{"ctrl/sbbsecho.ini", "AreaFile =\n[node:2:5020/1]\nGroupHub=FidoNet\n"},
        {"data/areas.bbs", ""}},
       {{"R50.SYSOP", "Bsbbs/data/subs/fido_r50"},
        su_gen,
        linux,
        {"BAD", "Bsbbs/data/subs/fido_bad"}}},
      {"an AreaFile that does not open",
       {{"ctrl/sbbsecho.ini", "AreaFile=../data/none.bbs\n[node:1:2/3]\nGroupHub=FidoNet\n"}},
       {{"R50.SYSOP", "Bsbbs/data/subs/fido_r50"},
        su_gen,
        linux,
        {"BAD", "Bsbbs/data/subs/fido_bad"}},
       "sbbsecho: no area file \"@sbbs/data/none.bbs\" (No such file or directory).\r\n",
       false},
      {"the INI form, names in another case",
       {{"ctrl/sbbsecho.ini",
         "areafile: \"../DATA/Areas.INI\"\n[node:2:5020/1]\ngrouphub=FIDONET\n"},
        {"data/areas.ini",
         "; the INI form\n[R50.SYSOP]\n\tsub = fido_r50\n\tlinks = 2:5020/1 2:5020/2\n"
         "[SU.PASS]\n\tpass-through = true\n\tsub = FIDO_SU_GEN\n"
         "[*BAD]\n\tsub = FIDO_BAD\n[su.unknown]\n\tsub = FIDO_NONE\n"
         "[Local.Echo]\n\tSUB = Local-General\n[LOCAL.ECHO]\n\tsub = fido_su_gen\n"
         "[Su_General]\n\tpass-through = yes\n"}},
       {{"R50.SYSOP", "Bsbbs/data/subs/fido_r50"},
        {"Local.Echo", "Bsbbs/data/subs/local-general"},
        linux},
       "sbbsecho @sbbs/DATA/Areas.INI line 10: unknown sub FIDO_NONE.\r\n"},
      {"an absolute data directory, a relative data_dir",
       {{"ctrl/main.ini", "[dir]\ndata = /var/sbbs/data\n"}},
       with({{"R50.SYSOP", "B/var/sbbs/data/subs/fido_r50"},
             {"LOCAL.ECHO", "B/var/sbbs/data/subs/local-general"},
             {"R50.AGAIN", "B/var/sbbs/data/subs/fido_r50"}},
            {{"SU_GENERAL", "B/var/sbbs/data/subs/fido_su_gen"}, linux}),
       unknown},
      {"no data directory in main.ini, backslashes",
       {{"ctrl/main.ini", "[DIR]\nexec=../exec/\n"},
        {"ctrl/sbbsecho.ini", "AreaFile=..\\data\\areas.bbs\n[node:2:5020/1]\nGroupHub=FidoNet\n"}},
       with(listed, {su_gen, linux}),
       unknown},
      {"AutoAddSubs off",
       {{"ctrl/sbbsecho.ini", "AutoAddSubs = false\n" + sbbsecho_ini}},
       listed,
       unknown},
      {"no hub of the group",
       {{"ctrl/sbbsecho.ini", "[node:2:5020/1]\nGroupHub = Local\n[node:2:5020/2]\n"}},
       listed,
       unknown},
      {"a tag of the list is not added again",
       {{"data/areas.bbs", "P SU_GENERAL\nFIDO_R50 R50\n"}},
       {{"R50", "Bsbbs/data/subs/fido_r50"}, linux, {"BAD", "Bsbbs/data/subs/fido_bad"}}},
      {"a tag of a sub-board's own",
       {{"ctrl/msgs.ini",
         "[grp:F]\n[sub:F:X]\n\tsettings=0x20\n\tarea_tag=ru.fido\n"
         "[sub:F:Y]\n\tname=A b  C\n\tsettings=0x20\n"},
        {"ctrl/sbbsecho.ini", "[node:2:5020/1]\nGroupHub=f\n"},
        {"data/areas.bbs", "P RU.PASS\n"}},
       {{"RU.FIDO", "Bsbbs/data/subs/x"}, {"A_B__C", "Bsbbs/data/subs/y"}}},
      {"!eof ends a file",
       {{"ctrl/msgs.ini", msgs_ini + "!EOF\n[sub:FidoNet:AFTER]\n\tsettings=0x20\n"}},
       with(listed, {su_gen, linux}),
       unknown},
      {"no msgs.ini", {{"ctrl/msgs.ini", ""}}, {}, "", false},
  };
  for (const Row& row : rows) {
    test::TempDir dir;
    std::vector<std::pair<std::string, std::string>> files = {{"ctrl/sbbsecho.ini", sbbsecho_ini},
                                                              {"ctrl/main.ini", main_ini},
                                                              {"ctrl/msgs.ini", msgs_ini},
                                                              {"data/areas.bbs", areas_bbs}};
    for (const auto& [name, text] : row.files) {
      auto file = std::find_if(files.begin(), files.end(),
                               [&name](const auto& file) { return file.first == name; });
      if (file == files.end()) {
        files.emplace_back(name, text);
      } else {
        file->second = text;
      }
    }
    for (const auto& [name, text] : files) {
      // An empty file of the row is one that is not there.
      if (!text.empty() || name == "ctrl/sbbsecho.ini") {
        ASSERT_TRUE(test::WriteTestFile(dir.PathOf("sbbs/" + name), text));
      }
    }
    RecordingGroups groups;
    test::ConsoleCapture capture;
    const bool read =
        ImportAreas("SBBSecho", dir.PathOf("sbbs/ctrl/sbbsecho.ini"), groups.groups(), lang_);
    std::string console = row.console;
    for (size_t at; (at = console.find('@')) != std::string::npos;) {
      console.replace(at, 1, dir.path() + "/");
    }
    const std::string loading = "Loading sbbsecho... ";
    if (row.what == "no msgs.ini") {
      console = loading + "fault. \"" + dir.PathOf("sbbs/ctrl/msgs.ini") +
                "\": No such file or directory.\r\n";
    } else {
      console = loading + "done\r\n" + console;
    }
    EXPECT_EQ(capture.Take(), console) << row.what;
    EXPECT_EQ(read, row.read) << row.what;
    std::vector<Area> areas = row.areas;
    for (Area& area : areas) {
      if (area.base_id[1] != '/') area.base_id.insert(1, dir.path() + "/");
    }
    EXPECT_EQ(groups.Areas(), areas) << row.what;
  }
}

// Relative names are taken from sbbsecho.ini's directory, and stay relative
// when it is; what the files tell about the system itself.
TEST_F(AreaImporterTest, SbbsechoRelativeNamesAndSettings) {
  const WorkingDirectory working(dir_.path());
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("sbbs/ctrl/sbbsecho.ini"),
                                  "SecureInbound = ../fido/in\nInbound = ../fido/nonsecure\n"
                                  "AreaFile = areas.bbs\n"));
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("sbbs/ctrl/main.ini"), "[dir]\ndata=../data\n"));
  ASSERT_TRUE(test::WriteTestFile(
      dir_.PathOf("sbbs/ctrl/msgs.ini"),
      "[grp:Fido]\ncode_prefix=FIDO-\n[sub:Fido:R50]\nsettings=0x20\n"
      "[fidonet]\naddr_list=2:5020/1.0, 2:5020/2\ndefault_origin=My BBS, Moscow\n"));
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("sbbs/ctrl/areas.bbs"), "FIDO-R50 R50.SYSOP\n"));
  TosserSettings settings;
  test::ConsoleCapture capture;
  EXPECT_TRUE(
      ImportAreas("sbbsecho", "sbbs/ctrl/sbbsecho.ini", groups_.groups(), lang_, &settings));
  EXPECT_EQ(capture.Take(), "Loading sbbsecho... done\r\n");
  EXPECT_EQ(groups_.Areas(), (std::vector<Area>{{"R50.SYSOP", "Bsbbs/data/subs/fido-r50"}}));
  EXPECT_EQ(settings.localinbound, "sbbs/fido/in");
  EXPECT_EQ(settings.address, "2:5020/1.0");
  EXPECT_EQ(settings.origin, "My BBS, Moscow");
  EXPECT_EQ(settings.inbound, "");
  EXPECT_EQ(settings.protinbound, "");
  // The secure inbound by default.
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("sbbs/ctrl/sbbsecho.ini"), "AreaFile = areas.bbs\n"));
  capture.Take();
  TosserSettings defaults;
  ImportAreas("sbbsecho", "sbbs/ctrl/sbbsecho.ini", groups_.groups(), lang_, &defaults);
  EXPECT_EQ(defaults.localinbound, "sbbs/fido/inbound");
  capture.Take();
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

// The newsgroups of a spool are the directories that hold article files.
TEST_F(AreaImporterTest, NewsSpoolGroups) {
  const std::string spool = dir_.PathOf("spool");
  for (const char* file :
       {"fido7/su/linux/1", "fido7/su/linux/2", "fido7/su/12", "fido.ger/linux/7", "alt/test/3",
        "fido/su/linux/1", "control/cancel/1", "junk/4", ".hidden/x/1", "fido7/empty/.overview",
        "fido7/notes/readme", "fido7/deep/a/b/c/d/9"}) {
    ASSERT_TRUE(test::WriteTestFile(spool + "/" + file, "Subject: x\n\nx\n"));
  }
  std::filesystem::create_directory_symlink(spool + "/fido7/su", spool + "/fido7/link");
  test::ConsoleCapture capture;
  EXPECT_TRUE(ImportAreas("NewsSpool", spool, groups_.groups(), lang_));
  EXPECT_EQ(capture.Take(), "Loading spool... done\r\n");
  // In the order of the names; fido7.su.linux gives the tag SU.LINUX that
  // fido.su.linux had already.
  const std::string n = std::string(1, kNewsSpoolLetter) + spool;
  EXPECT_EQ(groups_.Areas(), (std::vector<Area>{{"ALT.TEST", n + "/alt/test"},
                                                {"GER.LINUX", n + "/fido.ger/linux"},
                                                {"SU.LINUX", n + "/fido/su/linux"},
                                                {"DEEP.A.B.C.D", n + "/fido7/deep/a/b/c/d"},
                                                {"SU", n + "/fido7/su"}}));
}

TEST_F(AreaImporterTest, NewsSpoolThatCannotBeRead) {
  test::ConsoleCapture capture;
  EXPECT_FALSE(ImportAreas("newsspool", dir_.PathOf("none"), groups_.groups(), lang_));
  EXPECT_EQ(capture.Take(), "Loading spool... fault, no spool \"" + dir_.PathOf("none") +
                                "\": No such file or directory.\r\n");
  EXPECT_TRUE(groups_.Areas().empty());
}

TEST(NewsgroupTagTest, PrefixesTakenOff) {
  NewsNaming fido7;
  fido7.configured = true;
  fido7.prefixes = {"fido7.", "fido.ger."};
  NewsNaming whole;
  whole.configured = true;
  const struct {
    std::string_view newsgroup;
    const NewsNaming* naming;
    std::string_view tag;
  } cases[] = {
      {"fido7.su.linux", nullptr, "SU.LINUX"},
      {"FIDO.su.linux", nullptr, "SU.LINUX"},
      {"fido7", nullptr, "FIDO7"},
      {"fidonet.su.linux", nullptr, "FIDONET.SU.LINUX"},
      {"alt.test", nullptr, "ALT.TEST"},
      {"fido7.su.linux", &fido7, "SU.LINUX"},
      {"fido.ger.linux", &fido7, "LINUX"},
      {"fido.su.linux", &fido7, "FIDO.SU.LINUX"},
      {"fido7.", &fido7, "FIDO7."},
      {"fido7.su.linux", &whole, "FIDO7.SU.LINUX"},
  };
  const NewsNaming by_default;
  for (const auto& row : cases) {
    EXPECT_EQ(NewsgroupTag(row.newsgroup, row.naming != nullptr ? *row.naming : by_default),
              row.tag)
        << row.newsgroup;
  }
}

}  // namespace
}  // namespace zendra
