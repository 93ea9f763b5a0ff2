/*
 * Builds the chain of outputs that a group's report passes through and drives it from opening to
 * final placement. The constructor picks a file or the console as the last link, wraps it in a
 * converter or a mender where the character sets call for one, then opens the template.
 * WriteReport feeds the outermost link, and each link hands its text on to the one it owns. Finish
 * reaches past the chain by a plain pointer to the file, to close and place it. A null output
 * turns writing into a no-op, and a null template selects the built-in layout.
 */
#include "report/report_writer.h"

#include "report/report_sections.h"
#include "util/console.h"
#include "util/lang_texts.h"
#include "util/text.h"

namespace zendra {

// --- FileReportOutput ---

FileReportOutput::FileReportOutput(std::string_view name) {
  if (file_->Open(name)) buffer_.reserve(kBufferSize);
}

FileReportOutput::~FileReportOutput() = default;

void FileReportOutput::Write(std::string_view text) {
  if (closed_ || !ok()) return;
  buffer_.append(text);
  // A text is never split, so a block can run over the limit: 65,500 bytes buffered plus a text of
  // 100 go out as one block of 65,600.
  if (buffer_.size() >= kBufferSize) Flush();
}

void FileReportOutput::Flush() {
  // After a failed write (a full disk) the rest is dropped: the file is not
  // replaced anyway.
  if (!buffer_.empty()) file_->Write(buffer_);
  buffer_.clear();
}

bool FileReportOutput::Close() {
  // A repeated call must not finish the file twice; this lets Commit follow Close. Once TakeFile
  // has emptied file_, ok() is false and Commit stops here.
  if (closed_) return ok();
  closed_ = true;
  if (ok()) Flush();
  std::string().swap(buffer_);
  return file_->Finish();
}

bool FileReportOutput::Commit() { return Close() && file_->Commit(); }

// --- ConsoleReportOutput ---

void ConsoleReportOutput::Write(std::string_view text) { ConsoleWriteFrom(text, charset_); }

// --- MendingReportOutput ---

MendingReportOutput::MendingReportOutput(std::unique_ptr<ReportOutput> output,
                                         const Charset& charset)
    : output_(std::move(output)),
      utf8_(charset.iconv == "UTF-8"),
      undefined_(UndefinedBytes(charset)) {}

void MendingReportOutput::Write(std::string_view text) {
  // Each text is mended on its own, so a UTF-8 character must arrive within one Write: split over
  // two calls, both halves would count as broken.
  mended_.assign(text);
  if (utf8_) {
    MendUtf8(mended_);
  } else {
    MendBytes(mended_, undefined_);
  }
  output_->Write(mended_);
}

// --- ConvertingReportOutput ---

void ConvertingReportOutput::Write(std::string_view text) {
  converter_.Convert(text, converted_);
  output_->Write(converted_);
}

const Charset& ReportFileCharset(const StatGroup& group, const Charset& report_charset) {
  return group.out_charset != nullptr ? *group.out_charset : report_charset;
}

// --- A report output that also keeps what goes through it ---

namespace {

class CopyingReportOutput : public ReportOutput {
 public:
  CopyingReportOutput(std::unique_ptr<ReportOutput> output, std::string& copy)
      : output_(std::move(output)), copy_(copy) {}
  void Write(std::string_view text) override {
    output_->Write(text);
    copy_.append(text);
  }

