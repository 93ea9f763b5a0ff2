// Fuzzes the JAM reader: the input is a base's .JHR, .JDX, .JDT and .JLR
// files (four chunks, fuzz_support.h; a missing chunk leaves its file out),
// walked from memory the way the message scan reads a base.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "util/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = "/fido/sugeneral";
  zendra::fuzz::PrepareBaseHarness();
  zendra::MemoryFileSystem fs;
  static constexpr const char* kExtensions[] = {".JHR", ".JDX", ".JDT", ".JLR"};
  const std::vector<std::string_view> chunks = zendra::fuzz::SplitChunks(data, size, 4);
  for (size_t i = 0; i < chunks.size(); ++i) fs.AddFile(base + kExtensions[i], chunks[i]);
  zendra::fuzz::WalkMsgBase("J" + base, fs);
  return 0;
}
