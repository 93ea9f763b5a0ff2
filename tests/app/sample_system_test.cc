// The sample system generator (tools/zendra_sample.cc): the same arguments
// give the same bytes, its tosser configurations name the same areas, and
// every base reads back through the message base layer with the messages
// that were asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "msgbase/msg_base.h"
#include "msgbase/msg_reader.h"
#include "msgbase/msg_stream.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "util/day_number.h"
#include "util/text.h"

namespace zendra {
namespace {

namespace fs = std::filesystem;

// The whole system holds this many messages over all areas, not per area. The tests derive their
// bounds from it: 240 / 3 formats gives the 80 of each kind expected below.
constexpr int kMessages = 240;
constexpr int kDays = 30;

// Generate runs the generator into a subdirectory of dir_, and Files takes a snapshot of the
// result, so that whole systems can be compared as maps. Each test has its own temporary directory
// and starts without a system in it.
class SampleSystemTest : public ::testing::Test {
 protected:
  // Only the directory, the seed and the extra arguments vary between calls. The end date is
  // fixed, so the dates do not depend on the day the test runs. The caller checks the exit code.
  test::ProgramResult Generate(const std::string& dir, const std::string& seed,
                               std::vector<std::string> more = {}) {
    test::ProgramRun run;
    run.program = ZENDRA_BUILD_DIR "/zendra_sample";
    run.arguments = {
        "--dir",  dir,  "--messages", std::to_string(kMessages), "--areas",    "6",
        "--seed", seed, "--days",     std::to_string(kDays),     "--end-date", "2024-03-31"};
    run.arguments.insert(run.arguments.end(), more.begin(), more.end());
    return test::RunProgram(run);
  }

  // Every file under `root` by its relative name, with its bytes.
  static std::map<std::string, std::string> Files(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file()) {
        // Names relative to root make trees in different directories comparable: the same file has
        // the same key before and after its system is renamed.
        files[fs::relative(entry.path(), root).string()] = test::ReadTestFile(entry.path());
      }
    }
    return files;
  }

  test::TempDir dir_;
};

TEST_F(SampleSystemTest, SameSeedGivesSameBytes) {
  const std::string system = dir_.PathOf("system");
  test::ProgramResult first = Generate(system, "42");
  ASSERT_EQ(0, first.exit_code) << first.err;
  EXPECT_EQ("", first.err);
  // The configurations name the bases by absolute paths: the second run
  // writes to the same place after the first system has been moved away.
  fs::rename(system, dir_.PathOf("first"));
  ASSERT_EQ(0, Generate(system, "42").exit_code);
  std::map<std::string, std::string> a = Files(dir_.PathOf("first"));
  std::map<std::string, std::string> b = Files(system);
  ASSERT_GT(a.size(), 12u);  // two configurations and the files of six bases
  // Comparing the maps also catches a file that only one run wrote. The loop after it names the
  // file that differs. It has to come second, because b[name] adds an empty entry for a missing
  // name.
  EXPECT_TRUE(a == b);
  for (const auto& [name, bytes] : a) EXPECT_TRUE(bytes == b[name]) << name;

  // The path must be free again, since the generator refuses a directory that already holds a
  // system.
  fs::rename(system, dir_.PathOf("second"));
  ASSERT_EQ(0, Generate(system, "43").exit_code);
  // One message file is enough to show that the seed reaches the contents.
  EXPECT_NE(a["msg/r50.sysop/1.msg"], Files(system)["msg/r50.sysop/1.msg"]);
}

// The refusal is exit status 2 with a text on standard error, and the areas.bbs of the first run
// must keep its bytes.
TEST_F(SampleSystemTest, RefusesADirectoryThatHoldsASystem) {
  const std::string system = dir_.PathOf("system");
  ASSERT_EQ(0, Generate(system, "1").exit_code);
  std::string before = test::ReadTestFile(system + "/areas.bbs");
  test::ProgramResult again = Generate(system, "2");
  EXPECT_EQ(2, again.exit_code);
  EXPECT_NE("", again.err);
  EXPECT_EQ(before, test::ReadTestFile(system + "/areas.bbs"));
}

