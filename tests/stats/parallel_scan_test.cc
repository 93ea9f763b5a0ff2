// A group scanned on several threads gives what a scan on one thread gives:
// the tables, the run totals, the console texts and the data file numbers,
// over areas of every format and areas that cannot be scanned.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "msgbase/msg_base.h"
#include "msgbase/msg_stream.h"
#include "stats/message_scan.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "util/clock.h"
#include "util/lang_table.h"

namespace zendra {
namespace {

// Everything a scan leaves, as one text to compare.
std::string Describe(const GroupStats& stats, const DataEntries& data, const std::string& console,
                     bool opened) {
  // Every table below is read by index, so an entry that lands in another position changes the
  // text just as a wrong count does.
  std::string text = "opened " + std::to_string(opened) + "\nconsole " + console + "\n";
  const RunTotals& t = stats.totals;
  text += "totals " + std::to_string(t.messages) + " " + std::to_string(t.total_users) + " " +
          std::to_string(t.days) + " " + std::to_string(t.average_messages) + " " +
          std::to_string(t.average_delivering_time) + "\n";
  for (size_t i = 0; i < stats.users.size(); ++i) {
    const UserEntry& u = stats.users.at(i);
    text += "user " + u.name + " " + std::to_string(u.written) + " " + std::to_string(u.received) +
            " " + std::to_string(u.bytes) + " " + std::to_string(u.lines) + " " +
            std::to_string(u.quoted) + " " + AddrToStr(u.address) + "\n";
  }
  for (size_t i = 0; i < stats.subjects.size(); ++i) {
    text += "subject " + stats.subjects.at(i).subject + " " +
            std::to_string(stats.subjects.at(i).count) + "\n";
  }
  for (size_t i = 0; i < stats.days.size(); ++i) {
    text += "day " + DateText(stats.days.at(i), DateForm::kLong) + " " +
            std::to_string(stats.days.at(i).count) + "\n";
  }
  for (size_t i = 0; i < stats.programs.size(); ++i) {
    text += "program " + stats.programs.at(i).key + " " +
            std::to_string(stats.programs.at(i).count) + "\n";
  }
  for (size_t i = 0; i < stats.nets.size(); ++i) {
    const NetEntry& net = stats.nets.at(i);
    text += "net " + std::to_string(net.zone) + ":" + std::to_string(net.net) + " " +
            std::to_string(net.messages) + " " + std::to_string(net.senders) + "\n";
  }
  // The limit is the table's own size, so no pair is cut off and a difference low in the ranking
  // still shows.
  for (const PairEntry& pair : stats.pairs.Ranked(stats.pairs.size(), stats.users)) {
    text += "pair " + std::string(pair.from) + ">" + std::string(pair.to) + " " +
            std::to_string(pair.count) + "\n";
  }
  for (int h : stats.hours) text += std::to_string(h) + " ";
  for (int d : stats.weekdays) text += std::to_string(d) + " ";
  for (const DataEntry& entry : data.entries()) {
    text += "\ndata " + entry.tag + " " + std::to_string(entry.last_number);
  }
  return text;
}

// The bases on disk and the settings in group_ are the only input that scans share. Tables and
// data file numbers are locals of ScanTwice, so each thread count starts from the same state.
class ParallelScanTest : public testing::Test {
 protected:
  ParallelScanTest() {
    lang_.Add(30100, "cannot open %s");
    lang_.Add(30049, "no base");
    // The clock is set outside the fixture object, so it would outlast the test. The destructor
    // clears it again for the tests that follow.
    SetClockForTest(LocalTime{2001, 3, 10, 12, 0, 0, 0});
  }
  ~ParallelScanTest() override { SetClockForTest(std::nullopt); }

