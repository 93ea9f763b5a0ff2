// End-to-end runs of the program: banner, language file, configuration,
// group announcements and the absence of a leak line, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/lang_file_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "util/installed_data.h"

namespace zendra {
namespace {

const std::string kBanner = "Zendra/Linux v0.3.4a.\r\n";
const std::string kUsage =
    "Usage: Zendra [<ConfigFile>]\r\n"
    "       ConfigFile - configuration file name.\r\n";

std::string LoadingLine(const std::string& name) {
  return "Loading configuration from \"" + name + "\"... \r\n";
}

class SpineTest : public ::testing::Test {
 protected:
  // Puts the built English language file into the run directory as `name`.
  void InstallLanguageFile(const std::string& name = "Zendra.Lng") {
    std::string bytes = test::ReadTestFile(ZENDRA_BUILD_DIR "/Zendra.Lng");
    ASSERT_FALSE(bytes.empty()) << "the build has no Zendra.Lng";
    ASSERT_TRUE(test::WriteTestFile(dir_.PathOf(name), bytes));
  }

  void WriteFile(const std::string& name, const std::string& contents) {
    ASSERT_TRUE(test::WriteTestFile(dir_.PathOf(name), contents));
  }

  // Runs the program in the directory and checks what holds for every run:
  // the exit status and nothing on standard error. Returns standard output.
  std::string Run(const std::vector<std::string>& arguments = {}, int exit_code = 0) {
    test::ProgramRun run;
    run.program = program_;
    run.arguments = arguments;
    run.directory = dir_.path();
    run.environment = {{"ZENDRA_LNG", std::nullopt}};
    test::ProgramResult result = test::RunProgram(run);
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, exit_code);
    EXPECT_TRUE(test::ErrCopiesConsoleLines(result));
    return result.out;
  }

  // Runs a copy of the program outside the build tree, which finds no
  // language file of the build.
  void RunCopyOutsideTheBuild() {
    program_ = dir_.PathOf("elsewhere/zendra");
    std::filesystem::create_directories(dir_.PathOf("elsewhere"));
    ASSERT_TRUE(std::filesystem::copy_file(ZENDRA_BINARY, program_));
  }

