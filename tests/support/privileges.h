// Tests of read-only files mean nothing to root, who may write any file.
// A forked test child (a death test's statement) can give root rights up.
#ifndef ZENDRA_TESTS_SUPPORT_PRIVILEGES_H_
#define ZENDRA_TESTS_SUPPORT_PRIVILEGES_H_

namespace zendra::test {

// Makes the calling process run as the unprivileged user "nobody" when it
// runs as root. Irreversible: call it only in a forked child. True when the
// process then runs without root rights.
bool DropRootForTest();

}  // namespace zendra::test

#endif  // ZENDRA_TESTS_SUPPORT_PRIVILEGES_H_
