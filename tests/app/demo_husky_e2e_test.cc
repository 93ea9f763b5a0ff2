// The demo's husky configuration (demo/Husky.Cfg) over the sample system as
// demo/run lays it out: the fidoconfig's continued EchoArea line gives the
// area that is counted, the packet goes into the LocalInbound set under
// [OS], and the post's origin line keeps the "#" of the fidoconfig's Origin.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace zendra {
namespace {

namespace fs = std::filesystem;

// The names of the packets in `directory`.
std::vector<std::string> Packets(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (entry.path().extension() == ".pkt") names.push_back(entry.path().string());
  }
  return names;
}

// A report without its "Created" line, the one line that tells the time.
std::string WithoutCreatedLine(std::string report) {
  const size_t at = report.find("  Created ");
  if (at != std::string::npos) report.erase(at, report.find('\n', at) + 1 - at);
  return report;
}

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(DemoHuskyEndToEndTest, ContinuedAreaLocalInboundAndOriginWithHash) {
  test::TempDir dir;
  test::ProgramRun sample;
  sample.program = ZENDRA_BUILD_DIR "/zendra_sample";
  sample.arguments = {"--dir", dir.PathOf("fido"), "--messages", "3000",   "--areas",
                      "9",     "--days",           "90",         "--seed", "1"};
  const test::ProgramResult made = test::RunProgram(sample);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::string husky = test::ReadTestFile(ZENDRA_SOURCE_DIR "/demo/Husky.Cfg");
  ASSERT_TRUE(test::WriteTestFile(dir.PathOf("Husky.Cfg"), husky));
  ASSERT_TRUE(test::WriteTestFile(dir.PathOf("Zendra.Lng"),
                                  test::ReadTestFile(ZENDRA_BUILD_DIR "/Zendra.Lng")));
  ASSERT_TRUE(test::WriteTestFile(dir.PathOf("Default.Tpl"),
                                  test::ReadTestFile(ZENDRA_SOURCE_DIR "/templates/Default.Tpl")));

  // What the run relies on is in the fidoconfig: the inbounds inside the
  // [OS] block, the counted area's line continued, the "#" in the origin.
  const std::string fidoconfig = test::ReadTestFile(dir.PathOf("fido/fidoconfig"));
  const size_t block = fidoconfig.find("\nif \"[OS]\"==\"UNIX\"\n");
  const size_t local = fidoconfig.find("\nLocalInbound [inbound]/local ");
  const size_t block_end = fidoconfig.find("\nendif\n");
  ASSERT_NE(local, std::string::npos) << fidoconfig;
  EXPECT_LT(block, local) << fidoconfig;
  EXPECT_LT(local, block_end) << fidoconfig;
  EXPECT_NE(fidoconfig.find("\nEchoArea SU.GENERAL \\\n         " + dir.PathOf("fido/squish/") +
                            "su.general -b Squish 2:5020/52\n"),
            std::string::npos)
      << fidoconfig;
  EXPECT_NE(fidoconfig.find("\nOrigin Sample Station #1 of Moscow\n"), std::string::npos);

  test::ProgramRun run;
  run.program = ZENDRA_BINARY;
  run.directory = dir.path();
  run.arguments = {"Husky.Cfg"};
  run.environment = {{"FIDOCONFIG", "fido/fidoconfig"}, {"HOME", dir.path()}};
  const test::ProgramResult result = test::RunProgram(run);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(test::ErrCopiesConsoleLines(result));
  EXPECT_TRUE(
      result.out.ends_with("Loading echo definitions from fidoconfig... done.\r\n"
                           "Processing area SU.GENERAL... done.\r\n"
                           "Posting into SU.GENERAL... added to the packet.\r\n"
                           "Writing the packet into " +
                           dir.PathOf("fido/in/local") + "... done.\r\n"))
      << result.out;

  // The area counted is the one areas.bbs names: the same report.
  const std::string report = test::ReadTestFile(dir.PathOf("su-husky.rpt"));
  EXPECT_NE(report.find("SU.GENERAL"), std::string::npos) << report;
  std::string by_areas_bbs =
      Replaced(husky, "\nareafile fidoconfig\n", "\nareafile areasbbs fido/areas.bbs\n");
  by_areas_bbs = Replaced(by_areas_bbs, "\npostpkt\n", "\n");
  by_areas_bbs = Replaced(by_areas_bbs, "\npost SU.GENERAL\n", "\n");
  by_areas_bbs = Replaced(by_areas_bbs, "\nout su-husky.rpt\n", "\nout su-bbs.rpt\n");
  ASSERT_TRUE(test::WriteTestFile(dir.PathOf("Bbs.Cfg"), by_areas_bbs));
  run.arguments = {"Bbs.Cfg"};
  EXPECT_EQ(test::RunProgram(run).exit_code, 0);
  EXPECT_EQ(WithoutCreatedLine(report),
            WithoutCreatedLine(test::ReadTestFile(dir.PathOf("su-bbs.rpt"))));

  // One packet, in LocalInbound only, whose origin line keeps its "#".
  EXPECT_TRUE(Packets(dir.PathOf("fido/in")).empty());
  EXPECT_TRUE(Packets(dir.PathOf("fido/in/unsec")).empty());
  const std::vector<std::string> packets = Packets(dir.PathOf("fido/in/local"));
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_NE(test::ReadTestFile(packets[0])
                .find("\r * Origin: Sample Station #1 of Moscow (2:5020/1)\rSEEN-BY: 5020/1\r"),
            std::string::npos);
}

}  // namespace
}  // namespace zendra
