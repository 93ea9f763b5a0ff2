// Fuzzes the Squish reader: the input is a base's .SQD and .SQI files (two
// chunks, fuzz_support.h; a missing chunk leaves its file out), walked the
// way the message scan reads a base.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = zendra::fuzz::ScratchPath("r50");
  zendra::fuzz::PrepareBaseHarness();

  zendra::fuzz::EmptyDirectory(zendra::fuzz::ScratchDir());
  static constexpr const char* kExtensions[] = {".SQD", ".SQI"};
  const std::vector<std::string_view> chunks = zendra::fuzz::SplitChunks(data, size, 2);
  for (size_t i = 0; i < chunks.size(); ++i) {
    zendra::fuzz::WriteScratchFile(base + kExtensions[i], chunks[i]);
  }
  zendra::fuzz::WalkMsgBase("S" + base);
  return 0;
}
