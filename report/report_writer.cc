#include "report/report_writer.h"

#include "report/report_sections.h"
#include "util/console.h"

namespace zendra {

// --- FileReportOutput ---

FileReportOutput::FileReportOutput(std::string_view name)
    : file_(File::Open(name, FileAccess::kCreate)) {
  if (file_) buffer_.reserve(kBufferSize);
}

FileReportOutput::~FileReportOutput() { Close(); }

void FileReportOutput::Write(std::string_view text) {
  if (!file_) return;
  buffer_.append(text);
  if (buffer_.size() >= kBufferSize) Flush();
}

void FileReportOutput::Flush() {
  // A failed write (a full disk) loses what it could not write; the report
  // goes on.
  if (file_ && !buffer_.empty()) file_->Write(buffer_.data(), buffer_.size());
  buffer_.clear();
}

void FileReportOutput::Close() {
  Flush();
  file_.reset();
}

// --- ConsoleReportOutput ---

void ConsoleReportOutput::Write(std::string_view text) { ConsoleWrite(text); }

// --- ReportWriter ---

ReportWriter::~ReportWriter() { Done(); }

void ReportWriter::Init(const StatConfig& config, const StatGroup& group, const RunTotals& totals,
                        const LangTable& lang) {
  Init(config.template_path(), group, totals, lang);
}

void ReportWriter::Init(std::string_view template_path, const StatGroup& group,
                        const RunTotals& totals, const LangTable& lang) {
  Done();
  group_ = &group;
  lang_ = &lang;
  if (group.out) {
    output_ = std::make_unique<FileReportOutput>(*group.out);
  } else {
    output_ = std::make_unique<ConsoleReportOutput>();
  }
  template_ = std::make_unique<ReportTemplate>(group, totals);
  const std::string name = group.template_name.value_or(std::string(StatConfig::kDefaultTemplate));
  if (template_->OpenTemplateFile(template_path, name)) {
    template_->ReadSections();
  } else {
    template_.reset();
  }
}

void ReportWriter::WriteReport(GroupStats& stats) {
  if (output_ == nullptr) return;
  ReportSections(*output_, *group_, *lang_, template_.get()).WriteAll(stats);
}

void ReportWriter::Done() {
  output_.reset();
  template_.reset();
  group_ = nullptr;
  lang_ = nullptr;
}

}  // namespace zendra
