#include "report/report_template.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "report/report_output.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "util/clock.h"
#include "util/day_number.h"

namespace zendra {
namespace {

const std::string kBar(1, '\xDC');

// One byte per bar cell, so n is the bar's width in the report. Expected widths follow line length
// * value / top, for example 10 * 5 / 10 = 5.
std::string Bars(int n) { return std::string(n, '\xDC'); }

// Joins lines with CR LF, as template files and reports are written.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Tests fill group_ and totals_ before creating the template from them. The clock is pinned to 1
// April 2003 so that the @cur... variables have known values.
class ReportTemplateTest : public ::testing::Test {
 protected:
  ReportTemplateTest() : group_("R50.*") {
    LocalTime fixed;
    fixed.year = 2003;
    fixed.month = 4;
    fixed.day = 1;
    SetClockForTest(fixed);
  }
  // The test clock is set through a free function and outlives the fixture object, so it has to be
  // cleared here or later tests in the same process would still see the fixed date.
  ~ReportTemplateTest() override { SetClockForTest(std::nullopt); }

  // A template read from a file holding `lines`.
  std::unique_ptr<ReportTemplate> Load(const std::vector<std::string>& lines) {
    // EXPECT is used instead of ASSERT because gtest's ASSERT macros return without a value and so
    // don't compile in a function that returns a pointer.
    EXPECT_TRUE(test::WriteTestFile(dir_.PathOf("test.tpl"), Crlf(lines)));
    auto tpl = std::make_unique<ReportTemplate>(group_, totals_);
    // Directory and name are joined as they are, so the caller supplies the trailing slash.
    EXPECT_TRUE(tpl->OpenTemplateFile(dir_.path() + "/", "test.tpl"));
    tpl->ReadSections();
    return tpl;
  }

  // The report text of one section.
  std::string Render(ReportTemplate& tpl, std::string_view section) {
    // Rendering also runs the section's control lines, so calling this twice on one template can
    // give different text. An unknown section name yields an empty string, because RenderSection
    // accepts a null section and writes nothing.
    StringReportOutput out;
    tpl.RenderSection(out, tpl.FindSection(section));
    return out.text();
  }

  test::TempDir dir_;
  StatGroup group_;
  RunTotals totals_;
};

// Directives count only at the very start of a line and in any letter case. " #end" and "#end "
// are therefore ordinary text, while "#End" closes a section. Empty lines and lines starting with
// ";" are dropped, but a line holding one space is kept.
TEST_F(ReportTemplateTest, ReadsSections) {
  auto tpl = Load({
      "; a comment before any section",
      "text outside sections is ignored",
      "#DEFINE  MainHeader",
      "Hello",
      ";comment inside",
      " ;not a comment",
      "",
      " ",
      "#End",
      "#define\tx",
      "a",
      "#end",
      "#Define X ignored words",
      "b",
      "#end ",
      "still x",
      "#END",
      "#define dropped",
      "p",
      "#define y",
      " #end",
      "#end",
      "#define",
      "unnamed",
      "#end",
      "#define tail",
      "t",
  });
  std::vector<std::string> names;
  for (const auto& section : tpl->sections()) names.push_back(section->name);
  // A section keeps the spelling of its first #define, so reopening "x" as "X" adds no new entry.
  // "dropped" is missing because another #define came before its #end, and "tail" because the file
  // ended first.
  EXPECT_EQ(names, (std::vector<std::string>{"MainHeader", "x", "y", ""}));

  ASSERT_NE(tpl->FindSection("mainheader"), nullptr);
  EXPECT_EQ(tpl->FindSection("MAINHEADER")->lines,
            (std::vector<std::string>{"Hello", " ;not a comment", " "}));
  // The second block is appended to the first: "a" comes from "#define x", the rest from "#define
  // X".
  EXPECT_EQ(tpl->FindSection("x")->lines, (std::vector<std::string>{"a", "b", "#end ", "still x"}));
  EXPECT_EQ(tpl->FindSection("Y")->lines, (std::vector<std::string>{" #end"}));
  EXPECT_EQ(tpl->FindSection("")->lines, (std::vector<std::string>{"unnamed"}));
  EXPECT_EQ(tpl->FindSection("dropped"), nullptr);
  EXPECT_EQ(tpl->FindSection("tail"), nullptr);
}

// Only a section that has not been closed yet is lost without its #end. "b" disappears, but "a"
// was stored by its first #end, so the later "3" is added to it directly.
TEST_F(ReportTemplateTest, ReopenedSectionWithoutEndKeepsItsLines) {
  auto tpl = Load({"#define a", "1", "#end", "#define b", "2", "#define A", "3"});
  EXPECT_EQ(tpl->sections().size(), 1u);
  EXPECT_EQ(tpl->FindSection("a")->lines, (std::vector<std::string>{"1", "3"}));
}

// The 300-character line is cut to 255 and the other 45 characters are discarded, not carried into
// a following line. LF, CR and CR LF each end a line, and the final "#end" works without any.
TEST_F(ReportTemplateTest, CutsLongLinesAndReadsAnyLineEnd) {
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("test.tpl"),
                                  "#define s\n" + std::string(300, 'x') + "\rnext\r\n#end"));
  ReportTemplate tpl(group_, totals_);
  ASSERT_TRUE(tpl.OpenTemplateFile(dir_.path() + "/", "test.tpl"));
  tpl.ReadSections();
  ASSERT_NE(tpl.FindSection("s"), nullptr);
  EXPECT_EQ(tpl.FindSection("s")->lines, (std::vector<std::string>{std::string(255, 'x'), "next"}));
}

