// The installed program: this build installed with `cmake --install` into a
// scratch prefix finds its language file and templates there when run from
// a directory that holds only a configuration, after the current directory
// and the file that ZENDRA_LNG names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/lang_file_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace zendra {
namespace {

namespace fs = std::filesystem;

const std::string kStart =
    "Zendra/Linux v0.3.4a.\r\n"
    "Loading configuration from \"Zendra.Cfg\"... \r\n"
    "\xC0\xC4 done.\r\n";
const std::string kUnable = "Zendra/Linux v0.3.4a.\r\nUnable to open language file!\r\n";

class InstalledProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ProgramRun install;
    install.program = ZENDRA_CMAKE;
    install.arguments = {"--install", ZENDRA_BUILD_DIR, "--prefix", prefix()};
    test::ProgramResult result = test::RunProgram(install);
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  }

  std::string prefix() const { return dir_.PathOf("prefix"); }
  std::string Installed(const std::string& name) const {
    return prefix() + "/share/zendra/" + name;
  }

  // A new directory under the scratch directory, by its real name (as the
  // program's current directory shows it).
  std::string MakeDirectory(const std::string& name) {
    fs::create_directories(dir_.PathOf(name));
    return fs::canonical(dir_.PathOf(name)).string();
  }

  // Runs `program` in `directory` with ZENDRA_LNG set to `lang_variable`, or
  // removed when it has no value.
  test::ProgramResult Run(const std::string& program, const std::string& directory,
                          std::optional<std::string> lang_variable = std::nullopt) {
    test::ProgramRun run;
    run.program = program;
    run.directory = directory;
    run.environment = {{"ZENDRA_LNG", std::move(lang_variable)}};
    test::ProgramResult result = test::RunProgram(run);
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(test::ErrCopiesConsoleLines(result));
    return result;
  }

  test::TempDir dir_;
};

// Which language file a run takes shows in the group announcement (text
// 30044): "local", "variable" and the installed English text.
TEST_F(InstalledProgramTest, LanguageFileIsLookedUpInOrder) {
  const std::string local = test::LangFileBuilder().Add(30044, "local %s|").Build();
  const std::string named = test::LangFileBuilder().Add(30044, "variable %s|").Build();
  const std::string junk = "30044 = \"text, not compiled\"\r\n";
  const std::string english = test::ReadTestFile(Installed("Zendra.Lng"));
  ASSERT_FALSE(english.empty());
  enum Installed { kInstalled, kMissing, kJunk };
  struct Case {
    const char* name;
    std::string local_file;      // Zendra.Lng of the run directory; empty: none
    std::string variable;        // ZENDRA_LNG, relative to the run directory; empty: unset
    std::string variable_file;   // the file it names; empty: none
    Installed installed;
    std::string out;             // with {dir} for the run directory
  };
  const std::string installed_name = prefix() + "/share/zendra/Zendra.Lng";
  const std::string kNoAreaFile = "no area: the configuration has no areafile line.\r\n";
  const Case cases[] = {
      // The group selects no area (the configuration names no area file):
      // the installed English says so.
      {"current directory first", local, "lang/ru.lng", named, kInstalled, kStart + "local |\r\n"},
      {"then the variable's file", "", "lang/ru.lng", named, kInstalled,
       kStart + "variable |\r\n"},
      {"variable's file missing", "", "lang/ru.lng", "", kInstalled,
       kStart + "Processing area ... " + kNoAreaFile},
      {"installed", "", "", "", kInstalled, kStart + "Processing area ... " + kNoAreaFile},
      // The file found is the one used: a bad one is not passed over. The
      // current directory's file fails as it always did.
      {"bad in current directory", junk, "lang/ru.lng", named, kInstalled, kUnable},
      {"bad variable's file", "", "lang/ru.lng", junk, kInstalled,
       kUnable + "  Not a readable language file: {dir}/lang/ru.lng\r\n"},
      {"bad installed", "", "", "", kJunk,
       kUnable + "  Not a readable language file: " + installed_name + "\r\n"},
      {"none anywhere", "", "lang/ru.lng", "", kMissing,
       kUnable + "  Not found: {dir}/Zendra.Lng\r\n" + "  Not found: {dir}/lang/ru.lng\r\n" +
           "  Not found: " + installed_name + "\r\n"},
      {"none, variable unset", "", "", "", kMissing,
       kUnable + "  Not found: {dir}/Zendra.Lng\r\n" + "  Not found: " + installed_name + "\r\n"},
  };
  int row = 0;
  for (const Case& c : cases) {
    const std::string dir = MakeDirectory("run" + std::to_string(++row));
    ASSERT_TRUE(test::WriteTestFile(dir + "/Zendra.Cfg", "define R50\r\ntemplate r.tpl\r\nend\r\n"));
    if (!c.local_file.empty()) {
      ASSERT_TRUE(test::WriteTestFile(dir + "/Zendra.Lng", c.local_file));
    }
    if (!c.variable_file.empty()) {
      ASSERT_TRUE(test::WriteTestFile(dir + "/" + c.variable, c.variable_file));
    }
    fs::remove(installed_name);
    if (c.installed != kMissing) {
      ASSERT_TRUE(test::WriteTestFile(installed_name, c.installed == kJunk ? junk : english));
    }
    std::string expected = c.out;
    for (size_t at; (at = expected.find("{dir}")) != std::string::npos;) {
      expected.replace(at, 5, dir);
    }
    std::optional<std::string> variable;
    if (!c.variable.empty()) variable = c.variable;
    EXPECT_EQ(Run(prefix() + "/bin/zendra", dir, variable).out, expected) << c.name;
  }
}

