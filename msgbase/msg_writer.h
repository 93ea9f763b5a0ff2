// The writing side of a message base, for posting: create a base when it is
// missing and append one whole message to it. The three formats stay behind
// it.
//
// A store is safe wherever it stops (a failure, a full disk, the process
// killed): the message becomes visible to readers only in its last step,
// once every byte of it is written, and a failed store takes back what it
// wrote. *.MSG: the file is written under a hidden name and then renamed to
// its number. Squish: the frame is written behind the data before the chain,
// the base header and last the index record take it in. JAM: text and
// header go behind the ends of their files before the index record points
// at them. At worst an interrupted store leaves unused room or a counter in
// a base header one behind; never a message in part.
#ifndef ZENDRA_MSGBASE_MSG_WRITER_H_
#define ZENDRA_MSGBASE_MSG_WRITER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/base_id.h"
#include "msgbase/fido_address.h"
#include "msgbase/msg_date_time.h"
#include "msgbase/msg_error.h"
#include "util/file_system.h"

namespace zendra {

// One message to store, or to post (msgbase/base_append.h) or pack
// (msgbase/packet_writer.h).
struct OutgoingMsg {
  std::string area;  // the echo tag, which a packet names
  std::string from;  // names and subject are cut to what the format holds
  std::string to;
  std::string subject;
  // The header addresses. Where the text's kludge lines give an address
  // (MSGID, INTL, FMPT, TOPT), Squish and JAM headers take that one.
  FidoAddress orig;
  FidoAddress dest;
  MsgDateTime written;
  MsgDateTime arrived;
  // Generic attribute bits of msgbase/msg_base.h (kAttrLocal, kAttrPrivate,
  // ...); bits a format cannot hold are left out.
  uint32_t attributes = 0;
  // Kludge lines (each beginning with 0x01) and body lines (tearline and
  // origin line included), each ending in a CR, as they are to be stored.
  // JAM keeps known kludge lines as subfields and Squish the leading ones as
  // control information.
  std::string text;
};

// The kind of area a base holds; JAM marks its messages with it.
enum class AreaKind { kEchomail, kNetmail, kLocal };

class MsgWriter {
 public:
  virtual ~MsgWriter() = default;

  // Stores `message` behind the messages of the base. False when it could
  // not be stored (error() tells why); the base then reads as before.
  virtual bool Append(const OutgoingMsg& message) = 0;
  // The number the last appended message got (0 before the first).
  virtual int32_t LastNumber() const = 0;
  // The failure of the last Append; kNone after a success.
  virtual MsgError error() const = 0;
};

// Opens the base of `base_id` (a format letter and the path, see
// msgbase/msg_base.h) for appending, creating it and missing directories
// when it does not exist. The base is held with a shared lock (tossers wait
// for it) and each Append takes the write lock for its time. Null, with
// `error` set, when the id names no known format or the base can be neither
// opened nor created (locked by another process, no permission). The files
// are opened through `fs`.
std::unique_ptr<MsgWriter> OpenMsgWriter(std::string_view base_id, AreaKind kind, MsgError& error,
                                         FileSystem& fs = DiskFileSystem());
std::unique_ptr<MsgWriter> OpenMsgWriter(const BaseId& id, AreaKind kind, MsgError& error,
                                         FileSystem& fs = DiskFileSystem());

// --- Posting: one message a tosser scans out, added to an echomail area.

// The writer posting uses: the format's posting writer where its posts are
// written another way than its stores (*.MSG's, fido_msg_base.h), else the
// base's writer (OpenMsgWriter, kEchomail). Null, with `error` set, when
// the base can be neither opened nor created.
std::unique_ptr<MsgWriter> OpenPostWriter(const BaseId& id, MsgError& error,
                                          FileSystem& fs = DiskFileSystem());

// Whether a writer's failure is a store that failed in a sound base (a
// write the disk refused), and whether it is a base that could not be
// created.
bool IsWriteFailure(MsgError error);
bool IsCreateFailure(MsgError error);

// What keeps a writer out of a base.
enum class BaseLock {
  kFree,      // nothing: the failure was the base's own
  kLocked,    // another program holds a lock on one of its files
  kReadOnly,  // the runner may not write one of its files
};
// The state of the base's files, looked at once no writer of this program
// holds them (*.MSG: always kFree).
BaseLock ProbeBaseLock(const BaseId& id, FileSystem& fs = DiskFileSystem());
// The same for the files `names` (a missing file counts as free).
BaseLock ProbeFileLocks(const std::vector<std::string>& names, FileSystem& fs);

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_MSG_WRITER_H_
