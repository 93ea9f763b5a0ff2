// Fuzzes the SMB reader: the input is a base's .shd, .sid and .sdt files
// (three chunks, fuzz_support.h; a missing chunk leaves its file out),
// walked the way the message scan reads a base. Compressed texts take the
// walk through the LZH decoder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = zendra::fuzz::ScratchPath("fido_r50");
  zendra::fuzz::PrepareBaseHarness();

  zendra::fuzz::EmptyDirectory(zendra::fuzz::ScratchDir());
  static constexpr const char* kExtensions[] = {".shd", ".sid", ".sdt"};
  const std::vector<std::string_view> chunks = zendra::fuzz::SplitChunks(data, size, 3);
  for (size_t i = 0; i < chunks.size(); ++i) {
    zendra::fuzz::WriteScratchFile(base + kExtensions[i], chunks[i]);
  }
  zendra::fuzz::WalkMsgBase("B" + base);
  return 0;
}
