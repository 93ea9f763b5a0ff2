// Fuzzes the JAM reader: the input is a base's .JHR, .JDX, .JDT and .JLR
// files (four chunks, fuzz_support.h; a missing chunk leaves its file out),
// walked the way the message scan reads a base.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = zendra::fuzz::ScratchPath("sugeneral");
  zendra::fuzz::PrepareBaseHarness();

  zendra::fuzz::EmptyDirectory(zendra::fuzz::ScratchDir());
  static constexpr const char* kExtensions[] = {".JHR", ".JDX", ".JDT", ".JLR"};
  const std::vector<std::string_view> chunks = zendra::fuzz::SplitChunks(data, size, 4);
  for (size_t i = 0; i < chunks.size(); ++i) {
    zendra::fuzz::WriteScratchFile(base + kExtensions[i], chunks[i]);
  }
  zendra::fuzz::WalkMsgBase("J" + base);
  return 0;
}
