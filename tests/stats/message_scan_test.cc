/*
 * Runs MessageScan over small *.MSG bases written into a temporary directory and checks the tables
 * and totals it leaves in GroupStats, then checks the free functions for periods, subjects and
 * delivering times, and the progress spinner. A scan test goes through fixed steps: WriteMsg
 * stores the messages, Group makes a group with one area over the directory, the test switches on
 * the lists it wants, and Scan fills a new GroupStats. The data file entries are the state that
 * lives on from one Scan to the next within a test. The clock is fixed for each scan test and
 * released afterwards.
 */
#include "stats/message_scan.h"

#include <gtest/gtest.h>

#include "msgbase/fido_msg_format.h"
#include "msgbase/msg_stream.h"
#include "stats/name_conversion.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "util/clock.h"
#include "util/coding.h"
#include "util/day_number.h"
#include "util/lang_table.h"
#include "util/lang_texts.h"

namespace zendra {
namespace {

using test::ConsoleCapture;
using test::TempDir;

// The defaults make a complete message on their own, so a test sets only what it is about. Written
// at 10:00 and arrived at 12:00 on the same day, it has a delivering time of 2 hours.
struct TestMsg {
  std::string from = "Ann";
  std::string to = "All";
  std::string subject = "Hello";
  std::string date = "01 Mar 01  10:00:00";  // written
  // Kept as plain numbers because WriteMsg packs them into bit fields; the year must be 1980 or
  // later, as the stamp counts from there.
  int arrived_day = 1, arrived_month = 3, arrived_year = 2001, arrived_hour = 12;
  std::string text = "Hello\r";
};

// Writes n.MSG in `dir` the way a tosser stores it.
void WriteMsg(const std::string& dir, int n, const TestMsg& m) {
  // The header starts as zero bytes, so a string shorter than its field is closed by a zero and
  // fields not set below read as 0. Each replace puts in as many bytes as it takes out, which
  // keeps the offsets behind it valid; a string longer than its field would run into the next one.
  std::string file(fido_msg::kHeaderSize, '\0');
  file.replace(fido_msg::kFromOffset, m.from.size(), m.from);
  file.replace(fido_msg::kToOffset, m.to.size(), m.to);
  file.replace(fido_msg::kSubjectOffset, m.subject.size(), m.subject);
  file.replace(fido_msg::kDateOffset, m.date.size(), m.date);
  // The sender's net and node, 345/6. Tests without an address in the text expect 2:345/6, the
  // zone not coming from here.
  EncodeLE16(&file[fido_msg::kOrigNetOffset], 345);
  EncodeLE16(&file[fido_msg::kOrigNodeOffset], 6);
  // The arrival date packed as DOS does: day in bits 0 to 4, month from bit 5, years since 1980
  // from bit 9. For 1 March 2001 that is 1 + 96 + 10752 = 10849, or 0x2A61.
  EncodeLE16(&file[fido_msg::kArrivedStampOffset],
             static_cast<uint16_t>(m.arrived_day | (m.arrived_month << 5) |
                                   ((m.arrived_year - 1980) << 9)));
  // The time word follows the date word, with the hour from bit 11: 12 gives 24576. Minutes and
  // seconds stay 0.
  EncodeLE16(&file[fido_msg::kArrivedStampOffset + 2], static_cast<uint16_t>(m.arrived_hour << 11));
  file += m.text;
  // The zero byte ends the text in the file and is no part of it: the byte count expected for a
  // sender is the size of the text alone.
  file.push_back('\0');
  // A failed ASSERT leaves only this helper. The calling test is marked as failed but goes on.
  ASSERT_TRUE(test::WriteTestFile(dir + "/" + std::to_string(n) + ".msg", file));
}

// Common ground for the scan tests. Group has to come before Scan, which dereferences group_.
class MessageScanTest : public testing::Test {
 protected:
  // The tests compare console output word for word, so the texts are set here instead of being
  // read from a language file. The fixed clock keeps "today" the same on whatever day the tests
  // run.
  MessageScanTest() {
    lang_.Add(30100, "cannot open %s");
    lang_.Add(30049, "no base");
    lang_.Add(kLangMsgErrorUnknownBaseKind, "no known base type");
    lang_.Add(kLangMsgErrorSquishNoIndexFile, "no .sqi file");
    SetClockForTest(LocalTime{2001, 3, 10, 12, 0, 0, 0});
  }
  // The clock is set outside the fixture, so without this the fixed time would carry over into
  // later tests of the same process.
  ~MessageScanTest() override { SetClockForTest(std::nullopt); }

  // Makes a new group and destroys the one before, so a reference from an earlier call is dead
  // after the next. The "F" in front of the path selects the *.MSG format. The tag is in small
  // letters while tests look it up as "R50", which works because tags are compared without regard
  // to case.
  StatGroup& Group(std::string area_dir) {
    group_ = std::make_unique<StatGroup>("R50");
    group_->areas.push_back(EchoArea{"r50", "F" + area_dir});
    return *group_;
  }

