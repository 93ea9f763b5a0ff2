// The reader interface over the message base classes.
#include "msgbase/msg_reader.h"

#include "msgbase/kludge_line.h"
#include "msgbase/msg_base.h"
#include "msgbase/nntp_reader.h"

namespace zendra {

namespace {

class BaseReader final : public MsgReader {
 public:
  explicit BaseReader(std::unique_ptr<MsgBase> base) : base_(std::move(base)) {
    base_->KeepTextInPlace(true);
  }
  ~BaseReader() override { CloseMsgBase(base_); }

  int32_t HighNumber() override { return base_->GetHighMsgNum(); }
  void Seek(int32_t number) override {
    Unload();
    base_->Seek(number);
  }
  void Next() override {
    Unload();
    base_->SeekNext();
  }
  bool Valid() override { return base_->HasCurrent(); }
  int32_t Number() override { return base_->GetCurrent(); }

  bool Load() override {
    Unload();
    base_->ClearError();
    loaded_ = true;
    if (!base_->OpenMsg()) {
      Fail(base_->GetError());
      return false;
    }
    base_->LoadedText(text());
    return true;
  }
  std::string_view From() override { return base_->FromView(); }
  std::string_view To() override { return base_->ToView(); }
  std::string_view Subject() override { return base_->SubjectView(); }
  MsgDateTime Written() override {
    MsgDateTime date_time;
    base_->GetWritten(date_time);
    return date_time;
  }
  MsgDateTime Arrived() override {
    MsgDateTime date_time;
    base_->GetArrived(date_time);
    return date_time;
  }
  void Dates(MsgDateTime& written, MsgDateTime& arrived) override {
    written = MsgDateTime();
    arrived = MsgDateTime();
    base_->GetWritten(written);
    base_->GetArrived(arrived);
  }
  void HeaderAddresses(FidoAddress& from, FidoAddress& to) override {
    base_->HeaderAddresses(from, to);
  }
  void CompleteAddresses(FidoAddress& from, FidoAddress& to) override {
    base_->CompleteAddresses(from, to);
  }
  MsgError error() const override { return error_; }

 private:
  void Fail(MsgError error) {
    if (error_ == MsgError::kNone) error_ = error;
  }
  // Releases the message last loaded.
  void Unload() {
    if (loaded_) base_->CloseMsg();
    loaded_ = false;
    text().Clear();
  }

  std::unique_ptr<MsgBase> base_;
  bool loaded_ = false;
  MsgError error_ = MsgError::kNone;
};

}  // namespace

void MsgReader::Addresses(FidoAddress& from, FidoAddress& to) {
  HeaderAddresses(from, to);
  Rewind();
  std::string_view line;
  while (NextLine(line)) {
    ParseFromKludgeLine(line, from);
    ParseToKludgeLine(line, to);
  }
  CompleteAddresses(from, to);
  Rewind();
}

std::unique_ptr<MsgReader> OpenMsgReader(std::string_view base_id, MsgError& error,
                                         FileSystem& fs) {
  // A newsgroup on a server is reached over the network, never through `fs`.
  if (IsNntpBaseId(base_id)) {
    std::unique_ptr<MsgReader> reader = OpenNntpReader(base_id);
    error = reader != nullptr ? MsgError::kNone : MsgError::kUnknownBaseKind;
    return reader;
  }
  std::unique_ptr<MsgBase> base;
  if (!OpenMsgBase(base_id, base, BaseAccess::kReadOnly, fs)) {
    error = LastOpenError();
    return nullptr;
  }
  error = MsgError::kNone;
  return std::make_unique<BaseReader>(std::move(base));
}

}  // namespace zendra
