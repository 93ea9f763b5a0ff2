/*
 * Picks the importer for a tosser's configuration and supplies the steps importers share.
 * RunTextImport puts console texts around the reading, ReadImporterLines feeds a rule the lines,
 * and OfferArea passes an area on to the groups. The path form of RunTextImport wraps
 * ReadImporterLines in a callback for the other form, so failures are worded in one place.
 */
#include "config/area_importer.h"

#include <cerrno>
#include <cstring>

#include "config/comment_line.h"
#include "config/fastecho_importer.h"
#include "util/console.h"
#include "util/file_system.h"
#include "util/lang_texts.h"
#include "util/text.h"
#include "util/text_file.h"

namespace zendra {

bool ImportAreas(std::string_view areafile_type, std::string_view areafile_path,
                 AreaTargets targets, const LangTable& lang, TosserSettings* settings, const NewsNaming& news) {
  if (areafile_type.empty()) return true;
  const std::string type = LowerCase(areafile_type);
  if (type == "areasbbs") return ImportAreasBbs(areafile_path, targets, lang);
  if (type == "squish" || type == "partoss") return ImportSquishConfig(areafile_path, targets);
  if (type == "fastecho") return ImportFastEchoConfig(areafile_path, targets, lang);
  if (type == "jt") return ImportJtConfig(areafile_path, targets);
  if (type == "fidoconfig") return ImportFidoconfig(targets, lang, settings);
  if (type == "sbbsecho") return ImportSbbsechoConfig(areafile_path, targets, lang, settings);
  if (type == "newsspool") return ImportNewsSpool(areafile_path, targets, lang, news);
  ConsoleWrite(lang.LangText(kLangUnknownAreafileType));
  ConsoleWrite(areafile_type);
  ConsoleWrite("\r\n");
  return false;
}

void OfferArea(AreaTargets targets, std::string_view tag, std::string_view base_id,
               char group_letter) {
  // The loop does not stop at a match, so one area can belong to several groups.
  for (const std::unique_ptr<StatGroup>& group : *targets.groups) {
    group->AddAreaIfMatches(tag, base_id, group_letter);
  }
  // Kept as a group keeps it.
  if (targets.all != nullptr) {
    targets.all->Add(
        EchoArea{CutText(std::string(tag)), CutText(std::string(base_id)), group_letter});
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
  // Cleared so that an error left by an earlier call is not reported as this failure's reason.
  errno = 0;
  if (!read_file()) {
    // Saved at once, since the calls below may change errno.
    const int open_error = errno;
    // The file and the system's reason stand before the text's line end.
    const size_t end = texts.failure.find_last_not_of("\r\n") + 1;
    // With "Failed!\r\n", end is 7, and a missing a.bbs gives: Failed! "a.bbs": No such file or
    // directory. The line end follows. A text of line ends only gives end 0, as npos + 1 wraps.
    std::string failure(texts.failure.substr(0, end));
    if (!texts.path.empty()) {
      int error = FileError(texts.path);
      // The saved errno counts only when FileError finds nothing wrong with the path.
      if (error == 0) error = open_error;
      failure += " \"" + std::string(texts.path) + "\": ";
      failure += error != 0 ? std::strerror(error) : "cannot be read";
      failure += ".";
    }
    failure.append(texts.failure.substr(end));
    ConsoleWrite(failure);
    return false;
  }
  ConsoleWriteProgress(texts.done);
  return true;
}

bool RunTextImport(std::string_view path, const ImporterTexts& texts, const LineRule& rule) {
  ImporterTexts named = texts;
  named.path = path;
  // Capturing rule by reference is enough, because the callback runs before this call returns.
  return RunTextImport(named, [path, &rule] { return ReadImporterLines(path, rule); });
}

}  // namespace zendra
