// Fuzzes the language file reader: the input is Zendra.Lng; every text in
// use is looked up and formatted with one argument, as the console and
// report texts are.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "util/lang_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = zendra::fuzz::ScratchPath("Zendra.Lng");
  zendra::fuzz::WriteScratchFile(path, std::string_view(reinterpret_cast<const char*>(data), size));

  zendra::LangTable lang;
  if (!lang.Load(path)) return 0;
  for (int32_t number = 29999; number <= 30063; ++number) {
    const std::string& text = lang.LangText(number);
    zendra::FormatLangText(text, "R50.SYSOP");
    zendra::FormatLangText(text, std::string(300, 'x'));
  }
  lang.LangText(0);
  lang.LangText(-1);
  return 0;
}