TEST_F(ReportTemplateTest, OpensPathAndNameWithBackslashAndAnyCase) {
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("tpl/stat.tpl"), "#define s\r\nok\r\n#end\r\n"));
  ReportTemplate tpl(group_, totals_);
  ASSERT_TRUE(tpl.OpenTemplateFile(dir_.path() + "/Tpl\\", "Stat.Tpl"));
  // The name is reported as it was passed in, not as the file is spelled on disk.
  EXPECT_EQ(tpl.file_name(), dir_.path() + "/Tpl\\Stat.Tpl");
  EXPECT_TRUE(tpl.is_open());
  tpl.ReadSections();
  EXPECT_EQ(Render(tpl, "S"), "ok\r\n");
}

TEST_F(ReportTemplateTest, MissingFileWritesConsoleMessageWithNameOnly) {
  ReportTemplate tpl(group_, totals_);
  test::ConsoleCapture capture;
  EXPECT_FALSE(tpl.OpenTemplateFile(dir_.path() + "/nodir/", "Stat.Tpl"));
  EXPECT_EQ(capture.Take(),
            "done.\r\nUnable to open template file ~Stat.Tpl~. Using default templates... ");
  EXPECT_FALSE(tpl.is_open());
  tpl.ReadSections();  // harmless when nothing is open
  EXPECT_TRUE(tpl.sections().empty());
}

// Whether a line is written is decided after expansion. "@username" is still empty and "@assign"
// yields no text, so both vanish without a blank line, while "x@nothing" leaves "x" and a single
// space counts as text.
TEST_F(ReportTemplateTest, RendersNonEmptyExpansionsWithCrlf) {
  auto tpl = Load({"#define mainheader", "Hello", "@username", "@assign @x 5", " ", "x@nothing",
                   "@x@nothing", "#end", "#define empty", "@nothing", "#end"});
  StringReportOutput out;
  EXPECT_TRUE(tpl->RenderSection(out, tpl->FindSection("mainheader")));
  EXPECT_EQ(out.text(), Crlf({"Hello", " ", "x", "5"}));
  out.Clear();
  // The result tells whether there was a section, not whether anything was written: a section
  // whose lines all expand to nothing still returns true.
  EXPECT_TRUE(tpl->RenderSection(out, tpl->FindSection("empty")));
  EXPECT_FALSE(tpl->RenderSection(out, nullptr));
  EXPECT_EQ(out.text(), "");
}

TEST_F(ReportTemplateTest, RunsSectionSilently) {
  auto tpl = Load({"#define s", "@assign @linelength 30", "visible", "#end"});
  tpl->RunSectionSilently(tpl->FindSection("s"));
  tpl->RunSectionSilently(nullptr);
  EXPECT_EQ(tpl->evaluator().FindSymbol("@linelength")->value, "30");
}

