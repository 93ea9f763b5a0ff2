/*
 * Writes small configuration texts to a file, loads them through StatConfig, and checks both the
 * settings that result and the exact bytes of the messages. The fixture's Load does this for
 * nearly every test: it makes a new StatConfig whose messages are gathered in a string, and
 * returns only what stands between the opening and closing lines. A test then reads the settings
 * from the same config_ object, which the next Load replaces. The tests for a missing file and for
 * the default file name build their own StatConfig, because Load expects success and a given path.
 */
#include "config/stat_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "util/file_system.h"
#include "util/text.h"
#include "util/thread_pool.h"

namespace zendra {
namespace {

const std::string kBranch = "\xC3\xC4";
const std::string kDone = "\xC0\xC4 done.\r\n";
const std::string kDefaultDescription = "Statistics group";

// The name is the group's description in upper case when it has one, otherwise its patterns: "My
// echo" is shown as "MY ECHO", while a group without a description is shown as "R50". The message
// appears at an end line when no template is set, so tests that want no such output put a template
// line into their groups.
std::string NoTemplateLines(const std::string& name) {
  return kBranch + " Template file name not defined for group [" + name + "].\r\n" +
         "\xB3  \xC0\xC4 File ~Default.Tpl~ will be used as template file.\r\n";
}

class StatConfigTest : public ::testing::Test {
 protected:
  // The text under this id becomes the description of a group that gives none of its own.
  StatConfigTest() { lang_.Add(30062, kDefaultDescription); }

  // Writes the configuration file and loads it, its messages going to a
  // string rather than the console, and returns the messages after the
  // loading line and before the closing "done" line (both of which are
  // checked here).
  std::string Load(std::string_view contents) {
    // Each call writes to the same path, so a test can call Load repeatedly and the expected
    // messages can name one fixed file.
    const std::string path = dir_.PathOf("zendra.cfg");
    EXPECT_TRUE(test::WriteTestFile(path, contents));
    // Without this, the messages of an earlier Load in the same test would stand before the
    // loading line and fail the comparison below.
    messages_.clear();
    // A new object for each Load keeps settings from carrying over between the rows of a table. It
    // also destroys the previous one, so a reference taken from group() or posting() must not be
    // used after the next Load. The sink stays in use after loading: what CheckUsable prints is
    // appended to messages_ too.
    config_ = std::make_unique<StatConfig>(
        lang_, [this](std::string_view text) { messages_.append(text); });
    read_ = config_->Load(path);
    const std::string& out = messages_;
    const std::string loading = "Loading configuration from \"" + path + "\"... \r\n";
    EXPECT_EQ(out.substr(0, loading.size()), loading);
    EXPECT_TRUE(out.ends_with(kDone)) << out;
    EXPECT_TRUE(read_);
    // The EXPECT checks above do not leave the function. If the output is shorter than its two
    // fixed lines, the unsigned subtraction below would wrap round, or substr would throw, so the
    // whole text is returned for the failure report instead.
    if (out.size() < loading.size() + kDone.size()) return out;
    return out.substr(loading.size(), out.size() - loading.size() - kDone.size());
  }

  const std::vector<std::unique_ptr<StatGroup>>& groups() const { return config_->groups(); }
  // An index beyond the last group throws here, which fails the test, instead of reading past the
  // end of the vector.
  const StatGroup& group(size_t i) const { return *config_->groups().at(i); }

  // The line under "Area is not defined." that names the keyword.
  std::string StandsBeforeDefine(const std::string& keyword, int line) const {
    return "\xB3  \xC0\xC4 \"" + keyword + "\" at line: " + std::to_string(line) + " of \"" +
           dir_.PathOf("zendra.cfg") + "\" stands before any define.\r\n";
  }