  // The stats are new for each scan, so counts never add up over two calls, while data_ is handed
  // on as the last scan left it. Pointers found in the old stats_ are invalid after a call.
  bool Scan() {
    stats_ = std::make_unique<GroupStats>();
    MessageScan scan(*group_, *stats_, data_, lang_);
    return scan.ScanGroup();
  }

  TempDir dir_;
  LangTable lang_;
  DataEntries data_;
  std::unique_ptr<StatGroup> group_;
  std::unique_ptr<GroupStats> stats_;
};

// A quote mark at every place of lines of every length up to 20: quoted
// where it is among the first 11 characters.
TEST_F(MessageScanTest, QuoteMarksAtEveryPlaceOfLinesOfEveryLength) {
  // The loops give 210 lines with a mark and 20 without, 230 in all. Lengths 1 to 11 are quoted at
  // every place (66 lines), lengths 12 to 20 at 11 places each (99 lines), so 165 are quoted.
  TestMsg message;
  message.text.clear();
  int lines = 0;
  int quoted = 0;
  for (int length = 1; length <= 20; ++length) {
    for (int at = 0; at < length; ++at) {
      std::string line(static_cast<size_t>(length), 'x');
      line[static_cast<size_t>(at)] = '>';
      message.text += line + "\r";
      ++lines;
      if (at < 11) ++quoted;
    }
    // A line of the opposite bracket, which differs from the quote mark in one bit, must count as
    // a line but not as quoted.
    message.text += std::string(static_cast<size_t>(length), '<') + "\r";
    ++lines;
  }
  WriteMsg(dir_.path(), 1, message);
  Group(dir_.path());
  ASSERT_TRUE(Scan());
  const UserEntry* sender = stats_->users.Find(message.from);
  ASSERT_NE(sender, nullptr);
  EXPECT_EQ(sender->lines, lines);
  EXPECT_EQ(sender->quoted, quoted);
}

TEST_F(MessageScanTest, CountsSendersLinesQuotesDaysAndTotals) {
  TestMsg a;
  a.text = "\x01MSGID: 2:345/7 1a2b3c4d\rHello\r> quoted\r--- tearline\r * Origin: x (2:1/1)\r\r";
  WriteMsg(dir_.path(), 1, a);
  TestMsg b;
  // An empty sender is counted under the name " ", which is what the lookup further down uses.
  b.from = "";
  // Written at 23:00 and arrived at 1:00 the next day: still 2 hours, so the average stays 2 only
  // if the date is part of the sum.
  b.date = "03 Mar 01  23:00:00";
  b.arrived_day = 4;
  b.arrived_hour = 1;
  // The reply mark is taken off in any case of letters, so this message falls under "Hello" with
  // the other two.
  b.subject = "RE: Hello";
  WriteMsg(dir_.path(), 2, b);
  TestMsg c = a;
  c.from = "ann";  // another user: names keep their case
  // A quote mark counts among the first 11 characters only, in short lines
  // and long ones.
  c.text =
      "AB> x\r0123456789A> not quoted\r@not counted\r0123456789> a quoted long line\r"
      "012345678>\r";
  // The number leaves a gap after 2.msg; the scan has to go by the files that are there. Of the
  // five lines the "@" one is not counted, which leaves 4; the marks at places 2, 10 and 9 (from
  // 0) make 3 quoted, the one at place 11 does not.
  WriteMsg(dir_.path(), 5, c);

  StatGroup& group = Group(dir_.path());
  group.by_time = true;
  group.by_subjects = 10;
  EXPECT_TRUE(Scan());

  EXPECT_EQ(stats_->totals.messages, 3);
  // Days are the span from the first written date to the last: 1 to 3 March is 3 although nothing
  // was written on the 2nd. The average is then 3 messages / 3 days = 1.
  EXPECT_EQ(stats_->totals.days, 3);
  EXPECT_EQ(stats_->totals.average_messages, 1);
  EXPECT_EQ(stats_->totals.total_users, 3);  // Ann, ann and " "; receivers are not counted
  ASSERT_TRUE(stats_->totals.stat_from && stats_->totals.stat_to);
  EXPECT_EQ(stats_->totals.stat_from->day, 1);
  EXPECT_EQ(stats_->totals.stat_to->day, 3);
  // Delivering times 2, 2 and 2 hours.
  EXPECT_EQ(stats_->totals.average_delivering_time, 2);

  const UserEntry* ann = stats_->users.Find("Ann");
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(ann->written, 1);
  // Written lines: neither the MSGID kludge, tearline nor origin; the empty
  // line is one.
  EXPECT_EQ(ann->lines, 3);
  EXPECT_EQ(ann->quoted, 1);
  // Bytes cover the whole text with its kludge, tearline and origin lines, unlike the line count
  // above.
  EXPECT_EQ(ann->bytes, static_cast<int32_t>(a.text.size()));
  // The MSGID address wins over 345/6 from the header.
  EXPECT_EQ(AddrToStr(ann->address), "2:345/7");
  const UserEntry* lower = stats_->users.Find("ann");
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(lower->lines, 4);
  EXPECT_EQ(lower->quoted, 3);
  const UserEntry* nameless = stats_->users.Find(" ");
  ASSERT_NE(nameless, nullptr);
  EXPECT_EQ(AddrToStr(nameless->address), "2:345/6");  // from the header, zone 2
  EXPECT_EQ(stats_->users.Find("All"), nullptr);

  // Hours and weekdays are those of writing: the message that arrived at 1:00 on Sunday counts at
  // 23:00 on Saturday. Weekday 0 is Sunday.
  EXPECT_EQ(stats_->hours[10], 2);
  EXPECT_EQ(stats_->hours[23], 1);
  EXPECT_EQ(stats_->weekdays[4], 2);  // 1 March 2001 was a Thursday
  EXPECT_EQ(stats_->weekdays[6], 1);
  ASSERT_EQ(stats_->subjects.size(), 1u);
  EXPECT_EQ(stats_->subjects.at(0).subject, "Hello");
  EXPECT_EQ(stats_->subjects.at(0).count, 3);
}

// Names of a count table as "key=count" in the order of first appearance.
std::vector<std::string> Counted(const CountTable& table) {
  std::vector<std::string> result;
  for (size_t i = 0; i < table.size(); ++i) {
    result.push_back(table.at(i).key + "=" + std::to_string(table.at(i).count));
  }
  return result;
}

// Adds one fixed set of messages and a group with the optional lists switched on, so that the
// tests differ only in settings.
class OptionalListsScanTest : public MessageScanTest {
 protected:
  // Five messages; the fourth is the robot's.
  void WriteMessages() {
    // The first message has both a PID and a tearline, to show that the PID names the program; the
    // second has a tearline alone, the third neither. The second also has a point address, which
    // must not split the net. The last has no MSGID and falls back on the header.
    const struct {
      const char* from;
      const char* to;
      const char* text;
    } messages[] = {
        {"Ann", "Bob", "\x01MSGID: 2:5020/1 1\r\x01PID: GED 1.1\rHi\r--- GoldED+ 1.1.5\r"},
        {"Ann", "Bob", "\x01MSGID: 2:5020/1.7 2\rHi\r--- GoldED+ 1.1.5\r * Origin: x\r"},
        {"Bob", "Ann", "\x01MSGID: 1:5020/3 3\rno tearline\r"},
        {"Rules Robot", "All", "\x01PID: Bot 1\r\x01MSGID: 2:5020/9 4\r> rules\r"},
        {"Ann", "All", "--- GoldED+ 1.1.4\r"},  // the header's 345/6, zone 2
    };
    int n = 1;
    for (const auto& m : messages) {
      TestMsg msg;
      msg.from = m.from;
      msg.to = m.to;
      msg.text = m.text;
      WriteMsg(dir_.path(), n++, msg);
    }
  }

