#include "report/report_sections.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "report/report_output.h"
#include "stats/stat_tables.h"
#include "tests/support/temp_dir.h"
#include "util/text.h"

namespace zendra {
namespace {

// The number of a user's entry, added when new: the nets and pairs key
// their senders by it.
uint32_t UserNumber(UserTable& users, std::string_view name) {
  return users.FindOrAddNumber(name, TextHash(name));
}

// One byte stands for one column, so the counts in the expected lines are also the widths of the
// bars.
std::string Bars(int n) { return std::string(n, '\xDC'); }
std::string Spaces(int n) { return std::string(n, ' '); }
const std::string kNoBar(1, '\xDA');  // a value too small for one bar byte

// Joins lines with CR LF, as template files and reports are written.
std::string Crlf(const std::vector<std::string>& lines) {
  // The last line gets its CR LF too, so the result can be compared with a whole report without
  // adding anything.
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

class ReportSectionsTest : public ::testing::Test {
 protected:
  // The pattern is given in lower case, and the main header prints it in upper case, as [R50.*].
  ReportSectionsTest() : group_("r50.*") {
    // Texts with a visible role; the first entry of a number wins, so every
    // other number of the layout gets "<number>".
    lang_.Add(30050, "Stats for");
    lang_.Add(30051, "Period: ");
    lang_.Add(30052, "none");
    lang_.Add(30053, "Msgs: ");
    lang_.Add(30054, "Users: ");
    lang_.Add(30055, "Days: ");
    lang_.Add(30056, "Avg: ");
    lang_.Add(30057, "Dlv: ");
    lang_.Add(30032, "    |");
    lang_.Add(30033, "%|");
    lang_.Add(30034, ".");
    lang_.Add(30035, "#");
    lang_.Add(30036, "+");
    for (int n = 30000; n <= 30057; ++n) lang_.Add(n, "<" + IntText(n) + ">");
    group_.description = "Sysops";
  }

  // Loads a template holding `lines`; the group must be set up before, as
  // the template takes its report-wide variables from it.
  void LoadTemplate(const std::vector<std::string>& lines) {
    // A failed assertion leaves only this helper, not the calling test, which then goes on with
    // whatever tpl_ holds.
    ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("test.tpl"), Crlf(lines)));
    // Each load writes the same file again and replaces the old template object. A writer made
    // before that still has the old pointer, so tests call Sections() again after loading.
    tpl_ = std::make_unique<ReportTemplate>(group_, stats_.totals);
    ASSERT_TRUE(tpl_->OpenTemplateFile(dir_.path() + "/", "test.tpl"));
    tpl_->ReadSections();
  }

  // Without a loaded template the pointer is null, and the writer uses its built-in layout. The
  // writers made here share out_, so text adds up until a test clears it.
  ReportSections Sections() { return ReportSections(out_, group_, lang_, tpl_.get()); }

  // Sets the counts instead of adding to them. For a name that is already in the table, such as
  // one entered through UserNumber, the existing entry is filled.
  UserEntry& AddUser(const std::string& name, int32_t written, int32_t received,
                     int32_t bytes = 0) {
    UserEntry& user = stats_.users.FindOrAdd(name);
    user.written = written;
    user.received = received;
    user.bytes = bytes;
    return user;
  }

  void SetPeriod(CalendarDate from, CalendarDate to) {
    stats_.totals.stat_from = from;
    stats_.totals.stat_to = to;
  }

