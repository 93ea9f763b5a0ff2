#include "msgbase/base_append.h"

#include <chrono>
#include <memory>
#include <thread>

#include "msgbase/base_id.h"
#include "msgbase/msg_base.h"
#include "msgbase/msg_writer.h"

namespace zendra {
namespace {

using Clock = std::chrono::steady_clock;

OutgoingMsg Posted(const OutgoingMsg& message) {
  OutgoingMsg posted = message;
  posted.arrived = message.written;
  posted.attributes = kAttrLocal;  // and neither Sent nor Scanned
  return posted;
}

// Why a post failed: what is wrong with the base in its own terms; a write
// that failed in a sound base is the one case the disk is guessed at.
std::string ErrorText(MsgError error) {
  if (IsCreateFailure(error)) return "the base cannot be created";
  if (error == MsgError::kNone || IsWriteFailure(error)) {
    return "the message could not be written (disk full?)";
  }
  return std::string(MsgErrorReason(error));
}

}  // namespace

bool AppendEchoMessage(std::string_view base_id, const OutgoingMsg& message, int32_t& number,
                       std::string& error, int lock_wait_seconds) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(lock_wait_seconds);
  const BaseId id = SplitBaseId(base_id);
  // A news spool is read, never written.
  if (id.path.empty() || id.format == BaseKind::kOther || id.format == BaseKind::kNewsSpool) {
    error = "the area has no message base this program can write";
    return false;
  }
  const OutgoingMsg outgoing = Posted(message);
  for (;;) {
    MsgError failure = MsgError::kNone;
    std::unique_ptr<MsgWriter> writer = OpenPostWriter(id, failure);
    bool written = false;
    if (writer != nullptr) {
      written = writer->Append(outgoing);
      if (written) number = writer->LastNumber();
      failure = writer->error();
    }
    writer.reset();  // the base is closed before its lock is looked at
    if (written) return true;
    const BaseLock state = ProbeBaseLock(id);
    if (state == BaseLock::kReadOnly) {
      error = "the base is not writable";
      return false;
    }
    if (state == BaseLock::kFree || Clock::now() >= deadline) {
      error = state == BaseLock::kLocked ? "the base stays locked" : ErrorText(failure);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

}  // namespace zendra
