// The parts of a group's report, in the order they are written: the main
// part with the group's totals, the five ranked lists (users by total,
// senders, receivers, users by bytes, subjects), the lists a group may add
// (programs, nets, quoters, sender-receiver pairs), messages by day, by day
// of the week and by hour, and the signature.
//
// Each part takes its header, list line and footer from the template's
// sections when a template is loaded, and otherwise writes its built-in
// layout, whose wording comes from the language texts (util/lang_texts.h):
//   header: the template's section when it has one, else the built-in lines;
//   list line: the template's list section (after its per-line variables are
//     set) when it has one, else the built-in line;
//   footer: the template's section; when the template lacks it, only the
//     days, weekdays and hours parts write their built-in footer. Without a
//     template no part writes a footer.
// The statistics are only read. The ranked lists of users share one listing
// of the user table (stats/stat_tables.h): a later list starts from the
// order the earlier one left. The hour chart is replaced by a line
// per hour when the template has a bytimelist section.
#ifndef ZENDRA_REPORT_REPORT_SECTIONS_H_
#define ZENDRA_REPORT_REPORT_SECTIONS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/stat_group.h"
#include "report/report_output.h"
#include "report/report_template.h"
#include "stats/stat_tables.h"
#include "util/charset.h"
#include "util/lang_table.h"

namespace zendra {

// For a report in another character set than its own texts', the
// converters of those into it: the language texts from the language file's
// character set, the drawing characters (bars, lines) from code page 866.
// Null: written as they are.
struct OwnTextConverters {
  CharsetConverter* lang_texts = nullptr;
  CharsetConverter* drawing = nullptr;
};

class ReportSections {
 public:
  // Rows and columns of the hour chart.
  static constexpr int kChartRows = 20;
  static constexpr int kChartColumns = 24;

  // Writes to `output` for `group`. `tpl` may be nullptr: no template file
  // could be opened and every part uses its built-in layout. Everything is
  // borrowed and must outlive the object.
  ReportSections(ReportOutput& output, const StatGroup& group, const LangTable& lang,
                 ReportTemplate* tpl, const OwnTextConverters& own = {});

  // The ten parts in their order.
  void WriteAll(const GroupStats& stats);

  // Always written, without an empty line before it.
  void WriteMainPart(const RunTotals& totals);
  // Written when the group's limit (bytotal, byfrom, byto, bysize,
  // bysubjects) is above 0. The user lists re-sort the sections' listing of
  // `users`, made by the first of them.
  void WriteTotalPart(const UserTable& users);
  void WriteWritersPart(const UserTable& users);
  void WriteReadersPart(const UserTable& users);
  void WriteSizesPart(const UserTable& users);
  void WriteSubjectsPart(const SubjectTable& subjects);
  // Written when the group's limit (by_programs, by_nets, by_quoters,
  // by_from_to) is above 0; they rank their tables without changing them.
  void WriteProgramsPart(const CountTable& programs);
  void WriteNetsPart(const NetTable& nets);
  void WriteQuotersPart(const UserTable& users);
  void WritePairsPart(const PairTable& pairs, const UserTable& users);
  // Written when the group's flag (bydays, bydayofweek, bytime) is set.
  // The days part lists every day from the totals' first to their last day.
  void WriteDaysPart(const DayTable& days, const RunTotals& totals);
  void WriteWeekdaysPart(const std::array<int32_t, 7>& weekdays);
  void WriteHoursPart(const std::array<int32_t, 24>& hours);
  // Always written: an empty line and the signature, "// ", the program's
  // name, " ver." and its version, then "."; a template's sections
  // signatureheader and signaturefooter go before and after that line.
  void WriteSignature();

 private:
  struct UserListPart;

  // A language text, and drawing characters, as the report writes them.
  std::string Text(int32_t number) const;
  std::string Drawing(std::string_view cp866) const;
  // Writes a line of the built-in layout, cut at kMaxText characters like
  // every text of the program.
  void WriteLine(std::string_view line);
  void WriteTextLines(int32_t first, int32_t last);
  // The template's header section, or the kLangHeaderLines texts from
  // `first` on.
  void WriteHeader(std::string_view section, int32_t first);
  // The template's footer section; when the template lacks it, the texts
  // first..last (none when first is 0). Nothing without a template.
  void WriteFooter(std::string_view section, int32_t first = 0, int32_t last = -1);
  // The template's list section, or nullptr.
  const TemplateSection* ListSection(std::string_view name) const;
  void WriteUserList(const UserListPart& part, const UserTable& users);
  // An empty line, the header `part`header (or the texts from header_text),
  // `count` lines of `part`list (after set_variables(index, position)) or
  // of default_line(index) behind the position, and the footer.
  template <typename SetVariables, typename DefaultLine>
  void WriteListPart(std::string_view part, int32_t header_text, size_t count,
                     SetVariables set_variables, DefaultLine default_line);
  // Language text kLangUnknown for an empty name.
  std::string UnknownIfEmpty(std::string_view name) const;
  // zone:net, or kLangUnknown for an address without a zone.
  std::string NetText(const NetEntry& entry) const;

  ReportOutput& output_;
  const StatGroup& group_;
  const LangTable& lang_;
  ReportTemplate* tpl_;
  OwnTextConverters own_;
  // The user lists' listing, of the table `listed_users_`.
  std::optional<UserListing> listing_;
  const UserTable* listed_users_ = nullptr;
};

// The row height of an hour's bar in the chart: count x rows / max rounded
// to the nearest whole number, halves away from zero; 0 when max <= 0.
int32_t ChartBarHeight(int64_t count, int64_t max);

}  // namespace zendra

#endif  // ZENDRA_REPORT_REPORT_SECTIONS_H_