  test::TempDir dir_;
  LangTable lang_;
  std::string messages_;
  std::unique_ptr<StatConfig> config_;
  bool read_ = false;
};

TEST_F(StatConfigTest, ReadsGlobalsAndAFullGroup) {
  // The lines end in \r\n as in a file from DOS or Windows, and the values checked below must come
  // out without the \r.
  const std::string out = Load(
      "AreaFile Squish C:\\Squish\\Squish.Cfg\r\n"
      "DataFile stat.dat\r\n"
      "TemplatePath C:\\Tpl\r\n"
      "define r50.* ~b\r\n"
      "  description \"Russian echoes\"\r\n"
      "  template \"R50.Tpl\"\r\n"
      "  out c:\\www\\r50.txt\r\n"
      "  usedatafile\r\n"
      "  bydays\r\n"
      "  bytime\r\n"
      "  bydayofweek\r\n"
      "  skipmessageifdateaftercurrent\r\n"
      "  byfrom 10\r\n"
      "  byto +20\r\n"
      "  bysubjects $1F\r\n"
      "  bysize -1\r\n"
      "  bytotal 40\r\n"
      "  statperiod month 1\r\n"
      "end\r\n");
  EXPECT_EQ(out, "");
  EXPECT_EQ(config_->area_file_type(), "Squish");
  EXPECT_EQ(config_->area_file_path(), "C:\\Squish\\Squish.Cfg");
  EXPECT_EQ(config_->data_file(), "stat.dat");
  // A backslash is added because the configured path ends in no separator.
  EXPECT_EQ(config_->template_path(), "C:\\Tpl\\");
  // The text has 19 lines, and the count stays at the last one after loading.
  EXPECT_EQ(config_->line_number(), 19);
  ASSERT_EQ(groups().size(), 1u);
  const StatGroup& g = group(0);
  // The define patterns are upper-cased, while the description, the file names and the area file
  // type keep the case they were written in.
  EXPECT_EQ(g.echotag, "R50.* ~B");
  EXPECT_EQ(g.description, "Russian echoes");
  EXPECT_EQ(g.template_name, "R50.Tpl");
  EXPECT_EQ(g.out, "c:\\www\\r50.txt");
  EXPECT_TRUE(g.use_data_file && g.by_days && g.by_time && g.by_day_of_week &&
              g.skip_message_if_date_after_current);
  EXPECT_EQ(g.by_from, 10);
  EXPECT_EQ(g.by_to, 20);
  // A dollar sign introduces a hexadecimal number: $1F is 1 * 16 + 15 = 31. The signs in "+20" and
  // "-1" are accepted as well.
  EXPECT_EQ(g.by_subjects, 31);
  EXPECT_EQ(g.by_size, -1);
  EXPECT_EQ(g.by_total, 40);
  EXPECT_EQ(g.period_kind, PeriodKind::kMonth);
  EXPECT_EQ(g.period_count, 1);
  // Loading only records the patterns. Areas join a group later, when an importer offers them, so
  // the list is still empty here.
  EXPECT_TRUE(g.areas.empty());
  EXPECT_TRUE(g.aliases.empty());
}

TEST_F(StatConfigTest, EmptyFileGetsDefaults) {
  EXPECT_EQ(Load(""), "");
  EXPECT_TRUE(groups().empty());
  EXPECT_EQ(config_->area_file_type(), "");
  EXPECT_EQ(config_->area_file_path(), "");
  EXPECT_EQ(config_->data_file(), "Zendra.Dat");
  // The default path ends in a slash, unlike a templatepath value, which has a backslash added
  // when it lacks a separator.
  EXPECT_EQ(config_->template_path(), CurrentDirectory() + "/");
}

TEST_F(StatConfigTest, NewsPrefixes) {
  EXPECT_EQ(Load("areafile newsspool /var/spool/news\n"), "");
  // The flag is set by the presence of a newsprefix line, not by its words. It has to be separate
  // from the list, because a bare newsprefix line is also a setting and leaves the list empty.
  EXPECT_FALSE(config_->news_naming().configured);
  EXPECT_EQ(Load("newsprefix fido7.\tfido.ger. \n"), "");
  EXPECT_TRUE(config_->news_naming().configured);
  EXPECT_EQ(config_->news_naming().prefixes, (std::vector<std::string>{"fido7.", "fido.ger."}));
  // Without a word: every name whole.
  EXPECT_EQ(Load("NewsPrefix\n"), "");
  EXPECT_TRUE(config_->news_naming().configured);
  EXPECT_TRUE(config_->news_naming().prefixes.empty());
}

// Zero and negative numbers are accepted and mean one thread for each processor. A word that is no
// number gives the same result but is reported. A bare "threads" is reported too and leaves the 2
// of the line before it in force.
TEST_F(StatConfigTest, ThreadsDefaultToTheProcessors) {
  const struct {
    const char* text;
    int threads;
    bool mistake;
  } cases[] = {
      {"threads 3\r\n", 3, false},
      {"THREADS 1\r\n", 1, false},
      {"", CoreCount(), false},
      {"threads 0\r\n", CoreCount(), false},
      {"threads -2\r\n", CoreCount(), false},
      {"threads many\r\n", CoreCount(), true},
      {"threads 2\r\nthreads\r\n", 2, true},
  };
  for (const auto& c : cases) {
    // A mistake is recognised by its message, so a row without one must load in silence.
    EXPECT_EQ(Load(c.text).empty(), !c.mistake) << c.text;
    EXPECT_EQ(config_->threads(), c.threads) << c.text;
  }
  EXPECT_GE(CoreCount(), 1);
}

TEST_F(StatConfigTest, SmbTimeZoneIsAnOffsetOrLocal) {
  const struct {
    const char* text;
    // An offset in minutes: -0530 is -(5 * 60 + 30) = -330. No value stands both for "local" and
    // for a file without the keyword, which is why "local" can undo an earlier +0100. The sign may
    // be left out, but "+1" has too few digits and "+0160" has 60 minutes, one more than an hour's
    // last, so both are refused.
    std::optional<int> zone;
    bool mistake;
  } cases[] = {
      {"", std::nullopt, false},
      {"smbtimezone +0100\r\n", 60, false},
      {"SmbTimeZone -0530\r\n", -330, false},
      {"smbtimezone 0200\r\n", 120, false},
      {"smbtimezone +0100\r\nsmbtimezone local\r\n", std::nullopt, false},
      {"smbtimezone +1\r\n", std::nullopt, true},
      {"smbtimezone +0160\r\n", std::nullopt, true},
      {"smbtimezone CET\r\n", std::nullopt, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Load(c.text).empty(), !c.mistake) << c.text;
    EXPECT_EQ(config_->smb_time_zone(), c.zone) << c.text;
  }
}

TEST_F(StatConfigTest, CommentsOnlyInColumnOne) {
  const std::string out = Load(
      "% comment\n"
      "/ comment\n"
      "; comment\n"
      "\n"
      "   % not a comment\n"
      "   \n"
      "\tdatafile x.dat\n");
  EXPECT_EQ(out, kBranch + " Unknown keyword \"%\" at line: 5.\r\n" + kBranch +
                     " Unknown keyword \"\" at line: 6.\r\n");
  EXPECT_EQ(config_->data_file(), "x.dat");
  EXPECT_EQ(config_->line_number(), 7);
}

TEST_F(StatConfigTest, UnknownKeywordShowsTheWordAsWritten) {
  // Keywords ignore case; the message shows the word up to the first space.
  const std::string out = Load(
      "DEFINE R50\n"
      "ByFrom 5\n"
      "Colour Red\n"
      "bogus\tx y\n"
      "End\n");
  // A tab separates a keyword from its value elsewhere, but the word in this message ends only at
  // a space, so the fourth line is shown as "bogus\tx". The unknown lines neither close the group
  // nor undo the byfrom line before them.
  EXPECT_EQ(out, kBranch + " Unknown keyword \"Colour\" at line: 3.\r\n" + kBranch +
                     " Unknown keyword \"bogus\tx\" at line: 4.\r\n" + NoTemplateLines("R50"));
  ASSERT_EQ(groups().size(), 1u);
  EXPECT_EQ(group(0).by_from, 5);
}

TEST_F(StatConfigTest, GroupKeywordsOutsideAGroup) {
  struct Case {
    const char* keyword;
    // The first line of the message ends in \r\n for some keywords and in \n\r for others. The
    // comparison is byte for byte, so the table records which one belongs to which keyword.
    const char* line_end;
  };
  const Case cases[] = {
      {"usedatafile", "\r\n"},      {"out x", "\n\r"},    {"description \"x\"", "\n\r"},
      {"statperiod *", "\n\r"},     {"byfrom 1", "\n\r"}, {"byto 1", "\n\r"},
      {"bysubjects 1", "\n\r"},     {"bysize 1", "\r\n"}, {"bydays", "\r\n"},
      {"bydayofweek", "\r\n"},      {"bytime", "\r\n"},   {"bytotal 1", "\r\n"},
      {"template x", "\r\n"},       {"alias x", "\r\n"},  {"skipmessageifdateaftercurrent", "\r\n"},
      {"outcharset UTF-8", "\r\n"}, {"end", "\r\n"},
  };
  for (const Case& c : cases) {
    // The message names the keyword without its value: for "out x" it shows "out".
    const std::string keyword = ExtractWord(1, c.keyword, kBlanks);
    EXPECT_EQ(Load(std::string(c.keyword) + "\n"),
              kBranch + " Area is not defined." + c.line_end + StandsBeforeDefine(keyword, 1))
        << c.keyword;
    // A group keyword on its own never starts a group; only a define with patterns does.
    EXPECT_TRUE(groups().empty()) << c.keyword;
  }
}

TEST_F(StatConfigTest, CharacterSets) {
  EXPECT_EQ(Load(""), "");
  EXPECT_EQ(config_->report_charset().name, "CP866");
  EXPECT_FALSE(config_->converts_names());
  EXPECT_EQ(config_->input_charset().name, "CP866");
  EXPECT_EQ(config_->console_charset().name, "CP866");
  // Without an areacharset line the answer is null, not the input character set, so a caller can
  // tell that nothing was named for the area.
  EXPECT_EQ(config_->AreaCharset(EchoArea{"RU.GATE", "Jru", 'K'}), nullptr);

  // inputcharset follows the report charset unless it is named.
  EXPECT_EQ(Load("charset cp1251\n"), "");
  // Naming a character set turns name conversion on; with the CP866 default above it is off.
  EXPECT_TRUE(config_->converts_names());
  EXPECT_EQ(config_->report_charset().name, "CP1251");
  EXPECT_EQ(config_->input_charset().name, "CP1251");

  // On an areacharset line the last word is the character set and the words before it are
  // patterns, any one of which is enough. The first such line therefore selects areas by the tag
  // RU.GATE or by the group letter K.
  const std::string out = Load(
      "Charset LATIN-1\n"
      "inputcharset IBMPC\n"
      "consolecharset CP437\n"
      "areacharset ^RU\\.GATE$ ~k KOI8-R\n"
      "areacharset\tRU\\. UTF-8\n"
      "define R50\n"
      "outcharset utf-8\n"
      "end\n"
      "define SU\n"
      "end\n");
  EXPECT_EQ(out, NoTemplateLines("R50") + NoTemplateLines("SU"));
  EXPECT_EQ(config_->report_charset().name, "LATIN-1");
  // IBMPC is another name for CP437, so the name handed to iconv is compared rather than the word
  // that was written.
  EXPECT_EQ(config_->input_charset().iconv, "CP437");
  EXPECT_EQ(config_->console_charset().name, "CP437");
  ASSERT_EQ(groups().size(), 2u);
  // Comparing pointers works because a group refers to the same entry that FindCharset returns,
  // not to a copy.
  EXPECT_EQ(group(0).out_charset, FindCharset("UTF-8"));
  // A group without an outcharset line stays null and does not receive the report's LATIN-1 here.
  EXPECT_EQ(group(1).out_charset, nullptr);
  struct Case {
    EchoArea area;
    std::string_view charset;  // empty: none
  };
  const Case cases[] = {
      {{"ru.gate", "", 0}, "KOI8-R"},  // the first line that selects the area
      {{"RU.OTHER", "", 0}, "UTF-8"}, {{"SU.GATE", "", 'K'}, "KOI8-R"},
      {{"SU.GATE", "", 'k'}, ""},  // patterns are upper-cased, as in define
      {{"R50", "", 0}, ""},
  };
  for (const Case& c : cases) {
    const Charset* charset = config_->AreaCharset(c.area);
    EXPECT_EQ(charset == nullptr ? "" : charset->name, c.charset) << c.area.tag;
  }
}

TEST_F(StatConfigTest, UnknownCharacterSetsChangeNothing) {
  const std::string out = Load(
      "charset UTF-8\n"
      "charset UTF8\n"
      "inputcharset\n"
      "consolecharset x\n"
      "areacharset RU.* KOI8\n"
      "areacharset KOI8-R\n"
      "define R50\n"
      "outcharset \"\"\n"
      "end\n");
  EXPECT_EQ(out, kBranch + " Unknown character set \"UTF8\" at line: 2.\r\n" + kBranch +
                     " Unknown character set \"\" at line: 3.\r\n" + kBranch +
                     " Unknown character set \"x\" at line: 4.\r\n" + kBranch +
                     " Unknown character set \"KOI8\" at line: 5.\r\n" + kBranch +
                     " Echotag is not defined at line 6.\r\n" + kBranch +
                     " Unknown character set \"\" at line: 8.\r\n" + NoTemplateLines("R50"));
  EXPECT_EQ(config_->report_charset().name, "UTF-8");
  EXPECT_EQ(config_->input_charset().name, "UTF-8");
  EXPECT_EQ(config_->console_charset().name, "CP866");
  EXPECT_EQ(config_->AreaCharset(EchoArea{"RU.X", "", 0}), nullptr);
  EXPECT_EQ(group(0).out_charset, nullptr);
}

TEST_F(StatConfigTest, DefineRules) {
  const std::string out = Load(
      "define\n"                 // line 1: no patterns
      "define \"\"\n"            // line 2: quotes only
      "define r50.*\tsu.* ~a\n"  // tabs separate patterns too
      "end\n"
      "define \"r50\"\n"  // the quotes stay in the pattern
      "end\n"
      "  define r51\n"  // indented: the keyword becomes a pattern
      "end\n");
  // Quotes count differently in the two checks. A define holding only quotes has no patterns and
  // is refused, but the quotes around r50 stay in the stored pattern. These two refusals end in
  // \n\r, unlike the same message for an areacharset line.
  EXPECT_EQ(out, kBranch + " Echotag is not defined at line 1.\n\r" + kBranch +
                     " Echotag is not defined at line 2.\n\r" + NoTemplateLines("R50.*\tSU.* ~A") +
                     NoTemplateLines("\"R50\"") + NoTemplateLines("DEFINE R51"));
  ASSERT_EQ(groups().size(), 3u);
  EXPECT_EQ(group(0).echotag, "R50.*\tSU.* ~A");
  EXPECT_EQ(group(1).echotag, "\"R50\"");
  EXPECT_EQ(group(2).echotag, "DEFINE R51");
}

// The bare define is refused before the current group is given up, so byfrom and template still
// reach R50 and the end line adds it.
TEST_F(StatConfigTest, DefineWithoutPatternsKeepsTheCurrentGroup) {
  Load(
      "define R50\n"
      "define\n"
      "byfrom 7\n"
      "template t\n"
      "end\n");
  ASSERT_EQ(groups().size(), 1u);
  EXPECT_EQ(group(0).echotag, "R50");
  EXPECT_EQ(group(0).by_from, 7);
}

// A group is added to the list by its end line. FIRST is given up when SECOND is defined and THIRD
// when the file ends, so neither is there.
TEST_F(StatConfigTest, GroupWithoutEndIsDropped) {
  Load(
      "define FIRST\n"
      "byfrom 1\n"
      "define SECOND\n"
      "template t\n"
      "end\n"
      "define THIRD\n"
      "template t\n");
  ASSERT_EQ(groups().size(), 1u);
  EXPECT_EQ(group(0).echotag, "SECOND");
  // SECOND starts from fresh values: the byfrom 1 of the abandoned FIRST does not leak into it.
  EXPECT_EQ(group(0).by_from, 0);
}

TEST_F(StatConfigTest, EndAppliesDefaultsAndKeepsTheGroupCurrent) {
  const std::string out = Load(
      "define A\n"
      "description \"My echo\"\n"
      "end\n"
      "byfrom 3\n"  // still changes group A
      "template a.tpl\n"
      "end\n"  // A is not added twice
      "define B\n"
      "end\n"
      "define C\n"
      "template c.tpl\n"
      "end\n");
  // The message for A comes from its first end, where no template was set yet. At its second end
  // the template is a.tpl, so nothing is printed again.
  EXPECT_EQ(out, NoTemplateLines("MY ECHO") + NoTemplateLines("B"));
  ASSERT_EQ(groups().size(), 3u);
  EXPECT_EQ(group(0).echotag, "A");
  EXPECT_EQ(group(0).by_from, 3);
  EXPECT_EQ(group(0).template_name, "a.tpl");
  EXPECT_EQ(group(0).description, "My echo");
  // B has neither a template nor a description, so its end line fills in both defaults. C names
  // its template, and only the description is filled in.
  EXPECT_EQ(group(1).template_name, "Default.Tpl");
  EXPECT_EQ(group(1).description, kDefaultDescription);
  EXPECT_EQ(group(2).template_name, "c.tpl");
  EXPECT_EQ(group(2).description, kDefaultDescription);
}

TEST_F(StatConfigTest, DescriptionForms) {
  Load(
      "define A\n"
      "description \"Two  words\" and more\n"
      "end\n"
      "define B\n"
      "description My echo\n"  // no quotes: no description
      "end\n"
      "define C\n"
      "description\n"  // no value: the default text at once
      "template t\n"
      "end\n"
      "define D\n"
      "description \"first\"\n"
      "description \"second\"\n"  // the later line wins
      "end\n");
  ASSERT_EQ(groups().size(), 4u);
  // Only the text between the quotes counts: the two blanks inside are kept, and the words after
  // the closing quote are dropped.
  EXPECT_EQ(group(0).description, "Two  words");
  EXPECT_EQ(group(1).description, kDefaultDescription);
  EXPECT_EQ(group(2).description, kDefaultDescription);
  EXPECT_EQ(group(3).description, "second");
}

TEST_F(StatConfigTest, NoDefaultDescriptionInTheLanguageFile) {
  // The table is emptied before Load, so there is no default text to give either to the bare
  // description line or to the end line.
  lang_ = LangTable();
  const std::string out = Load(
      "define r50\n"
      "description\n"
      "end\n");
  // With no description to show, the message falls back to the patterns in upper case.
  EXPECT_EQ(out, NoTemplateLines("R50"));
  ASSERT_EQ(groups().size(), 1u);
  EXPECT_FALSE(group(0).description.has_value());
}

TEST_F(StatConfigTest, EmptyValuesGiveNone) {
  Load(
      "datafile\n"
      "define A\n"
      "template a\n"
      "out o\n"
      "template\n"
      "out \"\"\n"
      "end\n");
  EXPECT_EQ(config_->data_file(), "Zendra.Dat");
  ASSERT_EQ(groups().size(), 1u);
  // The bare template line took back "a", so at the end line the group had no template and
  // received the default. In the same way the empty quotes took back the earlier out value.
  EXPECT_EQ(group(0).template_name, "Default.Tpl");
  EXPECT_FALSE(group(0).out.has_value());
}

TEST_F(StatConfigTest, Statperiod) {
  struct Case {
    const char* line;
    PeriodKind kind;
    int32_t count;
    // Dates are written here as year, month, day. A zero marks a part that was left out or is no
    // number: "1.x.2000" gives {2000, 0, 1}, and "31.12.y2k" gives {0, 12, 31}.
    PeriodDate from;
    PeriodDate to;
    bool refused;  // a mistake: the group is not run
  };
  // Day, month and year are each compared with their own bounds, not as one date. That is why
  // 25.12.2000-5.1.2001 is refused although the second date is later: the days run from 25 to 5
  // and the months from 12 to 1. The day must also exist in some month of the range: 31.1-31.3
  // passes because January has 31 days, while 31.4-31.4 fails because April has 30. The range is a
  // single word, so blanks around the dash cut off the second date.
  const Case cases[] = {
      {"statperiod year 1", PeriodKind::kYear, 1, {}, {}, false},
      {"statperiod Month\t3", PeriodKind::kMonth, 3, {}, {}, false},
      {"statperiod DAY 0", PeriodKind::kDay, 0, {}, {}, false},
      {"statperiod days 30", PeriodKind::kDays, 30, {}, {}, false},
      {"statperiod days", PeriodKind::kDays, 0, {}, {}, true},
      {"statperiod days x", PeriodKind::kDays, 0, {}, {}, true},
      {"statperiod \"year\" 2", PeriodKind::kYear, 2, {}, {}, false},
      {"statperiod *", PeriodKind::kAll, 0, {}, {}, false},
      {"statperiod 1.12.2000-31.12.2000",
       PeriodKind::kRange,
       0,
       {2000, 12, 1},
       {2000, 12, 31},
       false},
      {"statperiod 1.12-31.12", PeriodKind::kRange, 0, {0, 12, 1}, {0, 12, 31}, false},
      // Years count only when both dates have one.
      {"statperiod 1.12.2026-31.12", PeriodKind::kRange, 0, {2026, 12, 1}, {0, 12, 31}, false},
      {"statperiod 29.2-29.2", PeriodKind::kRange, 0, {0, 2, 29}, {0, 2, 29}, false},
      {"statperiod 31.1-31.3", PeriodKind::kRange, 0, {0, 1, 31}, {0, 3, 31}, false},
      // Ranges that select no day at all.
      {"statperiod 1.13.2026-31.12.2026",
       PeriodKind::kRange,
       0,
       {2026, 13, 1},
       {2026, 12, 31},
       true},
      {"statperiod 40.12-50.12", PeriodKind::kRange, 0, {0, 12, 40}, {0, 12, 50}, true},
      {"statperiod 0.0.0-0.0.0", PeriodKind::kRange, 0, {}, {}, true},
      {"statperiod 31.12.2026-1.12.2026",
       PeriodKind::kRange,
       0,
       {2026, 12, 31},
       {2026, 12, 1},
       true},
      {"statperiod 25.12.2000-5.1.2001", PeriodKind::kRange, 0, {2000, 12, 25}, {2001, 1, 5}, true},
      {"statperiod 1.1.2027-31.12.2026", PeriodKind::kRange, 0, {2027, 1, 1}, {2026, 12, 31}, true},
      {"statperiod 31.4-31.4", PeriodKind::kRange, 0, {0, 4, 31}, {0, 4, 31}, true},
      {"statperiod 1.12.2000 - 31.12.2000", PeriodKind::kRange, 0, {2000, 12, 1}, {}, true},
      {"statperiod 1.x.2000-31.12.y2k", PeriodKind::kRange, 0, {2000, 0, 1}, {0, 12, 31}, true},
      {"statperiod dayz 7", PeriodKind::kRange, 0, {}, {}, true},
      {"statperiod", PeriodKind::kRange, 0, {}, {}, true},
  };
  for (const Case& c : cases) {
    const std::string out = Load("define A\n" + std::string(c.line) + "\ntemplate t\nend\n");
    // A refused group stays in the list with whatever was parsed, so the kind, count and dates can
    // be checked for mistakes as well. An unknown word such as "dayz" leaves an empty range.
    ASSERT_EQ(groups().size(), 1u) << c.line;
    const StatGroup& g = group(0);
    EXPECT_EQ(g.refused, c.refused) << c.line;
    EXPECT_EQ(out.empty(), !c.refused) << c.line << out;
    EXPECT_EQ(g.period_kind, c.kind) << c.line;
    EXPECT_EQ(g.period_count, c.count) << c.line;
    EXPECT_EQ(g.period_from, c.from) << c.line;
    EXPECT_EQ(g.period_to, c.to) << c.line;
  }
}

TEST_F(StatConfigTest, Numbers) {
  struct Case {
    const char* value;
    int32_t number;
    bool refused;  // no number: the group is not run
  };
  // The whole word must be a number: "12x" is not read as 12. The last value does not fit into 32
  // bits, whose largest signed number is 2147483647, so it is refused rather than wrapped. Quotes
  // around a number are dropped, and $ff is 15 * 16 + 15 = 255.
  const Case cases[] = {{"25", 25, false},   {"abc", 0, true},    {"12x", 0, true},
                        {"-3", -3, false},   {"$ff", 255, false}, {"\"7\"", 7, false},
                        {"", 0, true},       {"99999999999", 0, true}};
  for (const Case& c : cases) {
    Load("define A\nbyfrom " + std::string(c.value) + "\ntemplate t\nend\n");
    ASSERT_EQ(groups().size(), 1u) << c.value;
    EXPECT_EQ(group(0).by_from, c.number) << c.value;
    EXPECT_EQ(group(0).refused, c.refused) << c.value;
  }
}

TEST_F(StatConfigTest, OptionalListsAndSkipfrom) {
  struct Case {
    const char* lines;
    int32_t programs;
    bool versions;
    int32_t nets;
    int32_t quoters;
    // The second number of a byquoters line. It is 5 when the line or that number is missing, and
    // an explicit 0 or $0 replaces it, so zero is not taken as "not given".
    int32_t minimum;
    int32_t pairs;
  };
  const Case cases[] = {
      {"", 0, false, 0, 0, 5, 0},
      {"byprograms 10\nbynets 7\nbyquoters 5\nbyfromto 3\n", 10, false, 7, 5, 5, 3},
      {"byprograms 10 VERSIONS\nbyquoters 5 12\n", 10, true, 0, 5, 12, 0},
      {"byprograms\t4\tversions\nbyquoters 5 $0\n", 4, true, 0, 5, 0, 0},
      {"byprograms 4\nbyquoters 2 0\n", 4, false, 0, 2, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Load("define A\n" + std::string(c.lines) + "template t\nend\n"), "") << c.lines;
    ASSERT_EQ(groups().size(), 1u) << c.lines;
    const StatGroup& g = group(0);
    EXPECT_EQ(g.by_programs, c.programs) << c.lines;
    EXPECT_EQ(g.by_programs_versions, c.versions) << c.lines;
    EXPECT_EQ(g.by_nets, c.nets) << c.lines;
    EXPECT_EQ(g.by_quoters, c.quoters) << c.lines;
    EXPECT_EQ(g.by_quoters_minimum, c.minimum) << c.lines;
    EXPECT_EQ(g.by_from_to, c.pairs) << c.lines;
  }

  // A skipfrom pattern is the rest of the line, blanks inside kept.
  Load("define A\nskipfrom ^Zendra Robot$\nSKIPFROM\t  Rules \t\nskipfrom   \ntemplate t\nend\n");
  // Three lines give two patterns: the one holding only blanks adds nothing, and "Rules" loses the
  // blanks on both sides.
  EXPECT_EQ(group(0).skip_from, (std::vector<std::string>{"^Zendra Robot$", "Rules"}));
  EXPECT_EQ(Load("skipfrom x\n"),
            kBranch + " Area is not defined.\r\n" + StandsBeforeDefine("skipfrom", 1));
}

TEST_F(StatConfigTest, Templatepath) {
  struct Case {
    const char* line;
    const char* path;
  };
  // A backslash is added unless the value already ends in a slash or a backslash. The rule does
  // not look at the separators inside the path, so /usr/share/zendra gets a backslash too, and a
  // bare templatepath becomes a single backslash.
  const Case cases[] = {
      {"templatepath C:\\Tpl", "C:\\Tpl\\"},
      {"templatepath C:/Tpl/", "C:/Tpl/"},
      {"templatepath C:\\Tpl\\", "C:\\Tpl\\"},
      {"templatepath /usr/share/zendra", "/usr/share/zendra\\"},
      {"templatepath", "\\"},
  };
  for (const Case& c : cases) {
    Load(std::string(c.line) + "\n");
    EXPECT_EQ(config_->template_path(), c.path) << c.line;
  }
}

TEST_F(StatConfigTest, Areafile) {
  struct Case {
    const char* line;
    const char* type;
    const char* path;
  };
  // The type loses its quotes but keeps its letter case, and the path may be left out, which gives
  // an empty one. Blanks before and after the path are not part of it.
  const Case cases[] = {
      {"areafile fidoconfig", "fidoconfig", ""},
      {"areafile \"FastEcho\" C:\\FE\\FASTECHO.CFG", "FastEcho", "C:\\FE\\FASTECHO.CFG"},
      {"areafile  squish   /fido/squish.cfg  ", "squish", "/fido/squish.cfg"},
      // Tabs separate the path as well as the type.
      {"areafile\tsquish\t/fido/squish.cfg", "squish", "/fido/squish.cfg"},
  };
  for (const Case& c : cases) {
    Load(std::string(c.line) + "\n");
    EXPECT_EQ(config_->area_file_type(), c.type) << c.line;
    EXPECT_EQ(config_->area_file_path(), c.path) << c.line;
  }
}

TEST_F(StatConfigTest, Aliases) {
  Load(
      "define A\n"
      "alias Vasya Pupkin,VASYA,,\"Pupkin V\"\n"
      "alias \"\",X\n"
      "template t\n"
      "end\n");
  ASSERT_EQ(groups().size(), 1u);
  // The two alias lines go into one flat list. On the first, the leading name keeps its case, the
  // later names are lower-cased, and the empty item between the two commas is dropped. The second
  // adds X in its own case, followed by an empty entry.
  EXPECT_EQ(group(0).aliases,
            (std::vector<std::string>{"Vasya Pupkin", "vasya", "pupkin v", "X", ""}));
}

TEST_F(StatConfigTest, LongLinesAreCutAndLineNumbersWrap) {
  std::string text = "define " + std::string(300, 'r') + "\nend\n";
  // 65535 more lines bring the count back to 1 at the unknown keyword.
  for (int i = 0; i < 65534; ++i) text += "\n";
  text += "oops\n";
  const std::string out = Load(text);
  // A line is cut to 255 characters. "define " takes 7 of them, which leaves 255 - 7 = 248 of the
  // 300 letters.
  const std::string tag(248, 'R');
  EXPECT_EQ(out, NoTemplateLines(tag) + kBranch + " Unknown keyword \"oops\" at line: 1.\r\n");
  ASSERT_EQ(groups().size(), 1u);
  EXPECT_EQ(group(0).echotag, tag);
  EXPECT_EQ(config_->line_number(), 1);
}

TEST_F(StatConfigTest, MessagesGoToTheGivenSinkOnly) {
  // The capture must exist before Load runs. It proves that a given sink replaces the console and
  // that nothing is printed twice.
  test::ConsoleCapture capture;
  EXPECT_EQ(Load("oops\n"), kBranch + " Unknown keyword \"oops\" at line: 1.\r\n");
  EXPECT_EQ(capture.Take(), "");
}

TEST_F(StatConfigTest, FileThatCannotBeOpened) {
  const std::string path = dir_.PathOf("missing.cfg");
  test::ConsoleCapture capture;
  // Without a sink the messages go to the console. The object is built here because the fixture's
  // Load writes the file first and expects it to be read.
  StatConfig config(lang_);
  EXPECT_FALSE(config.Load(path));
  // The closing line is printed even after a failure, and the usage text follows it.
  EXPECT_EQ(capture.Take(), "Loading configuration from \"" + path + "\"... \r\n" + kBranch +
                                " Unable to open configuration file.\r\n" + kDone +
                                "Usage: Zendra [<ConfigFile>]\r\n"
                                "       ConfigFile - configuration file name.\r\n");
  EXPECT_TRUE(config.groups().empty());
  // After a failed load the object can still be asked for its settings and gives the defaults.
  EXPECT_EQ(config.data_file(), "Zendra.Dat");
}

TEST_F(StatConfigTest, EmptyNameReadsZendraCfgFromTheCurrentDirectory) {
  // Found without regard to case, as a configuration copied from another
  // system may be named ZENDRA.CFG.
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("ZENDRA.CFG"), "datafile here.dat\n"));
  // The working directory belongs to the whole process, so it has to be put back for the tests
  // that run afterwards.
  const std::string previous = CurrentDirectory();
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  std::string out;
  {
    test::ConsoleCapture capture;
    StatConfig config(lang_);
    // The checks in this block are EXPECT, which carry on after a failure. An ASSERT would leave
    // the test before the directory is restored below.
    EXPECT_TRUE(config.Load(""));
    // The name reported is the built-in default, not the spelling ZENDRA.CFG found on disk, and
    // the loading line shows the same one.
    EXPECT_EQ(config.file_name(), "Zendra.Cfg");
    EXPECT_EQ(config.data_file(), "here.dat");
    EXPECT_EQ(config.template_path(), dir_.path() + "/");
    out = capture.Take();
  }
  ASSERT_EQ(chdir(previous.c_str()), 0);
  EXPECT_EQ(out, "Loading configuration from \"Zendra.Cfg\"... \r\n" + kDone);
}

}  // namespace
}  // namespace zendra

