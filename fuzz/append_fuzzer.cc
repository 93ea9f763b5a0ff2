// Fuzzes posting into damaged bases: the input's first byte picks the format
// (S Squish, J JAM, anything else *.MSG), the rest are the base's files as
// chunks (fuzz_support.h): .SQD and .SQI; .JHR, .JDX, .JDT and .JLR; or
// *.MSG files, each a 2-byte number and its bytes. One echomail message is
// appended, then the base is walked as the scan reads it. Whatever the
// damage, the append must not crash, must leave no file but the base's own
// and must not touch a file beside the base.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "msgbase/base_append.h"
#include "util/coding.h"

namespace {

constexpr std::string_view kSentinel = "a file beside the base";

zendra::OutgoingMsg Message() {
  zendra::OutgoingMsg message;
  message.area = "R50.STAT";
  message.from = "Zendra";
  message.to = "All";
  message.subject = "Statistics";
  message.orig = {2, 5020, 1, 0};
  message.written.year = 2026;
  message.written.month = 12;
  message.written.day = 16;
  message.written.hour = 7;
  message.text =
      "\x01MSGID: 2:5020/1 6760a0fe\r\x01PID: Zendra\r"
      "A line of the report.\r--- Zendra\r * Origin: Zendra (2:5020/1)\r";
  return message;
}

// Whether `name` may be a file of the base after an append.
bool BelongsToBase(char kind, const std::string& name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (kind == 'S') {
    return lower == "r50.sqd" || lower == "r50.sqi" || lower == "r50.sql";
  }
  if (kind == 'J') {
    return lower == "r50.jhr" || lower == "r50.jdx" || lower == "r50.jdt" || lower == "r50.jlr";
  }
  return lower == "area";
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "append: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  zendra::fuzz::PrepareBaseHarness();
  if (size == 0) return 0;
  const char kind = data[0] == 'S' || data[0] == 'J' ? static_cast<char>(data[0]) : 'F';
  const std::string& dir = zendra::fuzz::ScratchDir();
  zendra::fuzz::EmptyDirectory(dir);
  zendra::fuzz::WriteScratchFile(zendra::fuzz::ScratchPath("sentinel"), kSentinel);
  const std::vector<std::string_view> chunks =
      zendra::fuzz::SplitChunks(data + 1, size - 1, kind == 'F' ? 16 : (kind == 'S' ? 2 : 4));
  std::string base;
  if (kind == 'F') {
    base = zendra::fuzz::ScratchPath("area");
    fs::create_directories(base);
    for (std::string_view chunk : chunks) {
      if (chunk.size() < 2) continue;
      const uint16_t number = zendra::DecodeLE16(chunk.data()) & 0x7FFF;
      zendra::fuzz::WriteScratchFile(base + "/" + std::to_string(number) + ".msg",
                                     chunk.substr(2));
    }
  } else {
    base = zendra::fuzz::ScratchPath("r50");
    static constexpr const char* kSquish[] = {".sqd", ".sqi"};
    static constexpr const char* kJam[] = {".jhr", ".jdx", ".jdt", ".jlr"};
    for (size_t i = 0; i < chunks.size(); ++i) {
      zendra::fuzz::WriteScratchFile(base + (kind == 'S' ? kSquish[i] : kJam[i]), chunks[i]);
    }
  }
  int32_t number = 0;
  std::string error;
  zendra::AppendEchoMessage(std::string(1, kind) + base, Message(), number, error, 0);
  zendra::fuzz::WalkMsgBase(std::string(1, kind) + base, zendra::DiskFileSystem());

  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == "sentinel") continue;
    if (!BelongsToBase(kind, name)) Fail("a file outside the base: " + name);
  }
  if (kind == 'F') {
    for (const auto& entry : fs::directory_iterator(base)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".")) Fail("a temporary file is left: " + name);
    }
  }
  std::FILE* sentinel = std::fopen(zendra::fuzz::ScratchPath("sentinel").c_str(), "rb");
  char bytes[64] = {};
  const size_t got = sentinel != nullptr ? std::fread(bytes, 1, sizeof bytes, sentinel) : 0;
  if (sentinel != nullptr) std::fclose(sentinel);
  if (std::string_view(bytes, got) != kSentinel) Fail("the file beside the base changed");
  return 0;
}