// A small system of *.MSG, Squish and JAM areas, and a configuration that
// reports it through Default.Tpl: all areas, and the Squish ones naming
// the template.
class InstalledReportTest : public InstalledProgramTest {
 protected:
  void SetUp() override {
    InstalledProgramTest::SetUp();
    if (HasFatalFailure()) return;
    test::ProgramRun generate;
    generate.program = ZENDRA_BUILD_DIR "/zendra_sample";
    generate.arguments = {"--dir",  dir_.PathOf("system"), "--messages", "300", "--areas", "6",
                          "--seed", "7", "--days", "20", "--end-date", "2024-03-31"};
    test::ProgramResult result = test::RunProgram(generate);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    config_ = "areafile areasbbs " + dir_.PathOf("system") + "/areas.bbs\r\n" +
              "define ~A\r\ndescription \"All echoes\"\r\nout all.rpt\r\nstatperiod *\r\n"
              "bytotal 5\r\nbyfrom 5\r\nbysubjects 5\r\nbydays\r\nbydayofweek\r\nbytime\r\nend\r\n"
              "define ^SU\\.\r\ntemplate Default.Tpl\r\nout su.rpt\r\nstatperiod *\r\n"
              "byfrom 3\r\nend\r\n";
  }

  // The names of the files in `directory`.
  static std::set<std::string> Files(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // The report without the line that carries the time of the run.
  static std::string WithoutCreatedLine(std::string report) {
    size_t at = report.find("  Created ");
    if (at != std::string::npos) report.erase(at, report.find('\n', at) - at);
    return report;
  }

  std::string config_;
};

// The same run with the files copied beside the configuration, as before
// the program was installed, gives the same console and reports.
TEST_F(InstalledReportTest, WritesReportsWithTheInstalledFiles) {
  const std::string run = MakeDirectory("run");
  ASSERT_TRUE(test::WriteTestFile(run + "/Zendra.Cfg", config_));
  const std::string copied = MakeDirectory("copied");
  ASSERT_TRUE(test::WriteTestFile(copied + "/Zendra.Cfg", config_));
  ASSERT_TRUE(test::WriteTestFile(copied + "/Zendra.Lng",
                                  test::ReadTestFile(ZENDRA_BUILD_DIR "/Zendra.Lng")));
  ASSERT_TRUE(test::WriteTestFile(copied + "/Default.Tpl",
                                  test::ReadTestFile(ZENDRA_SOURCE_DIR "/templates/Default.Tpl")));

  test::ProgramResult installed = Run(prefix() + "/bin/zendra", run);
  test::ProgramResult reference = Run(ZENDRA_BINARY, copied);
  EXPECT_EQ(installed.exit_code, 0);
  EXPECT_EQ(installed.out.find("Unable"), std::string::npos) << installed.out;
  EXPECT_EQ(installed.out, reference.out);
  EXPECT_EQ(Files(run), (std::set<std::string>{"Zendra.Cfg", "all.rpt", "su.rpt"}));
  for (const char* report : {"all.rpt", "su.rpt"}) {
    std::string bytes = test::ReadTestFile(run + "/" + report);
    EXPECT_NE(bytes.find("  Created "), std::string::npos) << report << ": not Default.Tpl";
    EXPECT_EQ(WithoutCreatedLine(bytes), WithoutCreatedLine(test::ReadTestFile(copied + "/" + report)))
        << report;
  }
}

// The program of the build tree, run from another directory, takes the
// language file of the build and the templates of the source tree, as the
// installed one takes its own: the same console and reports.
TEST_F(InstalledReportTest, BuildTreeProgramFindsTheFilesOfTheBuild) {
  const std::string installed_run = MakeDirectory("installed");
  ASSERT_TRUE(test::WriteTestFile(installed_run + "/Zendra.Cfg", config_));
  const std::string build_run = MakeDirectory("build");
  ASSERT_TRUE(test::WriteTestFile(build_run + "/Zendra.Cfg", config_));

  test::ProgramResult installed = Run(prefix() + "/bin/zendra", installed_run);
  test::ProgramResult built = Run(ZENDRA_BINARY, build_run);
  EXPECT_EQ(built.exit_code, 0);
  EXPECT_EQ(built.out.find("Unable"), std::string::npos) << built.out;
  EXPECT_EQ(built.out, installed.out);
  EXPECT_EQ(Files(build_run), (std::set<std::string>{"Zendra.Cfg", "all.rpt", "su.rpt"}));
  for (const char* report : {"all.rpt", "su.rpt"}) {
    std::string bytes = test::ReadTestFile(build_run + "/" + report);
    EXPECT_NE(bytes.find("  Created "), std::string::npos) << report << ": not Default.Tpl";
    EXPECT_EQ(WithoutCreatedLine(bytes),
              WithoutCreatedLine(test::ReadTestFile(installed_run + "/" + report)))
        << report;
  }
}

// templatepath (the current directory here) keeps the first say.
TEST_F(InstalledReportTest, TemplateOfTheTemplatepathWins) {
  const std::string run = MakeDirectory("run");
  ASSERT_TRUE(test::WriteTestFile(run + "/Zendra.Cfg", config_));
  ASSERT_TRUE(test::WriteTestFile(run + "/default.tpl",
                                  "#define mainheader\r\nOwn template: @description\r\n#end\r\n"));
  EXPECT_EQ(Run(prefix() + "/bin/zendra", run).exit_code, 0);
  EXPECT_EQ(test::ReadTestFile(run + "/all.rpt").rfind("Own template: All echoes\r\n", 0), 0u);
}

}  // namespace
}  // namespace zendra
