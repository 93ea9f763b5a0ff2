#include "app/lang_file_search.h"

#include <string>
#include <vector>

#include "util/console.h"
#include "util/environment.h"
#include "util/file_system.h"
#include "util/installed_data.h"

namespace zendra {
namespace {

constexpr std::string_view kEnvironmentName = "ZENDRA_LNG";

// `name` as a sysop finds it: absolute, so a run from cron says where it
// looked.
std::string ShownName(std::string_view name) {
  if (!name.empty() && name[0] == '/') return std::string(name);
  std::string shown = CurrentDirectory();
  if (shown.back() != '/') shown += '/';
  shown.append(name);
  return shown;
}

}  // namespace

bool LoadLanguageFile(LangTable& table) {
  std::vector<std::string> places = {std::string(kLangFileName)};
  std::string named = GetEnvironment(kEnvironmentName);
  if (!named.empty()) places.push_back(std::move(named));
  places.push_back(FindProgramData().language + std::string(kLangFileName));

  for (const std::string& place : places) {
    if (!FileExists(place)) continue;
    if (table.Load(place)) return true;
    ConsoleWrite("Unable to open language file!\r\n");
    // The file in the current directory is the program's old place; its
    // failure keeps the one line it always had.
    if (&place != &places.front()) {
      ConsoleWrite("  Not a readable language file: " + ShownName(place) + "\r\n");
    }
    return false;
  }
  ConsoleWrite("Unable to open language file!\r\n");
  for (const std::string& place : places) ConsoleWrite("  Not found: " + ShownName(place) + "\r\n");
  return false;
}

}  // namespace zendra