// One area as the configurations name it: tag and base id.
struct NamedArea {
  std::string tag;
  // A format letter followed by the path, as OpenMsgBase and OpenMsgReader take it: F for *.MSG, S
  // for Squish, J for JAM, B for Synchronet.
  std::string base_id;
  // Lets EXPECT_EQ compare whole vectors of areas, which checks their order as well.
  friend bool operator==(const NamedArea&, const NamedArea&) = default;
};

// Reads areas.bbs independently of the program's own importer. Empty lines and lines starting with
// a semicolon are skipped; each other line gives one area, in file order.
std::vector<NamedArea> AreasBbsAreas(const std::string& text) {
  std::vector<NamedArea> areas;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == ';') continue;
    std::string location = ExtractWord(1, line, kSpace);
    char letter = location[0] == '$'   ? 'S'
                  : location[0] == '!' ? 'J'
                  : location[0] == 'B' ? 'B'
                                       : 'F';
    // The markers $, ! and B are cut off and replaced by the format letter, while a *.MSG path has
    // no marker and is kept whole: "$/x/su" becomes "S/x/su", and "/x/r50" becomes "F/x/r50".
    areas.push_back(
        {ExtractWord(2, line, kSpace), letter + (letter == 'F' ? location : location.substr(1))});
  }
  return areas;
}

// Gives the same form as AreasBbsAreas, so that the two configurations can be compared directly.
// Lines other than echoarea lines are ignored.
std::vector<NamedArea> FidoconfigAreas(const std::string& text) {
  std::vector<NamedArea> areas;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    start = end + 1;
    while (line.ends_with(" \\") && start < text.size()) {  // continued
      end = text.find('\n', start);
      // Only the backslash is replaced, so the space before it still separates the words: "a \"
      // followed by "b" becomes "a b". The loop repeats as long as the joined line again ends in a
      // continuation.
      line.replace(line.size() - 1, 1, text.substr(start, end - start));
      start = end + 1;
    }
    if (LowerCase(ExtractWord(1, line, kBlanks)) != "echoarea") continue;
    // The path is word 3 and the format word 5. A type other than squish or jam counts as *.MSG.
    std::string type = LowerCase(ExtractWord(5, line, kBlanks));
    char letter = type == "squish" ? 'S' : type == "jam" ? 'J' : 'F';
    areas.push_back({ExtractWord(2, line, kBlanks), letter + ExtractWord(3, line, kBlanks)});
  }
  return areas;
}