 private:
  std::unique_ptr<ReportOutput> output_;
  std::string& copy_;
};

}  // namespace

// --- ReportWriter ---

ReportWriter::~ReportWriter() { Discard(); }

ReportWriter::ReportWriter(const StatConfig& config, const StatGroup& group,
                           const RunTotals& totals, const LangTable& lang)
    : ReportWriter(config.template_path(), group, totals, lang, config.report_charset(),
                   config.console_charset()) {}

ReportWriter::ReportWriter(std::string_view template_path, const StatGroup& group,
                           const RunTotals& totals, const LangTable& lang,
                           const Charset& report_charset, const Charset& lang_charset)
    : group_(&group), lang_(&lang) {
  const std::string name = group.template_name.value_or(std::string(StatConfig::kDefaultTemplate));
  const bool builtin = LowerCase(name) == StatConfig::kBuiltinTemplate;
  const Charset& file_charset = ReportFileCharset(group, report_charset);
  if (group.out) {
    // Writing the report over its own template would leave a report where
    // the template was, for every later run.
    if (!builtin && SameExistingFile(*group.out, std::string(template_path) + name)) {
      ConsoleWrite(FormatLangText(lang.LangText(kLangOutIsTemplate), *group.out));
      ConsoleWrite("\r\n");
      failed_ = true;
      return;
    }
    auto file = std::make_unique<FileReportOutput>(*group.out);
    if (!file->ok()) {
      ReportFailure(file->error());
      return;
    }
    // Taken before the move, since output_ may soon be a wrapper that has no Close or Commit.
    file_output_ = file.get();
    output_ = std::move(file);
  } else {
    // The console output keeps a reference to this character set, which must therefore outlive it.
    output_ = std::make_unique<ConsoleReportOutput>(file_charset);
  }
  const bool in_utf8 = report_charset.iconv == "UTF-8";
  if (!SameCharset(file_charset, report_charset)) {
    output_ =
        std::make_unique<ConvertingReportOutput>(std::move(output_), report_charset, file_charset);
  } else if (in_utf8 || HasUndefinedBytes(report_charset)) {
    output_ = std::make_unique<MendingReportOutput>(std::move(output_), report_charset);
  }
  template_ = std::make_unique<ReportTemplate>(group, totals);
  template_->SetCharset(file_charset);
  // The program's own texts are single bytes: the language file's in its
  // character set, the drawing characters in code page 866. A report in
  // another character set has them converted.
  if (!SameCharset(lang_charset, report_charset)) lang_texts_.Open(lang_charset, report_charset);
  if (!SameCharset(DefaultCharset(), report_charset)) {
    drawing_.Open(DefaultCharset(), report_charset);
    template_->ConvertOwnTexts(drawing_.ok() ? &drawing_ : nullptr, in_utf8);
  }
  if (builtin) {
    template_.reset();
  } else if (template_->OpenTemplateFile(template_path, name)) {
    template_->ReadSections();
  } else {
    template_.reset();
  }
}

void ReportWriter::KeepCopy() {
  if (output_ == nullptr) return;
  copy_.clear();
  // The copy is taken at the outermost link, so it holds the text in the report charset, before
  // any conversion or mending. It outlasts Discard.
  output_ = std::make_unique<CopyingReportOutput>(std::move(output_), copy_);
}

void ReportWriter::WriteReport(const GroupStats& stats) {
  if (output_ == nullptr) return;
  OwnTextConverters own;
  if (drawing_.ok()) own.drawing = &drawing_;
  if (lang_texts_.ok()) own.lang_texts = &lang_texts_;
  ReportSections(*output_, *group_, *lang_, template_.get(), own).WriteAll(stats);
}

// Needs a group with an `out`, and must run before Discard clears group_ and lang_.
void ReportWriter::ReportFailure(const std::string& error) {
  failed_ = true;
  ConsoleWrite(FormatLangText(lang_->LangText(kLangReportNotWritten), *group_->out));
  ConsoleWrite(error);
  ConsoleWrite(".\r\n");
}

bool ReportWriter::Finish(PendingReportFiles* pending) {
  if (file_output_ != nullptr) {
    // If Close fails here, control falls to Commit, whose own Close then merely returns ok().
    if (pending != nullptr && file_output_->Close()) {
      pending->Add(file_output_->TakeFile(), *group_->out);
    } else if (!file_output_->Commit()) {
      ReportFailure(file_output_->error());
    }
  }
  // Read before Discard, which resets failed_.
  const bool written = !failed_;
  Discard();
  return written;
}

void ReportWriter::Discard() {
  // Destroying the chain destroys the file output too, so the pointer to it is cleared next. The
  // template was given a pointer to drawing_ and goes before that converter closes.
  output_.reset();
  file_output_ = nullptr;
  failed_ = false;
  template_.reset();
  drawing_.Close();
  lang_texts_.Close();
  group_ = nullptr;
  lang_ = nullptr;
}

}  // namespace zendra
