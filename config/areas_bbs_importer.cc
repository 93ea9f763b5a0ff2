// The areas.bbs importer. Every line that is not a comment describes one
// area: the message base path, with a marker in front of it, then the echo
// tag (then the links, which are not read), separated by spaces:
//   $C:\SQUISH\R50 R50.SYSOP 2:5020/1   Squish base
//   !C:\JAM\R50 R50.SYSOP               JAM base
//   B/sbbs/data/subs/fido_r50 R50       Synchronet SMB base (its path without extension)
//   PC:\MSG\R50 R50.SYSOP               pass-through, no base: skipped
//   C:\MSG\R50 R50.SYSOP                *.MSG directory (no marker)
// Any other character in front of the path is a marker for a *.MSG area. The
// marker is the first character of the first word, so spaces in front of it
// change nothing. The tag is kept in the case written.
//
// A line that begins with "/" is a comment, so a Linux path written without
// a marker makes the area a comment; the first such line of the file that
// looks like an area is named after the import.
#include <cstdint>
#include <string>

#include "config/area_importer.h"
#include "config/comment_line.h"
#include "util/console.h"
#include "util/lang_texts.h"
#include "util/text.h"
#include "util/text_file.h"

namespace zendra {

namespace {

// Whether the first word starts with the path itself, so that its first
// character is no marker: a drive ("C:\MSG"), the root ("\MSG",
// "/var/spool/fido/r50") or the current directory ("..\MSG", "./msg").
bool StartsWithPath(std::string_view word) {
  if (word.size() >= 2 && word[1] == ':') return true;
  return !word.empty() && (word[0] == '\\' || word[0] == '/' || word[0] == '.');
}

void ImportAreasBbsLine(const std::string& line, AreaTargets targets) {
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
      case kSmbLetter:  // a Synchronet SMB base, by its path without extension
        letter = kSmbLetter;
        break;
      default:
        break;
    }
    path = location.empty() ? std::string() : location.substr(1);
  }
  const std::string tag = ExtractWord(2, line, kSpace);
  OfferArea(targets, tag, letter + path, kDefaultGroupLetter);
}

// Whether a comment line looks like an area whose path lost its marker: a
// first word like "/var/spool/fido/r50" and a tag behind it.
bool LooksLikeArea(std::string_view line) {
  if (line.size() < 2 || line[0] != '/') return false;
  const char second = line[1];
  const bool name_char = (second >= '0' && second <= '9') || (second >= 'a' && second <= 'z') ||
                         (second >= 'A' && second <= 'Z') || second == '.' || second == '_' ||
                         second == '-' || second == '~';
  if (!name_char) return false;
  return WordCount(line, kBlanks) >= 2;
}

// The comment lines of one file that look like areas: the first, and how
// many.
struct PathComments {
  int32_t first_line = 0;
  std::string first_text;
  int32_t count = 0;
};

}  // namespace

bool ImportAreasBbs(std::string_view path, AreaTargets targets, const LangTable& lang) {
  const std::string failure = lang.LangText(kLangAreasBbsNotOpened) + "\r\n";
  const std::string done = lang.LangText(kLangStepDone) + "\r\n";
  PathComments comments;
  const bool read = RunTextImport({lang.LangText(kLangAreasBbsLoading), failure, done, path}, [&] {
    TextFileReader reader(kImporterBufferSize);
    if (!reader.Open(path)) return false;
    std::string line;
    int32_t number = 0;
    while (reader.ReadLine(line)) {
      ++number;
      if (!IsCommentLine(line)) {
        ImportAreasBbsLine(line, targets);
      } else if (LooksLikeArea(line) && comments.count++ == 0) {
        comments.first_line = number;
        comments.first_text = line;
      }
    }
    return true;
  });
  if (comments.count > 0) {
    ConsoleWrite(FormatLangText(lang.LangText(kLangAreasBbsPathComment),
                                "\"" + std::string(path) + "\""));
    ConsoleWrite(IntText(comments.first_line) + ": \"" + comments.first_text + "\"");
    if (comments.count > 1) ConsoleWrite(" (" + IntText(comments.count) + " such lines)");
    ConsoleWrite(".\r\n");
  }
  return read;
}

}  // namespace zendra
