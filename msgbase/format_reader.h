// The reader of one format (msgbase/msg_reader.h) over its base class,
// which each format's reading file instantiates: `Base` is the format's
// final class, so every call goes straight to the format's own code.
#ifndef ZENDRA_MSGBASE_FORMAT_READER_H_
#define ZENDRA_MSGBASE_FORMAT_READER_H_

#include <memory>
#include <string>
#include <utility>

#include "msgbase/msg_base.h"
#include "msgbase/msg_reader.h"

namespace zendra {

template <typename Base>
class FormatReader final : public MsgReader {
 public:
  // Opens the base at `path` read-only, reading texts in place; null with
  // `error` and `system_error` set when it cannot be opened. The base is
  // constructed from `base_args`.
  template <typename... BaseArgs>
  static std::unique_ptr<MsgReader> Open(const std::string& path, MsgError& error,
                                         int& system_error, BaseArgs&&... base_args) {
    auto reader =
        std::unique_ptr<FormatReader>(new FormatReader(std::forward<BaseArgs>(base_args)...));
    Base& base = reader->base_;
    system_error = 0;
    if (!base.Open(path, BaseAccess::kReadOnly)) {
      error = base.GetError();
      system_error = base.GetSystemError();
      return nullptr;
    }
    base.KeepTextInPlace(true);
    error = MsgError::kNone;
    return reader;
  }
  ~FormatReader() override {
    Unload();
    base_.Close();
  }

  int32_t HighNumber() override { return base_.GetHighMsgNum(); }
  void Seek(int32_t number) override {
    Unload();
    base_.Seek(number);
  }
  void Next() override {
    Unload();
    base_.SeekNext();
  }
  bool Valid() override { return base_.HasCurrent(); }
  int32_t Number() override { return base_.GetCurrent(); }

  bool Load() override {
    Unload();
    base_.ClearError();
    loaded_ = true;
    if (!base_.OpenMsg()) {
      if (error_ == MsgError::kNone) error_ = base_.GetError();
      return false;
    }
    base_.LoadedText(text());
    return true;
  }
  std::string_view From() override { return base_.FromView(); }
  std::string_view To() override { return base_.ToView(); }
  std::string_view Subject() override { return base_.SubjectView(); }
  MsgDateTime Written() override {
    MsgDateTime date_time;
    base_.GetWritten(date_time);
    return date_time;
  }
  MsgDateTime Arrived() override {
    MsgDateTime date_time;
    base_.GetArrived(date_time);
    return date_time;
  }
  void Dates(MsgDateTime& written, MsgDateTime& arrived) override {
    written = MsgDateTime();
    arrived = MsgDateTime();
    base_.GetWritten(written);
    base_.GetArrived(arrived);
  }
  void HeaderAddresses(FidoAddress& from, FidoAddress& to) override {
    base_.HeaderAddresses(from, to);
  }
  void CompleteAddresses(FidoAddress& from, FidoAddress& to) override {
    base_.CompleteAddresses(from, to);
  }
  MsgError error() const override { return error_; }

 private:
  template <typename... BaseArgs>
  explicit FormatReader(BaseArgs&&... base_args) : base_(std::forward<BaseArgs>(base_args)...) {}
  // Releases the message last loaded.
  void Unload() {
    if (loaded_) base_.CloseMsg();
    loaded_ = false;
    text().Clear();
  }

  Base base_;
  bool loaded_ = false;
  MsgError error_ = MsgError::kNone;
};

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_FORMAT_READER_H_
