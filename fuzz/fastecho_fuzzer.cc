// Fuzzes the FastEcho configuration reader: the input is the configuration
// file, imported into a few groups.
//
// The header names the directory of FastEcho's busy flag, which the
// importer creates. So that no input makes directories or files outside the
// scratch directory, the harness puts a directory of its own into that
// field: the first byte of the field picks one of a few forms (with and
// without a trailing separator, backslashes, a flag that is already there).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "config/area_importer.h"
#include "config/fastecho_format.h"
#include "config/fastecho_importer.h"
#include "config/stat_group.h"
#include "fuzz/fuzz_support.h"
#include "util/file_system.h"
#include "util/lang_table.h"

namespace fe = zendra::fastecho_format;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = zendra::fuzz::ScratchPath("fastecho.cfg");
  static const std::string flag_dir = zendra::fuzz::ScratchPath("sem");
  static const zendra::LangTable* lang = [] {
    zendra::fuzz::DiscardStandardOutput();
    auto* table = new zendra::LangTable;
    table->Add(30046, "done.");
    table->Add(30061, "Loading echo definitions from FastEcho config... ");
    return table;
  }();

  std::string file(reinterpret_cast<const char*>(data), size);
  bool busy = false;
  std::string busy_flag;
  if (file.size() > fe::kBusyDirOffset) {
    const uint8_t form = static_cast<uint8_t>(file[fe::kBusyDirOffset]);
    static constexpr const char* kForms[] = {"", "/", "\\deep\\er", "/deep/"};
    static constexpr const char* kFlagDirs[] = {"", "", "/deep/er", "/deep"};
    std::string directory = flag_dir + kForms[form % 4];
    busy = (form & 4) != 0;
    busy_flag = flag_dir + kFlagDirs[form % 4] + "/febusy.0";
    directory.push_back('\0');
    file.replace(fe::kBusyDirOffset,
                 std::min(directory.size(), file.size() - fe::kBusyDirOffset), directory);
    file.resize(size);
  }
  zendra::fuzz::EmptyDirectory(zendra::fuzz::ScratchDir());
  zendra::fuzz::WriteScratchFile(path, file);
  if (busy) zendra::fuzz::WriteScratchFile(busy_flag, "");

  zendra::StatGroups groups;
  for (const char* patterns : {"~A", "^R50\\.", "SU\\.GENERAL$ ~"}) {
    groups.push_back(std::make_unique<zendra::StatGroup>(patterns));
  }
  zendra::ImportFastEchoConfig(path, groups, *lang);
  // The flag the importer made must be gone again; one that was there stays.
  std::string flag_name;
  {
    zendra::FastEchoConfig config(path);
    flag_name = config.busy_flag_name();
  }
  if (!flag_name.empty() && zendra::FileExists(flag_name) != busy) std::abort();
  return 0;
}
