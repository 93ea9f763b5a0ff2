// Writes Synchronet SMB message bases from the layout in
// msgbase/smb_format.h, as Synchronet's message base library writes them
// when its tosser imports echomail: the .shd (status block, headers in
// 256-byte blocks), .sid, .sdt (texts in 256-byte blocks) and the .sha and
// .sda allocation maps. Replies are linked into threads by their REPLY and
// MSGID fields, as the library links them when it adds a message. For the
// tests and the sample system generator: the program itself never writes
// an SMB base.
#ifndef ZENDRA_TESTS_SUPPORT_SMB_BASE_BUILDER_H_
#define ZENDRA_TESTS_SUPPORT_SMB_BASE_BUILDER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "msgbase/fido_address.h"

namespace zendra::test {

struct SmbTestMessage {
  std::string from;
  std::string to;
  std::string subject;
  // Header fields (type and bytes) stored behind the three above, in this
  // order: the AREA, MSGID, REPLY, PID, TID, CHRS, SEEN-BY and PATH fields
  // of echomail.
  std::vector<std::pair<uint16_t, std::string>> fields;
  // The sender's binary address, stored behind the fields; none with zone 0.
  FidoAddress sender;
  std::string body;
  std::string tail;  // tearline and origin line; none when empty

  // The written date: the writer's local date and time and zone (minutes
  // east of UTC), as written since format 3.10; with `legacy_written` the
  // time field holds those Unix seconds instead, as older bases do.
  uint16_t year = 2024;
  uint16_t month = 1;
  uint16_t day = 1;
  uint16_t hour = 0;
  uint16_t min = 0;
  uint16_t sec = 0;
  int16_t zone = 0;
  std::optional<uint32_t> legacy_written;
  uint32_t imported = 0;  // Unix seconds, UTC
  int16_t imported_zone = 0;

  uint16_t attr = 0;  // kAttrDeleted: a deleted message
  uint32_t aux_attr = 0;

  SmbTestMessage& Add(uint16_t type, std::string_view data) {
    fields.emplace_back(type, std::string(data));
    return *this;
  }
};

class SmbBaseBuilder {
 public:
  // Adds a message with the next number; returns that number.
  uint32_t Add(const SmbTestMessage& message);

  struct Images {
    std::string header;      // .shd
    std::string index;       // .sid
    std::string text;        // .sdt
    std::string header_map;  // .sha
    std::string text_map;    // .sda
  };
  Images Build() const;
  // Writes <path>.shd, .sid, .sdt, .sha and .sda, making missing
  // directories.
  bool Write(const std::string& path) const;

  size_t size() const { return messages_.size(); }

 private:
  struct Stored {
    SmbTestMessage message;
    uint32_t number = 0;
    uint32_t thread_back = 0;
    uint32_t thread_next = 0;
    uint32_t thread_first = 0;
    uint32_t thread_id = 0;
    std::string msgid;
  };
  std::vector<Stored> messages_;
};

}  // namespace zendra::test

#endif  // ZENDRA_TESTS_SUPPORT_SMB_BASE_BUILDER_H_
