/*
 * Writes a group's statistics as the sections of a report, in the order fixed by WriteAll. A list
 * part first checks the group's limit or switch, then writes a blank line, a header, its entries
 * in order and a footer. For an entry, the template's variables are set and its list section
 * rendered if there is one; otherwise a built-in line is put together. Built-in lines go through
 * WriteLine, with language texts and drawing characters converted to the report's character set on
 * the way. The four ranked user lists share one listing that each of them sorts anew.
 */
#include "report/report_sections.h"

#include <algorithm>

#include "msgbase/fido_address.h"
#include "stats/quoter_ranking.h"
#include "util/day_number.h"
#include "util/lang_texts.h"
#include "util/text.h"
#include "util/version.h"

namespace zendra {

namespace {

// Column widths of the built-in lines. Their bars are as wide as the
// template lists' bars by default (report/report_template.h); the weekdays'
// bars as wide as the days'.
constexpr int kTotalNameWidth = 36;
// Widths count bytes. A writer's line has 3 + 1 + 23 + 1 + 6 + 1 = 35 of them in front of its bar.
constexpr int kNameWidth = 23;
constexpr int kSubjectWidth = 65;
constexpr int kProgramWidth = 36;
constexpr int kNetWidth = 16;

// These are code page 866 bytes, so they have to pass through Drawing before they are written.
constexpr std::string_view kVerticalLine = " \xB3";

// The program's own code page 866 drawing characters (bars, the vertical
// line) or language texts as a report writes them: converted by
// `converter` (a report in another character set), else as they are.
std::string Own(CharsetConverter* converter, std::string_view text) {
  if (converter == nullptr) return std::string(text);
  std::string converted;
  converter->Convert(text, converted);
  return converted;
}

// A number right-aligned in `width`, in full when it is longer.
std::string Number(int64_t n, int width) { return PadLeft(IntText(n), width); }

// A text cut to `width` and filled with spaces up to it.
std::string Field(std::string_view text, int width) {
  // substr stops at the text's end, so short texts are only padded: "Al" in 23 gets 21 spaces. The
  // width must not be negative, as the cast would turn it into a huge count and nothing would be
  // cut.
  return PadRight(text.substr(0, static_cast<size_t>(width)), width);
}

// Turns a position counted from 0 into the printed rank, so 0 gives "  1". Widening before the
// addition keeps the largest int32_t from overflowing.
std::string Position(int32_t p) { return Number(static_cast<int64_t>(p) + 1, 3); }

// dd.mm.yyyy, as the period line shows the first and last day.
std::string LongDateText(const CalendarDate& date) {
  return ZeroPad2(date.day) + "." + ZeroPad2(date.month) + "." + IntText(date.year);
}

// The cast makes the sum 64 bits wide: 2000000000 written and 2000000000 received give 4000000000,
// which 32 bits with sign cannot hold.
int64_t TotalKey(const UserEntry& e) { return static_cast<int64_t>(e.written) + e.received; }
int64_t WrittenKey(const UserEntry& e) { return e.written; }
int64_t ReceivedKey(const UserEntry& e) { return e.received; }
int64_t BytesKey(const UserEntry& e) { return e.bytes; }

// These tests drop users whose value for the list is zero. Someone who only received messages is
// in the total list but not in the writers' list.
bool TotalListed(const UserEntry& e) { return e.written > 0 || e.received > 0; }
bool WrittenListed(const UserEntry& e) { return e.written > 0; }
bool ReceivedListed(const UserEntry& e) { return e.received > 0; }
bool BytesListed(const UserEntry& e) { return e.bytes > 0; }

// This list has no bar, so the last two parameters go unused; they are there to fit the type of
// UserListPart::line. Name and address are cut together, so a long name can push the address out
// of the column.
std::string TotalLine(const UserEntry& e, int64_t /*top*/, CharsetConverter* /*drawing*/) {
  return Field(e.name + " (" + AddressText(e.address) + ")", kTotalNameWidth) + " " +
         Number(e.written, 6) + " " + Number(e.received, 6) + " " + Number(TotalKey(e), 7) + " " +
         Number(e.bytes, 8) + " " + QuoteText(e) + "%";
}

// `top` is the count of the first rank, against which the bar is measured. The bar is drawn in
// code page 866 and needs the conversion, while the name is written as it is.
std::string WriterLine(const UserEntry& e, int64_t top, CharsetConverter* drawing) {
  return Field(e.name, kNameWidth) + " " + Number(e.written, 6) + " " +
         Own(drawing, BarText(e.written, ReportTemplate::kWriterBarWidth, top));
}

std::string ReaderLine(const UserEntry& e, int64_t top, CharsetConverter* drawing) {
  return Field(e.name, kNameWidth) + " " + Number(e.received, 6) + " " +
         Own(drawing, BarText(e.received, ReportTemplate::kReaderBarWidth, top));
}

std::string SizeLine(const UserEntry& e, int64_t top, CharsetConverter* drawing) {
  return Field(e.name, kNameWidth) + " " + Number(e.bytes, 8) + " " + QuoteText(e) + "% " +
         Own(drawing, BarText(e.bytes, ReportTemplate::kSizeBarWidth, top));
}

}  // namespace

int32_t ChartBarHeight(int64_t count, int64_t max) {
  // Keeps the division below from having a zero divisor, and gives hours without messages no bar.
  if (max <= 0 || count <= 0) return 0;
  // count * rows / max, halves rounded up: (2 * count * rows + max) / (2 * max).
  int64_t height = (2 * count * ReportSections::kChartRows + max) / (2 * max);
  // A count equal to max gives rows plus one half, cut down to exactly the full number of rows. A
  // count worth less than half a row gives 0, so a busy chart can show no bar for an hour that had
  // messages. The min holds a count above max to the chart's height.
  return static_cast<int32_t>(std::min<int64_t>(height, ReportSections::kChartRows));
}

// What tells the four ranked user lists apart.
struct ReportSections::UserListPart {
  // 0 or less leaves the whole part out, its blank line and header included.
  int32_t limit;
  void (UserListing::*sort)();
  // Has to return the value that `sort` orders by, because the key of the first entry is taken as
  // the top of the bars.
  int64_t (*key)(const UserEntry&);
  bool (*listed)(const UserEntry&);
  // The next three are names of template sections; `header_text` is the first language line used
  // when the header section is not rendered.
  std::string_view header;
  std::string_view list;
  std::string_view footer;
  int32_t header_text;
  void (ReportTemplate::*setter)(const UserEntry&, int64_t, int32_t);
  // The built-in line behind the position and its blank.
  std::string (*line)(const UserEntry&, int64_t top, CharsetConverter* drawing);
};

ReportSections::ReportSections(ReportOutput& output, const StatGroup& group, const LangTable& lang,
                               ReportTemplate* tpl, const OwnTextConverters& own)
    : output_(output), group_(group), lang_(lang), tpl_(tpl), own_(own) {}

// Language texts and drawing characters have a converter each, so a text handed to the wrong one
// of Text and Drawing would go through the other's conversion.
std::string ReportSections::Text(int32_t number) const {
  return Own(own_.lang_texts, lang_.LangText(number));
}

std::string ReportSections::Drawing(std::string_view cp866) const {
  return Own(own_.drawing, cp866);
}

// The calls' order is the order of the report. The four user lists get the same table, which lets
// WriteUserList build its listing once and only sort it again.
void ReportSections::WriteAll(const GroupStats& stats) {
  WriteMainPart(stats.totals);
  WriteTotalPart(stats.users);
  WriteWritersPart(stats.users);
  WriteReadersPart(stats.users);
  WriteSizesPart(stats.users);
  WriteSubjectsPart(stats.subjects);
  WriteProgramsPart(stats.programs);
  WriteNetsPart(stats.nets);
  WriteQuotersPart(stats.users);
  WritePairsPart(stats.pairs, stats.users);
  WriteDaysPart(stats.days, stats.totals);
  WriteWeekdaysPart(stats.weekdays);
  WriteHoursPart(stats.hours);
  WriteSignature();
}

void ReportSections::WriteLine(std::string_view line) {
  // Cuts built-in lines to kMaxText bytes. Template sections are rendered straight into output_
  // and do not pass through here.
  output_.WriteLine(line.substr(0, std::min(line.size(), kMaxText)));
}

void ReportSections::WriteTextLines(int32_t first, int32_t last) {
  // Both ends are included, so the texts of a block need consecutive numbers in the language
  // table.
  for (int32_t n = first; n <= last; ++n) WriteLine(Text(n));
}

void ReportSections::WriteHeader(std::string_view section, int32_t first) {
  if (tpl_ != nullptr && tpl_->RenderSection(output_, tpl_->FindSection(section))) return;
  // Every built-in header takes the same number of language lines, kLangHeaderLines, counted from
  // `first`.
  WriteTextLines(first, first + kLangHeaderLines - 1);
}

void ReportSections::WriteFooter(std::string_view section, int32_t first, int32_t last) {
  if (tpl_ == nullptr) return;
  if (tpl_->RenderSection(output_, tpl_->FindSection(section))) return;
  // A `first` of 0 or less marks a part that has no language lines for its footer.
  if (first > 0) WriteTextLines(first, last);
}

// Null when there is no template or it lacks the section. Callers look it up once before their
// loop and take null as the sign to write built-in lines, so a result that is not null also proves
// that tpl_ is set.
const TemplateSection* ReportSections::ListSection(std::string_view name) const {
  return tpl_ != nullptr ? tpl_->FindSection(name) : nullptr;
}

void ReportSections::WriteMainPart(const RunTotals& totals) {
  // A rendered mainheader replaces the whole block: title, period and totals.
  if (tpl_ == nullptr || !tpl_->RenderSection(output_, tpl_->FindSection("mainheader"))) {
    WriteLine(Text(kLangMainTitle) + " [" + UpperCase(group_.echotag) + "] \"" +
              group_.description.value_or(std::string()) + "\"");
    WriteLine("");
    WriteTextLines(kLangMainFirst, kLangMainLast);
    std::string period = Text(kLangPeriodLabel);
    // The period needs both ends; with only one known, the text for no period is shown.
    if (totals.stat_from && totals.stat_to) {
      period += LongDateText(*totals.stat_from) + "-" + LongDateText(*totals.stat_to);
    } else {
      period += Text(kLangNoPeriod);
    }
    WriteLine(period);
    const struct {
      int32_t label;
      int32_t value;
    } lines[] = {{kLangMessagesLabel, totals.messages},
                 {kLangUsersLabel, totals.total_users},
                 {kLangDaysLabel, totals.days},
                 {kLangMessagesPerDayLabel, totals.average_messages},
                 {kLangDeliveringTimeLabel, totals.average_delivering_time}};
    for (const auto& line : lines) WriteLine(Text(line.label) + IntText(line.value));
  }
  WriteFooter("mainfooter");
}

void ReportSections::WriteUserList(const UserListPart& part, const UserTable& table) {
  if (part.limit <= 0) return;
  // The table's address decides whether the listing is reused, so the table must not change
  // between the user lists of one report.
  if (!listing_ || listed_users_ != &table) {
    listing_.emplace(table);
    listed_users_ = &table;
  }
  UserListing& users = *listing_;
  (users.*part.sort)();
  WriteLine("");
  WriteHeader(part.header, part.header_text);
  const TemplateSection* list = ListSection(part.list);
  // The limit is above 0 here, so the cast cannot wrap.
  const size_t count = std::min(static_cast<size_t>(part.limit), users.size());
  int64_t top = 0;
  for (size_t p = 0; p < count; ++p) {
    const UserEntry& entry = users.at(p);
    // The first entry after sorting has the greatest key. With 40, 20 and 0 messages written and a
    // limit of 3, top is 40, ranks 1 and 2 get a line and the third is skipped.
    if (p == 0) top = part.key(entry);
    // An entry that is not listed still takes its position.
    if (!part.listed(entry)) continue;
    const int32_t position = static_cast<int32_t>(p);
    if (list != nullptr) {
      (tpl_->*part.setter)(entry, top, position);
      // The section shows what the setter has just stored, so the setter has to run before each
      // rendering.
      tpl_->RenderSection(output_, list);
    } else {
      WriteLine(Position(position) + " " + part.line(entry, top, own_.drawing));
    }
  }
  WriteFooter(part.footer);
}

void ReportSections::WriteTotalPart(const UserTable& users) {
  // The values follow the field order of UserListPart. Sort, key and listed test must be about the
  // same number, or ranks and bars would disagree.
  WriteUserList({group_.by_total, &UserListing::SortByTotal, TotalKey, TotalListed, "bytotalheader",
                 "bytotallist", "bytotalfooter", kLangTotalHeader,
                 &ReportTemplate::SetTotalLineVariables, TotalLine},
                users);
}

void ReportSections::WriteWritersPart(const UserTable& users) {
  // by_from limits the writers, and by_to in the next part the readers.
  WriteUserList({group_.by_from, &UserListing::SortByWritten, WrittenKey, WrittenListed,
                 "topwritersheader", "topwriterslist", "topwritersfooter", kLangWritersHeader,
                 &ReportTemplate::SetWriterReaderLineVariables, WriterLine},
                users);
}

void ReportSections::WriteReadersPart(const UserTable& users) {
  WriteUserList({group_.by_to, &UserListing::SortByReceived, ReceivedKey, ReceivedListed,
                 "topreadersheader", "topreaderslist", "topreadersfooter", kLangReadersHeader,
                 &ReportTemplate::SetWriterReaderLineVariables, ReaderLine},
                users);
}

void ReportSections::WriteSizesPart(const UserTable& users) {
  // Ranked by bytes, not by number of messages.
  WriteUserList({group_.by_size, &UserListing::SortBySize, BytesKey, BytesListed, "topsizesheader",
                 "topsizeslist", "topsizesfooter", kLangSizesHeader,
                 &ReportTemplate::SetSizeLineVariables, SizeLine},
                users);
}

void ReportSections::WriteSubjectsPart(const SubjectTable& table) {
  if (group_.by_subjects <= 0) return;
  // Ranked takes no limit here, unlike in the parts for programs, nets and pairs, so the list is
  // cut to by_subjects below.
  const std::vector<const SubjectEntry*> subjects = table.Ranked();
  WriteLine("");
  WriteHeader("topsubjectsheader", kLangSubjectsHeader);
  const TemplateSection* list = ListSection("topsubjectslist");
  const size_t count = std::min(static_cast<size_t>(group_.by_subjects), subjects.size());
  int64_t top = 0;
  for (size_t p = 0; p < count; ++p) {
    const SubjectEntry& entry = *subjects[p];
    // Used only by the template's variables; the built-in line has no bar.
    if (p == 0) top = entry.count;
    const int32_t position = static_cast<int32_t>(p);
    if (list != nullptr) {
      tpl_->SetSubjectLineVariables(entry, top, position);
      tpl_->RenderSection(output_, list);
    } else {
      // The subject is filled to its column but never cut.
      WriteLine(Position(position) + " " + PadRight(entry.subject, kSubjectWidth) + " " +
                IntText(entry.count));
    }
  }
  WriteFooter("topsubjectsfooter");
}

// The common frame of the programs, nets, quoters and pairs parts. Both callables get an index
// into the caller's ranking, which must hold at least `count` entries. set_variables runs only
// when the list section exists, so callers may use tpl_ in it without a test.
template <typename SetVariables, typename DefaultLine>
void ReportSections::WriteListPart(std::string_view part, int32_t header_text, size_t count,
                                   SetVariables set_variables, DefaultLine default_line) {
  // The section names are built from the part's name: "bynets" gives "bynetsheader", "bynetslist"
  // and "bynetsfooter".
  const std::string name(part);
  WriteLine("");
  WriteHeader(name + "header", header_text);
  const TemplateSection* list = ListSection(name + "list");
  for (size_t p = 0; p < count; ++p) {
    const int32_t position = static_cast<int32_t>(p);
    if (list != nullptr) {
      set_variables(p, position);
      tpl_->RenderSection(output_, list);
    } else {
      WriteLine(Position(position) + " " + default_line(p));
    }
  }
  WriteFooter(name + "footer");
}

std::string ReportSections::UnknownIfEmpty(std::string_view name) const {
  return name.empty() ? Text(kLangUnknown) : std::string(name);
}

std::string ReportSections::NetText(const NetEntry& entry) const {
  // Zone 0 stands for an unknown net; otherwise zone 2 and net 5020 give "2:5020".
  return entry.zone == 0 ? Text(kLangUnknown) : IntText(entry.zone) + ":" + IntText(entry.net);
}

void ReportSections::WriteProgramsPart(const CountTable& programs) {
  if (group_.by_programs <= 0) return;
  const auto ranked = programs.Ranked(static_cast<size_t>(group_.by_programs));
  // front() must not be called on an empty ranking, so top is 0 then; the part still gets its
  // header.
  const int64_t top = ranked.empty() ? 0 : ranked.front()->count;
  WriteListPart(
      "byprograms", kLangProgramsHeader, ranked.size(),
      [&](size_t p, int32_t position) {
        tpl_->SetProgramLineVariables(UnknownIfEmpty(ranked[p]->key), ranked[p]->count, top,
                                      position);
      },
      [&](size_t p) {
        return Field(UnknownIfEmpty(ranked[p]->key), kProgramWidth) + " " +
               Number(ranked[p]->count, 6) + " " +
               Drawing(BarText(ranked[p]->count, ReportTemplate::kProgramBarWidth, top));
      });
}

void ReportSections::WriteNetsPart(const NetTable& nets) {
  if (group_.by_nets <= 0) return;
  const auto ranked = nets.Ranked(static_cast<size_t>(group_.by_nets));
  // The bars are measured by messages; the number of senders is shown but has no influence on
  // them.
  const int64_t top = ranked.empty() ? 0 : ranked.front()->messages;
  WriteListPart(
      "bynets", kLangNetsHeader, ranked.size(),
      [&](size_t p, int32_t position) {
        tpl_->SetNetLineVariables(*ranked[p], NetText(*ranked[p]), top, position);
      },
      [&](size_t p) {
        const NetEntry& e = *ranked[p];
        return Field(NetText(e), kNetWidth) + " " + Number(e.messages, 6) + " " +
               Number(e.senders, 7) + " " +
               Drawing(BarText(e.messages, ReportTemplate::kNetBarWidth, top));
      });
}

void ReportSections::WriteQuotersPart(const UserTable& users) {
  if (group_.by_quoters <= 0) return;
  // Besides the limit, the ranking takes the group's minimum, by_quoters_minimum.
  const auto ranked =
      RankQuoters(users, group_.by_quoters_minimum, static_cast<size_t>(group_.by_quoters));
  WriteListPart(
      "byquoters", kLangQuotersHeader, ranked.size(),
      [&](size_t p, int32_t position) { tpl_->SetQuoterLineVariables(*ranked[p], position); },
      [&](size_t p) {
        const UserEntry& e = *ranked[p];
        // The bar is measured against a fixed 1000 permille and not against the first rank, so a
        // user with 250 permille stands at a quarter of the scale whoever leads.
        return Field(e.name, kNameWidth) + " " + Number(e.written, 6) + " " + Number(e.lines, 7) +
               " " + Number(e.quoted, 7) + " " + QuoteText(e) + "% " +
               Drawing(BarText(QuotePermille(e), ReportTemplate::kQuoterBarWidth, 1000));
      });
}

void ReportSections::WritePairsPart(const PairTable& pairs, const UserTable& users) {
  if (group_.by_from_to <= 0) return;
  // The ranking needs the user table as well and returns entries by value, not pointers as the
  // other rankings do.
  const auto ranked = pairs.Ranked(static_cast<size_t>(group_.by_from_to), users);
  const int64_t top = ranked.empty() ? 0 : ranked.front().count;
  WriteListPart(
      "byfromto", kLangPairsHeader, ranked.size(),
      [&](size_t p, int32_t position) { tpl_->SetPairLineVariables(ranked[p], top, position); },
      [&](size_t p) {
        const PairEntry& e = ranked[p];
        return Field(e.from, kNameWidth) + " -> " + Field(e.to, kNameWidth) + " " +
               Number(e.count, 6) + " " +
               Drawing(BarText(e.count, ReportTemplate::kPairBarWidth, top));
      });
}

void ReportSections::WriteDaysPart(const DayTable& days, const RunTotals& totals) {
  if (!group_.by_days) return;
  WriteLine("");
  WriteHeader("bydaysheader", kLangDaysHeader);
  int64_t top = 0;
  // Days are listed by date, not by rank, so the greatest count has to be searched for before the
  // first line.
  for (size_t i = 0; i < days.size(); ++i) top = std::max<int64_t>(top, days.at(i).count);
  // Without both ends of the period there is no range to walk, and no day lines are written.
  if (totals.stat_from && totals.stat_to) {
    const TemplateSection* list = ListSection("bydayslist");
    const int32_t first =
        JulianDay(totals.stat_from->day, totals.stat_from->month, totals.stat_from->year);
    const int32_t last =
        JulianDay(totals.stat_to->day, totals.stat_to->month, totals.stat_to->year);
    // Counting in day numbers takes care of month and year ends: 30 January to 2 February gives
    // four lines, both ends included.
    for (int32_t d = first; d <= last; ++d) {
      const DayEntry* entry = days.Find(d);
      if (entry == nullptr) {
        // A day without messages has this line whatever the template says.
        const CalendarDate date = DaysToDate(d);
        // For 7 March 2024 the line starts " 07.03.24   0", in the same columns as the built-in
        // line of a day with messages.
        WriteLine(" " + ZeroPad2(date.day) + "." + ZeroPad2(date.month) + "." +
                  TwoDigitYear(date.year) + Number(0, 4) + Drawing(kVerticalLine));
      } else if (list != nullptr) {
        tpl_->SetDayLineVariables(*entry, top, d);
        tpl_->RenderSection(output_, list);
      } else {
        WriteLine(" " + DateText(*entry, DateForm::kShort) + Number(entry->count, 4) +
                  Drawing(std::string(kVerticalLine) +
                          BarText(entry->count, ReportTemplate::kDayBarWidth, top)));
      }
      if (d == last) break;  // the last day number of the range may be INT32_MAX
    }
  }
  WriteFooter("bydaysfooter", kLangDaysFooter, kLangDaysFooter);
}

void ReportSections::WriteWeekdaysPart(const std::array<int32_t, 7>& weekdays) {
  if (!group_.by_day_of_week) return;
  WriteLine("");
  WriteHeader("bydayofweekheader", kLangWeekdaysHeader);
  int64_t top = 0;
  // The weekdays keep their fixed order, so the greatest count is searched for here. All seven get
  // a line, those without messages too.
  for (int32_t count : weekdays) top = std::max<int64_t>(top, count);
  const TemplateSection* list = ListSection("bydayofweeklist");
  for (int i = 0; i < 7; ++i) {
    if (list != nullptr) {
      tpl_->SetWeekdayLineVariables(weekdays[i], top, i);
      tpl_->RenderSection(output_, list);
    } else {
      WriteLine("  " + std::string(DayOfWeekName(i)) + "  " + Number(weekdays[i], 4) +
                Drawing(std::string(kVerticalLine) +
                        BarText(weekdays[i], ReportTemplate::kDayBarWidth, top)));
    }
  }
  WriteFooter("bydayofweekfooter", kLangWeekdaysFooter, kLangWeekdaysFooter);
}

void ReportSections::WriteHoursPart(const std::array<int32_t, 24>& hours) {
  if (!group_.by_time) return;
  WriteLine("");
  WriteHeader("bytimeheader", kLangHoursHeader);
  int64_t max = 0;
  for (int32_t count : hours) max = std::max<int64_t>(max, count);
  // A template's bytimelist takes the place of the chart: a line per hour.
  if (const TemplateSection* list = ListSection("bytimelist")) {
    // Hours without messages get their line as well. The index runs to kChartColumns, which must
    // not exceed the 24 entries of `hours`.
    for (int hour = 0; hour < kChartColumns; ++hour) {
      tpl_->SetHourLineVariables(hours[hour], max, hour);
      tpl_->RenderSection(output_, list);
    }
    WriteFooter("bytimefooter", kLangHoursFooterFirst, kLangHoursFooterLast);
    return;
  }

  enum class Cell { kEmpty, kBar, kGrid };
  // cells[row - 1][hour], row 1 at the bottom.
  std::array<std::array<Cell, kChartColumns>, kChartRows> cells;
  // The array starts uninitialised, and the block below is skipped when there are no messages, so
  // each cell needs a value here.
  for (auto& row : cells) row.fill(Cell::kEmpty);
  if (max > 0) {
    for (int hour = 0; hour < kChartColumns; ++hour) {
      // The grid goes into rows 5, 10, 15 and so on before the bar, which then covers it from the
      // bottom up. In the reverse order the grid would cut through the bars.
      for (int row = 5; row <= kChartRows; row += 5) cells[row - 1][hour] = Cell::kGrid;
      const int32_t height = ChartBarHeight(hours[hour], max);
      for (int row = 1; row <= height; ++row) cells[row - 1][hour] = Cell::kBar;
    }
  }

  // Lines are written from the top down while row 1 is the bottom, so the count runs backwards.
  for (int row = kChartRows; row >= 1; --row) {
    // A row stands for 5 percent and each fifth row is labelled: row 10 starts with " 50" and the
    // percent text.
    std::string line =
        row % 5 == 0 ? Number(row * 5, 3) + Text(kLangChartPercent) : Text(kLangChartRow);
    for (Cell cell : cells[row - 1]) {
      line += Text(cell == Cell::kBar    ? kLangChartBar
                   : cell == Cell::kGrid ? kLangChartGrid
                                         : kLangChartEmpty);
    }
    WriteLine(line);
  }
  WriteFooter("bytimefooter", kLangHoursFooterFirst, kLangHoursFooterLast);
}

// The signature line is written with or without a template; the two sections can only add text
// before and after it.
void ReportSections::WriteSignature() {
  WriteLine("");
  // A template may put the line in a frame of its own (a web page's comment).
  if (tpl_ != nullptr) tpl_->RenderSection(output_, tpl_->FindSection("signatureheader"));
  WriteLine("// " + std::string(kProgramName) + " ver." + std::string(kProgramVersion) + ".");
  if (tpl_ != nullptr) tpl_->RenderSection(output_, tpl_->FindSection("signaturefooter"));
}

}  // namespace zendra
