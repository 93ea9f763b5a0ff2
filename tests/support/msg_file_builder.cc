/*
 * Overwrites fields of a zero-filled header at fixed offsets, so the short names stay
 * NUL-terminated, then appends the text and its NUL.
 */
#include "tests/support/msg_file_builder.h"

#include "msgbase/fido_msg_format.h"

namespace zendra::test {

std::string AnnToAllMsgFile() {
  std::string file(fido_msg::kHeaderSize, '\0');
  file.replace(fido_msg::kFromOffset, 3, "Ann");
  file.replace(fido_msg::kToOffset, 3, "All");
  file.replace(fido_msg::kSubjectOffset, 2, "Hi");
  file.replace(fido_msg::kDateOffset, 19, "01 Mar 01  10:00:00");
  file += "Hello\r";
  file.push_back('\0');
  return file;
}

}  // namespace zendra::test
