// The application: loads the language file, the configuration and the echo
// areas, then runs every statistics group in configuration order.
//
// Init leaves the application in one of three states: without language
// (only the language table exists), without configuration (the language
// table and the data entries exist) or ready. Only a ready application
// runs; Done is called in every state.
#ifndef ZENDRA_APP_STAT_APP_H_
#define ZENDRA_APP_STAT_APP_H_

#include <memory>
#include <string_view>

#include "config/stat_config.h"
#include "stats/data_file.h"
#include "stats/name_conversion.h"
#include "util/lang_table.h"

namespace zendra {

class StatApp {
 public:
  StatApp();
  ~StatApp();
  StatApp(const StatApp&) = delete;
  StatApp& operator=(const StatApp&) = delete;

  // Loads the language file, then the configuration `config_file_name`
  // (the default configuration when empty), the echo areas and the data
  // file. Failures are reported on the console and leave the application
  // not ready.
  void Init(std::string_view config_file_name);
  // Imports the echo areas of the tosser configuration that the
  // configuration's areafile line names into the groups.
  void LoadAreas();
  // Announces, scans and reports every group, in configuration order.
  void Run();
  // Writes the data file and releases everything Init loaded. Safe to call
  // more than once; the destructor calls it.
  void Done();

  bool ready() const { return config_ != nullptr; }

 private:
  void RunGroup(StatGroup& group);

  std::unique_ptr<LangTable> lang_;
  std::unique_ptr<StatConfig> config_;
  // The data file's entries; exists once the language file is loaded.
  std::unique_ptr<DataEntries> data_;
  // The conversion of names and subjects into the report charset; only
  // when the configuration names one. Lives for the run, so each conversion
  // is opened once.
  std::unique_ptr<NameConversion> names_;
};

}  // namespace zendra

#endif  // ZENDRA_APP_STAT_APP_H_
