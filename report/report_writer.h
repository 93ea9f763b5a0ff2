// The report writer: one group's report from its statistic tables to the
// group's output, through the group's template.
//
// The output is the file named by the group's `out` (a relative name is
// taken from the current directory), or standard output when the group has
// none. The file is replaced only by a report written whole (a device or
// FIFO is written directly); a report that cannot be written, and an `out`
// that names the group's own template, are reported on the console and
// leave the file as it was. The template is `templatepath` followed by the
// group's template name; when it cannot be opened the console says so and
// the report uses the built-in layout throughout, as it does without a word
// for the template name "builtin".
//
// Use, once per group whose scan opened a message base:
//   ReportWriter writer(config, group, stats.totals, lang);
//   writer.WriteReport(stats);
//   bool written = writer.Finish();
#ifndef ZENDRA_REPORT_REPORT_WRITER_H_
#define ZENDRA_REPORT_REPORT_WRITER_H_

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "config/stat_config.h"
#include "config/stat_group.h"
#include "report/pending_report_files.h"
#include "report/report_output.h"
#include "report/report_template.h"
#include "stats/stat_tables.h"
#include "util/charset.h"
#include "util/file_replacer.h"
#include "util/lang_table.h"

namespace zendra {

// A report file, written as a new version that replaces the file at Commit
// (util/file_replacer.h). Lines are gathered in a buffer and written in
// blocks of kBufferSize bytes and at Close. After a failure everything
// written is dropped.
class FileReportOutput : public ReportOutput {
 public:
  static constexpr size_t kBufferSize = 65536;

  // Prepares the new version of the file; `ok()` tells whether that worked.
  explicit FileReportOutput(std::string_view name);
  // Without Commit, the file stays as it was.
  ~FileReportOutput() override;
  FileReportOutput(const FileReportOutput&) = delete;
  FileReportOutput& operator=(const FileReportOutput&) = delete;

  void Write(std::string_view text) override;
  // Writes what is buffered and forces the report to the disk. False when
  // the report could not be written whole; error() says why.
  bool Close();
  // Close, then puts the report in place.
  bool Commit();
  // The closed report, for putting it in place later; the output then has
  // none.
  std::unique_ptr<FileReplacer> TakeFile() { return std::move(file_); }
  bool ok() const { return file_ != nullptr && !file_->failed(); }
  const std::string& error() const { return file_->error(); }

 private:
  void Flush();

  std::unique_ptr<FileReplacer> file_ = std::make_unique<FileReplacer>();
  std::string buffer_;
  bool closed_ = false;
};

// Standard output, shared with the console messages so the report appears
// exactly where it is written between them. The text is in `charset`; on a
// terminal it is converted like the console's own texts.
class ConsoleReportOutput : public ReportOutput {
 public:
  explicit ConsoleReportOutput(const Charset& charset = DefaultCharset()) : charset_(charset) {}
  void Write(std::string_view text) override;

 private:
  const Charset& charset_;
};

// Converts everything written from one character set into another on its
// way to `output` (the group's outcharset).
class ConvertingReportOutput : public ReportOutput {
 public:
  ConvertingReportOutput(std::unique_ptr<ReportOutput> output, const Charset& from,
                         const Charset& to)
      : output_(std::move(output)), converter_(from, to) {}
  void Write(std::string_view text) override;

 private:
  std::unique_ptr<ReportOutput> output_;
  CharsetConverter converter_;
  std::string converted_;
};

// A report on its way to `output` in its own character set: whatever is no
// character there (broken UTF-8 in a UTF-8 report, the gaps of a
// single-byte set: a program name from a message, a template's byte)
// becomes '?'.
class MendingReportOutput : public ReportOutput {
 public:
  MendingReportOutput(std::unique_ptr<ReportOutput> output, const Charset& charset);
  void Write(std::string_view text) override;

 private:
  std::unique_ptr<ReportOutput> output_;
  const bool utf8_;
  const std::array<bool, 256> undefined_;
  std::string mended_;
};

// The character set a group's report is written in: its outcharset, else the
// report charset.
const Charset& ReportFileCharset(const StatGroup& group, const Charset& report_charset);

class ReportWriter {
 public:
  // Opens the group's output, then its template (`templatepath` of the
  // configuration followed by the group's template name), whose report-wide
  // variables take the scan's `totals`. The configuration, group and
  // language table are borrowed until Finish. An output that cannot be
  // opened, or that is the template itself, is reported on the console and
  // no report is written.
  ReportWriter(const StatConfig& config, const StatGroup& group, const RunTotals& totals,
               const LangTable& lang);
  // The same with the template directory, the report charset (the charset
  // of the texts the report is made of) and the language file's given
  // directly; the group's outcharset, else the report charset, is what the
  // file is written in and what a web page declares (@charset). The
  // program's own texts (language texts, drawing characters) are converted
  // into the report charset; a UTF-8 report is always well-formed UTF-8.
  ReportWriter(std::string_view template_path, const StatGroup& group, const RunTotals& totals,
               const LangTable& lang, const Charset& report_charset = DefaultCharset(),
               const Charset& lang_charset = DefaultCharset());
  ~ReportWriter();
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  // From now on keeps a copy of everything the report writes (for posting
  // it); `copy` returns it.
  void KeepCopy();
  const std::string& copy() const { return copy_; }
  // Writes the ten report parts from the group's tables.
  void WriteReport(const GroupStats& stats);
  // Closes the output, then the template. A report file is put in place,
  // or, with `pending`, handed to it to be put in place at the end of the
  // run. False when the report could not be written whole (the console has
  // said why, and a report file stays as it was). Safe to call more than
  // once.
  bool Finish(PendingReportFiles* pending = nullptr);
  // Drops the output without putting a report file in place, then the
  // template. The destructor calls it.
  void Discard();

  // Whether the report has a template (false: the built-in layout).
  bool has_template() const { return template_ != nullptr; }

 private:
  // Writes the console line of a report file that cannot be written.
  void ReportFailure(const std::string& error);

  std::unique_ptr<ReportOutput> output_;
  FileReportOutput* file_output_ = nullptr;  // output_ when it is a file
  bool failed_ = false;
  std::unique_ptr<ReportTemplate> template_;
  // The converters of the program's own texts into the report charset.
  CharsetConverter drawing_;
  CharsetConverter lang_texts_;
  std::string copy_;
  const StatGroup* group_ = nullptr;
  const LangTable* lang_ = nullptr;
};

}  // namespace zendra

#endif  // ZENDRA_REPORT_REPORT_WRITER_H_