  test::TempDir dir_;
  StatGroup group_;
  LangTable lang_;
  std::unique_ptr<ReportTemplate> tpl_;
  GroupStats stats_;
  StringReportOutput out_;
};

TEST_F(ReportSectionsTest, AllPartsOffGivesMainPartAndSignature) {
  SetPeriod({1, 3, 2003}, {5, 3, 2003});
  stats_.totals.messages = 12;
  stats_.totals.total_users = 4;
  stats_.totals.days = 5;
  stats_.totals.average_messages = 2;
  stats_.totals.average_delivering_time = 7;
  AddUser("Ann", 12, 0, 500);
  stats_.subjects.FindOrAdd("x").count = 12;
  stats_.days.FindOrAdd(1, 3, 2003).count = 12;
  stats_.hours[3] = 12;
  stats_.weekdays[6] = 12;

  Sections().WriteAll(stats_);
  EXPECT_EQ(out_.text(), Crlf({
                             "Stats for [R50.*] \"Sysops\"",
                             "",
                             "<30000>",
                             "<30001>",
                             "<30002>",
                             "Period: 01.03.2003-05.03.2003",
                             "Msgs: 12",
                             "Users: 4",
                             "Days: 5",
                             "Avg: 2",
                             "Dlv: 7",
                             "",
                             "// Zendra/Linux ver.0.3.4a.",
                         }));
}

TEST_F(ReportSectionsTest, MainPartWithoutPeriodOrDescription) {
  // A missing description leaves the quotes of the header line in place with nothing between them.
  group_.description.reset();
  stats_.totals.stat_from = CalendarDate{1, 3, 2003};  // the end is not known
  Sections().WriteMainPart(stats_.totals);
  EXPECT_EQ(out_.text(),
            Crlf({"Stats for [R50.*] \"\"", "", "<30000>", "<30001>", "<30002>", "Period: none",
                  "Msgs: 0", "Users: 0", "Days: 0", "Avg: 0", "Dlv: 0"}));
}

TEST_F(ReportSectionsTest, MainPartFromTemplate) {
  stats_.totals.messages = 1234567;
  // The @numformat line prints nothing itself. It changes the variable for the lines after it, so
  // 1234567 comes out as 1,234,567. The footer's single blank is kept as a line of its own.
  LoadTemplate({"#define mainheader", "Report of @description", "@numformat @messages",
                "@messages messages", "#end", "#define mainfooter", " ", "#end"});
  Sections().WriteMainPart(stats_.totals);
  EXPECT_EQ(out_.text(), Crlf({"Report of Sysops", "1,234,567 messages", " "}));
}

TEST_F(ReportSectionsTest, WritersListsOnlySendersAndCutsNames) {
  // The limit of 10 equals the number of users added, so it does not keep the readers out; they
  // are missing because they wrote nothing.
  group_.by_from = 10;
  AddUser("Alexander Pavlovich Vasilyevsk", 4, 0);  // 30 characters
  AddUser("Bob", 2, 1);
  AddUser("Cid", 1, 0);
  for (int i = 1; i <= 7; ++i) AddUser("Reader " + IntText(i), 0, 1);

  // Names are cut or filled to 23 characters. Bars are scaled to the first entry and cut to whole
  // bytes: 42 for 4 messages, 42 * 2 / 4 = 21 for 2, and 42 / 4 = 10.5, so 10, for 1.
  Sections().WriteWritersPart(stats_.users);
  EXPECT_EQ(out_.text(), Crlf({
                             "",
                             "<30007>",
                             "<30008>",
                             "<30009>",
                             "<30010>",
                             "  1 Alexander Pavlovich Vas      4 " + Bars(42),
                             "  2 Bob" + Spaces(20) + "      2 " + Bars(21),
                             "  3 Cid" + Spaces(20) + "      1 " + Bars(10),
                         }));
}

TEST_F(ReportSectionsTest, TotalListStopsAtItsLimit) {
  // Users rank by written plus received: Ann has 4 and Alexander 3, so the limit of two leaves out
  // the rest.
  group_.by_total = 2;
  UserEntry& ann = AddUser("Ann", 3, 1, 1200);
  ann.lines = 200;
  ann.quoted = 25;
  ann.address = {2, 5020, 1, 0};
  UserEntry& alex = AddUser("Alexander Pavlovich Vasilyevsk", 2, 1, 99);
  alex.address = {2, 5020, 1234, 5};
  AddUser("Bob", 1, 1);
  AddUser("Cid", 1, 0);
  AddUser("Dan", 0, 1);

  // Name and address are joined first and then cut to 36 characters, so Alexander's address loses
  // its end after "(2:50". Ann's 25 quoted of 200 lines give 12.5%, and a user without any lines
  // gets 00.0% instead of a division by zero.
  Sections().WriteTotalPart(stats_.users);
  EXPECT_EQ(out_.text(),
            Crlf({
                "",
                "<30003>",
                "<30004>",
                "<30005>",
                "<30006>",
                "  1 Ann (2:5020/1)" + Spaces(22) + "      3      1       4     1200 12.5%",
                "  2 Alexander Pavlovich Vasilyevsk (2:50      2      1       3       99 00.0%",
            }));
}

TEST_F(ReportSectionsTest, ReadersAndSizesDefaultLines) {
  group_.by_to = 5;
  group_.by_size = 5;
  UserEntry& ann = AddUser("Ann", 2, 3, 400);
  ann.lines = 3;
  ann.quoted = 1;
  AddUser("Bob", 1, 0, 100);
  AddUser("Cid", 0, 1);

  // One writer serves both parts, and each part starts with its own empty line.
  ReportSections sections = Sections();
  // Ranks by received messages, so Bob with none is left out. Cid's bar is 42 * 1 / 3 = 14.
  sections.WriteReadersPart(stats_.users);
  // Ranks by bytes, so Cid with none is left out. The full bar is 34 here, and Bob gets 34 * 100 /
  // 400 = 8.5, cut to 8.
  sections.WriteSizesPart(stats_.users);
  EXPECT_EQ(out_.text(), Crlf({
                             "",
                             "<30011>",
                             "<30012>",
                             "<30013>",
                             "<30014>",
                             "  1 Ann" + Spaces(20) + "      3 " + Bars(42),
                             "  2 Cid" + Spaces(20) + "      1 " + Bars(14),
                             "",
                             "<30015>",
                             "<30016>",
                             "<30017>",
                             "<30018>",
                             "  1 Ann" + Spaces(20) + "      400 33.3% " + Bars(34),
                             "  2 Bob" + Spaces(20) + "      100 00.0% " + Bars(8),
                         }));
}

TEST_F(ReportSectionsTest, SubjectsAreFilledButNeverCut) {
  group_.by_subjects = 5;
  // Five characters longer than the 65 to which a short subject is filled, so the count of this
  // line moves to the right instead of the subject being cut.
  const std::string long_subject(70, 's');
  stats_.subjects.FindOrAdd(long_subject).count = 1;
  stats_.subjects.FindOrAdd("Hello").count = 3;

  Sections().WriteSubjectsPart(stats_.subjects);
  EXPECT_EQ(out_.text(), Crlf({"", "<30019>", "<30020>", "<30021>", "<30022>",
                               "  1 Hello" + Spaces(60) + " 3", "  2 " + long_subject + " 1"}));
}

TEST_F(ReportSectionsTest, DefaultLinesAreCutAt255Characters) {
  group_.by_subjects = 1;
  // The number column takes 4 characters, which leaves 251 of the 255 for the subject. The count
  // at the end of the line is lost to the cut.
  stats_.subjects.FindOrAdd(std::string(255, 's')).count = 1;
  Sections().WriteSubjectsPart(stats_.subjects);
  EXPECT_EQ(out_.text(),
            Crlf({"", "<30019>", "<30020>", "<30021>", "<30022>", "  1 " + std::string(251, 's')}));
}

TEST_F(ReportSectionsTest, ListsFromTemplateSections) {
  stats_.totals.messages = 7;
  // The limit of 2 drops Cid from the writers, although he has sent a message.
  group_.by_from = 2;
  group_.by_to = 10;
  AddUser("Alexander", 4, 0);
  AddUser("Bob", 2, 1);
  AddUser("Cid", 1, 0);
  // Lines that start with @assign or @rightpad only change variables and print nothing. The list
  // section sets the full bar to 10, so Bob gets 10 * 2 / 4 = 5, and @rightpad both cuts Alexander
  // to Alexa and fills Bob up to five characters.
  LoadTemplate({
      "#define topwritersheader",
      "Top of @messages",
      "#end",
      "#define topwriterslist",
      "@assign @linelength 10",
      "@rightpad @username 5",
      "@num. @username @usermessagesfrom @linefrom",
      "#end",
      "#define topwritersfooter",
      "last: @username|",
      "#end",
  });

  ReportSections sections = Sections();
  // The footer is written with the variables as the last list line left them, which is why it
  // shows Bob, still padded to five characters.
  sections.WriteWritersPart(stats_.users);
  // The readers part has no sections: built-in header and lines, and no
  // footer.
  sections.WriteReadersPart(stats_.users);
  EXPECT_EQ(out_.text(), Crlf({
                             "",
                             "Top of 7",
                             "1. Alexa 4 " + Bars(10),
                             "2. Bob   2 " + Bars(5),
                             "last: Bob  |",
                             "",
                             "<30011>",
                             "<30012>",
                             "<30013>",
                             "<30014>",
                             "  1 Bob" + Spaces(20) + "      1 " + Bars(42),
                         }));
}

TEST_F(ReportSectionsTest, DaysWithoutTemplate) {
  group_.by_days = true;
  SetPeriod({1, 3, 2003}, {4, 3, 2003});
  // The days are added out of order on purpose of the check: the part walks the period from its
  // first to its last date, whatever the order of the table.
  stats_.days.FindOrAdd(4, 3, 2003).count = 1;
  stats_.days.FindOrAdd(1, 3, 2003).count = 4;
  stats_.days.FindOrAdd(3, 3, 2003).count = 2;

  // The full bar is 62 bytes for the busiest day, then 62 * 2 / 4 = 31 and 62 / 4 = 15.5, cut to
  // 15. The 2nd has no entry and ends at the frame sign without any bar byte.
  Sections().WriteDaysPart(stats_.days, stats_.totals);
  EXPECT_EQ(out_.text(), Crlf({
                             "",
                             "<30023>",
                             "<30024>",
                             "<30025>",
                             "<30026>",
                             " 01.03.03   4 \xB3" + Bars(62),
                             " 02.03.03   0 \xB3",
                             " 03.03.03   2 \xB3" + Bars(31),
                             " 04.03.03   1 \xB3" + Bars(15),
                         }));
}

TEST_F(ReportSectionsTest, DaysWithTemplateKeepTheFixedZeroLine) {
  group_.by_days = true;
  // The period runs over the end of a month and of a year, so the step from 31.12.2002 to
  // 01.01.2003 is covered as well.
  SetPeriod({30, 12, 2002}, {1, 1, 2003});
  stats_.days.FindOrAdd(30, 12, 2002).count = 4;
  stats_.days.FindOrAdd(1, 1, 2003).count = 1;
  // Only the list section is given. The header comes from the language texts, and so does the
  // footer <30027>, which is written once a template is loaded; without one the part has no
  // footer.
  LoadTemplate({"#define bydayslist", "@assign @linelength 8",
                "@statdateday/@statdatemonth/@statdateyear @datemessages @lineday", "#end"});

  // The 31st has no entry, so its line keeps the built-in form with dots and a wide count instead
  // of the section's slashes. The bars follow @linelength: 8 for 4 messages and 8 / 4 = 2 for one.
  Sections().WriteDaysPart(stats_.days, stats_.totals);
  EXPECT_EQ(out_.text(), Crlf({
                             "",
                             "<30023>",
                             "<30024>",
                             "<30025>",
                             "<30026>",
                             "30/12/02 4 " + Bars(8),
                             " 31.12.02   0 \xB3",
                             "01/01/03 1 " + Bars(2),
                             "<30027>",
                         }));
}

TEST_F(ReportSectionsTest, NoCountedMessage) {
  group_.by_days = true;
  // The file holds only a comment, but a template is still loaded, and that alone brings the
  // built-in footer into the output.
  LoadTemplate({"; no sections"});
  ReportSections sections = Sections();
  sections.WriteMainPart(stats_.totals);
  out_.Clear();
  // With no period set there is no date to walk, so the header is followed directly by the footer.
  sections.WriteDaysPart(stats_.days, stats_.totals);
  EXPECT_EQ(out_.text(), Crlf({"", "<30023>", "<30024>", "<30025>", "<30026>", "<30027>"}));

  // The period line of the built-in main header.
  out_.Clear();
  // The next call to Sections() then passes a null pointer, which selects the built-in main
  // header.
  tpl_.reset();
  Sections().WriteMainPart(stats_.totals);
  EXPECT_NE(out_.text().find("\r\nPeriod: none\r\n"), std::string::npos) << out_.text();
}

TEST_F(ReportSectionsTest, Weekdays) {
  group_.by_day_of_week = true;
  // Sunday comes first. The bars are scaled to Monday's 5: Tuesday gets 62 * 2 / 5 = 24.8, cut to
  // 24, and Saturday 62 / 5 = 12.4, cut to 12. Unlike a day missing from the day table, a weekday
  // with zero still prints the one byte of kNoBar.
  stats_.weekdays = {0, 5, 2, 0, 0, 0, 1};
  Sections().WriteWeekdaysPart(stats_.weekdays);
  EXPECT_EQ(out_.text(), Crlf({
                             "",
                             "<30039>",
                             "<30040>",
                             "<30041>",
                             "<30042>",
                             "  Sun     0 \xB3" + kNoBar,
                             "  Mon     5 \xB3" + Bars(62),
                             "  Tue     2 \xB3" + Bars(24),
                             "  Wed     0 \xB3" + kNoBar,
                             "  Thu     0 \xB3" + kNoBar,
                             "  Fri     0 \xB3" + kNoBar,
                             "  Sat     1 \xB3" + Bars(12),
                         }));

  out_.Clear();
  // The section names no bar variable, so no bars appear. @num counts from 1 while the table index
  // starts at 0, so Sunday is 1. The footer is not defined here and comes from the language texts.
  LoadTemplate({"#define bydayofweeklist", "@num @dayofweek @dowmsgs", "#end",
                "#define bydayofweekheader", "Week", "#end"});
  Sections().WriteWeekdaysPart(stats_.weekdays);
  EXPECT_EQ(out_.text(), Crlf({"", "Week", "1 Sun 0", "2 Mon 5", "3 Tue 2", "4 Wed 0", "5 Thu 0",
                               "6 Fri 0", "7 Sat 1", "<30043>"}));
}

// The hour chart's rows from the top (row 20) down, label included.
std::vector<std::string> ChartRows(const std::vector<std::string>& cells_from_top) {
  std::vector<std::string> rows;
  for (size_t i = 0; i < cells_from_top.size(); ++i) {
    // The first cell string belongs to the top row: index 0 is row 20 and index 19 is row 1.
    const int row = 20 - static_cast<int>(i);
    // A row stands for 5%, and only rows divisible by 5 are labelled: row 20 gives "100%|", row 5
    // gives " 25%|", and the others get blanks of the same width.
    const std::string label = row % 5 == 0 ? PadLeft(IntText(row * 5), 3) + "%|" : "    |";
    rows.push_back(label + cells_from_top[i]);
  }
  return rows;
}

// Takes the first list by value, so the caller's list stays unchanged and one chart can be used in
// several expected outputs.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(ReportSectionsTest, HoursChartWithoutMessages) {
  group_.by_time = true;
  Sections().WriteHoursPart(stats_.hours);
  // With no messages at all the labelled rows are filled with dots too; the plus signs of the grid
  // appear only in a chart that has bars.
  const std::vector<std::string> empty_rows(20, std::string(24, '.'));
  EXPECT_EQ(out_.text(),
            Crlf(Join({"", "<30028>", "<30029>", "<30030>", "<30031>"}, ChartRows(empty_rows))));
}

