// Fuzzes the configuration file reader: the input is Zendra.Cfg. After it
// is read, a few echo areas are offered to the groups it defined, which
// compiles and matches every area pattern.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/area_importer.h"
#include "config/stat_config.h"
#include "fuzz/fuzz_support.h"
#include "util/lang_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = zendra::fuzz::ScratchPath("Zendra.Cfg");
  static const zendra::LangTable* lang = [] {
    zendra::fuzz::DiscardStandardOutput();
    auto* table = new zendra::LangTable;
    table->Add(30062, "Statistics");
    return table;
  }();
  zendra::fuzz::WriteScratchFile(path, std::string_view(reinterpret_cast<const char*>(data), size));

  zendra::StatConfig config(*lang);
  if (!config.Load(path)) return 0;
  config.area_file_type();
  config.data_file();
  config.template_path();
  zendra::OfferArea(config.groups(), "R50.SYSOP", "SC:\\SQUISH\\R50", 'A');
  zendra::OfferArea(config.groups(), "su.general", "J/fido/jam/sugeneral", 'B');
  zendra::OfferArea(config.groups(), "", "", zendra::kNoGroupLetter);
  for (const auto& group : config.groups()) {
    group->IsSingleArea();
    group->SingleAreaTag();
  }
  return 0;
}
