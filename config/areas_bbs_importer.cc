// The areas.bbs importer. Every line that is not a comment describes one
// area: the message base path, with a marker in front of it, then the echo
// tag (then the links, which are not read), separated by spaces:
//   $C:\SQUISH\R50 R50.SYSOP 2:5020/1   Squish base
//   !C:\JAM\R50 R50.SYSOP               JAM base
//   PC:\MSG\R50 R50.SYSOP               pass-through, no base: skipped
//   C:\MSG\R50 R50.SYSOP                *.MSG directory (no marker)
// Any other character in front of the path is a marker for a *.MSG area. The
// marker is the first character of the first word, so spaces in front of it
// change nothing. The tag is kept in the case written.
#include <string>

#include "config/area_importer.h"
#include "util/lang_texts.h"
#include "util/text.h"

namespace zendra {

namespace {

// Whether the first word starts with the path itself, so that its first
// character is no marker: a drive ("C:\MSG"), the root ("\MSG",
// "/var/spool/fido/r50") or the current directory ("..\MSG", "./msg").
bool StartsWithPath(std::string_view word) {
  if (word.size() >= 2 && word[1] == ':') return true;
  return !word.empty() && (word[0] == '\\' || word[0] == '/' || word[0] == '.');
}

void ImportAreasBbsLine(const std::string& line, StatGroups& groups) {
  const std::string location = ExtractWord(1, line, kSpace);
  if (WordCount(line, kBlanks) == 0) return;  // only blanks: no area at all
  char letter = kFidoMsgLetter;
  std::string path;
  if (StartsWithPath(location)) {
    path = location;
  } else {
    switch (FirstChar(location)) {
      case 'P':
        return;  // pass-through: no message base
      case '$':
        letter = kSquishLetter;
        break;
      case '!':
        letter = kJamLetter;
        break;
      default:
        break;
    }
    path = location.empty() ? std::string() : location.substr(1);
  }
  const std::string tag = ExtractWord(2, line, kSpace);
  OfferArea(groups, tag, letter + path, kDefaultGroupLetter);
}

}  // namespace

bool ImportAreasBbs(std::string_view path, StatGroups& groups, const LangTable& lang) {
  const std::string failure = lang.LangText(kLangAreasBbsNotOpened) + "\r\n";
  const std::string done = lang.LangText(kLangStepDone) + "\r\n";
  return RunTextImport(path, {lang.LangText(kLangAreasBbsLoading), failure, done},
                [&groups](const std::string& line) { ImportAreasBbsLine(line, groups); });
}

}  // namespace zendra