TEST_F(ReportSectionsTest, HoursChartBarsAndGrid) {
  group_.by_time = true;
  stats_.hours[0] = 7;  // all 20 rows
  stats_.hours[1] = 3;  // 60 / 7 = 8.57: rows 1 to 9
  stats_.hours[2] = 1;  // 20 / 7 = 2.86: rows 1 to 3
  std::vector<std::string> cells;
  for (int row = 20; row >= 1; --row) {
    // Cells above a bar show the grid: plus signs on the labelled rows and dots on the rest.
    const char free = row % 5 == 0 ? '+' : '.';
    // Hour 0 has the highest count, so its column is filled in all 20 rows.
    std::string line = "#";
    line += row <= 9 ? '#' : free;
    line += row <= 3 ? '#' : free;
    // Three hours have messages, and the remaining 21 of the 24 are free cells.
    cells.push_back(line + std::string(21, free));
  }
  const std::vector<std::string> chart = ChartRows(cells);
  // Checks the expected chart itself at three rows written out in full, so that a mistake in the
  // loop above does not pass as the wanted result. Index 11 is row 9, as 20 - 11 = 9.
  ASSERT_EQ(chart[0], "100%|#" + std::string(23, '+'));
  ASSERT_EQ(chart[11], "    |##" + std::string(22, '.'));  // row 9
  ASSERT_EQ(chart[15], " 25%|##" + std::string(22, '+'));  // row 5

  // Without a template: no footer.
  Sections().WriteHoursPart(stats_.hours);
  EXPECT_EQ(out_.text(), Crlf(Join({"", "<30028>", "<30029>", "<30030>", "<30031>"}, chart)));

  // A template without bytime sections: built-in header and footer.
  out_.Clear();
  LoadTemplate({"#define mainheader", "x", "#end"});
  Sections().WriteHoursPart(stats_.hours);
  EXPECT_EQ(out_.text(), Crlf(Join(Join({"", "<30028>", "<30029>", "<30030>", "<30031>"}, chart),
                                   {"<30037>", "<30038>"})));

  // The template replaces header and footer only; the chart stays.
  out_.Clear();
  LoadTemplate({"#define bytimeheader", "Hours", "#end", "#define bytimefooter", "0-23", "#end"});
  Sections().WriteHoursPart(stats_.hours);
  EXPECT_EQ(out_.text(), Crlf(Join(Join({"", "Hours"}, chart), {"0-23"})));
}

