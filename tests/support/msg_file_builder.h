// A Fido *.MSG message file as the end-to-end tests write into their area
// directories.
#ifndef ZENDRA_TESTS_SUPPORT_MSG_FILE_BUILDER_H_
#define ZENDRA_TESTS_SUPPORT_MSG_FILE_BUILDER_H_

#include <string>

namespace zendra::test {

// A message from Ann to All, subject "Hi", written 01 Mar 01 10:00:00, its
// text "Hello" ended by CR and the closing NUL.
std::string AnnToAllMsgFile();

}  // namespace zendra::test

#endif  // ZENDRA_TESTS_SUPPORT_MSG_FILE_BUILDER_H_
