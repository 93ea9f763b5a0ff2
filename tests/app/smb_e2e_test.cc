// A run of the real program over Synchronet's SMB bases (tests/data/smb/),
// named in an areas.bbs with the B marker and gathered into one group: the
// report counts every message that is not deleted, with the senders'
// addresses from the header fields, the programs from PID fields and
// tearlines, the nets, and the UTF-8 subject converted into the report's
// charset.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace zendra {
namespace {

class SmbEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Copy(ZENDRA_BUILD_DIR "/Zendra.Lng", "Zendra.Lng");
    Copy(ZENDRA_SOURCE_DIR "/templates/Default.Tpl", "Default.Tpl");
    for (const char* base : {"sbbs_echo", "fido_test", "linux_ger"}) {
      for (const char* extension : {".shd", ".sid", ".sdt"}) {
        Copy(ZENDRA_SOURCE_DIR "/tests/data/smb/" + std::string(base) + extension,
             "sbbs/data/subs/" + std::string(base) + extension);
      }
    }
  }

  void Write(const std::string& name, const std::string& contents) {
    ASSERT_TRUE(test::WriteTestFile(dir_.PathOf(name), contents));
  }
  void Copy(const std::string& from, const std::string& name) {
    const std::string contents = test::ReadTestFile(from);
    ASSERT_FALSE(contents.empty()) << from;
    Write(name, contents);
  }

  test::ProgramResult Run() {
    test::ProgramRun run;
    run.program = ZENDRA_BINARY;
    run.directory = dir_.path();
    test::ProgramResult result = test::RunProgram(run);
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(test::ErrCopiesConsoleLines(result));
    return result;
  }

  test::TempDir dir_;
};

TEST_F(SmbEndToEndTest, GroupOverSmbAreas) {
  Write("areas.bbs",
        "; Synchronet's subs\r\n"
        "Bsbbs/data/subs/sbbs_echo SBBS.ECHO 2:5020/1\r\n"
        "Bsbbs/data/subs/fido_test FIDO.TEST\r\n"
        "Bsbbs/data/subs/linux_ger LINUX.GER\r\n"
        "Bsbbs/data/subs/missing MISSING\r\n");
  Write("Zendra.Cfg",
        "charset CP437\r\n"
        "areafile areasbbs areas.bbs\r\n"
        "define SBBS|FIDO|LINUX|MISSING\r\ndescription \"Synchronet\"\r\n"
        "template Default.Tpl\r\nout smb.txt\r\nstatperiod *\r\n"
        "bytotal 10\r\nbyfrom 10\r\nbysubjects 10\r\nbyprograms 10\r\nbynets 10\r\nend\r\n");
  const test::ProgramResult result = Run();
  EXPECT_EQ(result.exit_code, 0) << result.out;
  // A base that is not there is noted, as for every format.
  EXPECT_NE(result.out.find("unable to open the message base of MISSING "
                            "\"sbbs/data/subs/missing\": No such file or directory."),
            std::string::npos)
      << result.out;
  const std::string report = test::ReadTestFile(dir_.PathOf("smb.txt"));
  // The deleted message of sbbs_echo is not counted: 2 + 3 + 2.
  const char* const lines[] = {
      " Messages                         7 ",
      "   1 Alice Able          2:5020/1.7            2      2      4 ",
      "   3 Bob Baker           1:234/5               2      0      2 ",
      "   5 Carl Cyr                                  1      0      1 ",
      "   1 SMBUTIL                                    5  71% ",
      "   2 GoldED+                                    1  14% ",
      "   3 SBBSecho                                   1  14% ",
      "   1 unknown                5        5  71% ",
      "   2 1:234                  1        1  14% ",
      "   3 2:5020                 1        1  14% ",
      // UTF-8 in the header field, converted into CP437.
      "   4 Umlauts \x84\x94\x81 ",
  };
  for (const char* line : lines) {
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  }
  EXPECT_EQ(report.find("deleted one"), std::string::npos);
}

TEST_F(SmbEndToEndTest, PostingIntoAnSmbAreaIsRefused) {
  Write("areas.bbs", "Bsbbs/data/subs/sbbs_echo SBBS.ECHO\r\n");
  Write("Zendra.Cfg",
        "areafile areasbbs areas.bbs\r\naddress 2:5020/1\r\n"
        "define SBBS\r\ntemplate Default.Tpl\r\nout smb.txt\r\npost SBBS.ECHO\r\nend\r\n");
  const std::string before = test::ReadTestFile(dir_.PathOf("sbbs/data/subs/sbbs_echo.shd"));
  const test::ProgramResult result = Run();
  EXPECT_NE(result.out.find("SMB bases are read only; post a packet for sbbsecho with postpkt"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("sbbs/data/subs/sbbs_echo.shd")), before);
}

}  // namespace
}  // namespace zendra