  test::TempDir dir_;
  std::string program_ = ZENDRA_BINARY;
};

// How a group's announcement ends when the configuration names no area file.
const std::string kNoAreaFile = "no area: the configuration has no areafile line.\r\n";

const char kThreeGroups[] =
    "; Three statistics groups\r\n"
    "define R50.SYSOP\r\n"
    "description \"Sysops of region 50\"\r\n"
    "template sysop.tpl\r\n"
    "end\r\n"
    "\r\n"
    "define ^SU\\.\r\n"
    "description \"SU echoes\"\r\n"
    "end\r\n"
    "\r\n"
    "define ~A\r\n"
    "template all.tpl\r\n"
    "end\r\n";

TEST_F(SpineTest, RunsEveryGroupOfTheConfiguration) {
  InstallLanguageFile();
  WriteFile("groups.cfg", kThreeGroups);
  // Without an areafile line no group has areas: each is announced with the
  // single-area text and an empty tag, says so, and nothing is scanned.
  EXPECT_EQ(Run({"groups.cfg"}, 2),
            kBanner + LoadingLine("groups.cfg") +
                "\xC3\xC4 Template file name not defined for group [SU ECHOES].\r\n"
                "\xB3  \xC0\xC4 File ~Default.Tpl~ will be used as template file.\r\n"
                "\xC0\xC4 done.\r\n"
                "Processing area ... " + kNoAreaFile +
                "Processing area ... " + kNoAreaFile +
                "Processing area ... " + kNoAreaFile);
  EXPECT_FALSE(test::TestFileExists(dir_.PathOf("Zendra.Dat")));
}

TEST_F(SpineTest, ReadsZendraCfgWhenNoConfigurationIsNamed) {
  InstallLanguageFile();
  WriteFile("Zendra.Cfg", "define R50\r\ntemplate r50.tpl\r\nend\r\n");
  EXPECT_EQ(Run({}, 2), kBanner + LoadingLine("Zendra.Cfg") + "\xC0\xC4 done.\r\n" +
                            "Processing area ... " + kNoAreaFile);
}

TEST_F(SpineTest, UnknownAreafileTypeIsReportedAsConfigured) {
  InstallLanguageFile();
  WriteFile("Zendra.Cfg",
            "areafile BinkD C:\\BINKD\\BINKD.CFG\r\n"
            "define R50\r\ntemplate r50.tpl\r\nend\r\n");
  // The run goes on, but the areas could not be read: exit status 2.
  EXPECT_EQ(Run({}, 2), kBanner + LoadingLine("Zendra.Cfg") + "\xC0\xC4 done.\r\n" +
                            "Unknown areafile type: BinkD\r\n" + "Processing area ... " +
                            "no area matches \"R50\" in BinkD \"C:\\BINKD\\BINKD.CFG\".\r\n");
}

// Areas come from the tosser configuration; each group is announced by its
// area's tag when it has one area, by its description when it has several.
TEST_F(SpineTest, AnnouncesGroupsByTheirImportedAreas) {
  InstallLanguageFile();
  WriteFile("areas.bbs",
            "!jam/r50sysop R50.SYSOP\r\n"
            "$squish/sugen SU.GENERAL\r\n"
            "Ppassthru SU.PASSTHRU\r\n"
            "msg/suhardw SU.HARDW\r\n");
  WriteFile("groups.cfg", std::string("areafile areasbbs areas.bbs\r\n") + kThreeGroups);
  // Bases that are not there are named, and are no failure. The letter in
  // front of "msg/suhardw" is taken as a marker.
  const std::string r50 =
      "unable to open the message base of R50.SYSOP \"jam/r50sysop\": No such file or "
      "directory.\r\n";
  const std::string su =
      "unable to open the message base of SU.GENERAL \"squish/sugen\": No such file or "
      "directory.\r\n";
  const std::string hardw =
      "unable to open the message base of SU.HARDW \"sg/suhardw\": No such file or "
      "directory.\r\n";
  EXPECT_EQ(Run({"groups.cfg"}),
            kBanner + LoadingLine("groups.cfg") +
                "\xC3\xC4 Template file name not defined for group [SU ECHOES].\r\n"
                "\xB3  \xC0\xC4 File ~Default.Tpl~ will be used as template file.\r\n"
                "\xC0\xC4 done.\r\n"
                "Loading echo definitions from areas.bbs... done.\r\n"
                "Processing area R50.SYSOP... " + r50 + "Processing group \"SU echoes\"... " + su +
                hardw + "Processing group \"No description\"... " + r50 + su + hardw);
}

TEST_F(SpineTest, PartossInCapitalsUsesTheSquishImporter) {
  InstallLanguageFile();
  WriteFile("partoss.cfg", "EchoArea R50.SYSOP msg/r50sysop -$gA\r\n");
  WriteFile("Zendra.Cfg",
            "areafile PARTOSS partoss.cfg\r\n"
            "define ~A\r\ntemplate a.tpl\r\nend\r\n");
  EXPECT_EQ(Run(), kBanner + LoadingLine("Zendra.Cfg") + "\xC0\xC4 done.\r\n" +
                       "Loading echo definitions from ParToss config... done.\r\n" +
                       "Processing area R50.SYSOP... unable to open the message base of "
                       "R50.SYSOP \"msg/r50sysop\": No such file or directory.\r\n");
}

// The data file's entries are read at the start and written back at the
// end, also those of areas no group scanned.
TEST_F(SpineTest, DataFileEntriesSurviveTheRun) {
  InstallLanguageFile();
  const std::string data =
      std::string("\x09R50.SYSOP\x2A\x00\x00\x00", 14) + std::string("\x04SU.X\x01\x02\x00\x00", 9);
  WriteFile("stats.dat", data);
  WriteFile("Zendra.Cfg", "datafile stats.dat\r\ndefine R50\r\ntemplate r50.tpl\r\nend\r\n");
  EXPECT_EQ(Run({}, 2), kBanner + LoadingLine("Zendra.Cfg") + "\xC0\xC4 done.\r\n" +
                            "Processing area ... " + kNoAreaFile);
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("stats.dat")), data);
}

