// The template shipped with the program, rendered on a small group.
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "report/report_sections.h"
#include "report/report_template.h"
#include "stats/stat_tables.h"
#include "util/clock.h"

namespace zendra {
namespace {

// The number of a user's entry, added when new: the nets and pairs key
// their senders by it.
uint32_t UserNumber(UserTable& users, std::string_view name) {
  // For a name the fixture already added, such as Bob, this gives the number of the existing
  // entry, so nets and pairs refer to the same users as the other tables.
  return users.FindOrAddNumber(name, TextHash(name));
}

// The figures agree with one another: 12000 and 345, by writer, by day and by weekday, add up to
// the 12345 of the totals, the subject and the hour. Shares are expected against that total, so a
// count changed in one place must be changed in the others and in the expected lines.
class DefaultTemplateTest : public ::testing::Test {
 protected:
  DefaultTemplateTest() : group_("R50\\.SYSOP") {
    LocalTime now;
    now.year = 2003;
    now.month = 4;
    now.day = 1;
    now.hour = 9;
    now.minute = 5;
    SetClockForTest(now);
    for (int n = 30000; n <= 30057; ++n) lang_.Add(n, "");  // the chart's cells stay empty
    group_.description = "Sysops of region 50";
    group_.areas.push_back(EchoArea{"R50.SYSOP", "Smsgbase/r50sysop"});
    group_.by_total = group_.by_from = group_.by_to = group_.by_size = group_.by_subjects = 5;
    group_.by_days = group_.by_day_of_week = group_.by_time = true;
    stats_.totals.stat_from = CalendarDate{1, 3, 2003};
    stats_.totals.stat_to = CalendarDate{3, 3, 2003};
    stats_.totals.messages = 12345;
    stats_.totals.total_users = 3;
    stats_.totals.days = 3;
    stats_.totals.average_messages = 4115;
    stats_.totals.average_delivering_time = 2;

    // Each reference is done with before the next FindOrAdd on the users, so nothing here depends
    // on it staying valid while the table grows.
    UserEntry& ann = stats_.users.FindOrAdd("Ann Smith");
    ann.written = 12000;
    ann.bytes = 2000000;
    ann.lines = 8;
    ann.quoted = 2;
    ann.address = {2, 5020, 1, 7};
    stats_.users.FindOrAdd("All").received = 12000;
    UserEntry& bob = stats_.users.FindOrAdd("Bob");
    bob.written = 345;
    bob.received = 345;
    bob.bytes = 999;
    stats_.subjects.FindOrAdd("Hello").count = 12345;
    stats_.days.FindOrAdd(1, 3, 2003).count = 12000;
    stats_.days.FindOrAdd(3, 3, 2003).count = 345;
    // The index counts from Sunday as 0: 1 March 2003 was a Saturday (6) and 3 March a Monday (1),
    // matching the days above.
    stats_.weekdays[6] = 12000;
    stats_.weekdays[1] = 345;
    stats_.hours[10] = 12345;
  }
  // The fixed time is set through a free function and would outlast the fixture, so it is dropped
  // here for the tests that follow.
  ~DefaultTemplateTest() override { SetClockForTest(std::nullopt); }

  // Reads group_, lang_ and stats_ as they stand at the call, so a test makes its additions first.
  // The template's sections are read before ReportSections uses them.
  std::vector<std::string> Render() {
    ReportTemplate tpl(group_, stats_.totals);
    EXPECT_TRUE(tpl.OpenTemplateFile(ZENDRA_SOURCE_DIR "/templates/", "Default.Tpl"));
    tpl.ReadSections();
    StringReportOutput out;
    ReportSections(out, group_, lang_, &tpl).WriteAll(stats_);
    std::vector<std::string> lines;
    const std::string& text = out.text();
    size_t start = 0;
    // Only text closed by a line end becomes a line. For "a\r\nb" the loop stores "a" and leaves
    // start at 3 of 4, which the check after it reports.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "text after the last line end";
    return lines;
  }

  StatGroup group_;
  LangTable lang_;
  GroupStats stats_;
};

TEST_F(DefaultTemplateTest, RendersPostableLines) {
  const std::vector<std::string> lines = Render();
  // Stops the test on a short report, since back() below needs at least one line.
  ASSERT_GT(lines.size(), 60u);
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 79u) << line;
    EXPECT_EQ(line.find('@'), std::string::npos) << "unexpanded: " << line;
    EXPECT_EQ(line.find('\0'), std::string::npos) << line;
  }
  EXPECT_EQ(lines.back(), "// Zendra/Linux ver.0.3.4a.");
}

