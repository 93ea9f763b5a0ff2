#include "app/stat_app.h"

#include <string>

#include "app/group_run.h"
#include "app/lang_file_search.h"
#include "config/area_importer.h"
#include "msgbase/smb_reader.h"
#include "util/console.h"
#include "util/console_log.h"
#include "util/environment.h"
#include "util/lang_texts.h"
#include "util/text.h"

namespace zendra {

StatApp::StatApp(std::string_view config_file_name) {
  LoadConfiguration(config_file_name);
  // Without a log file the console lines kept for it are forgotten.
  StopKeepingConsoleLines();
  if (config_ == nullptr) {
    status_.NoteNothingRan();
    return;
  }
  LoadAreas();
  LockAndReadDataFile();
}

StatApp::~StatApp() { Release(); }

void StatApp::LoadConfiguration(std::string_view config_file_name) {
  lang_ = std::make_unique<LangTable>();
  config_.reset();
  if (!LoadLanguageFile(*lang_)) return;  // the search has said why
  data_ = std::make_unique<DataEntries>();
  auto config = std::make_unique<StatConfig>(*lang_);
  if (!config->Load(config_file_name)) return;  // it has said why
  if (!config->CheckUsable()) {
    // The configuration has said why it cannot be run; a log it names
    // keeps that for whoever reads the log instead of cron's mail.
    OpenLogFile(*config);
    return;
  }
  config_ = std::move(config);
  SetSmbLegacyZone(config_->smb_time_zone());
  // A group with a mistake is not run; the others are.
  if (config_->has_group_mistakes()) status_.NoteFailure();
  SetConsoleCharset(config_->console_charset());
  if (config_->converts_names()) names_ = std::make_unique<NameConversion>(*config_);
  OpenLogFile(*config_);
}

void StatApp::OpenLogFile(const StatConfig& config) {
  if (config.log_file().empty()) return;
  std::string error;
  if (OpenConsoleLog(config.log_file(), error)) return;
  ConsoleWrite(FormatLangText(lang_->LangText(kLangLogFileNotOpened), config.log_file()));
  ConsoleWrite(error + ".\r\n");
  status_.NoteFailure();
}

void StatApp::LoadAreas() {
  if (config_ == nullptr) return;
  // An area a post line names must be one of the tosser's, whether or not a
  // group selects it: with post lines every area imported is kept.
  const bool posts = AnyPostLines(config_->groups());
  EchoAreaIndex all_areas;
  if (!ImportAreas(config_->area_file_type(), config_->area_file_path(),
                   AreaTargets(config_->groups(), posts ? &all_areas : nullptr), *lang_, &tosser_,
                   config_->news_naming())) {
    status_.NoteFailure();
  }
  if (!posts) return;
  poster_ = std::make_unique<ReportPoster>(*config_, tosser_, std::move(all_areas), *lang_);
}

void StatApp::LockAndReadDataFile() {
  const std::string& name = config_->data_file();
  if (!IsUsableDataFileName(name)) {
    ConsoleWrite(FormatLangText(lang_->LangText(kLangDataFileNotRegular), name));
    ConsoleWrite("\r\n");
    status_.NoteFailure();
    data_left_alone_ = true;
    return;
  }
  bool waited = false;
  data_lock_ = FileLock::Acquire(name, [this, &name, &waited] {
    ConsoleWriteProgress(FormatLangText(lang_->LangText(kLangWaitingForDataFile), name));
    ConsoleFlush();
    waited = true;
  });
  if (waited) {
    ConsoleWriteProgress(lang_->LangText(kLangStepDone));
    ConsoleWriteProgress("\r\n");
  }
  data_->ReadDataFile(name);
}

void StatApp::Run() {
  if (config_ == nullptr) return;
  for (const std::unique_ptr<StatGroup>& group : config_->groups()) RunGroup(*group);
  if (poster_ != nullptr && !poster_->Finish()) status_.NoteFailure();
}

void StatApp::RunGroup(StatGroup& group) {
  // The announcement stays open: the report's "done." or the scan's own
  // messages finish the line.
  if (group.IsSingleArea()) {
    ConsoleWriteProgress(
        FormatLangText(lang_->LangText(kLangAnnounceArea), group.SingleAreaTag()));
  } else {
    ConsoleWriteProgress(
        FormatLangText(lang_->LangText(kLangAnnounceGroup), group.description.value_or("")));
  }
  if (group.refused) {
    ConsoleWrite(lang_->LangText(kLangGroupRefused));
    ConsoleWrite("\r\n");
    return;
  }
  if (group.areas.empty()) {
    SayNoArea(group.echotag);
    status_.NoteFailure();
    return;
  }
  // A pattern that selects nothing beside others that do is a mistake all
  // the same (a typo, a wrong anchor); the group is counted over the rest.
  const std::string unmatched = group.UnmatchedPatterns();
  if (!unmatched.empty()) {
    SayNoArea(unmatched);
    status_.NoteFailure();
  }
  const bool posts = poster_ != nullptr && !group.posting.areas.empty();
  std::string report;
  bool bases_failed = false;
  const GroupResult result = ScanAndReport(*config_, group, *data_, *lang_, names_.get(),
                                           &reports_, posts ? &report : nullptr, &bases_failed);
  if (bases_failed) status_.NoteFailure();
  switch (result) {
    case GroupResult::kReported:
      ConsoleWriteProgress(lang_->LangText(kLangStepDone));
      ConsoleWriteProgress("\r\n");
      if (posts && !poster_->PostReport(group, report)) status_.NoteFailure();
      break;
    case GroupResult::kReportFailed:  // the report writer has said why
      // Not posted either: its messages are counted again next time.
      status_.NoteFailure();
      break;
    case GroupResult::kNoBaseOpened:
      break;
  }
}

void StatApp::SayNoArea(const std::string& patterns) {
  const std::string& type = config_->area_file_type();
  if (type.empty()) {
    ConsoleWrite(lang_->LangText(kLangNoAreaFile));
    ConsoleWrite("\r\n");
    return;
  }
  ConsoleWrite(FormatLangText(lang_->LangText(kLangNoAreaMatches), "\"" + patterns + "\""));
  // fidoconfig's file is the one its environment variable names.
  const bool fidoconfig = LowerCase(type) == "fidoconfig";
  const std::string path = fidoconfig ? GetEnvironment("FIDOCONFIG") : config_->area_file_path();
  if (fidoconfig && path.empty()) {
    ConsoleWrite(type + ": " + lang_->LangText(kLangNoFidoconfigFile) + ".\r\n");
    return;
  }
  ConsoleWrite(type + " \"" + path + "\".\r\n");
}

void StatApp::Finish() {
  // The reports first: new numbers in the data file come with the reports
  // that counted them.
  if (lang_ != nullptr && !reports_.ReplaceAll(*lang_)) status_.NoteFailure();
  // Without a configuration the data file was never read, so there is
  // nothing to write back.
  if (data_ != nullptr && config_ != nullptr && !data_left_alone_ &&
      !data_->WriteDataFile(config_->data_file(), *lang_)) {
    status_.NoteFailure();
  }
  Release();
}

void StatApp::Release() {
  reports_ = PendingReportFiles();  // reports not yet in place are dropped
  data_.reset();
  data_lock_.reset();
  names_.reset();
  poster_.reset();
  config_.reset();
  lang_.reset();
}

}  // namespace zendra