// The height is 20 * count / max, rounded to the nearest row, unlike the horizontal bars, which
// are cut. 3 of 8 gives 7.5 and so 8, 1 of 40 gives 0.5 and so 1, while 1 of 41 stays just under a
// half and gives 0. A maximum of zero or a negative count gives 0.
TEST(ChartBarHeightTest, RoundsHalvesUp) {
  const struct {
    // 64 bits are needed for the last case, where 20 * 2000000000 does not fit into 32 bits.
    int64_t count, max;
    int32_t height;
  } kCases[] = {
      {7, 7, 20}, {3, 7, 9}, {1, 7, 3}, {0, 7, 0},  {1, 40, 1},
      {1, 41, 0}, {3, 8, 8}, {5, 0, 0}, {-1, 7, 0}, {2000000000, 2000000000, 20},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ChartBarHeight(c.count, c.max), c.height) << c.count << " of " << c.max;
  }
}

TEST_F(ReportSectionsTest, PartsComeInOrderWithTheirEmptyLines) {
  group_.by_total = 1;
  group_.by_from = 1;
  group_.by_to = 1;
  group_.by_size = 1;
  group_.by_subjects = 1;
  group_.by_days = true;
  group_.by_day_of_week = true;
  std::vector<std::string> tpl;
  for (const char* part : {"main", "bytotal", "topwriters", "topreaders", "topsizes", "topsubjects",
                           "bydays", "bydayofweek"}) {
    tpl.push_back(std::string("#define ") + part + "header");
    tpl.push_back(std::string("[") + part);
    tpl.push_back("#end");
    tpl.push_back(std::string("#define ") + part + "footer");
    tpl.push_back(std::string(part) + "]");
    tpl.push_back("#end");
  }
  tpl.insert(tpl.end(), {"#define bydayofweeklist", "@dayofweek", "#end"});
  LoadTemplate(tpl);

  Sections().WriteAll(stats_);
  EXPECT_EQ(out_.text(), Crlf({"[main",
                               "main]",
                               "",
                               "[bytotal",
                               "bytotal]",
                               "",
                               "[topwriters",
                               "topwriters]",
                               "",
                               "[topreaders",
                               "topreaders]",
                               "",
                               "[topsizes",
                               "topsizes]",
                               "",
                               "[topsubjects",
                               "topsubjects]",
                               "",
                               "[bydays",
                               "bydays]",
                               "",
                               "[bydayofweek",
                               "Sun",
                               "Mon",
                               "Tue",
                               "Wed",
                               "Thu",
                               "Fri",
                               "Sat",
                               "bydayofweek]",
                               "",
                               "// Zendra/Linux ver.0.3.4a."}));
}

}  // namespace
}  // namespace zendra