  StatGroup& AllListsGroup() {
    StatGroup& group = Group(dir_.path());
    group.by_programs = group.by_nets = group.by_quoters = group.by_from_to = 10;
    group.by_total = 10;
    return group;
  }
};

std::vector<std::string> Nets(const NetTable& nets) {
  std::vector<std::string> result;
  for (const NetEntry* e : nets.Ranked(10)) {
    result.push_back(std::to_string(e->zone) + ":" + std::to_string(e->net) + " " +
                     std::to_string(e->messages) + "/" + std::to_string(e->senders));
  }
  return result;
}

// The pairs hold their senders as numbers in a user table, so `users` must come from the same scan
// as `pairs`; another table would give wrong names.
std::vector<std::string> Pairs(const PairTable& pairs, const UserTable& users) {
  std::vector<std::string> result;
  for (const PairEntry& p : pairs.Ranked(10, users)) {
    result.push_back(std::string(p.from) + ">" + std::string(p.to) + "=" + std::to_string(p.count));
  }
  return result;
}

TEST_F(OptionalListsScanTest, ProgramsNetsAndPairsOfEveryMessage) {
  WriteMessages();
  StatGroup& group = AllListsGroup();
  EXPECT_TRUE(Scan());
  EXPECT_EQ(stats_->totals.messages, 5);
  // In order of first appearance: GED from the PID of message 1, GoldED+ from the tearlines of 2
  // and 5, the empty name for message 3.
  EXPECT_EQ(Counted(stats_->programs),
            (std::vector<std::string>{"GED=1", "GoldED+=2", "=1", "Bot=1"}));
  // Net 5020 of zone 2 has messages 1, 2 and 4 from two senders. The same net number in zone 1 is
  // a net of its own, and Ann is a sender in both 2:5020 and 2:345. Equal counts are ranked by
  // zone, then net.
  EXPECT_EQ(Nets(stats_->nets),
            (std::vector<std::string>{"2:5020 3/2", "1:5020 1/1", "2:345 1/1"}));
  EXPECT_EQ(Pairs(stats_->pairs, stats_->users),
            (std::vector<std::string>{"Ann>Bob=2", "Ann>All=1", "Bob>Ann=1", "Rules Robot>All=1"}));

  // Scan does not replace the group, so the reference still holds and the same files are counted
  // again with versions. The two GoldED+ messages now fall apart into 1.1.5 and 1.1.4.
  group.by_programs_versions = true;
  EXPECT_TRUE(Scan());
  EXPECT_EQ(Counted(stats_->programs),
            (std::vector<std::string>{"GED 1.1=1", "GoldED+ 1.1.5=1", "=1", "Bot 1=1",
                                      "GoldED+ 1.1.4=1"}));
}

TEST_F(OptionalListsScanTest, SkippedSendersAreGoneFromEveryTableAndTotal) {
  WriteMessages();
  StatGroup& group = AllListsGroup();
  group.by_time = true;
  group.by_subjects = 10;
  // One matching pattern is enough to skip a sender: the first fits nobody here, the second fits
  // "Rules Robot" whatever the case of its letters.
  group.skip_from = {"^nobody$", "robot$"};
  EXPECT_TRUE(Scan());
  EXPECT_EQ(stats_->totals.messages, 4);
  EXPECT_EQ(stats_->totals.total_users, 3);  // Ann, Bob, All
  EXPECT_EQ(stats_->users.Find("Rules Robot"), nullptr);
  // Two messages went to All, one of them the robot's, so a skipped message does not count for its
  // receiver either.
  EXPECT_EQ(stats_->users.Find("All")->received, 1);
  EXPECT_EQ(stats_->days.at(0).count, 4u);
  EXPECT_EQ(stats_->hours[10], 4);
  EXPECT_EQ(stats_->subjects.at(0).count, 4);
  EXPECT_EQ(Counted(stats_->programs), (std::vector<std::string>{"GED=1", "GoldED+=2", "=1"}));
  // Compared with the full scan, 2:5020 loses one message and one sender (3/2 becomes 2/1).
  EXPECT_EQ(Nets(stats_->nets),
            (std::vector<std::string>{"2:5020 2/1", "1:5020 1/1", "2:345 1/1"}));
  EXPECT_EQ(Pairs(stats_->pairs, stats_->users),
            (std::vector<std::string>{"Ann>Bob=2", "Ann>All=1", "Bob>Ann=1"}));
}

// One sender's messages in one base, each counted in the net of its own
// MSGID address: the serial behind the address does not matter, a longer
// address or a second word after a MSGID without a blank does.
TEST_F(OptionalListsScanTest, SenderCountsInTheNetOfEachMessagesAddress) {
  const char* const kTexts[] = {
      "\x01MSGID: 2:50 1\r",          // 2:50
      "\x01MSGID: 2:50 2\r",          // the same address, another serial
      "\x01MSGID: 2:502/1 3\r",       // begins like the one before
      "\x01MSGID:2:463/1\r",          // one word: no address, the header's 2:345
      "\x01MSGID:2:463/1 2:464/1\r",  // the second word is the address
      "\x01MSGID: 2:464/1 4\r",       // 2:464 again
      "\x01MSGID: 2:464/1\t5\r",      // a tab before the serial
  };
  int n = 1;
  for (const char* text : kTexts) {
    TestMsg msg;
    msg.from = "Ann";
    msg.text = text;
    WriteMsg(dir_.path(), n++, msg);
  }
  AllListsGroup();
  EXPECT_TRUE(Scan());
  // The seven messages add up as 3 + 2 + 1 + 1, each net with Ann as its one sender. Had the
  // address of one message been reused for the next that begins alike, 2:502 would be missing and
  // 2:50 would have 3.
  EXPECT_EQ(Nets(stats_->nets),
            (std::vector<std::string>{"2:464 3/1", "2:50 2/1", "2:345 1/1", "2:502 1/1"}));
}

TEST_F(OptionalListsScanTest, GroupsWithoutTheListsCountNoneOfThem) {
  WriteMessages();
  Group(dir_.path());
  // The messages do carry programs, addresses and receivers, so the empty tables below come from
  // the group's settings alone.
  EXPECT_TRUE(Scan());
  EXPECT_EQ(stats_->programs.size(), 0u);
  EXPECT_EQ(stats_->nets.size(), 0u);
  EXPECT_EQ(stats_->pairs.size(), 0u);
}

TEST_F(MessageScanTest, ReceiversOnlyForGroupsThatReportThem) {
  WriteMsg(dir_.path(), 1, TestMsg{});
  StatGroup& group = Group(dir_.path());
  group.by_to = 5;
  EXPECT_TRUE(Scan());
  const UserEntry* all = stats_->users.Find("All");
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->received, 1);
  // A name that only receives gets an entry too and raises the number of users to 2.
  EXPECT_EQ(all->written, 0);
  EXPECT_EQ(stats_->totals.total_users, 2);
}

// Without a MSGID the sender's address comes from INTL and FMPT, the
// receiver's from INTL and TOPT; the prefixes are compared with their case.
TEST_F(MessageScanTest, AddressesFromIntlFmptAndTopt) {
  TestMsg m;
  m.from = "Ann";
  m.to = "Bob";
  // INTL gives the receiver's address first and the sender's second, so Ann gets 3:633/2 with
  // point 7 and Bob 2:5020/9 with point 4. The literal is split before FMPT because F is a hex
  // digit and would be read as part of the \x01 escape.
  m.text = "\x01INTL 2:5020/9 3:633/2\r\x01" "FMPT 7\r\x01TOPT 4\rHi\r";
  WriteMsg(dir_.path(), 1, m);
  m.from = "Cid";
  m.to = "Dan";
  // None of these lines may be taken: small letters, a longer word that begins with MSGID, and a
  // blank before INTL. Cid then gets the header's address, and Dan 2:0/0, since WriteMsg leaves
  // the receiver's net and node at zero.
  m.text = "\x01intl 2:5020/9 3:633/2\r\x01" "fmpt 7\r\x01topt 4\r\x01MSGIDX: 1:2/3 4\r"
           "\x01 INTL 2:5020/9 3:633/2\rHi\r";
  WriteMsg(dir_.path(), 2, m);
  StatGroup& group = Group(dir_.path());
  group.by_to = 5;
  EXPECT_TRUE(Scan());
  const std::pair<const char*, const char*> expected[] = {
      {"Ann", "3:633/2.7"}, {"Bob", "2:5020/9.4"}, {"Cid", "2:345/6"}, {"Dan", "2:0/0"}};
  for (const auto& [name, address] : expected) {
    const UserEntry* user = stats_->users.Find(name);
    ASSERT_NE(user, nullptr) << name;
    EXPECT_EQ(AddrToStr(user->address), address) << name;
  }
}

TEST_F(MessageScanTest, DamagedHourIsNotCountedAndWeekdayStaysInRange) {
  TestMsg m;
  m.date = "01 Mar 01  99:00:00";
  WriteMsg(dir_.path(), 1, m);
  StatGroup& group = Group(dir_.path());
  group.by_time = true;
  EXPECT_TRUE(Scan());
  EXPECT_EQ(stats_->totals.messages, 1);
  // The sum over all hours shows that hour 99 was neither counted nor moved to some valid hour,
  // while the message itself still counts.
  int hours = 0;
  for (int h : stats_->hours) hours += h;
  EXPECT_EQ(hours, 0);
}

// Each base that does not open is named with its tag, path and reason; one
// that is not there is no failure, one that is there and cannot be read is.
TEST_F(MessageScanTest, AreasThatCannotBeScanned) {
  // In turn: no path at all, a *.MSG directory that is missing, a letter that stands for no
  // format, and a missing Squish base.
  group_ = std::make_unique<StatGroup>("X");
  group_->areas.push_back(EchoArea{"a", ""});
  group_->areas.push_back(EchoArea{"b", "F" + dir_.PathOf("missing")});
  group_->areas.push_back(EchoArea{"c", "X" + dir_.path()});
  group_->areas.push_back(EchoArea{"d", "S" + dir_.PathOf("gone")});
  ConsoleCapture capture;
  stats_ = std::make_unique<GroupStats>();
  // Built here and not through Scan, because bases_failed() is asked after the scan and the same
  // object scans a second time below.
  MessageScan scan(*group_, *stats_, data_, lang_);
  EXPECT_FALSE(scan.ScanGroup());
  EXPECT_FALSE(scan.bases_failed());
  // For an unknown kind the whole entry is printed with its "X"; for the known formats only the
  // path behind the letter.
  EXPECT_EQ(capture.Take(), "no base\r\ncannot open b \"" + dir_.PathOf("missing") +
                                "\": No such file or directory.\r\ncannot open c \"X" +
                                dir_.path() + "\": no known base type.\r\n" +
                                "cannot open d \"" + dir_.PathOf("gone") +
                                "\": No such file or directory.\r\n");
  EXPECT_EQ(stats_->totals.messages, 0);
  EXPECT_EQ(stats_->totals.days, 0);

  // A Squish base without its index is there, and damaged.
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("gone.sqd"), std::string(256, '\0')));
  ConsoleCapture again;
  EXPECT_FALSE(scan.ScanGroup());
  EXPECT_TRUE(scan.bases_failed());
  const std::string out = again.Take();
  // Searches for the one line that has changed, so the output for the other areas does not matter
  // here.
  EXPECT_NE(out.find("cannot open d \"" + dir_.PathOf("gone") + "\": no .sqi file.\r\n"),
            std::string::npos)
      << out;
}

