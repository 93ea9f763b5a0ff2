// End-to-end runs of the program with each kind of tosser configuration: the
// import's console lines and the areas that reach the groups, shown by the
// groups' announcements (a group with one area is announced by its tag).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/fastecho_format.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "util/coding.h"

namespace zendra {
namespace {

namespace fe = fastecho_format;

const std::string kStart =
    "Zendra/Linux v0.3.4a.\r\n"
    "Loading configuration from \"Zendra.Cfg\"... \r\n"
    "\xC0\xC4 done.\r\n";

// One group per pattern, each with a template so that none is reported.
std::string Groups(const std::vector<std::string>& patterns) {
  std::string text;
  for (const std::string& pattern : patterns) {
    text += "define " + pattern + "\r\ntemplate a.tpl\r\nend\r\n";
  }
  return text;
}

class ImportersEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string language = test::ReadTestFile(ZENDRA_BUILD_DIR "/Zendra.Lng");
    ASSERT_FALSE(language.empty()) << "the build has no Zendra.Lng";
    WriteFile("Zendra.Lng", language);
  }

  void WriteFile(const std::string& name, const std::string& contents) {
    ASSERT_TRUE(test::WriteTestFile(dir_.PathOf(name), contents));
  }

  // Runs the program in the directory; FIDOCONFIG is set to `fidoconfig`
  // under the name `variable`, or removed when `fidoconfig` is none. The
  // exit status is kept in exit_code_.
  std::string Run(std::optional<std::string> fidoconfig = std::nullopt,
                  const std::string& variable = "FIDOCONFIG") {
    test::ProgramRun run;
    run.program = ZENDRA_BINARY;
    run.directory = dir_.path();
    run.environment.emplace_back("FIDOCONFIG", std::nullopt);
    if (fidoconfig) run.environment.emplace_back(variable, fidoconfig);
    test::ProgramResult result = test::RunProgram(run);
    EXPECT_TRUE(result.started);
    exit_code_ = result.exit_code;
    EXPECT_TRUE(test::ErrCopiesConsoleLines(result));
    return result.out;
  }

  test::TempDir dir_;
  int exit_code_ = -1;
};

TEST_F(ImportersEndToEndTest, SquishGroupLetters) {
  WriteFile("squish.cfg",
            "; Squish areas\r\n"
            "EchoArea R50.SYSOP sq/r50 -$ -$gB 2:5020/1\r\n"
            "EchoArea su.general sq/sugen -$\r\n"
            "EchoArea SU.PASS sq/supass -0\r\n");
  WriteFile("Zendra.Cfg", "areafile Squish squish.cfg\r\n" + Groups({"~B", "^SU\\.", "~A"}));
  EXPECT_EQ(Run(), kStart +
                       "Loading echo definitions from ParToss config... done.\r\n"
                       "Processing area R50.SYSOP... unable to open the message base of R50.SYSOP \"sq/r50\": No such file or directory.\r\n"
                       "Processing area SU.GENERAL... unable to open the message base of SU.GENERAL \"sq/sugen\": No such file or directory.\r\n"
                       "Processing area ... no area matches \"~A\" in Squish \"squish.cfg\".\r\n");
}

TEST_F(ImportersEndToEndTest, JtAreaAndBaseLines) {
  WriteFile("jt.cfg",
            "Area \"R50.SYSOP\" 0\r\n"
            "Base 1 Jam \"jam/r50\"\r\n"
            "Area \"SU.PASS\"\r\n"
            "Base 1 PassThrough x\r\n");
  WriteFile("Zendra.Cfg", "areafile JT jt.cfg\r\n" + Groups({"R50", "^SU\\.PASS$"}));
  EXPECT_EQ(Run(), kStart +
                       "Loading echo definitions from JT config... done.\r\n"
                       "Processing area R50.SYSOP... unable to open the message base of R50.SYSOP \"jam/r50\": No such file or directory.\r\n"
                       "Processing area ... no area matches \"^SU\\.PASS$\" in JT \"jt.cfg\".\r\n");
}

