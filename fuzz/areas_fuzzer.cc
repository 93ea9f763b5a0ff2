// Fuzzes the four text tosser configuration readers. The first byte of the
// input picks the importer (areas.bbs, Squish, JT, fidoconfig); the rest is
// its file. A few groups with different patterns take the areas.
//
// A fidoconfig "include" reads any file it names. Inputs that name device
// or kernel files (which can block or never end) are refused, so the fuzzer
// stays on files; the scratch directory and the system's ordinary files are
// fair game.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "config/area_importer.h"
#include "config/stat_group.h"
#include "fuzz/fuzz_support.h"
#include "util/lang_table.h"

namespace {

bool NamesSpecialFiles(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view special : {"dev/", "proc/", "sys/", "run/"}) {
    if (folded.find(special) != std::string::npos) return true;
  }
  // "/dev" and the like without a trailing separator.
  for (std::string_view special : {"/dev", "/proc", "/sys", "/run"}) {
    const size_t at = folded.find(special);
    if (at != std::string::npos) {
      const size_t after = at + special.size();
      if (after >= folded.size() || folded[after] == ' ' || folded[after] == '\t' ||
          folded[after] == '"' || folded[after] == '\r' || folded[after] == '\n') {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = zendra::fuzz::ScratchPath("tosser.cfg");
  static const zendra::LangTable* lang = [] {
    zendra::fuzz::DiscardStandardOutput();
    setenv("FIDOCONFIG", path.c_str(), 1);
    auto* table = new zendra::LangTable;
    table->Add(30046, "done.");
    table->Add(30059, "fault. Error opening areas.bbs.");
    table->Add(30060, "Loading echo definitions from areas.bbs... ");
    return table;
  }();
  if (size < 1) return 0;
  static constexpr std::string_view kTypes[] = {"areasbbs", "squish", "partoss", "jt",
                                                "fidoconfig"};
  const std::string_view type = kTypes[data[0] % std::size(kTypes)];
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  if (type == "fidoconfig" && NamesSpecialFiles(file)) return -1;
  zendra::fuzz::WriteScratchFile(path, file);

  zendra::StatGroups groups;
  for (const char* patterns : {"~A", "^R50\\. SU\\.", "~B ~", "(A|B)*C$ [Z-A]"}) {
    groups.push_back(std::make_unique<zendra::StatGroup>(patterns));
  }
  zendra::ImportAreas(type, path, groups, *lang);
  for (const auto& group : groups) group->SingleAreaTag();
  return 0;
}
