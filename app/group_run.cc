/*
 * Counts one group and writes its report, undoing the count's effect on the shared data entries
 * when the report fails.
 */
#include "app/group_run.h"

#include "msgbase/msg_stream.h"
#include "report/report_writer.h"
#include "stats/message_scan.h"
#include "stats/stat_tables.h"

namespace zendra {

GroupResult ScanAndReport(const StatConfig& config, StatGroup& group, DataEntries& entries,
                          const LangTable& lang, NameConversion* names,
                          PendingReportFiles* reports, std::string* report_copy,
                          bool* bases_failed) {
  // Taken before ScanGroup changes the entries; RollBack below needs the state from before the
  // scan.
  const DataEntries::Checkpoint before = entries.MakeCheckpoint();
  // The tables live for this group only: nothing of one group's counts
  // reaches the next.
  GroupStats stats;
  MessageScan scan(group, stats, entries, lang, config.threads());
  scan.ConvertNamesWith(names);
  const bool opened = scan.ScanGroup();
  // Set ahead of the early return, so the caller learns of failed bases even when none opened.
  if (bases_failed != nullptr) *bases_failed = scan.bases_failed();
  if (!opened) return GroupResult::kNoBaseOpened;
  ReportWriter writer(config, group, stats.totals, lang);
  if (report_copy != nullptr) writer.KeepCopy();
  writer.WriteReport(stats);
  const bool written = writer.Finish(reports);
  // Filled even when Finish failed; the caller must look at the result before using it.
  if (report_copy != nullptr) *report_copy = writer.copy();
  if (written) return GroupResult::kReported;
  entries.RollBack(before);
  return GroupResult::kReportFailed;
}

}  // namespace zendra
