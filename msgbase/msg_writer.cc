// The writer interface over the message base classes.
#include "msgbase/msg_writer.h"

#include "msgbase/msg_base.h"

namespace zendra {

namespace {

class BaseWriter final : public MsgWriter {
 public:
  // `write_error`: the code of a store that failed without one of its own.
  BaseWriter(std::unique_ptr<MsgBase> base, MsgError write_error)
      : base_(std::move(base)), write_error_(write_error) {}
  ~BaseWriter() override { CloseMsgBase(base_); }

  bool Append(const OutgoingMsg& message) override {
    base_->ClearError();
    error_ = MsgError::kNone;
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
      stored = base_->WriteBlock(message.text.data(), message.text.size()) ==
                   message.text.size() &&
               base_->WriteMsg();
      if (stored) last_number_ = base_->GetCurrent();
    }
    if (!stored) {
      error_ = base_->GetError();
      if (error_ == MsgError::kNone) error_ = write_error_;
    }
    base_->CloseMsg();
    return stored;
  }
  int32_t LastNumber() const override { return last_number_; }
  MsgError error() const override { return error_; }

 private:
  std::unique_ptr<MsgBase> base_;
  const MsgError write_error_;
  int32_t last_number_ = 0;
  MsgError error_ = MsgError::kNone;
};

int BaseKindNumber(AreaKind kind) {
  switch (kind) {
    case AreaKind::kNetmail:
      return kBaseKindNetmail;
    case AreaKind::kLocal:
      return kBaseKindLocal;
    case AreaKind::kEchomail:
      break;
  }
  return kBaseKindEchomail;
}

}  // namespace

std::unique_ptr<MsgWriter> OpenMsgWriter(std::string_view base_id, AreaKind kind, MsgError& error,
                                         FileSystem& fs) {
  std::unique_ptr<MsgBase> base;
  std::string smb_path;
  if (SplitBaseId(base_id, smb_path) == BaseKind::kSmb) {
    error = MsgError::kSmbNotWritable;
    return nullptr;
  }
  if (!CreateMsgBase(base_id, base, fs)) {
    error = MsgError::kUnknownBaseKind;
    return nullptr;
  }
  std::string path;
  MsgError write_error = MsgError::kFidoWrite;
  MsgError missing = MsgError::kFidoNoDirectory;
  switch (SplitBaseId(base_id, path)) {
    case BaseKind::kSquish:
      write_error = MsgError::kSquishWrite;
      missing = MsgError::kSquishNoDataFile;
      break;
    case BaseKind::kJam:
      write_error = MsgError::kJamWrite;
      missing = MsgError::kJamNoHeaderFile;
      break;
    default:
      break;
  }
  // A base is created only where its main file is missing, so a base with
  // another of its files missing or unreadable is never emptied.
  bool opened = base->Open(path, BaseAccess::kReadWrite);
  if (!opened && base->GetError() == missing) opened = base->Create(path);
  if (!opened) {
    error = base->GetError();
    return nullptr;
  }
  base->SetBaseKind(BaseKindNumber(kind));
  error = MsgError::kNone;
  return std::make_unique<BaseWriter>(std::move(base), write_error);
}

}  // namespace zendra
