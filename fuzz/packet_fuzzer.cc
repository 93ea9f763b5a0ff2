// Fuzzes the packet writer and the MSGID serial file. The input's chunks
// (fuzz_support.h) are: the serial file's bytes; 8 bytes of numbers (the
// address, the clock, how many serials); the password; then the messages,
// each a chunk of from, to, subject and text lines separated by zero bytes.
// The serials reserved must follow the clock and what the file held, and
// the file must hold the last one; the packet written must read back as
// the messages added, header to terminator, and its directory must hold it
// alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "msgbase/packet_writer.h"
#include "msgbase/pkt_format.h"
#include "report/msgid_serial_file.h"
#include "util/coding.h"

namespace {

void Fail(const std::string& what) {
  std::fprintf(stderr, "packet: %s\n", what.c_str());
  std::abort();
}

std::vector<std::string_view> Fields(std::string_view chunk) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (start <= chunk.size()) {
    size_t end = chunk.find('\0', start);
    if (end == std::string_view::npos) end = chunk.size();
    fields.push_back(chunk.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

uint32_t HexValue(std::string_view text, bool& valid) {
  uint32_t value = 0;
  valid = text.size() >= 8;
  for (size_t i = 0; valid && i < 8; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    valid = digit >= 0;
    value = value << 4 | static_cast<uint32_t>(digit < 0 ? 0 : digit);
  }
  return value;
}

// Reads a packet's messages; the count, or -1 when it does not end right.
int CountPacked(const std::string& bytes) {
  if (bytes.size() < zendra::pkt::kHeaderSize + 2) return -1;
  size_t pos = zendra::pkt::kHeaderSize;
  int count = 0;
  while (pos + 2 <= bytes.size() && zendra::DecodeLE16(&bytes[pos]) == 2) {
    pos += zendra::pkt::kMsgHeaderSize + zendra::pkt::kMsgDateSize;
    for (int field = 0; field < 4; ++field) {
      const size_t end = bytes.find('\0', pos);
      if (end == std::string::npos) return -1;
      pos = end + 1;
    }
    ++count;
  }
  return pos + 2 == bytes.size() && zendra::DecodeLE16(&bytes[pos]) == 0 ? count : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  zendra::fuzz::PrepareBaseHarness();
  const std::vector<std::string_view> chunks = zendra::fuzz::SplitChunks(data, size, 12);
  if (chunks.size() < 3 || chunks[1].size() < 8) return 0;
  const std::string& dir = zendra::fuzz::ScratchDir();
  zendra::fuzz::EmptyDirectory(dir);

  // The serial file.
  const std::string serials = zendra::fuzz::ScratchPath("zendra.msgid");
  zendra::fuzz::WriteScratchFile(serials, chunks[0]);
  const char* numbers = chunks[1].data();
  const uint32_t clock = zendra::DecodeLE32(numbers);
  const uint32_t count = zendra::DecodeLE16(numbers + 4) % 1000 + 1;
  bool valid = false;
  const uint32_t held = HexValue(chunks[0], valid);
  uint32_t first = 0;
  zendra::SerialFailure failure;
  if (zendra::ReserveMsgidSerials(serials, count, clock, first, failure, {}, 0)) {
    if (first < clock || (valid && first <= held)) Fail("a serial behind the clock or the file");
    char expected[16];
    std::snprintf(expected, sizeof expected, "%08x\n", first + count - 1);
    std::FILE* file = std::fopen(serials.c_str(), "rb");
    char text[32] = {};
    const size_t got = file != nullptr ? std::fread(text, 1, sizeof text, file) : 0;
    if (file != nullptr) std::fclose(file);
    if (std::string_view(text, got) != expected) Fail("the serial file does not hold the last one");
  } else if (std::max<uint64_t>(clock, valid ? uint64_t{held} + 1 : 0) + count <= UINT32_MAX) {
    Fail("no serials: text " + std::to_string(failure.text) + ", system error " +
         std::to_string(failure.system_error));
  }

  // The packet.
  zendra::FidoAddress address;
  address.zone = numbers[6] & 0x7F;
  address.net = static_cast<uint8_t>(numbers[7]);
  address.node = static_cast<uint8_t>(numbers[6]);
  address.point = numbers[7] & 3;
  zendra::PacketWriter writer(address, chunks[2]);
  for (size_t i = 3; i < chunks.size(); ++i) {
    const std::vector<std::string_view> fields = Fields(chunks[i]);
    zendra::OutgoingMsg message;
    message.area = "R50.STAT";
    message.from = fields.size() > 0 ? fields[0] : "";
    message.to = fields.size() > 1 ? fields[1] : "";
    message.subject = fields.size() > 2 ? fields[2] : "";
    message.orig = address;
    for (size_t line = 3; line < fields.size(); ++line) {
      message.text.append(fields[line]).push_back('\r');
    }
    writer.Add(message);
  }
  const std::string out = zendra::fuzz::ScratchPath("out");
  fs::create_directories(out);
  std::string name;
  std::string error;
  zendra::MsgDateTime created;
  created.year = 2026;
  created.month = 12;
  created.day = 16;
  if (!writer.WriteInto(out, clock, created, name, error)) Fail("the packet was not written: " + error);
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) Fail("no packet at " + name);
  std::string bytes;
  char block[65536];
  for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, got);
  std::fclose(file);
  if (CountPacked(bytes) != writer.count()) Fail("the packet does not read back");
  int files = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    (void)entry;
    ++files;
  }
  if (files != 1) Fail("the packet directory holds more than the packet");
  return 0;
}
