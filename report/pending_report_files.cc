/*
 * Collects finished report files and commits them in one go, reporting a failure without stopping
 * at it.
 */
#include "report/pending_report_files.h"

#include "util/console.h"
#include "util/lang_texts.h"

namespace zendra {

void PendingReportFiles::Add(std::unique_ptr<FileReplacer> file, std::string_view out) {
  files_.push_back(Pending{std::move(file), std::string(out)});
}

bool PendingReportFiles::ReplaceAll(const LangTable& lang) {
  bool all = true;
  for (Pending& pending : files_) {
    if (pending.file->Commit()) continue;
    all = false;
    ConsoleWrite(FormatLangText(lang.LangText(kLangReportNotWritten), pending.out));
    ConsoleWrite(pending.file->error() + ".\r\n");
  }
  // The list is emptied even after failures, so a second call retries nothing and returns true.
  std::vector<Pending>().swap(files_);
  return all;
}

}  // namespace zendra
