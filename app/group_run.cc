#include "app/group_run.h"

#include "msgbase/msg_stream.h"

namespace zendra {

void PrepareMessageBases() { InstallStreamFactories(); }

// The message scan and the report writer join here as they are built. Until
// then no area is scanned and no report written.
bool ScanAndReport(const StatConfig&, StatGroup&, DataEntries&, const LangTable&) { return false; }

}  // namespace zendra
