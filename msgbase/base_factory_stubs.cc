// Placeholders for the Squish and JAM bases until their classes join the
// build: no base can be made of these kinds yet.
#include "msgbase/msg_base.h"

namespace zendra {


}  // namespace zendra
