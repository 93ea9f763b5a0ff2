// Fuzzes the SMB reader: the input is a base's .shd, .sid and .sdt files
// (three chunks, fuzz_support.h; a missing chunk leaves its file out),
// walked from memory the way the message scan reads a base. Compressed
// texts take the walk through the LZH decoder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "util/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = "/sbbs/data/subs/fido_r50";
  zendra::fuzz::PrepareBaseHarness();
  zendra::MemoryFileSystem fs;
  static constexpr const char* kExtensions[] = {".shd", ".sid", ".sdt"};
  const std::vector<std::string_view> chunks = zendra::fuzz::SplitChunks(data, size, 3);
  for (size_t i = 0; i < chunks.size(); ++i) fs.AddFile(base + kExtensions[i], chunks[i]);
  zendra::fuzz::WalkMsgBase("B" + base, fs);
  return 0;
}