TEST_F(ReportTemplateTest, DefinesReportWideVariables) {
  group_.areas.push_back(EchoArea{"R50.SYSOP", "SC:\\MAIL\\SYSOP"});
  group_.description = "Sysops";
  totals_.stat_from = CalendarDate{5, 3, 2001};
  totals_.stat_to = CalendarDate{12, 11, 2001};
  totals_.messages = 1234567;
  totals_.total_users = 42;
  totals_.days = 253;
  totals_.average_messages = 4879;
  totals_.average_delivering_time = 7;
  auto tpl = Load({"#define mainheader", "@program @version [@echo] @description",
                   "@statfromday.@statfrommonth.@statfromyear-@stattoday.@stattomonth.@stattoyear",
                   "@messages @totalusers @days @averagemessages @averagedeliveringtime",
                   "@numformat @messages", "@messages", "@curday.@curmonth.@curyear",
                   "@assign @t @echo", "<@t>", "#end"});
  EXPECT_EQ(Render(*tpl, "mainheader"),
            Crlf({"Zendra/Linux 0.3.4a [R50.SYSOP] Sysops", "05.03.2001-12.11.2001",
                  "1234567 42 253 4879 7", "1,234,567", "01.04.2003", "<R50.SYSOP>"}));

  // Symbols after the clock variables, in the order they are defined.
  const TemplateEvaluator& e = tpl->evaluator();
  std::vector<std::string> names;
  for (size_t i = 22; i < e.SymbolCount(); ++i) names.push_back(e.SymbolAt(i).name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "@VERSION", "@PROGRAM", "@ECHO", "@DESCRIPTION", "@STATFROMDAY",
                       "@STATFROMMONTH", "@STATFROMYEAR", "@STATTODAY", "@STATTOMONTH",
                       "@STATTOYEAR", "@MESSAGES", "@TOTALUSERS", "@DAYS", "@AVERAGEMESSAGES",
                       "@AVERAGEDELIVERINGTIME", "@NUM", "@USERNAME", "@USERSIZE", "@USERQUOTE",
                       "@SUBJECTLINE", "@SUBJECTTOTAL", "@STATDATEDAY", "@STATDATEMONTH",
                       "@STATDATEYEAR", "@DATEMESSAGES", "@DAYOFWEEK", "@DOWMSGS",
                       "@USERMESSAGESFROM", "@USERMESSAGESTO", "@USERTOTALMESSAGES", "@USERADDRESS",
                       "@LINEDOW", "@LINEFROM", "@LINETO", "@LINESIZE", "@LINEDAY", "@LINEBYTOTAL",
                       // The lists added later, then the
                       // charset and @htmlescape.
                       "@PROGNAME", "@PROGMSGS", "@LINEPROG", "@NETADDRESS", "@NETMSGS",
                       "@NETSENDERS", "@LINENET", "@TEXTLINES", "@QUOTEDLINES", "@LINEQUOTE",
                       "@FROMNAME", "@TONAME", "@PAIRMSGS", "@LINEPAIR", "@TIMEHOUR", "@TIMEMSGS",
                       "@LINETIME", "@CHARSET", "@HTMLESCAPE", "@T"}));
  // No name of the table begins another variable's name, so none is cut
  // apart by an earlier one.
  for (size_t i = 0; i < e.SymbolCount(); ++i) {
    for (size_t j = 0; j < e.SymbolCount(); ++j) {
      const std::string& a = e.SymbolAt(i).name;
      const std::string& b = e.SymbolAt(j).name;
      if (i == j || a == "@T" || e.SymbolAt(i).kind != SymbolKind::kVariable ||
          e.SymbolAt(j).kind != SymbolKind::kVariable) {
        continue;
      }
      EXPECT_FALSE(b.starts_with(a)) << a << " begins " << b;
    }
  }
}

// With two areas @echo is empty, since no single name fits. Unset dates show question marks in the
// width of the missing field.
TEST_F(ReportTemplateTest, GroupWithoutPeriodOrSingleArea) {
  group_.areas.push_back(EchoArea{"A", ""});
  group_.areas.push_back(EchoArea{"B", ""});
  auto tpl = Load({"#define mainheader", "[@echo][@description]",
                   "@statfromday.@statfrommonth.@statfromyear", "@stattoyear", "#end"});
  EXPECT_EQ(Render(*tpl, "mainheader"), Crlf({"[][]", "??.??.????", "????"}));
}

// The numbers are chosen for easy checking: 25 quoted of 200 lines is 12.5%, and 3 written plus 2
// received is 5 messages.
UserEntry MakeUser() {
  UserEntry user;
  user.name = "Bob Smith";
  user.written = 3;
  user.received = 2;
  user.bytes = 1234567;
  user.lines = 200;
  user.quoted = 25;
  user.address = FidoAddress{2, 5020, 1, 5};
  return user;
}