namespace zendra {
namespace {

TEST_F(StatConfigTest, ReadsThePostingKeywords) {
  const std::string out = Load(
      "Address 2:5020/1.7\r\n"
      "Origin \"Zendra Station, Moscow\"\r\n"
      "EchoTossLog /var/log/fido/echotoss.log\r\n"
      "PostPkt /var/spool/fido/in\r\n"
      "PktPassword Secret\r\n"
      "MsgidFile /var/spool/fido/zendra.msgid\r\n"
      "define R50\r\n"
      "  post R50.STAT\r\n"
      "  POST su.stat\r\n"
      "  postfrom \"Stat Robot\"\r\n"
      "  postto Sysops of R50\r\n"
      "  postsubject \"Weekly figures\"\r\n"
      "  postsplit 8\r\n"
      "  template x\r\n"
      "end\r\n"
      "define R51\r\n"
      "  postsplit 0\r\n"
      "  template x\r\n"
      "end\r\n"
      "post R50.STAT\r\n");
  EXPECT_EQ(out, "");
  const PostingSettings& posting = config_->posting();
  EXPECT_EQ(posting.address, "2:5020/1.7");
  EXPECT_EQ(posting.origin, "Zendra Station, Moscow");
  EXPECT_EQ(posting.echotosslog, "/var/log/fido/echotoss.log");
  EXPECT_EQ(posting.postpkt, "/var/spool/fido/in");
  EXPECT_EQ(posting.pktpassword, "Secret");
  EXPECT_EQ(posting.msgidfile, "/var/spool/fido/zendra.msgid");
  const GroupPosting& first = group(0).posting;
  // Area tags on post lines keep their letter case, unlike define patterns; the index that looks
  // them up ignores case. Each post line adds one area.
  EXPECT_EQ(first.areas, (std::vector<std::string>{"R50.STAT", "su.stat"}));
  EXPECT_EQ(first.from, "Stat Robot");
  EXPECT_EQ(first.to, "Sysops of R50");  // without quotes: the rest of the line
  EXPECT_EQ(first.subject, "Weekly figures");
  EXPECT_EQ(first.split_kilobytes, 8);
  // A post line after end belongs to the group just ended; postsplit 0 keeps
  // the default.
  EXPECT_EQ(group(1).posting.areas, (std::vector<std::string>{"R50.STAT"}));
  // The 0 is accepted without a message and 16 is used. The earlier group's 8 does not carry over
  // either.
  EXPECT_EQ(group(1).posting.split_kilobytes, 16);
  EXPECT_FALSE(group(1).posting.from);
}

// Texts saved in UTF-8 go into the report's character set; texts that are
// no UTF-8, or plain ASCII, or meant for a UTF-8 report stay as written.
TEST_F(StatConfigTest, Utf8TextsAreConvertedToTheReportCharset) {
  const std::string utf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // Привет
  // The same word in code page 866 takes 6 bytes instead of 12. Its first byte, 0x8F, cannot begin
  // a UTF-8 character, which is how such text is told from UTF-8.
  const std::string cp866 = "\x8F\xE0\xA8\xA2\xA5\xE2";
  const std::string lines = "define R50\r\ndescription \"" + utf8 + " #1\"\r\npostfrom \"" +
                            utf8 + "\"\r\npostto \"" + cp866 + "\"\r\npostsubject \"" + utf8 +
                            " all\"\r\nend\r\n";
  struct Case {
    std::string charset_line;
    std::string converted;  // what the UTF-8 text becomes
  };
  // The first row has no charset line and behaves like CP866, the default. The UTF-8 row expects
  // the text back unchanged.
  for (const Case& row : {Case{"", cp866}, Case{"charset CP866\r\n", cp866},
                          Case{"charset UTF-8\r\n", utf8}, Case{"charset CP1251\r\n",
                                                               "\xCF\xF0\xE8\xE2\xE5\xF2"}}) {
    Load(row.charset_line + "origin \"" + utf8 + " station\"\r\n" + lines);
    EXPECT_EQ(config_->posting().origin, row.converted + " station") << row.charset_line;
    EXPECT_EQ(group(0).description, row.converted + " #1") << row.charset_line;
    EXPECT_EQ(group(0).posting.from, row.converted) << row.charset_line;
    // These bytes stay the same even under CP1251: text that is no UTF-8 is not assumed to be in
    // code page 866 and is not converted from it.
    EXPECT_EQ(group(0).posting.to, cp866) << row.charset_line;  // no UTF-8: as written
    EXPECT_EQ(group(0).posting.subject, row.converted + " all") << row.charset_line;
  }
  Load("define R50\r\ndescription \"Plain\"\r\nend\r\n");
  EXPECT_EQ(group(0).description, "Plain");
}

TEST_F(StatConfigTest, PostingKeywordsOutsideAGroupAndDefaults) {
  // Each line is reported with its own number, since the first mistake does not stop the reading.
  EXPECT_EQ(Load("post R50.STAT\r\npostsplit 4\r\n"),
            kBranch + " Area is not defined.\r\n" + StandsBeforeDefine("post", 1) + kBranch +
                " Area is not defined.\r\n" + StandsBeforeDefine("postsplit", 2));
  const PostingSettings& posting = config_->posting();
  EXPECT_FALSE(posting.address);
  EXPECT_FALSE(posting.origin);
  EXPECT_FALSE(posting.echotosslog);
  EXPECT_FALSE(posting.postpkt);
  EXPECT_EQ(posting.pktpassword, "");
  EXPECT_FALSE(posting.msgidfile);
}

// A mistake inside a group refuses that group, and the configuration runs
// the others; one outside the groups makes it unusable. Each is named with
// the file and the line.
TEST_F(StatConfigTest, MistakesRefuseTheirGroupOrTheWholeConfiguration) {
  const std::string of = " of \"" + dir_.PathOf("zendra.cfg") + "\"";
  const std::string at = of + ".\r\n";
  const struct {
    const char* lines;  // the first group's, or lines before it
    // Tells whose setting the keyword is, not where the line stands. threads, charset and
    // areacharset apply to the whole configuration even between define and end, so their rows are
    // false although the lines are inside group A.
    bool in_group;
    std::string message;
  } cases[] = {
      {"statperiod dayz 7", true, kBranch + " Unknown period \"dayz\" at line: 2" + at},
      {"statperiod 1.13.2026-31.12.2026", true,
       kBranch + " Impossible period \"1.13.2026-31.12.2026\" at line: 2" + of +
           ": there is no month 13.\r\n"},
      {"statperiod 31.12.2026-1.12.2026", true,
       kBranch + " Impossible period \"31.12.2026-1.12.2026\" at line: 2" + of +
           ": the days run backwards, from 31 to 1 (day, month and year each lie between their "
           "own bounds).\r\n"},
      {"statperiod 30.2-31.2", true,
       kBranch + " Impossible period \"30.2-31.2\" at line: 2" + of +
           ": no month from 2 to 2 has a day 30.\r\n"},
      {"byprograms 5 verisons", true,
       kBranch + " Unknown word \"verisons\" at line: 2" + of +
           ": only \"versions\" may follow the number.\r\n"},
      {"bytotal five", true, kBranch + " Not a number \"five\" at line: 2" + at},
      {"byquoters 5 many", true, kBranch + " Not a number \"many\" at line: 2" + at},
      {"description Region 50", true,
       kBranch + " Description without double quotes at line: 2" + at},
      {"outcharset KOI9", true, kBranch + " Unknown character set \"KOI9\" at line: 2.\r\n"},
      {"bytotl 5", true,
       kBranch + " Unknown keyword \"bytotl\" at line: 2.\r\n\xB3  \xC0\xC4 Did you mean " +
           "\"bytotal\"?\r\n"},
      {"threads many", false, kBranch + " Not a number \"many\" at line: 2" + at},
      {"charset nope", false, kBranch + " Unknown character set \"nope\" at line: 2.\r\n"},
      {"areacharset ^R50( CP1251", false,
       kBranch + " Invalid pattern \"^R50(\" at line: 2 of \"" + dir_.PathOf("zendra.cfg") +
           "\": unmatched () at position 5.\r\n"},
  };
  for (const auto& c : cases) {
    // The lines stand in the first group, after its define line.
    const std::string out = Load("define A\n" + std::string(c.lines) +
                                 "\ntemplate t\nend\ndefine B\ntemplate t\nend\n");
    EXPECT_EQ(out, c.message) << c.lines;
    ASSERT_EQ(groups().size(), 2u) << c.lines;
    // A refused group stays in the list with its flag set, so both groups are counted above in
    // either case.
    EXPECT_EQ(group(0).refused, c.in_group) << c.lines;
    EXPECT_FALSE(group(1).refused) << c.lines;
    EXPECT_EQ(config_->has_group_mistakes(), c.in_group) << c.lines;
    // The messages from loading are still in the string, and CheckUsable writes through the same
    // sink.
    messages_.clear();
    // With a mistake in group A there is still B to run, so the configuration is usable and
    // nothing more is said. A mistake in a global setting stops both groups, even though neither
    // is marked as refused.
    EXPECT_EQ(config_->CheckUsable(), c.in_group) << c.lines;
    EXPECT_EQ(messages_, c.in_group ? "" : "The configuration \"" + dir_.PathOf("zendra.cfg") +
                                              "\" has mistakes: nothing is run.\r\n")
        << c.lines;
  }
}

TEST_F(StatConfigTest, GroupsWithoutEndAreNamed) {
  const std::string path = dir_.PathOf("zendra.cfg");
  // The first define is left by the second; the last one by the file's end.
  EXPECT_EQ(Load("define A\ndefine B\nend\ndefine C\n"),
            kBranch + " No end for the define \"A\" at line: 1 of \"" + path + "\".\r\n" +
                NoTemplateLines("B") + kBranch + " No end for the define \"C\" at line: 4 of \"" +
                path + "\".\r\n");
  ASSERT_EQ(groups().size(), 1u);
  EXPECT_EQ(group(0).echotag, "B");
  // A and C are not in the list, so this flag is how a caller learns that groups were lost.
  EXPECT_TRUE(config_->has_group_mistakes());
  EXPECT_TRUE(config_->CheckUsable());  // B runs

  // Nothing left to run.
  Load("define A ^B[\ntemplate t\nend\n");
  messages_.clear();
  EXPECT_FALSE(config_->CheckUsable());
  EXPECT_EQ(messages_, "The configuration \"" + path + "\" has mistakes: nothing is run.\r\n");
}

TEST_F(StatConfigTest, NearestKeywordIsOfferedOnlyWhenClose) {
  // Letter case does not count in the comparison, so "DEFINE_" is one character away from
  // "define". "bytotl" and "ou" each lack one letter, and "areafiel" has its last two swapped. The
  // words without a suggestion differ from the known keywords in more places.
  const struct {
    const char* word;
    const char* nearest;  // null: none
  } cases[] = {
      {"areafiel", "areafile"}, {"bytotl", "bytotal"}, {"DEFINE_", "define"},
      {"ou", "out"},            {"oops", nullptr},     {"colour", nullptr},
      {"xyz", nullptr},
  };
  for (const auto& c : cases) {
    const std::string out = Load(std::string(c.word) + " x\n");
    const std::string unknown = kBranch + " Unknown keyword \"" + c.word + "\" at line: 1.\r\n";
    // The suggestion is a second line under the usual message; the line itself is still treated as
    // unknown and not read as the suggested keyword.
    EXPECT_EQ(out, c.nearest == nullptr ? unknown
                                        : unknown + "\xB3  \xC0\xC4 Did you mean \"" +
                                              c.nearest + "\"?\r\n")
        << c.word;
  }
}

}  // namespace
}  // namespace zendra