TEST_F(DefaultTemplateTest, ColumnsAndNumbers) {
  const std::vector<std::string> lines = Render();
  auto has = [&](const std::string& wanted) {
    for (const std::string& line : lines) {
      if (line == wanted) return true;
    }
    return false;
  };
  const std::string v = "\xB3";
  auto spaces = [](int n) { return std::string(n, ' '); };
  auto bars = [](int n) { return std::string(n, '\xDC'); };
  // The main box: 72 columns between "\xB3 " and " \xB3".
  EXPECT_TRUE(has(" " + v + spaces(27) + "Sysops of region 50" + spaces(28) + v));
  EXPECT_TRUE(has(" " + v + " Period              01.03.2003 - 03.03.2003" + spaces(30) + v));
  EXPECT_TRUE(has(" " + v + " Messages            " + spaces(8) + "12,345" +
                  "    Messages per day    " + spaces(9) + "4,115 " + v));
  EXPECT_TRUE(has("  Created 01.04.2003 09:05 by Zendra/Linux 0.3.4a."));
  // bytotal: name 19, address 16, counts 6, size in units 7, quote 6.
  EXPECT_TRUE(
      has("   1 All" + spaces(16) + " " + spaces(16) + "      0  12000  12000      0b  00.0%"));
  // 2000000 bytes / 1024 = 1953.1, shown as 1,953K, while Bob's 999 stay in bytes; 2 quoted of 8
  // lines make 25.0%. All and Ann tie at 12000, and All comes first though Ann was added first.
  EXPECT_TRUE(has("   2 Ann Smith           2:5020/1.7        12000      0  12000  1,953K  25.0%"));
  EXPECT_TRUE(
      has("   3 Bob" + spaces(16) + " " + spaces(16) + "    345    345    690    999b  00.0%"));
  // topwriters: thousands separators, share of all messages, bars of 35.
  EXPECT_TRUE(has("   1 Ann Smith                 12,000  97% " + bars(35)));
  // The share is rounded: 345 of 12345 is 2.8%, shown as 3%. The bar is scaled to the top row
  // instead: 345 / 12000 * 35 gives 1.
  EXPECT_TRUE(has("   2 Bob                          345   3% " + bars(1)));
  EXPECT_TRUE(has("   1 Hello" + spaces(54) + "  12,345 100%"));
  // Days: the built-in line (a count never cut), and the fixed line of a
  // day without messages.
  EXPECT_TRUE(has(" 01.03.0312000 " + v + bars(62)));
  // stats_.days has no entry for 2 March; the line comes from the period, which runs from the 1st
  // to the 3rd.
  EXPECT_TRUE(has(" 02.03.03   0 " + v));
  EXPECT_TRUE(has("  Sat    12,000  97% " + v + bars(55)));
}

TEST_F(DefaultTemplateTest, ProgramsNetsQuotersAndPairs) {
  group_.by_programs = group_.by_nets = group_.by_quoters = group_.by_from_to = 5;
  group_.by_quoters_minimum = 1;
  for (int i = 0; i < 3; ++i) stats_.programs.Add("GoldED+/LNX 1.1.5");
  stats_.programs.Add("");
  // Two nodes of one net with different senders: they merge into the row 2:5020 with 2 messages
  // and 2 senders.
  stats_.nets.Add({2, 5020, 1, 7}, UserNumber(stats_.users, "Ann Smith"));
  stats_.nets.Add({2, 5020, 2, 0}, UserNumber(stats_.users, "Bob"));
  stats_.nets.Add({0, 0, 0, 0}, UserNumber(stats_.users, "Bob"));
  stats_.pairs.Add(UserNumber(stats_.users, "Ann Smith"), "A receiver with a very long name");
  stats_.pairs.Add(UserNumber(stats_.users, "Bob"), "All");
  stats_.pairs.Add(UserNumber(stats_.users, "Bob"), "All");
  // The "unknown" rows below need this text, and the fixture's loop stops at 30057, so it is added
  // before Render.
  lang_.Add(30091, "unknown");
  const std::vector<std::string> lines = Render();
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 79u) << line;
    EXPECT_EQ(line.find('@'), std::string::npos) << "unexpanded: " << line;
  }
  auto has = [&](const std::string& wanted) {
    for (const std::string& line : lines) {
      if (line == wanted) return true;
    }
    return false;
  };
  auto spaces = [](int n) { return std::string(n, ' '); };
  auto bars = [](int n) { return std::string(n, '\xDC'); };
  // Programs: name 36, count 7, share 3, bars of 20.
  EXPECT_TRUE(has("   1 GoldED+/LNX 1.1.5" + spaces(19) + "       3   0% " + bars(20)));
  // The bar is cut, not rounded: 1 / 3 * 20 = 6.67 gives 6.
  EXPECT_TRUE(has("   2 unknown" + spaces(29) + "       1   0% " + bars(6)));
  // Nets: net 16, messages 7, senders 8, share 3, bars of 32.
  EXPECT_TRUE(has("   1 2:5020" + spaces(10) + "       2        2   0% " + bars(32)));
  EXPECT_TRUE(has("   2 unknown" + spaces(9) + "       1        1   0% " + bars(16)));
  // Quoters: Ann quotes 2 of 8 lines, a bar of 13 for 100%; Bob quotes
  // none and is not listed.
  EXPECT_TRUE(has("   1 Ann Smith" + spaces(15) + "  12,000        8        2  25.0% " + bars(3)));
  EXPECT_FALSE(has("   2 Bob" + spaces(21) + "     345        0        0  00.0% \xDA"));
  // Pairs: names 22 each around "->", count 7, bars of 14.
  EXPECT_TRUE(has("   1 Bob" + spaces(19) + " -> All" + spaces(19) + "       2 " + bars(14)));
  // The receiver is cut to its 22 columns, "A receiver with a very", which keeps the count in
  // place.
  EXPECT_TRUE(has("   2 Ann Smith" + spaces(13) + " -> A receiver with a very       1 " + bars(7)));
}

}  // namespace
}  // namespace zendra
