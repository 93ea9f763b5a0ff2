// The Squish and ParToss importer. An area line is
//   EchoArea <tag> <path> [options] [links]
// (also BadArea, NetArea, DupeArea and LocalArea; keywords in any case).
// The options that matter here, compared exactly:
//   -0     pass-through area, no message base: the line is skipped
//   -$...  the base is a Squish base (otherwise a *.MSG directory)
//   -$gX   besides, the area belongs to group X
// An area without a -$g option (or with "-$g" alone) belongs to no group.
#include <string>

#include "config/area_importer.h"
#include "util/text.h"

namespace zendra {

namespace {

bool IsAreaKeyword(std::string_view keyword) {
  return keyword == "echoarea" || keyword == "badarea" || keyword == "netarea" ||
         keyword == "dupearea" || keyword == "localarea";
}

void ImportSquishLine(const std::string& line, AreaTargets targets) {
  if (!IsAreaKeyword(LowerCase(ExtractWord(1, line, kBlanks)))) return;
  const std::string tag = UpperCase(ExtractWord(2, line, kBlanks));
  char letter = kFidoMsgLetter;
  char group_letter = kNoGroupLetter;
  const int count = WordCount(line, kBlanks);
  for (int i = 4; i <= count; ++i) {
    const std::string option = ExtractWord(i, line, kBlanks);
    if (option.starts_with("-0")) return;  // pass-through
    if (option.starts_with("-$")) letter = kSquishLetter;
    if (option.starts_with("-$g") && option.size() > 3) group_letter = option[3];
  }
  OfferArea(targets, tag, letter + ExtractWord(3, line, kBlanks), group_letter);
}

}  // namespace

bool ImportSquishConfig(std::string_view path, AreaTargets targets) {
  return RunTextImport(path,
                       {"Loading echo definitions from ParToss config... ",
                        "fault. Error opening config.\r\n", "done.\r\n"},
                       [targets](const std::string& line) { ImportSquishLine(line, targets); });
}

}  // namespace zendra
