// Builds JAM message bases byte by byte for tests, from the layout in
// msgbase/jam_format.h, independently of the program's own writer. The
// three file images stay open to the test, so it can damage them before
// writing them out.
#ifndef ZENDRA_TESTS_SUPPORT_JAM_BASE_BUILDER_H_
#define ZENDRA_TESTS_SUPPORT_JAM_BASE_BUILDER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zendra::test {

struct JamTestMessage {
  // Subfields in stored order: id and data.
  std::vector<std::pair<uint16_t, std::string>> subfields;
  std::string text;  // the stored text, as it goes into the .JDT
  uint32_t date_written = 0;
  uint32_t date_processed = 0;
  uint32_t attribute = 0;

  JamTestMessage& Add(uint16_t id, std::string_view data) {
    subfields.emplace_back(id, std::string(data));
    return *this;
  }
};

class JamBaseBuilder {
 public:
  explicit JamBaseBuilder(uint32_t base_msg_num = 1);

  // Appends a message (header, text and index record); returns its record
  // number.
  size_t Add(const JamTestMessage& message);
  // Appends an index record of a deleted message.
  size_t AddDeleted();

  // Writes <path>.JHR, .JDX, .JDT and an empty .JLR; with `lower_case` the
  // extensions are jhr, jdx, jdt, jlr. Missing directories are created.
  bool Write(const std::string& path, bool lower_case = false) const;

  // Byte offset of record k's message header in the .JHR.
  uint32_t HeaderOffset(size_t record) const;
  // Overwrites 4 bytes of `image` at `offset` with a little-endian value.
  static void PutLE32(std::string& image, size_t offset, uint32_t value);

  std::string header;  // .JHR image
  std::string index;   // .JDX image
  std::string text;    // .JDT image
  std::string lastread;
};

}  // namespace zendra::test

#endif  // ZENDRA_TESTS_SUPPORT_JAM_BASE_BUILDER_H_