// Without language file or configuration nothing runs: exit status 1.
TEST_F(SpineTest, WithoutLanguageFileNothingElseHappens) {
  RunCopyOutsideTheBuild();
  WriteFile("Zendra.Cfg", kThreeGroups);
  EXPECT_EQ(Run({}, 1), kBanner + "Unable to open language file!\r\n" +
                            "  Not found: " + std::filesystem::canonical(dir_.path()).string() +
                            "/Zendra.Lng\r\n" + "  Not found: " + InstalledDataDirectory() +
                            "Zendra.Lng\r\n");
}

TEST_F(SpineTest, LanguageFileWithWrongSignatureIsRefused) {
  WriteFile("Zendra.Lng", "30046 = \"done.\"\r\n");
  WriteFile("Zendra.Cfg", kThreeGroups);
  EXPECT_EQ(Run({}, 1), kBanner + "Unable to open language file!\r\n");
}

TEST_F(SpineTest, LanguageFileNameIsMatchedWithoutRegardToCase) {
  InstallLanguageFile("ZENDRA.LNG");
  EXPECT_EQ(Run({"missing.cfg"}, 1), kBanner + LoadingLine("missing.cfg") +
                                      "\xC3\xC4 Unable to open configuration file.\r\n"
                                      "\xC0\xC4 done.\r\n" +
                                      kUsage);
}

TEST_F(SpineTest, MissingConfigurationPrintsTheUsage) {
  InstallLanguageFile();
  EXPECT_EQ(Run({}, 1), kBanner + LoadingLine("Zendra.Cfg") +
                       "\xC3\xC4 Unable to open configuration file.\r\n"
                       "\xC0\xC4 done.\r\n" +
                       kUsage);
  EXPECT_FALSE(test::TestFileExists(dir_.PathOf("Zendra.Dat")));
}

// Announcements are language texts formatted with one argument; a text with
// conversions the program does not know is written as it is instead of
// reading arguments that are not there.
TEST_F(SpineTest, AnnouncementFormatIsTakenFromTheLanguageFile) {
  WriteFile("Zendra.Lng",
            test::LangFileBuilder().Add(30044, "Area <%s> %d%n%x: ").Add(30062, "Unnamed").Build());
  WriteFile("Zendra.Cfg", "define R50\r\ntemplate r50.tpl\r\nend\r\n");
  EXPECT_EQ(Run({}, 2),
            kBanner + LoadingLine("Zendra.Cfg") + "\xC0\xC4 done.\r\n" + "Area <> %d%n%x: \r\n");
}

TEST_F(SpineTest, EmptyLanguageFileGivesEmptyTexts) {
  WriteFile("Zendra.Lng", test::LangFileBuilder().Build());
  WriteFile("Zendra.Cfg", "areafile squeak x\r\ndefine R50\r\nend\r\n");
  EXPECT_EQ(Run({}, 2), kBanner + LoadingLine("Zendra.Cfg") +
                       "\xC3\xC4 Template file name not defined for group [R50].\r\n"
                       "\xB3  \xC0\xC4 File ~Default.Tpl~ will be used as template file.\r\n"
                       "\xC0\xC4 done.\r\n"
                       "squeak\r\n" + "squeak \"x\".\r\n");
}

}  // namespace
}  // namespace zendra