// The setter takes the top value and a zero-based index, so index 0 prints as @num 1.
TEST_F(ReportTemplateTest, TotalLineVariablesWithBarWidthFromLineLength) {
  auto tpl = Load({"#define bytotallist", "@assign @linelength 10",
                   "@num|@username|@usermessagesfrom|@usermessagesto|@usertotalmessages|"
                   "@usersize|@userquote|@useraddress|@linebytotal",
                   "#end"});
  tpl->SetTotalLineVariables(MakeUser(), 10, 0);
  EXPECT_EQ(Render(*tpl, "bytotallist"),
            Crlf({"1|Bob Smith|3|2|5|1234567|12.5%|2:5020/1.5|" + Bars(5)}));
}

// The user has 5 messages against a top of 10, so the default length 42 gives 21 cells. An empty
// value falls back to that default, but an unreadable one means width 0, shown as a single
// different byte. Length 1000 would give 500 cells by the same sum, yet the bar stops at 108.
TEST_F(ReportTemplateTest, BarWidthDefaultsAndOddLineLengths) {
  struct {
    std::vector<std::string> list;  // lines of bytotallist before the bar line
    std::string bar;
  } cases[] = {
      {{}, Bars(21)},                                // default 42
      {{"@assign @linelength"}, Bars(21)},           // empty value: default
      {{"@assign @linelength abc"}, "\xDA"},         // no number: width 0
      {{"@assign @linelength 3000000000"}, "\xDA"},  // beyond 32 bits: 0
      {{"@assign @linelength 1000"}, Bars(108)},
      {{"@assign @w 8", "@assign @linelength @w"}, "\xDA"},  // read unexpanded: 0
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = {"#define bytotallist"};
    lines.insert(lines.end(), c.list.begin(), c.list.end());
    lines.push_back("@linebytotal");
    lines.push_back("#end");
    auto tpl = Load(lines);
    tpl->SetTotalLineVariables(MakeUser(), 10, 0);
    EXPECT_EQ(Render(*tpl, "bytotallist"), Crlf({c.bar})) << c.list.size();
  }
}

// One setter call prepares both bars, each with the length from its own list: 20 * 2 / 4 = 10 and
// 30 * 2 / 4 = 15.
TEST_F(ReportTemplateTest, WriterReaderBarsUseTheirOwnSections) {
  auto tpl =
      Load({"#define topwriterslist", "@assign @linelength 20", "@num @username @linefrom", "#end",
            "#define topreaderslist", "@assign @linelength 30", "@usermessagesto @lineto", "#end"});
  UserEntry user = MakeUser();
  user.written = 2;
  tpl->SetWriterReaderLineVariables(user, 4, 6);
  EXPECT_EQ(Render(*tpl, "topwriterslist"), Crlf({"7 Bob Smith " + Bars(10)}));
  // Rendering the list ran its @assign again; the setter had removed it.
  tpl->SetWriterReaderLineVariables(user, 4, 6);
  // Removing the symbol keeps a length assigned by one list from reaching a list that sets none.
  EXPECT_EQ(tpl->evaluator().FindSymbol("@linelength"), nullptr);
  EXPECT_EQ(Render(*tpl, "topreaderslist"), Crlf({"2 " + Bars(15)}));
}

// The writers' length gives 20 * 3 / 4 = 15. It must not carry over to the readers' bar, which
// uses the default: 42 * 2 / 4 = 21.
TEST_F(ReportTemplateTest, ReaderBarDefaultsWithoutReaderSection) {
  auto tpl =
      Load({"#define topwriterslist", "@assign @linelength 20", "@linefrom|@lineto", "#end"});
  UserEntry user = MakeUser();
  tpl->SetWriterReaderLineVariables(user, 4, 0);
  EXPECT_EQ(Render(*tpl, "topwriterslist"), Crlf({Bars(15) + "|" + Bars(21)}));
}

