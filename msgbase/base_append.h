// Posting into a message base: one new echomail message appended to the
// base of an area, as a tosser will scan it out.
//
// The message is numbered after the highest one (in a *.MSG area never 1:
// 1.msg is the tossers' high-water mark, so an empty area gets 2.msg). It is
// marked Local and not Sent (Squish: not Scanned either; JAM: of the
// echomail type), so the tosser exports it. A base that does not exist yet
// is created, a *.MSG directory too.
//
// The message goes through the posting writer of the base's format
// (OpenPostWriter, msgbase/msg_writer.h), which stores it whole or takes
// back what it wrote, so a failed append leaves the base as it was; this
// file knows no format, only the message text and the wait for a base that
// another program holds locked.
#ifndef ZENDRA_MSGBASE_BASE_APPEND_H_
#define ZENDRA_MSGBASE_BASE_APPEND_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/msg_writer.h"

namespace zendra {

// How long a base that another program holds locked is waited for.
inline constexpr int kBaseLockWaitSeconds = 30;

// Appends `message` to the base `base_id` (a base-type letter and the
// path), marked Local alone and arrived when written. True with `number` set to the new message's number; false with
// `error` saying why.
bool AppendEchoMessage(std::string_view base_id, const OutgoingMsg& message, int32_t& number,
                       std::string& error, int lock_wait_seconds = kBaseLockWaitSeconds);

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_BASE_APPEND_H_
