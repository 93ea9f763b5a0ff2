// The reader of Synchronet's SMB message bases (layout in
// msgbase/smb_format.h), base-type letter B: read only, never a byte
// changed.
//
// Opening takes a shared lock on the .shd while the status block and the
// index are read, as Synchronet's library locks the status block whenever
// it adds or removes a message: a base being written does not open (after a
// short wait), and the lock is let go again once the index is read, so the
// tosser is never kept waiting by a long scan. A base with a .lock file
// beside it (being packed) does not open; nor one whose status block is not
// SMB's.
//
// The walk goes over the index records in their order, their numbers the
// messages' numbers; deleted messages and votes are passed over. A message
// as the scan sees it:
// - From, To and Subject from the header fields, as stored (UTF-8 where the
//   header says so);
// - kludge lines made from the header fields, in front of the text:
//   MSGID, REPLY, PID, a CHRS line ("UTF-8 4" where the header says its
//   fields are UTF-8, else the CHRS field's value, so that the scan takes
//   the names in that charset) and a TZUTC line with the writer's zone;
// - the text body and then its tail (tearline, origin line), LZH-compressed
//   ones decoded, each ended by a line end, each CR LF a lone CR again as
//   in the FidoNet message the tosser stored; then SEEN-BY and PATH lines
//   made from their header fields, so that a message has the size it has
//   in the other formats. In SMB texts 0x01 starts a
//   two-byte colour code, not a kludge line: each such code is taken out of
//   the text (0x01 and the byte behind it, unless that ends a line), as a
//   terminal without colours shows it, so no stored line counts as a kludge;
// - the sender's address from its binary header field, else from the
//   MSGID;
// - the written date as the writer's clock showed it: since format 3.10 the
//   stored date fields; before, Unix seconds that the tosser computed in the
//   BBS's zone, turned back with that zone (SetSmbLegacyZone);
// - the arrival date: the import time in the importing system's zone.
//
// A damaged header or text fails alone (Load returns false); the walk goes
// on.
#ifndef ZENDRA_MSGBASE_SMB_READER_H_
#define ZENDRA_MSGBASE_SMB_READER_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "msgbase/msg_reader.h"
#include "util/file_system.h"

namespace zendra {

// Opens the SMB base at `path` (without extension) through `fs`. Null with
// `error` and `system_error` (the system's error number, 0 for none) set
// when it cannot be opened.
std::unique_ptr<MsgReader> OpenSmbReader(const std::string& path, MsgError& error,
                                         int& system_error, FileSystem& fs = DiskFileSystem());

// The zone of the BBS in minutes east of UTC, in which bases older than
// format 3.10 hold their written dates; none: the program's local zone.
// Set before the scan starts (it is read on every thread).
void SetSmbLegacyZone(std::optional<int> minutes);

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_SMB_READER_H_