TEST_F(ReportTemplateTest, SizeSubjectDayAndWeekdayLines) {
  auto tpl = Load({"#define topsizeslist", "@num @username @usersize @userquote @linesize", "#end",
                   "#define topsubjectslist", "@num [@subjectline] @subjecttotal", "#end",
                   "#define bydayslist", "@num @statdate @statdateday.@statdatemonth.@statdateyear",
                   "@datemessages @lineday", "#end", "#define bydayofweeklist",
                   "@num @dayofweek @dowmsgs @linedow", "#end"});
  UserEntry user = MakeUser();
  user.quoted = 0;
  // The user's bytes equal the top, so this bar has its full default width of 34.
  tpl->SetSizeLineVariables(user, 1234567, 2);
  EXPECT_EQ(Render(*tpl, "topsizeslist"), Crlf({"3 Bob Smith 1234567 00.0% " + Bars(34)}));

  SubjectEntry subject{" ", 9};
  tpl->SetSubjectLineVariables(subject, 9, 0);
  EXPECT_EQ(Render(*tpl, "topsubjectslist"), Crlf({"1 [ ] 9"}));

  DayEntry day{5, 3, 2001, 7};
  const int32_t julian = JulianDay(5, 3, 2001);
  // @num is the index plus one here too, so passing the Julian day as index prints that day number
  // plus one.
  tpl->SetDayLineVariables(day, 14, julian);
  // @statdate is set only when the template defines it.
  EXPECT_EQ(Render(*tpl, "bydayslist"),
            Crlf({std::to_string(julian + 1) + " @statdate 05.03.01", "7 " + Bars(31)}));
  // Defining the variable is not enough; the setter must run again to fill it. "@statdate" also
  // begins "@statdateday", but it is defined later, and the longer names still expand.
  tpl->evaluator().DefineVariable("@statdate", "");
  tpl->SetDayLineVariables(day, 14, julian);
  EXPECT_EQ(Render(*tpl, "bydayslist"),
            Crlf({std::to_string(julian + 1) + " 05.03.01 05.03.01", "7 " + Bars(31)}));

  tpl->SetWeekdayLineVariables(3, 6, 2);
  EXPECT_EQ(Render(*tpl, "bydayofweeklist"), Crlf({"3 Tue 3 " + Bars(32)}));
  tpl->SetWeekdayLineVariables(0, 0, 0);
  EXPECT_EQ(Render(*tpl, "bydayofweeklist"), Crlf({"1 Sun 0 "}));  // no bar without a top
}

// Setters do not bring back a variable the template destroyed, so its name is printed as plain
// text. The footer still sees the values of the last entry set.
TEST_F(ReportTemplateTest, DestroyedLineVariableStaysDestroyed) {
  auto tpl = Load({"#define topwritersheader", "@destroy @username", "#end",
                   "#define topwriterslist", "@username @usermessagesfrom", "#end",
                   "#define topwritersfooter", "last: @usermessagesfrom", "#end"});
  StringReportOutput out;
  tpl->RenderSection(out, tpl->FindSection("topwritersheader"));
  tpl->SetWriterReaderLineVariables(MakeUser(), 3, 0);
  EXPECT_EQ(Render(*tpl, "topwriterslist"), Crlf({"@username 3"}));
  EXPECT_EQ(Render(*tpl, "topwritersfooter"), Crlf({"last: 3"}));
}

// A list written the way the report does it: the setter (which runs the
// list section silently) and then the rendering, for every entry.
TEST_F(ReportTemplateTest, FunctionLinesInListsRunTwicePerLine) {
  auto tpl = Load({"#define bytotalheader", "@assign @x >", "#end", "#define bytotallist",
                   "@numformat @usersize", "@usersize", "@assign @from @usermessagesfrom",
                   "@numformat @from", "@from", "@convsize @usermessagesto 6", "@usermessagesto",
                   "@addf @x abc", "@x", "#end"});
  StringReportOutput out;
  tpl->RenderSection(out, tpl->FindSection("bytotalheader"));
  UserEntry user = MakeUser();
  user.written = 1234567;
  user.received = 1234567;
  tpl->SetTotalLineVariables(user, 10, 0);
  // The silent run turns @usersize into "1,234,567", and formatting that again gives "0". @from
  // survives because each run assigns it afresh before formatting. @x is set only in the header,
  // so it gains "abc" once per run.
  EXPECT_EQ(Render(*tpl, "bytotallist"), Crlf({"0", "1,234,567", "0b", ">abcabc"}));
  tpl->SetTotalLineVariables(user, 10, 1);
  // The setter restored @usersize, so the second entry prints the same "0", whereas @x keeps its
  // earlier text and now holds four additions.
  EXPECT_EQ(Render(*tpl, "bytotallist"), Crlf({"0", "1,234,567", "0b", ">abcabcabcabc"}));
}

}  // namespace
}  // namespace zendra
