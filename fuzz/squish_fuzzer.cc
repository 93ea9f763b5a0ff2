// Fuzzes the Squish reader: the input is a base's .SQD and .SQI files (two
// chunks, fuzz_support.h; a missing chunk leaves its file out), walked the
// way the message scan reads a base, from memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "util/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = "/fido/r50";
  zendra::fuzz::PrepareBaseHarness();
  zendra::MemoryFileSystem fs;
  static constexpr const char* kExtensions[] = {".SQD", ".SQI"};
  const std::vector<std::string_view> chunks = zendra::fuzz::SplitChunks(data, size, 2);
  for (size_t i = 0; i < chunks.size(); ++i) fs.AddFile(base + kExtensions[i], chunks[i]);
  zendra::fuzz::WalkMsgBase("S" + base, fs);
  return 0;
}
