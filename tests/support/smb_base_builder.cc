/*
 * Collects messages in memory and turns them into the five files of a message base. Adding a
 * message settles its number and its place in a thread, which can also change messages added
 * before it. The images are therefore made from the whole list afterwards, in one pass that
 * appends to text, header, index and both maps side by side. Saving builds the images anew and
 * writes them out, so messages can still be added between two saves.
 */
#include "tests/support/smb_base_builder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include "msgbase/smb_format.h"
#include "util/coding.h"

namespace zendra::test {

namespace {

void AppendLE16(std::string& out, uint16_t value) {
  char bytes[2];
  EncodeLE16(bytes, value);
  out.append(bytes, 2);
}

void AppendLE32(std::string& out, uint32_t value) {
  char bytes[4];
  EncodeLE32(bytes, value);
  out.append(bytes, 4);
}

// Changes A to Z and leaves other bytes as they are, so the result does not depend on the locale.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

uint16_t NameCrc(std::string_view name) { return smb::Crc16(Lower(name)); }

// Reply marks are stripped in a loop, so a reply gets the checksum of the subject it answers: "Re:
// RE: Hello" loses "Re: ", then "RE: ", and "hello" is summed. A space before the first mark stops
// the stripping.
uint16_t SubjectCrc(std::string_view subject) {
  while (subject.size() >= 3 && Lower(subject.substr(0, 3)) == "re:") {
    subject.remove_prefix(3);
    while (!subject.empty() && subject.front() == ' ') subject.remove_prefix(1);
  }
  return NameCrc(subject);
}

// Rounds up: with blocks of 256 bytes, 0 gives 0, 256 gives 1 and 257 gives 2.
size_t Blocks(size_t bytes) { return (bytes + smb::kBlockSize - 1) / smb::kBlockSize; }

// Counts from start and not from the beginning of the image, so blocks line up with the record
// that began there. A record of no bytes gets no block.
void PadToBlock(std::string& image, size_t start) {
  image.resize(start + Blocks(image.size() - start) * smb::kBlockSize, '\0');
}

// The length is stored in 16 bits, so data may hold up to 65535 bytes.
void AppendField(std::string& out, uint16_t type, std::string_view data) {
  AppendLE16(out, type);
  AppendLE16(out, static_cast<uint16_t>(data.size()));
  out.append(data);
}

}  // namespace

uint32_t SmbBaseBuilder::Add(const SmbTestMessage& message) {
  Stored stored;
  stored.message = message;
  // Numbers run from 1 without gaps, so message n stands at messages_[n - 1] and 0 is free to mean
  // no link.
  stored.number = static_cast<uint32_t>(messages_.size() + 1);
  stored.thread_id = stored.number;
  std::string reply;
  bool has_reply = false;
  for (const auto& [type, data] : message.fields) {
    if (type == smb::kFidoMsgId) stored.msgid = data;
    if (type == smb::kFidoReplyId) reply = data, has_reply = true;
  }
  // The library finds the message replied to by its MSGID and links the
  // reply behind its other replies.
  if (has_reply) {
    // The search covers messages added earlier, and the first with a matching MSGID wins. A reply
    // added before its parent stays the start of its own thread.
    auto parent = std::find_if(messages_.begin(), messages_.end(), [&](const Stored& s) {
      return !s.msgid.empty() && s.msgid == reply;
    });
    if (parent != messages_.end()) {
      stored.thread_back = parent->number;
      stored.thread_id = parent->thread_id;
      parent->message.attr |= smb::kAttrReplied;
      // A parent points to its first reply, and replies to the same parent are chained through
      // thread_next. If 2, 3 and 4 answer 1, then 1 has thread_first 2, 2 leads to 3 and 3 to 4. A
      // message 5 answering 2 becomes the first reply of 2 and still takes thread_id 1.
      if (parent->thread_first == 0) {
        parent->thread_first = stored.number;
      } else {
        Stored* last = &messages_[parent->thread_first - 1];
        while (last->thread_next != 0) last = &messages_[last->thread_next - 1];
        last->thread_next = stored.number;
      }
    }
  }
  // Stored last, because parent and last point into the vector and growing it could move the
  // elements.
  messages_.push_back(std::move(stored));
  return messages_.back().number;
}

SmbBaseBuilder::Images SmbBaseBuilder::Build() const {
  Images images;
  std::string& header = images.header;
  header.assign(smb::kStatusSize, '\0');
  std::memcpy(&header[smb::kStatusSignature], smb::kBaseSignature, sizeof smb::kBaseSignature);
  EncodeLE16(&header[smb::kStatusVersion], smb::kVersion);
  EncodeLE16(&header[smb::kStatusLength], static_cast<uint16_t>(smb::kStatusSize));
  // The last number equals the count, as numbering starts at 1 and has no gaps.
  EncodeLE32(&header[smb::kStatusLastMsg], static_cast<uint32_t>(messages_.size()));
  EncodeLE32(&header[smb::kStatusTotalMsgs], static_cast<uint32_t>(messages_.size()));
  EncodeLE32(&header[smb::kStatusHeaderOffset], static_cast<uint32_t>(smb::kStatusSize));

  for (const Stored& stored : messages_) {
    const SmbTestMessage& m = stored.message;
    // The texts, from a block of their own.
    const size_t data_at = images.text.size();
    std::string records;
    // Offsets count from this message's first text block, and lengths include the two bytes put
    // before the text. A body of 10 bytes gets offset 0 and length 12; a tail of 5 behind it gets
    // offset 12 and length 7.
    const auto add_data = [&](uint16_t type, std::string_view bytes) {
      const size_t offset = images.text.size() - data_at;
      AppendLE16(images.text, smb::kXlatNone);
      images.text.append(bytes);
      AppendLE16(records, type);
      AppendLE32(records, static_cast<uint32_t>(offset));
      AppendLE32(records, static_cast<uint32_t>(images.text.size() - data_at - offset));
    };
    if (!m.body.empty()) add_data(smb::kTextBody, m.body);
    if (!m.tail.empty()) add_data(smb::kTextTail, m.tail);
    PadToBlock(images.text, data_at);
    // The map gets one 16-bit entry for each block just added; a message without body and tail
    // adds none.
    for (size_t i = 0; i < Blocks(images.text.size() - data_at); ++i) {
      AppendLE16(images.text_map, 1);
    }

    std::string fields;
    AppendField(fields, smb::kSender, m.from);
    AppendField(fields, smb::kRecipient, m.to);
    AppendField(fields, smb::kSubject, m.subject);
    for (const auto& [type, data] : m.fields) AppendField(fields, type, data);
    if (m.sender.zone != 0) {
      std::string net(2, '\0');
      EncodeLE16(net.data(), smb::kNetFido);
      AppendField(fields, smb::kSenderNetType, net);
      std::string address(smb::kFidoAddrSize, '\0');
      // Four 16-bit numbers at offsets 0, 2, 4 and 6.
      EncodeLE16(&address[0], static_cast<uint16_t>(m.sender.zone));
      EncodeLE16(&address[2], static_cast<uint16_t>(m.sender.net));
      EncodeLE16(&address[4], static_cast<uint16_t>(m.sender.node));
      EncodeLE16(&address[6], static_cast<uint16_t>(m.sender.point));
      AppendField(fields, smb::kSenderNetAddr, address);
    }

    // Kept as the byte offset of this header: the padding, the block count for the map and the
    // index record all depend on it.
    const size_t at = header.size();
    std::string fixed(smb::kHeaderSize, '\0');
    std::memcpy(&fixed[smb::kHeaderSignatureAt], smb::kHeaderSignature,
                sizeof smb::kHeaderSignature);
    EncodeLE16(&fixed[smb::kHeaderVersion], smb::kVersion);
    // The length covers the fixed part, the data records and the fields, but not the padding added
    // below.
    EncodeLE16(&fixed[smb::kHeaderLength],
               static_cast<uint16_t>(smb::kHeaderSize + records.size() + fields.size()));
    EncodeLE16(&fixed[smb::kHeaderAttr], m.attr);
    EncodeLE32(&fixed[smb::kHeaderAuxAttr], m.aux_attr);
    // The year field keeps its zero from the fill above when the time is given as Unix seconds.
    if (m.legacy_written) {
      EncodeLE32(&fixed[smb::kHeaderWrittenTime], *m.legacy_written);
    } else {
      EncodeLE16(&fixed[smb::kHeaderWrittenYear], m.year);
      EncodeLE32(&fixed[smb::kHeaderWrittenTime], uint32_t{m.month} << smb::kDateMonthShift |
                                                      uint32_t{m.day} << smb::kDateDayShift |
                                                      uint32_t{m.hour} << smb::kDateHourShift |
                                                      uint32_t{m.min} << smb::kDateMinuteShift |
                                                      uint32_t{m.sec} << smb::kDateSecondShift);
    }
    // The cast keeps the two's complement bits: -300 is stored as 65236.
    EncodeLE16(&fixed[smb::kHeaderWrittenZone], static_cast<uint16_t>(m.zone));
    EncodeLE32(&fixed[smb::kHeaderImportedTime], m.imported);
    EncodeLE16(&fixed[smb::kHeaderImportedZone], static_cast<uint16_t>(m.imported_zone));
    EncodeLE32(&fixed[smb::kHeaderNumber], stored.number);
    EncodeLE32(&fixed[smb::kHeaderThreadBack], stored.thread_back);
    EncodeLE32(&fixed[smb::kHeaderThreadNext], stored.thread_next);
    EncodeLE32(&fixed[smb::kHeaderThreadFirst], stored.thread_first);
    EncodeLE32(&fixed[smb::kHeaderThreadId], stored.thread_id);
    EncodeLE32(&fixed[smb::kHeaderDataOffset], static_cast<uint32_t>(data_at));
    // A data record takes 10 bytes here: a 16-bit type, a 32-bit offset and a 32-bit length.
    // kDataFieldSize has to match that for the count to be right.
    EncodeLE16(&fixed[smb::kHeaderDataFields],
               static_cast<uint16_t>(records.size() / smb::kDataFieldSize));
    header += fixed;
    header += records;
    header += fields;
    PadToBlock(header, at);
    images.header_map.append(Blocks(header.size() - at), '\1');

    // An index record is 20 bytes, four 16-bit and three 32-bit values, with the recipient before
    // the sender. Its attributes are those of the header, the replied mark included.
    AppendLE16(images.index, NameCrc(m.to));
    AppendLE16(images.index, NameCrc(m.from));
    AppendLE16(images.index, SubjectCrc(m.subject));
    AppendLE16(images.index, m.attr);
    AppendLE32(images.index, static_cast<uint32_t>(at));
    AppendLE32(images.index, stored.number);
    AppendLE32(images.index, m.imported);
  }
  return images;
}

bool SmbBaseBuilder::Write(const std::string& path) const {
  const Images images = Build();
  std::error_code error;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // An error here is not looked at; a directory that is still missing makes opening the first file
  // fail below.
  if (!parent.empty()) std::filesystem::create_directories(parent, error);
  const std::pair<std::string_view, const std::string*> files[] = {
      {smb::kHeaderExtension, &images.header},
      {smb::kIndexExtension, &images.index},
      {smb::kTextExtension, &images.text},
      {smb::kHeaderMapExtension, &images.header_map},
      {smb::kTextMapExtension, &images.text_map}};
  for (const auto& [extension, bytes] : files) {
    std::ofstream out(path + "." + std::string(extension), std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    // Closed before the test, so that a failure to flush the last bytes is seen too. Files written
    // before a failure stay in place.
    out.close();
    if (!out) return false;
  }
  return true;
}

}  // namespace zendra::test
