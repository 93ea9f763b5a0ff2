// The writer of one format (msgbase/msg_writer.h) over its base class,
// which each format's writing file instantiates: `Base` is the format's
// final class, with the constants kMissingBase (Open's failure when the
// base's main file or directory is not there: the writer then creates the
// base) and kWriteError (a store that failed without a code of its own).
#ifndef ZENDRA_MSGBASE_FORMAT_WRITER_H_
#define ZENDRA_MSGBASE_FORMAT_WRITER_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/file_snapshot.h"
#include "msgbase/msg_base.h"
#include "msgbase/msg_writer.h"

namespace zendra {

// The base kind (SetBaseKind) of an area kind.
inline int BaseKindNumber(AreaKind kind) {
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

template <typename Base>
class FormatWriter final : public MsgWriter {
 public:
  // Opens the base at `path` for writing, creating it (and missing
  // directories) where its main file is missing, so that a base with
  // another of its files missing or unreadable is never emptied. Null with
  // `error` set when it can be neither opened nor created. The base is
  // constructed from `base_args`.
  template <typename... BaseArgs>
  static std::unique_ptr<MsgWriter> Open(const std::string& path, AreaKind kind, MsgError& error,
                                         BaseArgs&&... base_args) {
    auto writer =
        std::unique_ptr<FormatWriter>(new FormatWriter(std::forward<BaseArgs>(base_args)...));
    Base& base = writer->base_;
    // A failed store in a base that was there is taken back byte for byte.
    writer->undo_ = base.Open(path, BaseAccess::kReadWrite);
    bool opened = writer->undo_;
    if (!opened && base.GetError() == Base::kMissingBase) opened = base.Create(path);
    if (!opened) {
      error = base.GetError();
      return nullptr;
    }
    base.SetBaseKind(BaseKindNumber(kind));
    error = MsgError::kNone;
    return writer;
  }
  ~FormatWriter() override { base_.Close(); }

  bool Append(const OutgoingMsg& message) override {
    base_.ClearError();
    error_ = MsgError::kNone;
    // Kept under the writer's shared lock: no tosser writes until it goes.
    const std::vector<FileSnapshot> before =
        undo_ ? base_.KeepBeforeAppend() : std::vector<FileSnapshot>();
    bool stored = base_.CreateNewMsg();
    if (stored) {
      base_.SetFrom(message.from);
      base_.SetTo(message.to);
      base_.SetSubject(message.subject);
      base_.SetWritten(message.written);
      base_.SetArrived(message.arrived);
      for (uint32_t bit = 1; bit != 0 && bit <= message.attributes; bit <<= 1) {
        if ((message.attributes & bit) != 0) base_.SetAttr(bit, true);
      }
      base_.SetHeaderAddresses(message.orig, message.dest);
      stored = base_.WriteBlock(message.text.data(), message.text.size()) == message.text.size() &&
               base_.WriteMsg();
      if (stored) last_number_ = base_.GetCurrent();
    }
    if (!stored) {
      error_ = base_.GetError();
      if (error_ == MsgError::kNone) error_ = Base::kWriteError;
    }
    base_.CloseMsg();
    if (!stored) RestoreSnapshots(before);
    return stored;
  }
  int32_t LastNumber() const override { return last_number_; }
  MsgError error() const override { return error_; }

 private:
  template <typename... BaseArgs>
  explicit FormatWriter(BaseArgs&&... base_args) : base_(std::forward<BaseArgs>(base_args)...) {}

  Base base_;
  bool undo_ = false;
  int32_t last_number_ = 0;
  MsgError error_ = MsgError::kNone;
};

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_FORMAT_WRITER_H_
