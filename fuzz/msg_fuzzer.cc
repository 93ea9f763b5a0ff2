// Fuzzes the Fido *.MSG reader: the input is a set of message files in one
// directory in memory, walked the way the message scan reads a base.
//
// Input: chunks (fuzz_support.h), at most eight. Each chunk is one file: its
// first two bytes (little-endian) give the message number in the low 15
// bits; the top bit names the file with four digits and a lower-case
// extension ("0007.msg") instead of "7.MSG". The rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "util/coding.h"
#include "util/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string directory = "/fido/netmail";
  zendra::fuzz::PrepareBaseHarness();
  zendra::MemoryFileSystem fs;
  fs.AddDirectory(directory);
  for (std::string_view chunk : zendra::fuzz::SplitChunks(data, size, 8)) {
    if (chunk.size() < 2) continue;
    const uint16_t selector = zendra::DecodeLE16(chunk.data());
    const unsigned number = selector & 0x7FFF;
    char name[32];
    if (selector & 0x8000) {
      std::snprintf(name, sizeof name, "/%04u.msg", number);
    } else {
      std::snprintf(name, sizeof name, "/%u.MSG", number);
    }
    fs.AddFile(directory + name, chunk.substr(2));
  }
  zendra::fuzz::WalkMsgBase("F" + directory, fs);
  return 0;
}
