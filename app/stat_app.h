// The application: loads the language file, the configuration and the echo
// areas, then runs every statistics group in configuration order.
//
// Made, the application is in one of three states: without language (only
// the language table exists), without configuration (the language table
// and the data entries exist) or ready. Only a ready application runs;
// Finish is called in every state.
//
// What became of the run (for the exit status) is collected in one
// RunStatus: every step that fails notes it there, and main returns its
// exit code.
#ifndef ZENDRA_APP_STAT_APP_H_
#define ZENDRA_APP_STAT_APP_H_

#include <memory>
#include <string>
#include <string_view>

#include "config/area_importer.h"
#include "config/stat_config.h"
#include "report/pending_report_files.h"
#include "report/report_poster.h"
#include "stats/data_file.h"
#include "stats/name_conversion.h"
#include "util/file_lock.h"
#include "util/lang_table.h"
#include "util/run_status.h"

namespace zendra {

class StatApp {
 public:
  // Loads the language file, then the configuration `config_file_name`
  // (the default configuration when empty), opens the log file it names,
  // imports the echo areas and reads the data file, which stays locked
  // against other runs until Finish. Failures are reported on the console
  // and leave the application not ready.
  explicit StatApp(std::string_view config_file_name);
  ~StatApp();
  StatApp(const StatApp&) = delete;
  StatApp& operator=(const StatApp&) = delete;

  // Imports the echo areas of the tosser configuration that the
  // configuration's areafile line names into the groups; with post lines,
  // also the areas they name, for the poster.
  void LoadAreas();
  // Announces, scans and reports every group, in configuration order.
  void Run();
  // Writes the data file and releases everything loaded. Safe to call more
  // than once.
  void Finish();
  // Releases everything without writing the data file (a run cut short by
  // running out of memory). The destructor calls it.
  void Release();

  bool ready() const { return config_ != nullptr; }
  // What became of the run so far; a later part of the run (posting, for
  // one) notes its failures here too.
  RunStatus& status() { return status_; }
  const RunStatus& status() const { return status_; }

 private:
  void LoadConfiguration(std::string_view config_file_name);
  // Opens the log file the configuration names, if any.
  void OpenLogFile(const StatConfig& config);
  void LockAndReadDataFile();
  void RunGroup(StatGroup& group);
  // Ends the announcement of a group with patterns that select no area:
  // the patterns and the area file they were looked for in.
  void SayNoArea(const std::string& patterns);

  std::unique_ptr<LangTable> lang_;
  std::unique_ptr<StatConfig> config_;
  // The data file's entries; exists once the language file is loaded.
  std::unique_ptr<DataEntries> data_;
  // The conversion of names and subjects into the report charset; only
  // when the configuration names one. Lives for the run, so each conversion
  // is opened once.
  std::unique_ptr<NameConversion> names_;
  // Held from reading the data file to writing it.
  std::unique_ptr<FileLock> data_lock_;
  bool data_left_alone_ = false;  // the data file's name is not a regular file
  // Reports written whole, put in place by Finish.
  PendingReportFiles reports_;
  RunStatus status_;
  // What the tosser's configuration says about the system, for posting.
  TosserSettings tosser_;
  // Posts the reports of groups with post lines; exists once the areas are
  // loaded when a group has one.
  std::unique_ptr<ReportPoster> poster_;
};

}  // namespace zendra

#endif  // ZENDRA_APP_STAT_APP_H_
