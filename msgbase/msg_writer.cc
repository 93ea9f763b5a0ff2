// The writer interface over the message base classes.
#include "msgbase/msg_writer.h"

#include "msgbase/msg_base.h"
#include "util/file_system.h"

namespace zendra {

namespace {

class BaseWriter final : public MsgWriter {
 public:
  // `write_error`: the code of a store that failed without one of its own;
  // `undo`: a failed store is taken back byte for byte (the base existed
  // before the writer opened it).
  BaseWriter(std::unique_ptr<MsgBase> base, MsgError write_error, bool undo)
      : base_(std::move(base)), write_error_(write_error), undo_(undo) {}
  ~BaseWriter() override { CloseMsgBase(base_); }

  bool Append(const OutgoingMsg& message) override {
    base_->ClearError();
    error_ = MsgError::kNone;
    // Kept under the writer's shared lock: no tosser writes until it goes.
    const std::vector<FileSnapshot> before =
        undo_ ? base_->KeepBeforeAppend() : std::vector<FileSnapshot>();
    bool stored = base_->CreateNewMsg();
    if (stored) {
      base_->SetFrom(message.from);
      base_->SetTo(message.to);
      base_->SetSubject(message.subject);
      base_->SetWritten(message.written);
      base_->SetArrived(message.arrived);
      for (uint32_t bit = 1; bit != 0 && bit <= message.attributes; bit <<= 1) {
        if ((message.attributes & bit) != 0) base_->SetAttr(bit, true);
      }
      base_->SetHeaderAddresses(message.orig, message.dest);
      stored = base_->WriteBlock(message.text.data(), message.text.size()) == message.text.size() &&
               base_->WriteMsg();
      if (stored) last_number_ = base_->GetCurrent();
    }
    if (!stored) {
      error_ = base_->GetError();
      if (error_ == MsgError::kNone) error_ = write_error_;
    }
    base_->CloseMsg();
    if (!stored) RestoreSnapshots(before);
    return stored;
  }
  int32_t LastNumber() const override { return last_number_; }
  MsgError error() const override { return error_; }

 private:
  std::unique_ptr<MsgBase> base_;
  const MsgError write_error_;
  const bool undo_;
  int32_t last_number_ = 0;
  MsgError error_ = MsgError::kNone;
};

}  // namespace

std::unique_ptr<MsgWriter> NewBaseWriter(std::unique_ptr<MsgBase> base, MsgError write_error,
                                         bool undo) {
  return std::make_unique<BaseWriter>(std::move(base), write_error, undo);
}

BaseLock ProbeFileLocks(const std::vector<std::string>& names) {
  BaseLock state = BaseLock::kFree;
  for (const std::string& name : names) {
    std::unique_ptr<File> file = File::Open(name, FileAccess::kReadWrite);
    if (file == nullptr) continue;
    if (!file->writable()) return BaseLock::kReadOnly;
    if (state == BaseLock::kFree && !file->Lock(FileSharing::kExclusive)) state = BaseLock::kLocked;
  }
  return state;
}

}  // namespace zendra
