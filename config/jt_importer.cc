// The JT importer. JT describes an area in two lines:
//   Area "R50.SYSOP" ...
//   Base 1 Jam C:\JAM\R50
// The Area line names the area (the text between the first two double
// quotes); each Base line after it hands the area over with its base kind
// (Squish, Jam, Msg; PassThrough has no base) and its path, which may be
// quoted. Keywords and base kinds are read in any case.
#include <string>

#include "config/area_importer.h"
#include "util/text.h"

namespace zendra {

namespace {

class JtImporter {
 public:
  explicit JtImporter(AreaTargets targets) : targets_(targets) {}

  void ImportLine(const std::string& line) {
    const std::string keyword = LowerCase(ExtractWord(1, line, kBlanks));
    if (keyword == "area") {
      tag_ = UpperCase(ExtractWord(2, line, kQuote));
    } else if (keyword == "base") {
      const std::string kind = LowerCase(ExtractWord(3, line, kBlanks));
      if (kind == "passthrough") return;
      const char letter = kind == "squish" ? kSquishLetter
                          : kind == "jam"  ? kJamLetter
                                           : kFidoMsgLetter;
      OfferArea(targets_, tag_, letter + ExtractWord(4, line, kBlanksQuote), kDefaultGroupLetter);
    }
  }

 private:
  AreaTargets targets_;
  std::string tag_;  // of the last Area line; empty before the first
};

}  // namespace

bool ImportJtConfig(std::string_view path, AreaTargets targets) {
  JtImporter importer(targets);
  return RunTextImport(path,
                {"Loading echo definitions from JT config... ", "fault. Error opening config.\r\n",
                 "done.\r\n"},
                [&importer](const std::string& line) { importer.ImportLine(line); });
}

}  // namespace zendra
