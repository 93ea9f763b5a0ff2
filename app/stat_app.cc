#include "app/stat_app.h"

#include <string>

#include "app/group_run.h"
#include "app/lang_file_search.h"
#include "config/area_importer.h"
#include "util/console.h"
#include "util/lang_texts.h"

namespace zendra {

StatApp::StatApp() = default;

StatApp::~StatApp() { Done(); }

void StatApp::Init(std::string_view config_file_name) {
  PrepareMessageBases();
  lang_ = std::make_unique<LangTable>();
  config_.reset();
  if (!LoadLanguageFile(*lang_)) return;  // the search has said why
  data_ = std::make_unique<DataEntries>();
  auto config = std::make_unique<StatConfig>(*lang_);
  if (!config->Load(config_file_name)) return;  // the configuration has said why
  config_ = std::move(config);
  SetConsoleCharset(config_->console_charset());
  if (config_->converts_names()) names_ = std::make_unique<NameConversion>(*config_);
  LoadAreas();
  data_->ReadDataFile(config_->data_file());
}

void StatApp::LoadAreas() {
  if (config_ == nullptr) return;
  ImportAreas(config_->area_file_type(), config_->area_file_path(), config_->groups(), *lang_);
}

void StatApp::Run() {
  if (config_ == nullptr) return;
  for (const std::unique_ptr<StatGroup>& group : config_->groups()) RunGroup(*group);
}

void StatApp::RunGroup(StatGroup& group) {
  // The announcement stays open: the report's "done." or the scan's own
  // messages finish the line.
  if (group.IsSingleArea()) {
    ConsoleWrite(FormatLangText(lang_->LangText(kLangAnnounceArea), group.SingleAreaTag()));
  } else {
    ConsoleWrite(
        FormatLangText(lang_->LangText(kLangAnnounceGroup), group.description.value_or("")));
  }
  if (ScanAndReport(*config_, group, *data_, *lang_, names_.get())) {
    ConsoleWrite(lang_->LangText(kLangStepDone));
    ConsoleWrite("\r\n");
  }
}

void StatApp::Done() {
  if (data_ != nullptr) {
    // Without a configuration the data file was never read, so there is
    // nothing to write back.
    if (config_ != nullptr) data_->WriteDataFile(config_->data_file(), *lang_);
    data_.reset();
  }
  names_.reset();
  config_.reset();
  lang_.reset();
}

}  // namespace zendra