TEST_F(ImportersEndToEndTest, FidoconfigThroughTheEnvironment) {
  WriteFile("fido/config",
            "EchoArea R50.SYSOP /fido/r50 -b Squish\r\n"
            "Include fido/areas.inc\r\n");  // from the current directory
  WriteFile("fido/areas.inc",
            "EchoAreaDefaults -b Jam\r\n"
            "EchoArea SU.GENERAL /fido/sugen\r\n");
  WriteFile("Zendra.Cfg", "areafile fidoconfig\r\n" + Groups({"^R50", "^SU\\."}));
  const std::string areas =
      "Loading echo definitions from fidoconfig... done.\r\n"
      "Processing area R50.SYSOP... unable to open the message base of R50.SYSOP \"/fido/r50\": No such file or directory.\r\n"
      "Processing area SU.GENERAL... unable to open the message base of SU.GENERAL \"/fido/sugen\": No such file or directory.\r\n";
  EXPECT_EQ(Run(dir_.PathOf("fido/config")), kStart + areas);
  EXPECT_EQ(exit_code_, 0);
  EXPECT_EQ(Run(dir_.PathOf("fido/config"), "FidoConfig"), kStart + areas);
  EXPECT_EQ(exit_code_, 0);
  // Without the tosser configuration the run goes on, but ends with 2.
  EXPECT_EQ(Run(), kStart +
                       "Fidoconfig environment is not defined!\r\n"
                       "Processing area ... no area matches \"^R50\" in fidoconfig: the "
                       "environment variable FIDOCONFIG names no file.\r\n"
                       "Processing area ... no area matches \"^SU\\.\" in fidoconfig: the "
                       "environment variable FIDOCONFIG names no file.\r\n");
  EXPECT_EQ(exit_code_, 2);
}

// The bases hpt left, through a husky fidoconfig: each area is read (the
// JAM base has no .jlr), the bad area and the passthrough area are not.
TEST_F(ImportersEndToEndTest, HptBasesThroughItsFidoconfig) {
  std::filesystem::copy(ZENDRA_SOURCE_DIR "/tests/data/hpt/bases", dir_.PathOf("bases"),
                        std::filesystem::copy_options::recursive);
  WriteFile("fido/config",
            "set bases=" + dir_.PathOf("bases") + "\n"
            "EchoAreaDefaults -a 2:5020/1\n"
            "EchoArea R50.SYSOP [bases]/r50.sysop -b Squish\n"
            "EchoArea SU.LINUX [bases]/su.linux -b Jam\n"
            "EchoArea RU.FIDO [bases]/ru.fido -b Msg\n"
            "EchoArea SU.PASS passthrough\n"
            "BadArea BAD [bases]/bad -b Squish\n");
  WriteFile("Zendra.Cfg", "areafile fidoconfig\r\n" + Groups({".*"}));
  // One group over every area, reported on the console: 7 + 5 + 4 messages.
  const std::string out = Run(dir_.PathOf("fido/config"));
  EXPECT_TRUE(out.starts_with(kStart +
                              "Loading echo definitions from fidoconfig... done.\r\n"
                              "Processing group \"No description\"... done.\r\n"))
      << out;
  EXPECT_NE(out.find("  Messages                : 16\r\n"), std::string::npos) << out;
  EXPECT_EQ(exit_code_, 0);
  EXPECT_FALSE(test::TestFileExists(dir_.PathOf("bases/su.linux.jlr")));
}