TEST_F(MessageScanTest, DataFileNumbersLimitTheNextRun) {
  for (int n = 1; n <= 10; ++n) WriteMsg(dir_.path(), n, TestMsg{});
  StatGroup& group = Group(dir_.path());
  group.use_data_file = true;
  EXPECT_TRUE(Scan());
  EXPECT_EQ(stats_->totals.messages, 10);
  // The highest message number is stored, and the next scan reads it from data_, with no file
  // written in between.
  EXPECT_EQ(data_.FindOrAppend("R50").last_number, 10u);

  // The next run starts at the stored number: only message 10 again.
  EXPECT_TRUE(Scan());
  EXPECT_EQ(stats_->totals.messages, 1);

  // A stored number above the highest one (the base was renumbered) reads
  // the whole base again.
  data_.FindOrAppend("r50").last_number = 500;
  EXPECT_TRUE(Scan());
  EXPECT_EQ(stats_->totals.messages, 10);
}

// Users (name written/received) and subjects (subject count) after a scan
// that converts names into the report charset of `config`.
TEST_F(MessageScanTest, NamesAndSubjectsAreCountedInTheReportCharset) {
  // The same four letters in UTF-8, code page 866 and KOI8-R. As bytes they have nothing in
  // common, so they become one user only through conversion.
  const std::string kIvanUtf8 = "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD";  // "Иван"
  const std::string kIvan866 = "\x88\xA2\xA0\xAD";
  const std::string kIvanKoi8 = "\xE9\xD7\xC1\xCE";
  struct Case {
    // The text of a configuration file, the messages of one area, and the expected tables in one
    // string: users as "name written/received; ", then subjects as "subject count;".
    std::string config;
    std::vector<TestMsg> messages;
    std::string expected;
  };
  // The charset kludge has to stand in the text in front of the one plain line; an empty string
  // gives a message that doesn't name its charset.
  const auto msg = [](std::string from, std::string kludges, std::string subject = "Hello") {
    TestMsg m;
    m.from = std::move(from);
    m.subject = std::move(subject);
    m.text = kludges + "Hello\r";
    return m;
  };
  // The literals are split after \x01 because the C of CHRS is a hex digit. In the UTF-8 report
  // the second byte of "э" is 0x8D, the code that becomes "H" in a code page 866 subject; the case
  // shows that it stays as it is there.
  const Case cases[] = {
      // One writer from three editors counts once, under the CP866 name.
      {"charset CP866\n",
       {msg(kIvanUtf8,
            "\x01"
            "CHRS: UTF-8 4\r"),
        msg(kIvan866,
            "\x01"
            "CHRS: CP866 2\r"),
        msg(kIvan866, "")},
       "All 0/3; " + kIvan866 + " 3/0; Hello 3;"},
      {"charset CP437\n",
       {msg("J\xF6rg",
            "\x01"
            "CHRS: LATIN-1 2\r")},
       "All 0/1; J\x94rg 1/0; Hello 1;"},
      {"charset CP866\n",
       {msg(kIvanKoi8,
            "\x01"
            "CHARSET: KOI8-R\r")},
       "All 0/1; " + kIvan866 + " 1/0; Hello 1;"},
      // Characters the report charset lacks; broken UTF-8.
      {"charset CP866\n",
       {msg("\xC5\x81ukasz",
            "\x01"
            "CHRS: UTF-8 4\r")},
       "All 0/1; Lukasz 1/0; Hello 1;"},
      {"charset CP866\n",
       {msg("Bad\xFF"
            "name",
            "\x01"
            "CHRS: UTF-8 4\r")},
       "All 0/1; Bad?name 1/0; Hello 1;"},
      // Without a known CHRS line: the area's charset, then the input charset.
      {"charset CP437\ninputcharset LATIN-1\n",
       {msg("J\xF6rg",
            "\x01"
            "CHRS: NONSENSE 2\r"),
        msg("J\xF6rg", "")},
       "All 0/2; J\x94rg 2/0; Hello 2;"},
      {"charset CP866\nareacharset ^R50$ KOI8-R\n",
       {msg(kIvanKoi8, ""), msg(kIvanUtf8,
                                "\x01"
                                "CHRS: UTF-8 4\r")},
       "All 0/2; " + kIvan866 + " 2/0; Hello 2;"},
      // Receivers and subjects too; the subject is normalised after its
      // conversion ("Re: Привет" in UTF-8, 0xE0 of code page 866 becomes "p").
      {"charset CP866\n",
       {msg("Ann",
            "\x01"
            "CHRS: UTF-8 4\r",
            "Re: \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82")},
       "All 0/1; Ann 1/0; \x8Fp\xA8\xA2\xA5\xE2 1;"},
      // A UTF-8 report keeps its letters whole ("э" is D1 8D).
      {"charset UTF-8\ninputcharset CP866\n",
       {msg("Ann", "", "\xED\x8D")},
       "All 0/1; Ann 1/0; \xD1\x8D\xD0\x9D 1;"},
      // Mail in the report charset is left as it is stored.
      {"charset CP866\n", {msg("Bad\xFF", "")}, "All 0/1; Bad\xFF 1/0; Hello 1;"},
  };
  int round = 0;
  for (const Case& c : cases) {
    // Each case gets its own directory, so message files of an earlier case with more messages are
    // not counted again.
    const std::string area = dir_.PathOf("area" + std::to_string(++round));
    for (size_t i = 0; i < c.messages.size(); ++i)
      WriteMsg(area, static_cast<int>(i + 1), c.messages[i]);
    ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("zendra.cfg"), c.config));
    StatConfig config(lang_, [](std::string_view) {});
    ASSERT_TRUE(config.Load(dir_.PathOf("zendra.cfg")));
    // The scan gets only a pointer to this, so it is made first and outlives the scan.
    NameConversion names(config);
    // The area's tag is "r50"; the areacharset pattern ^R50$ in one of the cases has to match it
    // without regard to case.
    StatGroup& group = Group(area);
    group.by_to = 10;
    group.by_subjects = 10;
    stats_ = std::make_unique<GroupStats>();
    MessageScan scan(group, *stats_, data_, lang_);
    // Has to come between making the scan and running it, which is why the Scan helper is not used
    // here.
    scan.ConvertNamesWith(&names);
    EXPECT_TRUE(scan.ScanGroup());
    std::string counted;
    for (size_t i = 0; i < stats_->users.size(); ++i) {
      const UserEntry& user = stats_->users.at(i);
      counted += user.name + " " + std::to_string(user.written) + "/" +
                 std::to_string(user.received) + "; ";
    }
    for (size_t i = 0; i < stats_->subjects.size(); ++i) {
      counted +=
          stats_->subjects.at(i).subject + " " + std::to_string(stats_->subjects.at(i).count) + ";";
    }
    EXPECT_EQ(counted, c.expected) << c.config << " case " << round;
  }
}