namespace zendra {
namespace {

// Builds on the base fixture and fills the four optional lists with ties, unknown entries and
// names that are too long, so that a single rendering covers the order, the limits and the
// cutting.
class OptionalListsTest : public ReportSectionsTest {
 protected:
  OptionalListsTest() {
    for (int n = 30075; n <= 30090; ++n) lang_.Add(n, "<" + IntText(n) + ">");
    lang_.Add(30091, "unknown");
    // Counts are 3, 3, 1 and 1 with a limit of 3. The empty name sorts before the long one, so the
    // unknown program takes the last place and the long name is dropped.
    for (const char* program : {"GoldED+", "FIPS", "", "GoldED+", "FIPS", "GoldED+", "FIPS",
                                "Long program name of forty characters.."}) {
      stats_.programs.Add(program);
    }
    // Nets are counted by zone and net, with the different senders beside the messages: 2:5020 has
    // two messages from two users. The zero address is listed as unknown and ranks before 1:100 at
    // the same count.
    stats_.nets.Add({2, 5020, 1, 0}, UserNumber(stats_.users, "Ann"));
    stats_.nets.Add({1, 100, 1, 0}, UserNumber(stats_.users, "Ann"));
    stats_.nets.Add({2, 5020, 1, 5}, UserNumber(stats_.users, "Bob"));
    stats_.nets.Add({0, 0, 0, 0}, UserNumber(stats_.users, "Cid"));
    // This is another user than the plain "Ann" entered with the nets above. The angle brackets
    // and the ampersand are there for the escaping test.
    UserEntry& ann = AddUser("Ann <a&b>", 5, 0);
    ann.lines = 200;
    ann.quoted = 25;
    UserEntry& bob = AddUser("Bob", 9, 0);
    bob.lines = 3;
    bob.quoted = 1;
    // The minimum is measured in written messages, not in lines: Bob has only three lines but nine
    // messages, and is listed.
    AddUser("Cid", 4, 0).lines = 4;  // below the minimum of 5
    stats_.pairs.Add(UserNumber(stats_.users, "Ann <a&b>"), "Bob");
    stats_.pairs.Add(UserNumber(stats_.users, "Bob"), "Ann <a&b>");
    stats_.pairs.Add(UserNumber(stats_.users, "Ann <a&b>"), "Bob");
    // Ties with the pair from Bob to Ann at one message. Pairs rank by the sender's name then and
    // not by the user number, so this one takes the second place although Bob entered the table
    // earlier.
    stats_.pairs.Add(UserNumber(stats_.users, "A very long sender name here"), "All");
    group_.by_programs = 3;
    group_.by_nets = 3;
    group_.by_quoters = 2;
    group_.by_from_to = 2;
  }

