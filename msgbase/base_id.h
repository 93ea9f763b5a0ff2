// Base ids: an area's message base named by one format letter followed by
// the base path (F, M or * for *.MSG, S for Squish, J for JAM, B for
// Synchronet's SMB, N for a news spool's newsgroup, in either case). An id is split once into a BaseId and carried so.
#ifndef ZENDRA_MSGBASE_BASE_ID_H_
#define ZENDRA_MSGBASE_BASE_ID_H_

#include <string>
#include <string_view>
#include <utility>

namespace zendra {

// The format a base id names by its letter.
enum class BaseKind { kFidoMsg, kSquish, kJam, kSmb, kNewsSpool, kOther };

// The base-type letters in front of a base path in an area's base id, as the
// importers write them; SplitBaseId reads them in either case.
inline constexpr char kFidoMsgLetter = 'F';
inline constexpr char kFastEchoMsgLetter = 'M';  // FastEcho's *.MSG areas
inline constexpr char kFidoMsgAnyLetter = '*';
inline constexpr char kSquishLetter = 'S';
inline constexpr char kJamLetter = 'J';
inline constexpr char kSmbLetter = 'B';  // Synchronet's bases: read, never written
// A newsgroup directory of a news spool: read, never written
// (msgbase/news_spool_reader.h).
inline constexpr char kNewsSpoolLetter = 'N';

// A base id split into its format and the base path.
struct BaseId {
  BaseKind format = BaseKind::kOther;
  std::string path;  // the part after the letter (the whole id for kOther)
};

// The format of a base id by its first character, and the rest as the path.
BaseId SplitBaseId(std::string_view base_id);
// The same with the path in `path`.
inline BaseKind SplitBaseId(std::string_view base_id, std::string& path) {
  BaseId id = SplitBaseId(base_id);
  path = std::move(id.path);
  return id.format;
}

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_BASE_ID_H_