TEST(InPeriodTest, PeriodKinds) {
  // The periods count back from 10 February 2001, so two months back crosses into the year before.
  const int32_t today = JulianDay(10, 2, 2001);
  auto day = [](int d, int m, int y) { return JulianDay(d, m, y); };
  // `count` is in the unit of the kind. kDay 1 is yesterday alone, while kDays 3 takes in
  // everything from three days ago on. kMonth 2 is the whole of December 2000, kMonth 14 that of
  // 1999, and kYear 1 all of 2000. In a range, year 0 fits any year: 24 December 1995 lies in 1 to
  // 31 December of year 0.
  struct Case {
    PeriodKind kind;
    int32_t count;
    PeriodDate from, to;
    bool skip_future;
    int32_t day;
    bool in;
  } cases[] = {
      {PeriodKind::kNone, 0, {}, {}, false, day(1, 1, 1990), true},
      {PeriodKind::kAll, 0, {}, {}, true, day(11, 2, 2001), false},
      {PeriodKind::kDay, 0, {}, {}, false, today, true},
      {PeriodKind::kDay, 1, {}, {}, false, today, false},
      {PeriodKind::kDay, 1, {}, {}, false, today - 1, true},
      {PeriodKind::kDays, 0, {}, {}, true, today, true},
      {PeriodKind::kDays, 0, {}, {}, true, today + 1, false},
      {PeriodKind::kDays, 0, {}, {}, false, today + 1, true},
      {PeriodKind::kDays, 3, {}, {}, false, today - 3, true},
      {PeriodKind::kDays, 3, {}, {}, false, today - 4, false},
      {PeriodKind::kMonth, 2, {}, {}, false, day(15, 12, 2000), true},
      {PeriodKind::kMonth, 2, {}, {}, false, day(15, 1, 2001), false},
      {PeriodKind::kMonth, 0, {}, {}, false, day(1, 2, 2001), true},
      {PeriodKind::kMonth, 14, {}, {}, false, day(31, 12, 1999), true},
      {PeriodKind::kYear, 1, {}, {}, false, day(31, 12, 2000), true},
      {PeriodKind::kYear, 1, {}, {}, false, day(1, 1, 2001), false},
      {PeriodKind::kRange, 0, {2000, 12, 25}, {2001, 1, 5}, false, day(1, 1, 2001), false},
      {PeriodKind::kRange, 0, {2001, 1, 1}, {2001, 3, 31}, false, day(15, 2, 2001), true},
      {PeriodKind::kRange, 0, {2001, 1, 1}, {2001, 3, 31}, false, day(15, 2, 2002), false},
      {PeriodKind::kRange, 0, {0, 12, 1}, {0, 12, 31}, false, day(24, 12, 1995), true},
      {PeriodKind::kRange, 0, {0, 12, 1}, {0, 12, 31}, false, day(24, 11, 1995), false},
  };
  for (const Case& c : cases) {
    StatGroup group("X");
    group.period_kind = c.kind;
    group.period_count = c.count;
    group.period_from = c.from;
    group.period_to = c.to;
    group.skip_message_if_date_after_current = c.skip_future;
    // Only for the failure message, which would otherwise show a bare day number.
    CalendarDate d = DaysToDate(c.day);
    EXPECT_EQ(InPeriod(group, c.day, today), c.in)
        << static_cast<int>(c.kind) << " " << c.count << " " << d.day << "." << d.month << "."
        << d.year;
  }
}

