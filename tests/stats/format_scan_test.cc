// The same messages stored in a *.MSG, a Squish and a JAM base count the
// same way: the scan sees one text shape whatever the format.
#include <gtest/gtest.h>

#include "msgbase/msg_base.h"
#include "msgbase/msg_stream.h"
#include "stats/message_scan.h"
#include "tests/support/temp_dir.h"
#include "util/lang_table.h"

namespace zendra {
namespace {

struct Message {
  const char* from;
  const char* to;
  const char* subject;
  MsgDateTime written;
  MsgDateTime arrived;
  std::vector<std::string> lines;
};

// In the times, the hour comes first and the day fifth: Bob's message is written at 23:30 on the
// 3rd and arrives at 1:00 on the 4th, crossing midnight. The delays are 2 hours, 1.5 hours and
// none. The subjects include a reply, and the texts include kludge, empty, quoted, tear and origin
// lines, so that each format has to store and return all of these.
std::vector<Message> Messages() {
  return {
      {"Ann Smith", "All", "Hello",
       {10, 0, 0, 0, 1, 3, 2001}, {12, 0, 0, 0, 1, 3, 2001},
       {"\x01MSGID: 2:5020/1 1a2b3c4d", "Hi all", "", "AB> quoted", "--- tear",
        " * Origin: a (2:5020/1)"}},
      {"Bob", "Ann Smith", "Re: Hello",
       {23, 30, 0, 0, 3, 3, 2001}, {1, 0, 0, 0, 4, 3, 2001},
       {"\x01MSGID: 2:5020/2.3 2b3c4d5e", "> Hi all", "Hi Ann"}},
      {"Ann Smith", "Bob", "Other",
       {9, 0, 0, 0, 3, 3, 2001}, {9, 0, 0, 0, 3, 3, 2001},
       {"\x01MSGID: 2:5020/1 3c4d5e6f", "Text"}},
  };
}

// The first letter of base_id selects the format and the rest is the path, hence substr(1). A
// failed ASSERT leaves just this helper, not the calling test, which then goes on to scan whatever
// was written.
void WriteBase(const std::string& base_id) {
  std::unique_ptr<MsgBase> base;
  ASSERT_TRUE(CreateMsgBase(base_id, base));
  ASSERT_TRUE(base->Create(base_id.substr(1)));
  for (const Message& m : Messages()) {
    ASSERT_TRUE(base->CreateNewMsg());
    base->SetFrom(m.from);
    base->SetTo(m.to);
    base->SetSubject(m.subject);
    base->SetWritten(m.written);
    base->SetArrived(m.arrived);
    for (const std::string& line : m.lines) base->WriteLine(line);
    ASSERT_TRUE(base->WriteMsg()) << base_id;
    base->CloseMsg();
  }
  base->Close();
}

// Holds copies of the results, so they outlive the GroupStats local to Scan. The tuple's order is
// name, written, received, lines, quoted, address; the std::get indexes in the test depend on it.
struct Counts {
  int32_t messages, days, users, delivering;
  std::vector<std::tuple<std::string, int32_t, int32_t, int32_t, int32_t, std::string>> users_;
  std::vector<std::pair<std::string, int32_t>> subjects;
  std::array<int32_t, 24> hours;
  std::array<int32_t, 7> weekdays;
};

// Scans one base with fresh statistics and a fresh DataEntries. The area tag is the same for each
// base, so a shared list would carry the last number of one base into the scan of the next. EXPECT
// is used because a fatal ASSERT cannot stand in a function that returns a value.
Counts Scan(const std::string& base_id) {
  StatGroup group("X");
  group.areas.push_back(EchoArea{"AREA", base_id});
  group.by_time = true;
  group.by_to = 10;
  group.by_subjects = 10;
  GroupStats stats;
  DataEntries data;
  LangTable lang;
  MessageScan scan(group, stats, data, lang);
  EXPECT_TRUE(scan.ScanGroup()) << base_id;
  const RunTotals& totals = stats.totals;
  // The initializers follow the order of the fields in Counts; the two empty lists are filled by
  // the loops below.
  Counts c{totals.messages, totals.days, totals.total_users, totals.average_delivering_time, {}, {},
           stats.hours, stats.weekdays};
  for (size_t i = 0; i < stats.users.size(); ++i) {
    const UserEntry& u = stats.users.at(i);
    c.users_.emplace_back(u.name, u.written, u.received, u.lines, u.quoted, AddrToStr(u.address));
  }
  for (size_t i = 0; i < stats.subjects.size(); ++i) {
    c.subjects.emplace_back(stats.subjects.at(i).subject, stats.subjects.at(i).count);
  }
  return c;
}

TEST(FormatScanTest, ThreeFormatsCountAlike) {
  test::TempDir dir;
  const std::string ids[] = {"F" + dir.PathOf("msg"), "S" + dir.PathOf("squish"),
                             "J" + dir.PathOf("jam")};
  for (const std::string& id : ids) WriteBase(id);
  Counts msg = Scan(ids[0]);
  EXPECT_EQ(msg.messages, 3);
  EXPECT_EQ(msg.days, 3);
  EXPECT_EQ(msg.delivering, 2);
  ASSERT_EQ(msg.users_.size(), 3u);
  // Users in name order: All, Ann Smith, Bob. Ann Smith: 2 written, 1
  // received; written lines: Hi all, "", quoted, Text; quoted 1.
  EXPECT_EQ(msg.users_[1],
            std::make_tuple(std::string("Ann Smith"), 2, 1, 4, 1, std::string("2:5020/1")));
  EXPECT_EQ(msg.subjects, (std::vector<std::pair<std::string, int32_t>>{{"Hello", 2}, {"Other", 1}}));
  for (const std::string& id : {ids[1], ids[2]}) {
    Counts other = Scan(id);
    EXPECT_EQ(other.messages, msg.messages) << id;
    EXPECT_EQ(other.days, msg.days) << id;
    EXPECT_EQ(other.delivering, msg.delivering) << id;
    EXPECT_EQ(other.subjects, msg.subjects) << id;
    EXPECT_EQ(other.hours, msg.hours) << id;
    EXPECT_EQ(other.weekdays, msg.weekdays) << id;
    ASSERT_EQ(other.users_.size(), msg.users_.size()) << id;
    for (size_t i = 0; i < msg.users_.size(); ++i) {
      // Names, counts and lines agree; the receivers' addresses differ by
      // format (a *.MSG header always gives net and node).
      EXPECT_EQ(std::get<0>(other.users_[i]), std::get<0>(msg.users_[i])) << id;
      EXPECT_EQ(std::get<1>(other.users_[i]), std::get<1>(msg.users_[i])) << id;
      EXPECT_EQ(std::get<2>(other.users_[i]), std::get<2>(msg.users_[i])) << id;
      EXPECT_EQ(std::get<3>(other.users_[i]), std::get<3>(msg.users_[i])) << id;
      EXPECT_EQ(std::get<4>(other.users_[i]), std::get<4>(msg.users_[i])) << id;
    }
    EXPECT_EQ(std::get<5>(other.users_[1]), "2:5020/1") << id;
  }
}

// The written lines of a message are its text lines: not its kludge lines
// (PATH among them), "@" lines, tearline, origin line or the SEEN-BY lines
// behind the origin or at the end of a text without one; a quoted line
// counts among them alone. Each writer
// below wrote one message.
TEST(FormatScanTest, WrittenAndQuotedLinesInEveryFormat) {
  const struct {
    const char* from;
    std::vector<std::string> lines;
    int32_t written_lines;
    int32_t quoted;
  } cases[] = {
      {"Kludges and trail",
       {"\x01MSGID: 2:5020/1 1a2b3c4d", "\x01PID: GED 1.1",
        "\x01"
        "CHRS: CP866 2",
        "Hello", "AB> quoted", "--- GoldED", " * Origin: a (2:5020/1)", "SEEN-BY: 5020/1 2 3",
        "SEEN-BY: 5030/4", "\x01PATH: 5020/1"},
       2,
       1},
      {"Quotes only",
       {"AB> one", " > two", "AB>> three", "--- ", " * Origin: a (2:5020/1)", "SEEN-BY: 5020/1"},
       3,
       3},
      {"SEEN-BY in the text",
       {"SEEN-BY lines are what tossers add", "@odd line", "", "--- tear",
        " * Origin: a (2:5020/1)"},
       2,
       0},
      {"No quote", {"\x01MSGID: 2:5020/1 2", "Only text", "More text"}, 2, 0},
      // Without an origin line, the SEEN-BY lines at the end are a tosser's
      // too.
      {"No origin",
       {"AB> q", "text", "more", "SEEN-BY: 5020/1 2", "SEEN-BY: 5030/4", "\x01PATH: 5020/1"},
       3,
       1},
      {"Only SEEN-BY", {"SEEN-BY: 5020/1", "SEEN-BY: 5030/4"}, 0, 0},
  };
  test::TempDir dir;
  for (const std::string& id :
       {"F" + dir.PathOf("msg"), "S" + dir.PathOf("squish"), "J" + dir.PathOf("jam")}) {
    std::unique_ptr<MsgBase> base;
    ASSERT_TRUE(CreateMsgBase(id, base));
    ASSERT_TRUE(base->Create(id.substr(1)));
    for (const auto& c : cases) {
      ASSERT_TRUE(base->CreateNewMsg());
      base->SetFrom(c.from);
      base->SetTo("All");
      base->SetSubject("Lines");
      base->SetWritten({10, 0, 0, 0, 1, 3, 2001});
      base->SetArrived({10, 0, 0, 0, 1, 3, 2001});
      for (const std::string& line : c.lines) base->WriteLine(line);
      ASSERT_TRUE(base->WriteMsg()) << id;
      base->CloseMsg();
    }
    base->Close();

    StatGroup group("X");
    group.areas.push_back(EchoArea{"AREA", id});
    GroupStats stats;
    DataEntries data;
    LangTable lang;
    MessageScan scan(group, stats, data, lang);
    ASSERT_TRUE(scan.ScanGroup()) << id;
    for (const auto& c : cases) {
      const UserEntry* user = stats.users.Find(c.from);
      ASSERT_NE(user, nullptr) << id << " " << c.from;
      EXPECT_EQ(user->lines, c.written_lines) << id << " " << c.from;
      EXPECT_EQ(user->quoted, c.quoted) << id << " " << c.from;
    }
  }
}

}  // namespace
}  // namespace zendra