  // A base of `count` messages; the messages differ by `seed`, so the
  // areas share some senders and subjects and not others.
  void WriteBase(std::unique_ptr<MsgBase> base, const std::string& path, int count, int seed) {
    // The ASSERT macros return from the enclosing function without a value, so this helper has to
    // be void.
    ASSERT_TRUE(base->Create(dir_.PathOf(path))) << path;
    const char* const kNames[] = {"Ann", "Bob", "", "Ivan", "Zed"};
    const char* const kSubjects[] = {"Hello", "Re: Hello", "Plans", "", "News"};
    for (int n = 0; n < count; ++n) {
      // Everything in a message follows from k, so a base is the same on each run. With seed 1 the
      // first message has k = 3: from Ivan (3 % 5), to Ann (3 / 5 = 0), subject News ((3 + 1) % 5
      // = 4), node 3, a PID line and a quoted line. The next has k = 10: from Ann, to the empty
      // name, node 1, with neither line.
      const int k = n * 7 + seed * 3;
      ASSERT_TRUE(base->CreateNewMsg());
      base->SetFrom(kNames[k % 5]);
      base->SetTo(kNames[(k / 5) % 5]);
      // Adding the seed again shifts subjects against senders: Ann writes "Re: Hello" with seed 1
      // but "Plans" with seed 2.
      base->SetSubject(kSubjects[(k + seed) % 5]);
      MsgDateTime written;
      written.year = 2001;
      written.month = static_cast<uint16_t>(1 + k % 3);
      // Days stay within 1 to 28, so the date exists in February too.
      written.day = static_cast<uint16_t>(1 + k % 28);
      written.hour = static_cast<uint16_t>(k % 24);
      MsgDateTime arrived = written;
      arrived.hour = static_cast<uint16_t>(arrived.hour + k % 3);
      base->SetWritten(written);
      base->SetArrived(arrived);
      // Some senders have no address in their first messages.
      if (k % 4 != 0)
        base->SetFromAddress(FidoAddress{2, 5020, static_cast<int16_t>(k % 9), 0}, true);
      // The hex escape ends at P, which is not a hex digit; a letter from A to F there would be
      // read as part of it.
      if (k % 3 == 0) base->WriteLine("\x01PID: Editor" + std::to_string(k % 5));
      base->WriteLine("Hello there.");
      if (k % 2 != 0) base->WriteLine("> quoted");
      base->WriteLine("--- test");
      ASSERT_TRUE(base->WriteMsg());
    }
    base->Close();
  }

  // Scans the group on `threads` threads, twice (the second run starting
  // from the data file's numbers); what both runs left.
  std::string ScanTwice(int threads) {
    // Declared outside the loop so that the second run sees the numbers the first one left, while
    // the statistics start empty each time.
    DataEntries data;
    std::string text;
    for (int run = 0; run < 2; ++run) {
      GroupStats stats;
      MessageScan scan(group_, stats, data, lang_, threads);
      test::ConsoleCapture capture;
      // The scan has its own statement because call arguments are evaluated in no fixed order:
      // inside the call below, Take() could run before it.
      bool opened = scan.ScanGroup();
      text += Describe(stats, data, capture.Take(), opened) + "\n\n";
    }
    return text;
  }

  test::TempDir dir_;
  LangTable lang_;
  StatGroup group_{"ALL"};
};

TEST_F(ParallelScanTest, EveryThreadCountGivesTheSameResult) {
  WriteBase(NewFidoMsgBase(), "msg/a", 30, 1);
  WriteBase(NewSquishBase(), "sq/b", 40, 2);
  WriteBase(NewJamBase(), "jam/c", 25, 3);
  WriteBase(NewSquishBase(), "sq/d", 5, 4);
  // Besides the four plain areas there is one without a path, one whose base was never written, a
  // tag repeated in lower case, a base listed under a second tag, and tag B again with the base of
  // D.
  const std::vector<EchoArea> areas = {
      {"A", "F" + dir_.PathOf("msg/a")}, {"NOBASE", ""},
      {"B", "S" + dir_.PathOf("sq/b")},  {"MISSING", "S" + dir_.PathOf("sq/none")},
      {"C", "J" + dir_.PathOf("jam/c")}, {"a", "F" + dir_.PathOf("msg/a")},
      {"D", "S" + dir_.PathOf("sq/d")},  {"C.AGAIN", "J" + dir_.PathOf("jam/c")},
      {"B", "S" + dir_.PathOf("sq/d")},
  };
  group_.areas = areas;
  group_.by_to = 10;
  group_.by_subjects = 10;
  group_.by_time = true;
  group_.by_programs = group_.by_nets = group_.by_from_to = 10;
  group_.skip_from = {"^iva"};
  for (bool use_data_file : {false, true}) {
    group_.use_data_file = use_data_file;
    const std::string one = ScanTwice(1);
    // Equal texts prove nothing if every scan came out empty, so the single-thread text must first
    // show users, programs, nets and the skipped sender. Ivan does write messages (k = 3), but the
    // pattern leaves him with 0 written; he is still listed because others are addressed to him,
    // as with k = 17.
    ASSERT_NE(one.find("user Zed"), std::string::npos) << one;
    ASSERT_NE(one.find("program Editor"), std::string::npos) << one;
    ASSERT_NE(one.find("net 2:5020"), std::string::npos) << one;
    ASSERT_NE(one.find("user Ivan 0 "), std::string::npos) << one;  // skipped, received only
    for (int threads : {2, 3, 8}) {
      EXPECT_EQ(ScanTwice(threads), one) << threads << " threads, usedatafile " << use_data_file;
    }
  }
}

}  // namespace
}  // namespace zendra
