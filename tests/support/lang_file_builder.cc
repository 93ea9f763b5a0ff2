/*
 * Collects records and lays them out in one go when built, so a count set at any time before that
 * replaces the real one in the header.
 */
#include "tests/support/lang_file_builder.h"

#include "util/coding.h"
#include "util/lang_format.h"

namespace zendra::test {

LangFileBuilder& LangFileBuilder::Add(int32_t number, std::string_view text) {
  records_.push_back({number, std::string(text)});
  return *this;
}

LangFileBuilder& LangFileBuilder::SetCount(uint32_t count) {
  count_ = count;
  return *this;
}

std::string LangFileBuilder::Build() const {
  std::string out(lang_format::kHeaderSize, '\0');
  for (size_t i = 0; i < sizeof lang_format::kSignature; ++i) {
    out[i] = static_cast<char>(lang_format::kSignature[i]);
  }
  EncodeLE32(out.data() + 4, count_.value_or(static_cast<uint32_t>(records_.size())));
  for (const Record& record : records_) {
    char fixed[lang_format::kRecordFixedSize];
    EncodeLE32(fixed, static_cast<uint32_t>(record.number));
    // The length is a single byte, hence the limit of 255: a text of 256 bytes would be stored
    // with length 0.
    fixed[4] = static_cast<char>(static_cast<unsigned char>(record.text.size()));
    out.append(fixed, sizeof fixed);
    out += record.text;
  }
  return out;
}

}  // namespace zendra::test
