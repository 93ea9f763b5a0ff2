/*
 * Holds the files of a JAM base as strings and grows them message by message: the header with its
 * subfields goes to the end of one, the text to the end of another, and an index record ties a
 * record number to the header's offset. Numbers and offsets come from the current image sizes, so
 * a test that changes an image's length also shifts what later calls compute. Write stores the
 * images as they stand.
 */
#include "tests/support/jam_base_builder.h"

#include "msgbase/jam_format.h"
#include "tests/support/temp_dir.h"

namespace zendra::test {

namespace {

void AppendLE16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void AppendLE32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
}

uint32_t DecodeLE32At(const std::string& image, size_t offset) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    // The unsigned cast stops a byte of 0x80 or more from being sign-extended; the bytes 34 12 00
    // 00 give 0x1234.
    value = (value << 8) | static_cast<unsigned char>(image[offset + static_cast<size_t>(i)]);
  }
  return value;
}

}  // namespace

JamBaseBuilder::JamBaseBuilder(uint32_t base_msg_num) {
  header.assign(jam::kBlockSize, '\0');
  header.replace(jam::kBlockSignature, 4, jam::kSignature, 4);
  PutLE32(header, jam::kBlockDateCreated, 946684800);
  PutLE32(header, jam::kBlockPasswordCrc, jam::kNoCrc);
  PutLE32(header, jam::kBlockBaseMsgNum, base_msg_num);
}

size_t JamBaseBuilder::Add(const JamTestMessage& message) {
  std::string subfields;
  std::string to_name;
  for (const auto& [id, data] : message.subfields) {
    AppendLE16(subfields, id);
    AppendLE16(subfields, 0);
    AppendLE32(subfields, static_cast<uint32_t>(data.size()));
    subfields += data;
    if (id == jam::kReceiverName) to_name = data;
  }
  // Deleted records count too: with base number 1 and two records in the index, the new message is
  // record 2 and gets message number 3.
  size_t record = index.size() / jam::kIndexRecordSize;
  uint32_t offset = static_cast<uint32_t>(header.size());
  uint32_t base = DecodeLE32At(header, jam::kBlockBaseMsgNum);

  std::string fixed;
  fixed.append(jam::kSignature, 4);
  AppendLE16(fixed, jam::kRevision);
  AppendLE16(fixed, 0);
  AppendLE32(fixed, static_cast<uint32_t>(subfields.size()));
  AppendLE32(fixed, 0);            // times read
  AppendLE32(fixed, jam::kNoCrc);  // MSGID CRC
  AppendLE32(fixed, jam::kNoCrc);  // REPLY CRC
  AppendLE32(fixed, 0);            // reply to
  AppendLE32(fixed, 0);            // first reply
  AppendLE32(fixed, 0);            // next reply
  AppendLE32(fixed, message.date_written);
  AppendLE32(fixed, message.date_processed);  // received
  AppendLE32(fixed, message.date_processed);
  AppendLE32(fixed, base + static_cast<uint32_t>(record));
  AppendLE32(fixed, message.attribute);
  AppendLE32(fixed, 0);  // second attribute word
  // The text is appended only further down, so the present size is the offset where it will start.
  AppendLE32(fixed, static_cast<uint32_t>(text.size()));
  AppendLE32(fixed, static_cast<uint32_t>(message.text.size()));
  AppendLE32(fixed, jam::kNoCrc);  // password
  AppendLE32(fixed, 0);            // cost
  header += fixed;
  header += subfields;
  text += message.text;

  // Without a receiver subfield this is the CRC of an empty name; with several, the last one
  // counts.
  AppendLE32(index, jam::JamCrc(to_name));
  AppendLE32(index, offset);
  PutLE32(header, jam::kBlockActiveMsgs, DecodeLE32At(header, jam::kBlockActiveMsgs) + 1);
  return record;
}

// Uses up a record number without adding a header or text and leaves the active count alone, so
// the next added message skips one message number.
size_t JamBaseBuilder::AddDeleted() {
  size_t record = index.size() / jam::kIndexRecordSize;
  AppendLE32(index, jam::kNoCrc);
  AppendLE32(index, jam::kDeletedOffset);
  return record;
}

bool JamBaseBuilder::Write(const std::string& path, bool lower_case) const {
  auto name = [&](const char* upper, const char* lower) {
    return path + "." + (lower_case ? lower : upper);
  };
  // Stops at the first file that cannot be written; those before it stay on disk.
  return WriteTestFile(name("JHR", "jhr"), header) && WriteTestFile(name("JDX", "jdx"), index) &&
         WriteTestFile(name("JDT", "jdt"), text) && WriteTestFile(name("JLR", "jlr"), lastread);
}

uint32_t JamBaseBuilder::HeaderOffset(size_t record) const {
  return DecodeLE32At(index, record * jam::kIndexRecordSize + jam::kIndexHdrOffset);
}

void JamBaseBuilder::PutLE32(std::string& image, size_t offset, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) image[offset + i] = static_cast<char>(value >> (8 * i));
}

}  // namespace zendra::test