  // The pairs store their senders as user numbers, so the last call needs the user table as well
  // to print the names. The calls follow the order in which the tests expect the parts.
  void WriteLists() {
    ReportSections sections = Sections();
    sections.WriteProgramsPart(stats_.programs);
    sections.WriteNetsPart(stats_.nets);
    sections.WriteQuotersPart(stats_.users);
    sections.WritePairsPart(stats_.pairs, stats_.users);
  }
};

TEST_F(OptionalListsTest, BuiltInLines) {
  // Bob's quote bar fits the printed share: 18 * 33.3 / 100 = 5.99, cut to 5, where an exact third
  // would give 6. The other bars are scaled to the first entry of their list. Sender names in the
  // pairs are cut to 23 characters.
  WriteLists();
  EXPECT_EQ(out_.text(),
            Crlf({
                "",
                "<30075>",
                "<30076>",
                "<30077>",
                "<30078>",
                // Equal counts by name; the empty name is the unknown program.
                "  1 FIPS" + Spaces(32) + "      3 " + Bars(30),
                "  2 GoldED+" + Spaces(29) + "      3 " + Bars(30),
                "  3 unknown" + Spaces(29) + "      1 " + Bars(10),
                "",
                "<30079>",
                "<30080>",
                "<30081>",
                "<30082>",
                "  1 2:5020" + Spaces(10) + "      2       2 " + Bars(40),
                "  2 unknown" + Spaces(9) + "      1       1 " + Bars(20),
                "  3 1:100" + Spaces(11) + "      1       1 " + Bars(20),
                "",
                "<30083>",
                "<30084>",
                "<30085>",
                "<30086>",
                // The bar is the share itself: 18 characters for 100%.
                "  1 Bob" + Spaces(20) + "      9       3       1 33.3% " + Bars(5),
                "  2 Ann <a&b>" + Spaces(14) + "      5     200      25 12.5% " + Bars(2),
                "",
                "<30087>",
                "<30088>",
                "<30089>",
                "<30090>",
                "  1 Ann <a&b>" + Spaces(14) + " -> Bob" + Spaces(20) + "      2 " + Bars(14),
                "  2 A very long sender name -> All" + Spaces(20) + "      1 " + Bars(7),
            }));
}

TEST_F(OptionalListsTest, FromTemplateSections) {
  group_.by_quoters = 1;
  // Bob has written exactly nine messages and is listed, so reaching the minimum is enough.
  group_.by_quoters_minimum = 9;
  group_.by_from_to = 1;
  group_.by_time = true;
  stats_.hours[1] = 4;
  stats_.hours[23] = 1;
  // A @linelength holds only for its own part: the programs set 6, yet the nets after them draw
  // their usual 40 and the pairs their usual 14. In the pairs section the name is copied anew
  // before it is escaped, so a second run starts from the plain text again and does not escape the
  // ampersands of the first.
  LoadTemplate({
      "#define byprogramsheader",
      "Programs of @messages",
      "#end",
      "#define byprogramslist",
      "@assign @linelength 6",
      "@num @progname @progmsgs @lineprog",
      "#end",
      "#define byprogramsfooter",
      "last @progname",
      "#end",
      "#define bynetslist",
      "@num @netaddress @netmsgs/@netsenders @linenet",
      "#end",
      "#define byquoterslist",
      "@assign @linelength 10",
      "@username @usermessagesfrom @textlines @quotedlines @userquote @linequote",
      "#end",
      "#define byfromtolist",
      "@assign @zf @fromname",
      "@htmlescape @zf",
      "<td>@zf</td><td>@toname</td> @pairmsgs @linepair",
      "#end",
      "#define bytimelist",
      "@assign @linelength 8",
      "@num @timehour @timemsgs @linetime",
      "#end",
  });
  WriteLists();
  // A second writer on the same output, so the hours follow the lists. The total in the programs
  // header is 0 because this fixture fills the tables but not stats_.totals.
  Sections().WriteHoursPart(stats_.hours);
  std::vector<std::string> expected = {
      "", "Programs of 0", "1 FIPS 3 " + Bars(6), "2 GoldED+ 3 " + Bars(6),
      "3 unknown 1 " + Bars(2), "last unknown", "", "<30079>", "<30080>", "<30081>",
      "<30082>",  // no header section: built-in
      "1 2:5020 2/2 " + Bars(40), "2 unknown 1/1 " + Bars(20), "3 1:100 1/1 " + Bars(20), "",
      "<30083>", "<30084>", "<30085>", "<30086>", "Bob 9 3 1 33.3% " + Bars(3), "", "<30087>",
      "<30088>", "<30089>", "<30090>",
      // Escaped once, although the list section runs twice per line.
      "<td>Ann &lt;a&amp;b&gt;</td><td>Bob</td> 2 " + Bars(14),
      // The hours: a line per hour in place of the chart, and the built-in
      // footer as the template has none.
      "", "<30028>", "<30029>", "<30030>", "<30031>"};
  // Hours without messages get a line as well. @num runs from 1 to 24 and @timehour from 00 to 23,
  // so the four messages of index 1 stand in the line "2 01 4".
  for (int hour = 0; hour < 24; ++hour) {
    const int count = hour == 1 ? 4 : hour == 23 ? 1 : 0;
    // The busiest hour has 4 messages and gets the full 8 bytes, one message gets 8 / 4 = 2, and
    // zero gets the single byte of kNoBar.
    expected.push_back(IntText(hour + 1) + " " + ZeroPad2(hour) + " " + IntText(count) + " " +
                       (count == 4   ? Bars(8)
                        : count == 1 ? Bars(2)
                                     : kNoBar));
  }
  expected.insert(expected.end(), {"<30037>", "<30038>"});
  EXPECT_EQ(out_.text(), Crlf(expected));
}

TEST_F(OptionalListsTest, EmptyTablesGiveHeaderAndFooterOnly) {
  // Clears the tables but leaves the limits of the group set, so the four parts are still written.
  // No template is loaded, so each part consists of its empty line and the four built-in header
  // lines, with no footer behind them.
  stats_ = GroupStats();
  WriteLists();
  EXPECT_EQ(out_.text(),
            Crlf({"",        "<30075>", "<30076>", "<30077>", "<30078>", "",        "<30079>",
                  "<30080>", "<30081>", "<30082>", "",        "<30083>", "<30084>", "<30085>",
                  "<30086>", "",        "<30087>", "<30088>", "<30089>", "<30090>"}));
}

}  // namespace
}  // namespace zendra
