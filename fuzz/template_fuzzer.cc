// Fuzzes the template reader and evaluator: the input is the template file.
// Its sections are read; every section is rendered and run silently, the
// per-line setters are fed from a small fixed set of table entries, and the
// whole report is written from a small fixed GroupStats, which runs every
// list section the way a real report does (and the fifteen functions with
// whatever arguments the template gives them).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "config/stat_group.h"
#include "fuzz/fuzz_support.h"
#include "report/report_output.h"
#include "report/report_sections.h"
#include "report/report_template.h"
#include "stats/stat_tables.h"
#include "util/clock.h"
#include "util/day_number.h"
#include "util/lang_table.h"

namespace {

// Writes each input to a template file in the scratch directory and drives the report code with it
// in two passes. The first loads the template and runs and renders its sections directly; the
// second refills the tables, loads the template again and lets the report writer call it. Lang,
// MakeGroup and FillStats supply constant data, so only the template bytes vary between runs. The
// language table is built on first use and kept for the life of the process, while the group and
// the stats are made for each input.
const zendra::LangTable& Lang() {
  static const zendra::LangTable* lang = [] {
    auto* table = new zendra::LangTable;
    for (int32_t number = 30000; number <= 30057; ++number) {
      // The texts carry a plain specifier, one with width and precision, and an escaped percent
      // sign, so code that formats a language text meets all three.
      table->Add(number, "Text " + std::to_string(number) + " %s %-10.3s %%");
    }
    return table;
  }();
  return *lang;
}

zendra::StatGroup MakeGroup() {
  zendra::StatGroup group("^R50\\. SU\\.");
  group.areas.push_back(zendra::EchoArea{"R50.SYSOP", "S/fido/r50"});
  group.description = "Sysops of @echo region 50";
  group.by_days = group.by_time = group.by_day_of_week = true;
  group.by_from = group.by_to = group.by_subjects = group.by_size = group.by_total = 5;
  return group;
}

void FillStats(zendra::GroupStats& stats) {
  stats.totals.stat_from = zendra::CalendarDate{1, 12, 2003};
  stats.totals.stat_to = zendra::CalendarDate{31, 12, 2003};
  stats.totals.messages = 1234567;
  stats.totals.total_users = 3;
  stats.totals.days = 31;
  // 1234567 messages over 31 days with the fraction dropped: 31 * 39824 = 1234544, and 23 remain.
  stats.totals.average_messages = 39824;
  stats.totals.average_delivering_time = 7;
  struct User {
    const char* name;
    int32_t written, received, bytes, lines, quoted;
  };
  // Besides an ordinary user there is a name made of @ words, as a template might hold them, and
  // an empty name.
  for (const User& user : {User{"Ann Example", 5, 2, 1234567, 100, 25},
                           User{"@username @subjectline", 1, 0, 0, 0, 0},
                           User{"", 0, 7, 999, 3, 3}}) {
    zendra::UserEntry& entry = stats.users.FindOrAdd(user.name);
    entry.written = user.written;
    entry.received = user.received;
    entry.bytes = user.bytes;
    entry.lines = user.lines;
    entry.quoted = user.quoted;
    entry.address = zendra::FidoAddress{2, 5020, 1, 0};
  }
  stats.subjects.FindOrAdd("Hello").count = 4;
  stats.subjects.FindOrAdd("@assign @x @subjectline").count = 1;
  stats.days.FindOrAdd(1, 12, 2003).count = 3;
  stats.days.FindOrAdd(31, 12, 2003).count = 70000;
  for (size_t hour = 0; hour < stats.hours.size(); ++hour) stats.hours[hour] = int32_t(hour * 7);
  for (size_t day = 0; day < stats.weekdays.size(); ++day) stats.weekdays[day] = int32_t(day);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string directory = zendra::fuzz::ScratchDir() + "/";
  // Runs once per process. The clock is pinned so that output depending on the time stays the same
  // when an input is run again.
  static const bool ready = [] {
    zendra::fuzz::DiscardStandardOutput();
    zendra::SetClockForTest(zendra::LocalTime{2004, 1, 2, 3, 4, 5, 6});
    return true;
  }();
  (void)ready;
  zendra::fuzz::WriteScratchFile(directory + "Fuzz.Tpl",
                                 std::string_view(reinterpret_cast<const char*>(data), size));

  zendra::StatGroup group = MakeGroup();
  zendra::GroupStats stats;
  FillStats(stats);
  {
    // The block ends this reader's life before the stats it was built from are replaced below.
    zendra::ReportTemplate tpl(group, stats.totals);
    if (!tpl.OpenTemplateFile(directory, "Fuzz.Tpl")) return 0;
    tpl.ReadSections();
    zendra::StringReportOutput output;
    for (const auto& section : tpl.sections()) {
      tpl.FindSection(section->name);
      tpl.RunSectionSilently(section.get());
      tpl.RenderSection(output, section.get());
    }
    // The fixed indexes rely on FillStats, which adds three users, two subjects and two days;
    // removing entries there can make these calls fail.
    const zendra::UserEntry& user = stats.users.at(0);
    tpl.SetTotalLineVariables(user, 9, 0);
    tpl.SetWriterReaderLineVariables(user, 5, 1);
    tpl.SetSizeLineVariables(user, 1234567, 2);
    tpl.SetSubjectLineVariables(stats.subjects.at(1), 4, 3);
    tpl.SetDayLineVariables(stats.days.at(0), 4, zendra::JulianDay(1, 12, 2003));
    tpl.SetWeekdayLineVariables(3, 6, 6);
    // The sections were rendered above before any setter had run; this second round renders them
    // with the line variables filled.
    for (const auto& section : tpl.sections()) tpl.RenderSection(output, section.get());
  }

  // The whole report, as the report writer makes it, from fresh tables.
  stats = zendra::GroupStats();
  FillStats(stats);
  zendra::ReportTemplate tpl(group, stats.totals);
  if (!tpl.OpenTemplateFile(directory, "Fuzz.Tpl")) return 0;
  tpl.ReadSections();
  zendra::StringReportOutput output;
  zendra::ReportSections sections(output, group, Lang(), &tpl);
  sections.WriteAll(stats);
  return 0;
}