TEST_F(SampleSystemTest, BasesReadBackWithTheMessagesAskedFor) {
  const std::string system = dir_.PathOf("system");
  ASSERT_EQ(0, Generate(system, "7").exit_code);
  std::vector<NamedArea> areas = AreasBbsAreas(test::ReadTestFile(system + "/areas.bbs"));
  ASSERT_EQ(6u, areas.size());
  EXPECT_EQ(areas, FidoconfigAreas(test::ReadTestFile(system + "/fidoconfig")));

  const int32_t last_day = JulianDay(31, 3, 2024);
  int total = 0;
  int replies = 0;
  int with_reply_kludge = 0;
  std::map<char, int> by_kind;
  std::map<std::string, int> by_chrs;
  std::map<std::string, std::set<std::string>> senders_by_chrs;
  for (const NamedArea& area : areas) {
    SCOPED_TRACE(area.base_id);
    std::unique_ptr<MsgBase> base;
    ASSERT_TRUE(OpenMsgBase(area.base_id, base));
    for (base->Seek(0); base->HasCurrent(); base->SeekNext()) {
      ASSERT_TRUE(base->OpenMsg());
      ++total;
      ++by_kind[area.base_id[0]];
      MsgDateTime written;
      MsgDateTime arrived;
      base->GetWritten(written);
      base->GetArrived(arrived);
      int32_t day = JulianDay(written.day, written.month, written.year);
      // The period includes its last day: 30 days ending on 31 March begin on 2 March, which is
      // last_day - 29.
      EXPECT_LE(last_day - kDays + 1, day);
      EXPECT_GE(last_day, day);
      // A message may arrive on the day it was written or later, but not before.
      EXPECT_LE(day, JulianDay(arrived.day, arrived.month, arrived.year));
      EXPECT_NE("", base->GetFrom());
      std::string kludge;
      EXPECT_TRUE(base->GetKludge("\x01MSGID: ", kludge));
      bool reply = base->GetSubject().starts_with("Re: ");
      replies += reply;
      with_reply_kludge += base->GetKludge("\x01REPLY: ", kludge);
      // The literal is split because a hex escape takes every hex digit that follows, and the C of
      // CHRS is one. MSGID and REPLY begin with other letters and need no split.
      ASSERT_TRUE(
          base->GetKludge("\x01"
                          "CHRS: ",
                          kludge));
      // The kludge comes back with its prefix. That is 7 characters, the \x01 byte and "CHRS: ",
      // so "CP866 2" is what remains.
      ++by_chrs[kludge.substr(7)];
      senders_by_chrs[kludge.substr(7)].insert(base->GetFrom());
      FidoAddress from;
      base->GetFromAddress(from);
      EXPECT_EQ(2, from.zone);
      base->CloseMsg();
    }
    CloseMsgBase(base);
  }
  EXPECT_EQ(kMessages, total);
  EXPECT_EQ((std::map<char, int>{{'F', 80}, {'J', 80}, {'S', 80}}), by_kind);
  EXPECT_GT(replies, kMessages / 3);
  // Every reply should carry a REPLY kludge and no other message should. The totals are compared,
  // not message by message.
  EXPECT_EQ(replies, with_reply_kludge);
  // Mostly code page 866, some UTF-8 and LATIN-1; some people write from
  // editors in two character sets.
  EXPECT_EQ(by_chrs.size(), 3u);
  // These lookups add a missing charset with a count of 0, so the number of charsets had to be
  // checked before them.
  EXPECT_GT(by_chrs["CP866 2"], kMessages / 2);
  EXPECT_GT(by_chrs["UTF-8 4"], 0);
  EXPECT_GT(by_chrs["LATIN-1 2"], 0);
  std::vector<std::string> both;
  // set_intersection needs sorted ranges, which std::set provides. What remains are the senders
  // seen with both charsets.
  std::set_intersection(senders_by_chrs["CP866 2"].begin(), senders_by_chrs["CP866 2"].end(),
                        senders_by_chrs["UTF-8 4"].begin(), senders_by_chrs["UTF-8 4"].end(),
                        std::back_inserter(both));
  EXPECT_FALSE(both.empty());
}

// Builds its own argument list instead of using Generate, as it wants a smaller system: 60
// messages over 3 areas.
TEST_F(SampleSystemTest, Cp866OnlyWritesEveryMessageInCodePage866) {
  const std::string system = dir_.PathOf("system");
  test::ProgramRun run;
  run.program = ZENDRA_BUILD_DIR "/zendra_sample";
  run.arguments = {"--dir", system, "--messages", "60", "--areas", "3", "--cp866-only"};
  ASSERT_EQ(0, test::RunProgram(run).exit_code);
  int messages = 0;
  for (const NamedArea& area : AreasBbsAreas(test::ReadTestFile(system + "/areas.bbs"))) {
    std::unique_ptr<MsgBase> base;
    ASSERT_TRUE(OpenMsgBase(area.base_id, base));
    for (base->Seek(0); base->HasCurrent(); base->SeekNext()) {
      ASSERT_TRUE(base->OpenMsg());
      std::string kludge;
      EXPECT_TRUE(
          base->GetKludge("\x01"
                          "CHRS: ",
                          kludge));
      EXPECT_EQ(kludge,
                "\x01"
                "CHRS: CP866 2");
      ++messages;
      base->CloseMsg();
    }
    CloseMsgBase(base);
  }
  EXPECT_EQ(messages, 60);
}

