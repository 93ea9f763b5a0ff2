/*
 * Switches the calling process to an unprivileged user and group for good.
 */
#include "tests/support/privileges.h"

#include <grp.h>
#include <unistd.h>

namespace zendra::test {

bool DropRootForTest() {
  if (geteuid() != 0) return true;
  constexpr uid_t kNobody = 65534;
  // The user id goes last, since the group calls still need root rights.
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) return false;
  return geteuid() != 0;
}

}  // namespace zendra::test
