#include "config/area_importer.h"

#include "config/comment_line.h"
#include "config/fastecho_importer.h"
#include "util/console.h"
#include "util/lang_texts.h"
#include "util/text.h"
#include "util/text_file.h"

namespace zendra {

bool ImportAreas(std::string_view areafile_type, std::string_view areafile_path, StatGroups& groups,
                 const LangTable& lang, TosserSettings* settings) {
  if (areafile_type.empty()) return true;
  const std::string type = LowerCase(areafile_type);
  if (type == "areasbbs") return ImportAreasBbs(areafile_path, groups, lang);
  if (type == "squish" || type == "partoss") return ImportSquishConfig(areafile_path, groups);
  if (type == "fastecho") return ImportFastEchoConfig(areafile_path, groups, lang);
  if (type == "jt") return ImportJtConfig(areafile_path, groups);
  if (type == "fidoconfig") return ImportFidoconfig(groups, lang, settings);
  ConsoleWrite(lang.LangText(kLangUnknownAreafileType));
  ConsoleWrite(areafile_type);
  ConsoleWrite("\r\n");
  return false;
}

void OfferArea(StatGroups& groups, std::string_view tag, std::string_view base_id,
               char group_letter) {
  for (const std::unique_ptr<StatGroup>& group : groups) {
    group->AddAreaIfMatches(tag, base_id, group_letter);
  }
}

bool ReadImporterLines(std::string_view path, const LineRule& rule) {
  TextFileReader reader(kImporterBufferSize);
  if (!reader.Open(path)) return false;
  std::string line;
  while (reader.ReadLine(line)) {
    if (!IsCommentLine(line)) rule(line);
  }
  return true;
}

bool RunTextImport(const ImporterTexts& texts, const std::function<bool()>& read_file) {
  ConsoleWriteProgress(texts.loading);
  if (!read_file()) {
    ConsoleWrite(texts.failure);
    return false;
  }
  ConsoleWriteProgress(texts.done);
  return true;
}

bool RunTextImport(std::string_view path, const ImporterTexts& texts, const LineRule& rule) {
  return RunTextImport(texts, [path, &rule] { return ReadImporterLines(path, rule); });
}

}  // namespace zendra
