#include "report/report_sections.h"

#include <algorithm>

#include "msgbase/fido_address.h"
#include "util/day_number.h"
#include "util/text.h"

namespace zendra {

namespace {

// Language texts of the built-in layout.
constexpr int32_t kMainTitleText = 30050;
constexpr int32_t kMainFirstText = 30000;  // 30000-30002 after the title
constexpr int32_t kMainLastText = 30002;
constexpr int32_t kPeriodText = 30051;
constexpr int32_t kNoPeriodText = 30052;
constexpr int32_t kMessagesText = 30053;  // 30053-30057: the totals' labels
constexpr int32_t kTotalHeaderText = 30003;
constexpr int32_t kWritersHeaderText = 30007;
constexpr int32_t kReadersHeaderText = 30011;
constexpr int32_t kSizesHeaderText = 30015;
constexpr int32_t kSubjectsHeaderText = 30019;
constexpr int32_t kDaysHeaderText = 30023;
constexpr int32_t kDaysFooterText = 30027;
constexpr int32_t kHoursHeaderText = 30028;
constexpr int32_t kChartRowText = 30032;      // a row without a percentage
constexpr int32_t kChartPercentText = 30033;  // behind a row's percentage
constexpr int32_t kChartEmptyText = 30034;
constexpr int32_t kChartBarText = 30035;
constexpr int32_t kChartGridText = 30036;
constexpr int32_t kHoursFooterText = 30037;  // 30037-30038
constexpr int32_t kWeekdaysHeaderText = 30039;
constexpr int32_t kWeekdaysFooterText = 30043;
// Every ranked list and chart header has four lines.
constexpr int32_t kHeaderLines = 4;

// Bar widths and column widths of the built-in lines.
constexpr int kTotalNameWidth = 36;
constexpr int kNameWidth = 23;
constexpr int kUserBarWidth = 42;
constexpr int kSizeBarWidth = 34;
constexpr int kSubjectWidth = 65;
constexpr int kDayBarWidth = 62;

constexpr const char* kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view kVerticalLine = " \xB3";

// A number right-aligned in `width`, in full when it is longer.
std::string Number(int64_t n, int width) { return PadLeft(IntText(n), width); }

// A text cut to `width` and filled with spaces up to it.
std::string Field(std::string_view text, int width) {
  return PadRight(text.substr(0, static_cast<size_t>(width)), width);
}

std::string Position(int32_t p) { return Number(static_cast<int64_t>(p) + 1, 3); }

// dd.mm.yyyy, as the period line shows the first and last day.
std::string LongDateText(const CalendarDate& date) {
  return ZeroPad2(date.day) + "." + ZeroPad2(date.month) + "." + IntText(date.year);
}

int64_t TotalKey(const UserEntry& e) { return static_cast<int64_t>(e.Written) + e.Received; }
int64_t WrittenKey(const UserEntry& e) { return e.Written; }
int64_t ReceivedKey(const UserEntry& e) { return e.Received; }
int64_t BytesKey(const UserEntry& e) { return e.Bytes; }

bool TotalListed(const UserEntry& e) { return e.Written > 0 || e.Received > 0; }
bool WrittenListed(const UserEntry& e) { return e.Written > 0; }
bool ReceivedListed(const UserEntry& e) { return e.Received > 0; }
bool BytesListed(const UserEntry& e) { return e.Bytes > 0; }

std::string TotalLine(const UserEntry& e, int64_t /*top*/) {
  return Field(e.Name + " (" + AddressText(e.Address) + ")", kTotalNameWidth) + " " +
         Number(e.Written, 6) + " " + Number(e.Received, 6) + " " + Number(TotalKey(e), 7) + " " +
         Number(e.Bytes, 8) + " " + QuoteText(e) + "%";
}

std::string WriterLine(const UserEntry& e, int64_t top) {
  return Field(e.Name, kNameWidth) + " " + Number(e.Written, 6) + " " +
         BarText(e.Written, kUserBarWidth, top);
}

std::string ReaderLine(const UserEntry& e, int64_t top) {
  return Field(e.Name, kNameWidth) + " " + Number(e.Received, 6) + " " +
         BarText(e.Received, kUserBarWidth, top);
}

std::string SizeLine(const UserEntry& e, int64_t top) {
  return Field(e.Name, kNameWidth) + " " + Number(e.Bytes, 8) + " " + QuoteText(e) + "% " +
         BarText(e.Bytes, kSizeBarWidth, top);
}

}  // namespace

int32_t ChartBarHeight(int64_t count, int64_t max) {
  if (max <= 0 || count <= 0) return 0;
  // count * rows / max, halves rounded up: (2 * count * rows + max) / (2 * max).
  int64_t height = (2 * count * ReportSections::kChartRows + max) / (2 * max);
  return static_cast<int32_t>(std::min<int64_t>(height, ReportSections::kChartRows));
}

// What tells the four ranked user lists apart.
struct ReportSections::UserListPart {
  int32_t limit;
  void (UserTable::*sort)();
  int64_t (*key)(const UserEntry&);
  bool (*listed)(const UserEntry&);
  std::string_view header;
  std::string_view list;
  std::string_view footer;
  int32_t header_text;
  void (ReportTemplate::*setter)(const UserEntry&, int64_t, int32_t);
  // The built-in line behind the position and its blank.
  std::string (*line)(const UserEntry&, int64_t top);
};

ReportSections::ReportSections(ReportOutput& output, const StatGroup& group, const LangTable& lang,
                               ReportTemplate* tpl)
    : output_(output), group_(group), lang_(lang), tpl_(tpl) {}

void ReportSections::WriteAll(GroupStats& stats) {
  WriteMainPart();
  WriteTotalPart(stats.Users);
  WriteWritersPart(stats.Users);
  WriteReadersPart(stats.Users);
  WriteSizesPart(stats.Users);
  WriteSubjectsPart(stats.Subjects);
  WriteDaysPart(stats.Days);
  WriteWeekdaysPart(stats.Weekdays);
  WriteHoursPart(stats.Hours);
  WriteSignature();
}

void ReportSections::WriteLine(std::string_view line) {
  output_.WriteLine(line.substr(0, std::min(line.size(), kMaxText)));
}

void ReportSections::WriteTextLines(int32_t first, int32_t last) {
  for (int32_t n = first; n <= last; ++n) WriteLine(Text(n));
}

void ReportSections::WriteHeader(std::string_view section, int32_t first, int32_t last) {
  if (tpl_ != nullptr && tpl_->RenderSection(output_, tpl_->FindSection(section))) return;
  WriteTextLines(first, last);
}

void ReportSections::WriteFooter(std::string_view section, int32_t first, int32_t last) {
  if (tpl_ == nullptr) return;
  if (tpl_->RenderSection(output_, tpl_->FindSection(section))) return;
  if (first > 0) WriteTextLines(first, last);
}

const TemplateSection* ReportSections::ListSection(std::string_view name) const {
  return tpl_ != nullptr ? tpl_->FindSection(name) : nullptr;
}

void ReportSections::WriteMainPart() {
  if (tpl_ == nullptr || !tpl_->RenderSection(output_, tpl_->FindSection("mainheader"))) {
    WriteLine(Text(kMainTitleText) + " [" + UpperCase(group_.echotag) + "] \"" +
              group_.description.value_or(std::string()) + "\"");
    WriteLine("");
    WriteTextLines(kMainFirstText, kMainLastText);
    std::string period = Text(kPeriodText);
    if (group_.statFrom && group_.statTo) {
      period += LongDateText(*group_.statFrom) + "-" + LongDateText(*group_.statTo);
    } else {
      period += Text(kNoPeriodText);
    }
    WriteLine(period);
    const int32_t totals[] = {group_.messages, group_.totalusers, group_.days,
                              group_.averagemessages, group_.averagedeliveringtime};
    for (int i = 0; i < 5; ++i) WriteLine(Text(kMessagesText + i) + IntText(totals[i]));
  }
  WriteFooter("mainfooter");
}

void ReportSections::WriteUserList(const UserListPart& part, UserTable& users) {
  if (part.limit <= 0) return;
  (users.*part.sort)();
  WriteLine("");
  WriteHeader(part.header, part.header_text, part.header_text + kHeaderLines - 1);
  const TemplateSection* list = ListSection(part.list);
  const size_t count = std::min(static_cast<size_t>(part.limit), users.size());
  int64_t top = 0;
  for (size_t p = 0; p < count; ++p) {
    const UserEntry& entry = users.at(p);
    if (p == 0) top = part.key(entry);
    // An entry that is not listed still takes its position.
    if (!part.listed(entry)) continue;
    const int32_t position = static_cast<int32_t>(p);
    if (list != nullptr) {
      (tpl_->*part.setter)(entry, top, position);
      tpl_->RenderSection(output_, list);
    } else {
      WriteLine(Position(position) + " " + part.line(entry, top));
    }
  }
  WriteFooter(part.footer);
}

void ReportSections::WriteTotalPart(UserTable& users) {
  WriteUserList({group_.bytotal, &UserTable::SortByTotal, TotalKey, TotalListed, "bytotalheader",
                 "bytotallist", "bytotalfooter", kTotalHeaderText,
                 &ReportTemplate::SetTotalLineVariables, TotalLine},
                users);
}

void ReportSections::WriteWritersPart(UserTable& users) {
  WriteUserList({group_.byfrom, &UserTable::SortByWritten, WrittenKey, WrittenListed,
                 "topwritersheader", "topwriterslist", "topwritersfooter", kWritersHeaderText,
                 &ReportTemplate::SetWriterReaderLineVariables, WriterLine},
                users);
}

void ReportSections::WriteReadersPart(UserTable& users) {
  WriteUserList({group_.byto, &UserTable::SortByReceived, ReceivedKey, ReceivedListed,
                 "topreadersheader", "topreaderslist", "topreadersfooter", kReadersHeaderText,
                 &ReportTemplate::SetWriterReaderLineVariables, ReaderLine},
                users);
}

void ReportSections::WriteSizesPart(UserTable& users) {
  WriteUserList({group_.bysize, &UserTable::SortBySize, BytesKey, BytesListed, "topsizesheader",
                 "topsizeslist", "topsizesfooter", kSizesHeaderText,
                 &ReportTemplate::SetSizeLineVariables, SizeLine},
                users);
}

void ReportSections::WriteSubjectsPart(SubjectTable& subjects) {
  if (group_.bysubjects <= 0) return;
  subjects.SortSubjects();
  WriteLine("");
  WriteHeader("topsubjectsheader", kSubjectsHeaderText, kSubjectsHeaderText + kHeaderLines - 1);
  const TemplateSection* list = ListSection("topsubjectslist");
  const size_t count = std::min(static_cast<size_t>(group_.bysubjects), subjects.size());
  int64_t top = 0;
  for (size_t p = 0; p < count; ++p) {
    const SubjectEntry& entry = subjects.at(p);
    if (p == 0) top = entry.Count;
    const int32_t position = static_cast<int32_t>(p);
    if (list != nullptr) {
      tpl_->SetSubjectLineVariables(entry, top, position);
      tpl_->RenderSection(output_, list);
    } else {
      // The subject is filled to its column but never cut.
      WriteLine(Position(position) + " " + PadRight(entry.Subject, kSubjectWidth) + " " +
                IntText(entry.Count));
    }
  }
  WriteFooter("topsubjectsfooter");
}

void ReportSections::WriteDaysPart(const DayTable& days) {
  if (!group_.bydays) return;
  WriteLine("");
  WriteHeader("bydaysheader", kDaysHeaderText, kDaysHeaderText + kHeaderLines - 1);
  int64_t top = 0;
  for (size_t i = 0; i < days.size(); ++i) top = std::max<int64_t>(top, days.at(i).Count);
  if (group_.statFrom && group_.statTo) {
    const TemplateSection* list = ListSection("bydayslist");
    const int32_t first =
        JulianDay(group_.statFrom->day, group_.statFrom->month, group_.statFrom->year);
    const int32_t last = JulianDay(group_.statTo->day, group_.statTo->month, group_.statTo->year);
    for (int32_t d = first; d <= last; ++d) {
      const DayEntry* entry = days.Find(d);
      if (entry == nullptr) {
        // A day without messages has this line whatever the template says.
        const CalendarDate date = DaysToDate(d);
        WriteLine(" " + ZeroPad2(date.day) + "." + ZeroPad2(date.month) + "." +
                  TwoDigitYear(date.year) + Number(0, 4) + std::string(kVerticalLine));
      } else if (list != nullptr) {
        tpl_->SetDayLineVariables(*entry, top, d);
        tpl_->RenderSection(output_, list);
      } else {
        WriteLine(" " + DateText(*entry, DateForm::kShort) + Number(entry->Count, 4) +
                  std::string(kVerticalLine) + BarText(entry->Count, kDayBarWidth, top));
      }
      if (d == last) break;  // the last day number of the range may be INT32_MAX
    }
  }
  WriteFooter("bydaysfooter", kDaysFooterText, kDaysFooterText);
}

void ReportSections::WriteWeekdaysPart(const std::array<int32_t, 7>& weekdays) {
  if (!group_.bydayofweek) return;
  WriteLine("");
  WriteHeader("bydayofweekheader", kWeekdaysHeaderText, kWeekdaysHeaderText + kHeaderLines - 1);
  int64_t top = 0;
  for (int32_t count : weekdays) top = std::max<int64_t>(top, count);
  const TemplateSection* list = ListSection("bydayofweeklist");
  for (int i = 0; i < 7; ++i) {
    if (list != nullptr) {
      tpl_->SetWeekdayLineVariables(weekdays[i], top, i);
      tpl_->RenderSection(output_, list);
    } else {
      WriteLine(std::string("  ") + kDayNames[i] + "  " + Number(weekdays[i], 4) +
                std::string(kVerticalLine) + BarText(weekdays[i], kDayBarWidth, top));
    }
  }
  WriteFooter("bydayofweekfooter", kWeekdaysFooterText, kWeekdaysFooterText);
}

void ReportSections::WriteHoursPart(const std::array<int32_t, 24>& hours) {
  if (!group_.bytime) return;
  WriteLine("");
  WriteHeader("bytimeheader", kHoursHeaderText, kHoursHeaderText + kHeaderLines - 1);
  int64_t max = 0;
  for (int32_t count : hours) max = std::max<int64_t>(max, count);

  enum class Cell { kEmpty, kBar, kGrid };
  // cells[row - 1][hour], row 1 at the bottom.
  std::array<std::array<Cell, kChartColumns>, kChartRows> cells;
  for (auto& row : cells) row.fill(Cell::kEmpty);
  if (max > 0) {
    for (int hour = 0; hour < kChartColumns; ++hour) {
      for (int row = 5; row <= kChartRows; row += 5) cells[row - 1][hour] = Cell::kGrid;
      const int32_t height = ChartBarHeight(hours[hour], max);
      for (int row = 1; row <= height; ++row) cells[row - 1][hour] = Cell::kBar;
    }
  }

  for (int row = kChartRows; row >= 1; --row) {
    std::string line =
        row % 5 == 0 ? Number(row * 5, 3) + Text(kChartPercentText) : Text(kChartRowText);
    for (Cell cell : cells[row - 1]) {
      line += Text(cell == Cell::kBar    ? kChartBarText
                   : cell == Cell::kGrid ? kChartGridText
                                         : kChartEmptyText);
    }
    WriteLine(line);
  }
  WriteFooter("bytimefooter", kHoursFooterText, kHoursFooterText + 1);
}

void ReportSections::WriteSignature() {
  WriteLine("");
  WriteLine(kReportSignature);
}

}  // namespace zendra
