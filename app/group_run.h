// The steps of a run that the message base, statistics and report
// subsystems carry out, seen from the application: the one-time set-up of
// the message base layer, and the scan and report of one group.
#ifndef ZENDRA_APP_GROUP_RUN_H_
#define ZENDRA_APP_GROUP_RUN_H_

#include <string>

#include "config/stat_config.h"
#include "config/stat_group.h"
#include "report/pending_report_files.h"
#include "stats/data_file.h"
#include "stats/name_conversion.h"
#include "util/lang_table.h"

namespace zendra {

enum class GroupResult {
  kNoBaseOpened,  // no message base of the group opened: no report
  kReported,
  kReportFailed,  // the report could not be written (the console said why)
};

// Scans the group's areas into fresh statistic tables (with and into the
// data file's `entries`) and, when at least one message base could be
// opened, writes the group's report. When the report cannot be written, the
// entries go back to what they were before the scan, so the messages are
// counted again next time. The tables are gone when it returns. With
// `names`, names and subjects are converted into the report charset before
// they are counted. With `reports`, a report file is handed to it to
// replace the file at the end of the run. `report_copy`, when given,
// receives the report's bytes as written (for posting). `bases_failed`,
// when given, is set when the base of an area is there and did not open.
GroupResult ScanAndReport(const StatConfig& config, StatGroup& group, DataEntries& entries,
                          const LangTable& lang, NameConversion* names = nullptr,
                          PendingReportFiles* reports = nullptr,
                          std::string* report_copy = nullptr, bool* bases_failed = nullptr);

}  // namespace zendra

#endif  // ZENDRA_APP_GROUP_RUN_H_
