// Posting by packet: echomail messages gathered into one type 2+ packet
// (msgbase/pkt_format.h) from and to the system's own address, left in a
// directory for the tosser to toss.
//
// The packet is written under a temporary name that no tosser looks at,
// forced to the disk and then given its name, 8 hexadecimal digits and
// ".pkt", without ever replacing a file of that name: a tosser sees a whole
// packet or none.
#ifndef ZENDRA_MSGBASE_PACKET_WRITER_H_
#define ZENDRA_MSGBASE_PACKET_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/fido_address.h"
#include "msgbase/msg_date_time.h"
#include "msgbase/msg_writer.h"

namespace zendra {

class PacketWriter {
 public:
  // `address` is the packet's origin and destination; `password` is cut to
  // 8 characters.
  PacketWriter(const FidoAddress& address, std::string_view password);

  // Packs the message behind the ones added before: its AREA line, kludges
  // and text, then SEEN-BY and PATH of the own address.
  void Add(const OutgoingMsg& message);
  int count() const { return count_; }

  // The packet's bytes, header (dated `created`) to terminator.
  std::string Bytes(const MsgDateTime& created) const;

  // Writes the packet into `directory`. `first_name` (a number) gives the
  // first name tried; later ones count up from it. True with `name` set to
  // the packet's file name; false with `error` saying why, and nothing left
  // in the directory.
  bool WriteInto(std::string_view directory, uint32_t first_name, const MsgDateTime& created,
                 std::string& name, std::string& error) const;

 private:
  FidoAddress address_;
  std::string password_;
  std::string messages_;  // the packed messages
  int count_ = 0;
};

// The name of packet number `number`: 8 lower-case hexadecimal digits and
// ".pkt".
std::string PacketName(uint32_t number);

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_PACKET_WRITER_H_