// A Synchronet system: sbbsecho's area list and the FidoNet sub-boards it
// adds by itself, each an SMB base under the data directory; the
// pass-through and bad-echo areas, and an area of an unknown sub-board, are
// not imported. The bases are not there, so each group names its area's.
TEST_F(ImportersEndToEndTest, SbbsechoAreasOfASynchronetSystem) {
  WriteFile("sbbs/ctrl/sbbsecho.ini",
            "AreaFile = ../data/areas.bbs\r\nSecureInbound = ../fido/inbound\r\n"
            "[node:2:5020/1]\r\n\tGroupHub = FidoNet\r\n");
  WriteFile("sbbs/ctrl/main.ini", "[dir]\r\n\tdata=../data/\r\n");
  WriteFile("sbbs/ctrl/msgs.ini",
            "[grp:FidoNet]\r\n\tcode_prefix=FIDO_\r\n"
            "[sub:FidoNet:R50]\r\n\tsettings=0x20\r\n"
            "[sub:FidoNet:LINUX]\r\n\tsettings=0x160020\r\n\tarea_tag=SU.LINUX\r\n");
  WriteFile("sbbs/data/areas.bbs",
            "; sub code   tag\r\n"
            "FIDO_R50     R50.SYSOP   2:5020/1\r\n"
            "P            SU.PASS     2:5020/1\r\n"
            "FIDO_GONE    SU.GONE\r\n"
            "FIDO_R50     *BAD\r\n");
  WriteFile("Zendra.Cfg", "areafile sbbsecho sbbs/ctrl/sbbsecho.ini\r\n" +
                              Groups({"^R50\\.", "^SU\\.LINUX$", "^SU\\.(PASS|GONE)$|^\\*", "~A"}));
  const std::string out = Run();
  const std::string import =
      "Loading echo definitions from sbbsecho config... done.\r\n"
      "sbbsecho sbbs/data/areas.bbs line 4: the area is left out, no sub-board of msgs.ini has "
      "the code FIDO_GONE.\r\n";
  EXPECT_TRUE(out.starts_with(kStart + import)) << out;
  // One area a group: announced by its tag, with the base's path.
  for (const std::string area : {"R50.SYSOP", "SU.LINUX"}) {
    EXPECT_NE(
        out.find("Processing area " + area + "... unable to open the message base of " + area),
        std::string::npos)
        << out;
  }
  EXPECT_NE(out.find("sbbs/data/subs/fido_r50\""), std::string::npos) << out;
  EXPECT_NE(out.find("sbbs/data/subs/fido_linux\""), std::string::npos) << out;
  EXPECT_NE(out.find("Processing area ... no area matches \"^SU\\.(PASS|GONE)$|^\\*\" in "
                     "sbbsecho \"sbbs/ctrl/sbbsecho.ini\".\r\n"),
            std::string::npos)
      << out;
  // "~A" takes both: the group of every area of a tosser without groups.
  EXPECT_NE(out.find("Processing group \"No description\"... "), std::string::npos) << out;
}

// A FastEcho configuration with the busy flag directory "sem/flags", taken
// from the current directory, and the given area records.
std::string FastEchoConfigBytes(const std::vector<std::pair<std::string, uint8_t>>& areas) {
  std::string bytes(fe::kHeaderSize, '\0');
  const std::string directory = "sem/flags";
  bytes.replace(fe::kBusyDirOffset, directory.size(), directory);
  EncodeLE16(&bytes[fe::kNodeCountOffset], 1);
  EncodeLE16(&bytes[fe::kNodeRecordSizeOffset], 10);
  bytes += std::string(10, '\x7F');  // the one node record
  for (const auto& [tag, storage] : areas) {
    std::string record(fe::kAreaRecordSize, '\0');
    record.replace(fe::kAreaTagOffset, tag.size(), tag);
    record[fe::kAreaStorageOffset] = static_cast<char>(storage);
    record.replace(fe::kAreaPathOffset, 5, "bases");
    bytes += record;
  }
  return bytes;
}

TEST_F(ImportersEndToEndTest, FastEchoAreasAndBusyFlag) {
  WriteFile("fastecho.cfg",
            FastEchoConfigBytes({{"R50.SYSOP", 0x12}, {"SU.HUDSON", 0x00}, {"su.jam", 0x03}}));
  WriteFile("Zendra.Cfg", "areafile FastEcho fastecho.cfg\r\n" + Groups({"R50", "^SU\\."}));
  EXPECT_EQ(Run(), kStart +
                       "Loading echo definitions from FastEcho config... done.\r\n"
                       "Processing area R50.SYSOP... unable to open the message base of R50.SYSOP \"bases\": No such file or directory.\r\n"
                       "Processing area su.jam... unable to open the message base of su.jam \"bases\": No such file or directory.\r\n");
  EXPECT_EQ(exit_code_, 0);  // bases that do not open are no failure
  // The flag directory was made for the import; the flag went with it.
  EXPECT_TRUE(std::filesystem::is_directory(dir_.PathOf("sem/flags")));
  EXPECT_FALSE(test::TestFileExists(dir_.PathOf("sem/flags/febusy.0")));
  WriteFile("sem/flags/febusy.0", "");
  EXPECT_EQ(Run(), kStart +
                       "Loading echo definitions from FastEcho config... fault.\r\n"
                       "Another copy of fastecho/feutil is working!\r\n"
                       "Processing area ... no area matches \"R50\" in FastEcho \"fastecho.cfg\".\r\n"
                       "Processing area ... no area matches \"^SU\\.\" in FastEcho "
                       "\"fastecho.cfg\".\r\n");
  EXPECT_EQ(exit_code_, 2);
  EXPECT_TRUE(test::TestFileExists(dir_.PathOf("sem/flags/febusy.0")));
}

}  // namespace
}  // namespace zendra
