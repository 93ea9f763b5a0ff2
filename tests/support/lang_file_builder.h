// Builds the bytes of a language file (layout in util/lang_format.h) for
// tests: records in the order added, with verbs to damage the result.
#ifndef ZENDRA_TESTS_SUPPORT_LANG_FILE_BUILDER_H_
#define ZENDRA_TESTS_SUPPORT_LANG_FILE_BUILDER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zendra::test {

class LangFileBuilder {
 public:
  // Appends a record; the text must be at most 255 bytes.
  LangFileBuilder& Add(int32_t number, std::string_view text);
  // Writes `count` into the header instead of the number of records.
  LangFileBuilder& SetCount(uint32_t count);

  // Signature, count and records.
  std::string Build() const;

 private:
  struct Record {
    int32_t number;
    std::string text;
  };
  std::vector<Record> records_;
  std::optional<uint32_t> count_;
};

}  // namespace zendra::test

#endif  // ZENDRA_TESTS_SUPPORT_LANG_FILE_BUILDER_H_