// The Synchronet areas come behind the others, which keep their bytes (but
// for the directory's name in the configurations and Squish's headers), in
// the same bytes for the same seed, named in areas.bbs only.
TEST_F(SampleSystemTest, SmbAreasComeBehindTheOthers) {
  const std::string plain = dir_.PathOf("plain");
  const std::string system = dir_.PathOf("system");
  ASSERT_EQ(0, Generate(plain, "5").exit_code);
  ASSERT_EQ(0, Generate(system, "5", {"--smb-areas", "2", "--smb-messages", "50"}).exit_code);
  std::map<std::string, std::string> without = Files(plain);
  std::map<std::string, std::string> with = Files(system);
  for (const auto& [name, bytes] : without) {
    // These files may differ between the two systems for the reasons given above; the
    // configurations are compared as parsed areas further down.
    if (name.ends_with(".sqd") || name == "fidoconfig" || name == "areas.bbs") continue;
    EXPECT_TRUE(with[name] == bytes) << name;
  }
  const std::vector<NamedArea> before = AreasBbsAreas(without["areas.bbs"]);
  std::vector<NamedArea> areas = AreasBbsAreas(with["areas.bbs"]);
  ASSERT_EQ(areas.size(), before.size() + 2);
  EXPECT_EQ(areas[6].tag, "FN.SYNCHRONET");
  EXPECT_EQ(areas[7].base_id, "B" + system + "/sbbs/data/subs/fn_fidonews");
  // The count stays that of the plain system, because the Synchronet areas are left out of
  // fidoconfig.
  EXPECT_EQ(FidoconfigAreas(with["fidoconfig"]).size(), before.size());

  int messages = 0;
  std::map<std::string, int> by_chrs;
  // The first six areas are the ordinary ones, so the Synchronet areas start at index 6.
  for (size_t i = 6; i < areas.size(); ++i) {
    MsgError error = MsgError::kNone;
    // These bases are read through MsgReader, which hands out the text line by line, kludges
    // included.
    std::unique_ptr<MsgReader> reader = OpenMsgReader(areas[i].base_id, error);
    ASSERT_NE(reader, nullptr) << MsgErrorReason(error);
    for (reader->Seek(0); reader->Valid(); reader->Next()) {
      ASSERT_TRUE(reader->Load());
      ++messages;
      EXPECT_NE(reader->From(), "");
      FidoAddress from;
      FidoAddress to;
      reader->Addresses(from, to);
      EXPECT_EQ(from.zone, 2);
      std::vector<std::string> lines;
      std::string line;
      while (reader->NextLine(line)) lines.push_back(line);
      // Has to hold before lines[0] and lines.back() are used.
      ASSERT_GE(lines.size(), 6u);
      EXPECT_TRUE(lines[0].starts_with("\x01MSGID: 2:")) << lines[0];
      const auto chrs = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with(
            "\x01"
            "CHRS: ");
      });
      ASSERT_NE(chrs, lines.end());
      ++by_chrs[chrs->substr(7)];
      EXPECT_NE(std::find(lines.begin(), lines.end(), "\x01TZUTC: 0300"), lines.end());
      // The tail, then the SEEN-BY and PATH lines of the header fields.
      EXPECT_TRUE(lines.back().starts_with("\x01PATH: ")) << lines.back();
      const auto seen_by = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("SEEN-BY: ");
      });
      // Guarantees the two lines before SEEN-BY that are read next. The expected order is
      // tearline, origin, SEEN-BY, with PATH as the last line.
      ASSERT_GE(seen_by - lines.begin(), 2);
      EXPECT_TRUE(seen_by[-1].starts_with(" * Origin: ")) << seen_by[-1];
      EXPECT_TRUE(seen_by[-2].starts_with("--- ")) << seen_by[-2];
    }
  }
  // The 50 messages are the total over both Synchronet areas.
  EXPECT_EQ(messages, 50);
  EXPECT_GT(by_chrs["CP866 2"], 0);
  EXPECT_GT(by_chrs["UTF-8 4"], 0);

  const std::string again = dir_.PathOf("again");
  // Moving the system away frees its path, so the second run gets exactly the same arguments,
  // directory included.
  fs::rename(system, again);
  ASSERT_EQ(0, Generate(system, "5", {"--smb-areas", "2", "--smb-messages", "50"}).exit_code);
  with = Files(system);
  for (const auto& [name, bytes] : Files(again)) {
    // Only the Synchronet files are compared here; SameSeedGivesSameBytes covers the other
    // formats.
    if (name.starts_with("sbbs/")) {
      EXPECT_TRUE(with[name] == bytes) << name;
    }
  }
}

}  // namespace
}  // namespace zendra
