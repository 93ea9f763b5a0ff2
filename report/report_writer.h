// The report writer: one group's report from its statistic tables to the
// group's output, through the group's template.
//
// The output is the file named by the group's `out` (created, or emptied
// when it exists; a relative name is taken from the current directory), or
// standard output when the group has none. A file that cannot be created
// loses the report's lines without a message and the run goes on. The
// template is `templatepath` followed by the group's template name, or the
// template of that name installed with the program when templatepath does
// not hold it; when it cannot be opened the console says so and the report
// uses the built-in layout throughout.
//
// Use, once per group whose scan opened a message base:
//   ReportWriter writer;
//   writer.Init(config, group, stats.totals, lang);
//   writer.WriteReport(stats);
//   writer.Done();
#ifndef ZENDRA_REPORT_REPORT_WRITER_H_
#define ZENDRA_REPORT_REPORT_WRITER_H_

#include <memory>
#include <string>
#include <string_view>

#include "config/stat_config.h"
#include "config/stat_group.h"
#include "report/report_output.h"
#include "report/report_template.h"
#include "stats/stat_tables.h"
#include "util/file_system.h"
#include "util/lang_table.h"

namespace zendra {

// A report file. Lines are gathered in a buffer and written in blocks of
// kBufferSize bytes and at Close. Without a file (it could not be created)
// everything written is dropped.
class FileReportOutput : public ReportOutput {
 public:
  static constexpr size_t kBufferSize = 65536;

  // Creates the file, or empties it when it exists. `ok()` tells whether
  // that worked.
  explicit FileReportOutput(std::string_view name);
  ~FileReportOutput() override;
  FileReportOutput(const FileReportOutput&) = delete;
  FileReportOutput& operator=(const FileReportOutput&) = delete;

  void Write(std::string_view text) override;
  // Writes what is buffered and closes the file; later writes are dropped.
  void Close();
  bool ok() const { return file_ != nullptr; }

 private:
  void Flush();

  std::unique_ptr<File> file_;
  std::string buffer_;
};

// Standard output, shared with the console messages so the report appears
// exactly where it is written between them.
class ConsoleReportOutput : public ReportOutput {
 public:
  void Write(std::string_view text) override;
};

class ReportWriter {
 public:
  ReportWriter() = default;
  ~ReportWriter();
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  // Opens the group's output, then its template (`templatepath` of the
  // configuration followed by the group's template name), whose report-wide
  // variables take the scan's `totals`. The configuration, group and
  // language table are borrowed until Done.
  void Init(const StatConfig& config, const StatGroup& group, const RunTotals& totals,
            const LangTable& lang);
  // The same with the template directory given directly.
  void Init(std::string_view template_path, const StatGroup& group, const RunTotals& totals,
            const LangTable& lang);
  // Writes the ten report parts from the group's tables (the user and
  // subject tables are re-sorted on the way).
  void WriteReport(GroupStats& stats);
  // Closes the output, then the template. Safe to call more than once; the
  // destructor calls it.
  void Done();

  // Whether the report has a template (false: the built-in layout).
  bool has_template() const { return template_ != nullptr; }

 private:
  std::unique_ptr<ReportOutput> output_;
  std::unique_ptr<ReportTemplate> template_;
  const StatGroup* group_ = nullptr;
  const LangTable* lang_ = nullptr;
};

}  // namespace zendra

#endif  // ZENDRA_REPORT_REPORT_WRITER_H_
