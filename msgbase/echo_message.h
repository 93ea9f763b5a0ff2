// One echomail message as the program posts it, before it goes into a
// message base or a packet.
#ifndef ZENDRA_MSGBASE_ECHO_MESSAGE_H_
#define ZENDRA_MSGBASE_ECHO_MESSAGE_H_

#include <string>
#include <vector>

#include "msgbase/fido_address.h"
#include "msgbase/msg_date_time.h"

namespace zendra {

struct EchoMessage {
  std::string area;  // the echo tag
  std::string from;
  std::string to;
  std::string subject;
  FidoAddress origin;   // the posting system's address
  MsgDateTime written;  // local time; also the arrival time in a base
  // Kludge lines, each beginning with the byte 0x01, without line ends.
  std::vector<std::string> kludges;
  // The text lines behind them, tearline and origin line included, without
  // line ends.
  std::vector<std::string> lines;
};

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_ECHO_MESSAGE_H_