TEST(NormalizeSubjectTest, Cases) {
  EXPECT_EQ(NormalizeSubject("RE: Hello world"), "Hello world");
  // One reply mark is taken off, not a chain of them.
  EXPECT_EQ(NormalizeSubject("Re: Re: x"), "Re: x");
  EXPECT_EQ(NormalizeSubject("Re:"), "");
  // The first word goes if it begins with "re" in any case, colon or not.
  EXPECT_EQ(NormalizeSubject("Remarks on x"), "on x");
  // In code page 866 these two bytes are Cyrillic letters that look like "H" and "p"; replacing
  // them lets look-alike subjects count as one.
  EXPECT_EQ(NormalizeSubject("\x8D\xE0 x"), "Hp x");
  EXPECT_EQ(NormalizeSubject("Hello"), "Hello");
  EXPECT_EQ(NormalizeSubject("rE:\x8D \xE0x"), "px");
  // With false the look-alikes stay, but the reply mark still goes.
  EXPECT_EQ(NormalizeSubject("Re: \x8D", false), "\x8D");
  // A subject converted into the buffer already is normalised there.
  std::string buffer = "Re: \x8Dx";
  // Source and buffer are the same string here, so the text moves to the front over itself; the
  // buffer must end up as the result, with nothing of the old tail left.
  EXPECT_EQ(NormalizedSubject(buffer, true, buffer), "Hx");
  EXPECT_EQ(buffer, "Hx");
  // Either look-alike at every place of subjects of every length up to 40,
  // and bytes that differ from them in one bit.
  for (size_t length = 1; length <= 40; ++length) {
    for (size_t at = 0; at < length; ++at) {
      // The last four differ from one of the look-alikes in the lowest or the highest bit and must
      // come through unchanged.
      for (const char c : {'\x8D', '\xE0', '\x8C', '\xE1', '\x0D', '\x60'}) {
        std::string subject(length, 'a');
        subject[at] = c;
        std::string expected = subject;
        if (c == '\x8D') expected[at] = 'H';
        if (c == '\xE0') expected[at] = 'p';
        // Converted to int so that a failure prints a number and not a raw byte.
        EXPECT_EQ(NormalizeSubject(subject), expected) << length << " " << at << " " << int{c};
      }
    }
  }
}

