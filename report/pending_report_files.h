// Report files written whole during a run, waiting until the run ends to
// replace the files they are for. A run cut short (memory running out) so
// leaves every report file as it was, like the data file, and a data file
// with new numbers never comes without the reports that counted them.
#ifndef ZENDRA_REPORT_PENDING_REPORT_FILES_H_
#define ZENDRA_REPORT_PENDING_REPORT_FILES_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/file_replacer.h"
#include "util/lang_table.h"

namespace zendra {

class PendingReportFiles {
 public:
  // Keeps a report written whole (FileReplacer::Finish done) for the file
  // `out` names.
  void Add(std::unique_ptr<FileReplacer> file, std::string_view out);
  // Puts every report in place, in the order they were added, so a later
  // report for the same file wins. False when one could not be put in place;
  // the console names it and the reason.
  bool ReplaceAll(const LangTable& lang);
  bool empty() const { return files_.empty(); }

 private:
  struct Pending {
    std::unique_ptr<FileReplacer> file;
    std::string out;  // as the configuration names it, for the console
  };
  // Destroyed without ReplaceAll, the new versions are dropped.
  std::vector<Pending> files_;
};

}  // namespace zendra

#endif  // ZENDRA_REPORT_PENDING_REPORT_FILES_H_
