// What the readers of all formats share.
#include "msgbase/msg_reader.h"

#include "msgbase/kludge_line.h"

namespace zendra {

void MsgReader::Addresses(FidoAddress& from, FidoAddress& to) {
  HeaderAddresses(from, to);
  // The caller may have read some lines already; without this, kludge lines before that point
  // would be missed.
  Rewind();
  std::string_view line;
  while (NextLine(line)) {
    ParseFromKludgeLine(line, from);
    ParseToKludgeLine(line, to);
  }
  CompleteAddresses(from, to);
  Rewind();
}

std::unique_ptr<MsgReader> OpenMsgReader(std::string_view base_id, MsgError& error,
                                         FileSystem& fs) {
  int system_error = 0;
  // The system's error number is dropped here; callers who want it use the other overload.
  return OpenMsgReader(SplitBaseId(base_id), error, system_error, fs);
}

}  // namespace zendra