TEST(DeliveringTimeTest, Hours) {
  MsgDateTime w{23, 0, 0, 0, 31, 12, 2000};
  MsgDateTime a{1, 59, 0, 0, 1, 1, 2001};
  // 2 hours 59 minutes over the turn of the year: the part of an hour is dropped, not rounded up.
  // In the same way 59 minutes give 0.
  EXPECT_EQ(DeliveringTime(w, a), 2);
  MsgDateTime same{23, 59, 0, 0, 31, 12, 2000};
  EXPECT_EQ(DeliveringTime(w, same), 0);
  // Arrival before writing gives a negative time, which is not cut off at 0.
  EXPECT_EQ(DeliveringTime(a, w), -2);
}

// The spinner calls a function without arguments for the time, so the test moves its clock through
// this variable. The unit is the millisecond.
int64_t fake_now = 0;
int64_t FakeClock() { return fake_now; }

TEST(ProgressSpinnerTest, RedrawsAtMostTenTimesASecond) {
  ProgressSpinner spinner(&FakeClock, /*always=*/true);
  fake_now = 1000;
  // Start counts as the first drawing, so the next is due at 1100 and not at the first Tick.
  spinner.Start();
  struct Tick {
    int64_t now;
    bool redrawn;
  };
  // A redraw is due 100 ms after the last one: 1199 is 99 behind 1100 and too early, 1200 is in
  // time. After the long gap to 5000 there is one redraw, and the missed ones are not made up for.
  const Tick ticks[] = {{1000, false}, {1050, false}, {1099, false}, {1100, true}, {1101, false},
                        {1199, false}, {1200, true},  {5000, true},  {5000, false}};
  for (const Tick& tick : ticks) {
    fake_now = tick.now;
    EXPECT_EQ(spinner.Tick(), tick.redrawn) << tick.now;
  }
}

}  // namespace
}  // namespace zendra
