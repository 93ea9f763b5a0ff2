// Reading a *.MSG message: its file, its header, and its text read in place
// or into the text stream.
#include "msgbase/fido_msg_base.h"
#include "msgbase/format_reader.h"
#include "msgbase/kludge_line.h"
#include "util/coding.h"
#include "util/file_system.h"

namespace zendra {

using namespace fido_msg;

// --- The open message.

bool FidoMsgBase::OpenMessageFile(bool whole_file) {
  if (!MsgExists(GetCurrent())) {
    SetError(MsgError::kFidoNoMessage);
    return false;
  }
  if (msg_file_ != nullptr) CloseMsg();
  std::unique_ptr<MsgStream> file =
      std::make_unique<FileStream>(fs_, directory_ + MessageFileName(GetCurrent()),
                    writable() ? FileAccess::kReadWrite : FileAccess::kReadOnly);
  // A file shorter than its header is no message. The whole file is read at
  // once; a file that gives fewer bytes than its size is unreadable.
  const uint64_t size = file->ok() ? file->GetSize() : 0;
  if (!file->ok() || size < kHeaderSize) {
    SetError(MsgError::kFidoOpenFile);
    return false;
  }
  const size_t wanted = static_cast<size_t>(whole_file ? size : kHeaderSize);
  // A rare huge message does not keep its memory.
  if (file_bytes_.capacity() > kKeptReadBuffer) std::string().swap(file_bytes_);
  file_bytes_.resize(wanted);
  if (file->Read(file_bytes_.data(), wanted) != wanted) {
    SetError(MsgError::kFidoOpenFile);
    return false;
  }
  std::copy_n(file_bytes_.data(), kHeaderSize, header_.begin());
  msg_file_ = std::move(file);
  // The text is everything behind the header but the file's last byte,
  // normally the zero that ends it.
  const size_t count = whole_file && size > kHeaderSize + 1 ? wanted - kHeaderSize - 1 : 0;
  if (keeps_text_in_place() && whole_file) {
    text_in_place_ = std::string_view(file_bytes_).substr(kHeaderSize, count);
    loaded_in_place_ = true;
    return true;
  }
  MsgStream* text = StartText();
  bool text_ok = true;
  if (count > 0) {
    text_ok = text->Write(file_bytes_.data() + kHeaderSize, count) == count;
    text->Seek(0);
  }
  if (!text_ok) {
    CloseMsg();
    SetError(MsgError::kFidoOpenFile);
  }
  return text_ok;
}

void FidoMsgBase::LoadedText(TextLines& lines) {
  if (loaded_in_place_) {
    lines.Set(text_in_place_);
  } else {
    MsgBase::LoadedText(lines);
  }
}

bool FidoMsgBase::OpenMsg() { return OpenMessageFile(true); }

bool FidoMsgBase::OpenMsgHeader() {
  if (!OpenMessageFile(false)) return false;
  uint64_t size = msg_file_->GetSize();
  uint64_t end = size > kHeaderSize ? size - 1 : kHeaderSize;
  std::string line;
  ReadTextLine(*msg_file_, end, line, kKludgeBufferSize);
  if (IsKludgeLine(line)) WriteLine(line);
  while (msg_file_->GetPos() < end) {
    ReadTextLine(*msg_file_, end, line, kKludgeBufferSize);
    if (!IsKludgeLine(line)) break;
    WriteLine(line);
  }
  return true;
}

bool FidoMsgBase::CloseMsg() {
  loaded_in_place_ = false;
  text_in_place_ = {};
  if (is_new_) {
    is_new_ = false;
    msg_file_.reset();
    SetTextStream(nullptr);
    return true;
  }
  if (msg_file_ == nullptr) {
    SetError(MsgError::kFidoNotOpen);
    return false;
  }
  msg_file_.reset();
  SetTextStream(nullptr);
  return true;
}

std::unique_ptr<MsgReader> OpenFidoMsgReader(const std::string& path, MsgError& error,
                                             int& system_error, FileSystem& fs) {
  return FormatReader<FidoMsgBase>::Open(path, error, system_error, fs);
}

}  // namespace zendra
