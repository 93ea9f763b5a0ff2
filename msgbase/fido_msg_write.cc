// Writing a *.MSG area: storing and deleting messages, and posting, which
// writes the whole message file under a hidden temporary name and then
// links it to its number, so that no tosser ever sees a message in part.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "msgbase/fido_msg_base.h"
#include "msgbase/fido_msg_format.h"
#include "msgbase/format_writer.h"
#include "msgbase/msg_writer.h"
#include "util/coding.h"
#include "util/file_system.h"
#include "util/temporary_file.h"
#include "util/text.h"

namespace zendra {
namespace {

// The temporary files of a *.MSG area: hidden, so no program takes one for
// a message, and made fresh for each post (util/temporary_file.h).
constexpr std::string_view kFidoTemporaryPrefix = ".zendra-";
constexpr std::string_view kFidoTemporarySuffix = ".msg.tmp";
// The one temporary name of earlier versions, whose leftover goes too.
constexpr std::string_view kOldFidoTemporaryName = ".zendra-post.tmp";

void PutField(std::string& header, size_t offset, size_t size, std::string_view text) {
  text = text.substr(0, size - 1);  // a zero byte always follows
  header.replace(offset, text.size(), text);
}

uint16_t HeaderAttributes(uint32_t attributes) {
  uint16_t word = 0;
  for (uint32_t bit = 1; bit != 0 && bit <= attributes; bit <<= 1) {
    if ((attributes & bit) != 0) word |= FidoMsgBase::HeaderAttribute(bit);
  }
  return word;
}

// The message file: the fixed header, the text and a zero byte.
std::string MessageBytes(const OutgoingMsg& message) {
  using namespace fido_msg;
  std::string bytes(kHeaderSize, '\0');
  PutField(bytes, kFromOffset, kFromSize, message.from);
  PutField(bytes, kToOffset, kToSize, message.to);
  PutField(bytes, kSubjectOffset, kSubjectSize, message.subject);
  PutField(bytes, kDateOffset, kDateSize, FormatFtsDate(message.written));
  EncodeLE16(&bytes[kOrigNodeOffset], static_cast<uint16_t>(message.orig.node));
  EncodeLE16(&bytes[kOrigNetOffset], static_cast<uint16_t>(message.orig.net));
  EncodeLE16(&bytes[kDestNodeOffset], static_cast<uint16_t>(message.dest.node));
  EncodeLE16(&bytes[kDestNetOffset], static_cast<uint16_t>(message.dest.net));
  DateTimeToStamp(message.written, &bytes[kWrittenStampOffset]);
  DateTimeToStamp(message.arrived, &bytes[kArrivedStampOffset]);
  EncodeLE16(&bytes[kAttributeOffset], HeaderAttributes(message.attributes));
  bytes += message.text;
  bytes.push_back('\0');
  return bytes;
}

// The highest message number of the directory; 0 when it has none.
int32_t HighestMessageNumber(const std::string& directory) {
  int32_t highest = 0;
  for (const std::string& name : ListDirectory(directory, fido_msg::kFileMask)) {
    int32_t number = 0;
    if (ParseInt(name.substr(0, name.size() - fido_msg::kExtension.size()), number)) {
      highest = std::max(highest, number);
    }
  }
  return highest;
}

class FidoPostWriter final : public MsgWriter {
 public:
  // `directory`: the area's directory as on disk, ending in a slash.
  explicit FidoPostWriter(std::string directory) : directory_(std::move(directory)) {}

  bool Append(const OutgoingMsg& message) override {
    error_ = Store(message);
    return error_ == MsgError::kNone;
  }
  int32_t LastNumber() const override { return last_number_; }
  MsgError error() const override { return error_; }

 private:
  MsgError Store(const OutgoingMsg& message);

  const std::string directory_;
  int32_t last_number_ = 0;
  MsgError error_ = MsgError::kNone;
};

MsgError FidoPostWriter::Store(const OutgoingMsg& message) {
  std::string temporary;
  FileStatus status = FileStatus::kOk;
  std::unique_ptr<File> file = CreateTemporaryFile(directory_, kFidoTemporaryPrefix,
                                                   kFidoTemporarySuffix, temporary, &status);
  if (file == nullptr) return MsgError::kFidoNotWritable;
  const std::string bytes = MessageBytes(message);
  const bool written = file->Write(bytes.data(), bytes.size()) == bytes.size() && file->Sync();
  if (!written) {
    file.reset();
    DeleteFile(temporary);
    return MsgError::kFidoWrite;
  }
  // 1.msg is the tossers' high-water mark: a new message is never numbered 1.
  int32_t candidate = std::max(HighestMessageNumber(directory_), 1) + 1;
  for (; candidate < fido_msg::kMaxMessages; ++candidate) {
    const FileStatus renamed = RenameFileNoReplace(
        temporary, directory_ + IntText(candidate) + std::string(fido_msg::kExtension));
    if (renamed == FileStatus::kOk) {
      last_number_ = candidate;
      SyncDirectory(directory_);
      return MsgError::kNone;
    }
    if (renamed != FileStatus::kExists) break;
  }
  file.reset();
  DeleteFile(temporary);
  return MsgError::kFidoNoNumber;
}

}  // namespace

// --- Storing and deleting.

using fido_msg::kHeaderSize;
using fido_msg::kMaxMessages;

bool FidoMsgBase::WriteMsg() {
  MsgStream* text = GetTextStream();
  if (text == nullptr) return false;
  if (is_new_) return StoreNewMessage(*text);
  if (msg_file_ == nullptr) return false;
  uint64_t text_pos = text->GetPos();
  msg_file_->ResetStatus();
  msg_file_->Seek(0);
  msg_file_->Write(header_.data(), kHeaderSize);
  text->Seek(0);
  msg_file_->CopyFrom(*text, text->GetSize());
  msg_file_->Write("", 1);
  msg_file_->Truncate();
  msg_file_->Flush();
  text->Seek(text_pos);
  return msg_file_->ok();
}

bool FidoMsgBase::WriteHeader() {
  if (msg_file_ == nullptr) return false;
  msg_file_->ResetStatus();
  msg_file_->Seek(0);
  msg_file_->Write(header_.data(), kHeaderSize);
  msg_file_->Flush();
  return msg_file_->ok();
}

bool FidoMsgBase::CreateNewMsg() {
  if (msg_file_ != nullptr || is_new_) CloseMsg();
  int32_t number = high_number_ + 1;
  // A number the walk could never reach would make a message nobody reads.
  if (!IsOpen() || !writable() || number >= kMaxMessages) return false;
  is_new_ = true;
  SetCurrent(number);
  SetTextStream(std::make_unique<MemoryStream>());
  header_.fill(0);
  MsgDateTime now = NowDateTime();
  SetWritten(now);
  SetArrived(now);
  return true;
}

bool FidoMsgBase::StoreNewMessage(MsgStream& text) {
  // The file is written whole under a hidden name (the walk never lists
  // hidden names) and only then renamed to its number's name, never
  // replacing a file: a store that stops anywhere leaves no part of a
  // message behind a number. A number another program took since Open is
  // stepped over.
  std::string bytes(reinterpret_cast<const char*>(header_.data()), kHeaderSize);
  const uint64_t text_pos = text.GetPos();
  const size_t text_size = static_cast<size_t>(text.GetSize());
  bytes.resize(kHeaderSize + text_size);
  text.Seek(0);
  bool ok = text.Read(bytes.data() + kHeaderSize, text_size) == text_size;
  text.Seek(text_pos);
  bytes.push_back('\0');
  std::string temp;
  std::unique_ptr<File> file;
  static std::atomic<uint32_t> serial{0};
  for (int attempt = 0; ok && file == nullptr && attempt < 100; ++attempt) {
    temp = directory_ + "." + IntText(static_cast<int32_t>(getpid())) + "-" +
           IntText(static_cast<int32_t>(++serial)) + ".tmp";
    file = fs_.Open(temp, FileAccess::kCreateNew);
  }
  ok = ok && file != nullptr && file->WriteAt(0, bytes.data(), bytes.size());
  file.reset();
  int32_t number = GetCurrent();
  FileStatus renamed = FileStatus::kIoError;
  for (; ok && number < kMaxMessages; ++number) {
    renamed = fs_.RenameFileNoReplace(temp, directory_ + CanonicalName(number));
    if (renamed != FileStatus::kExists) break;
  }
  if (renamed != FileStatus::kOk) {
    if (!temp.empty()) fs_.DeleteFile(temp);
    SetError(MsgError::kFidoWrite);
    return false;
  }
  msg_file_ = std::make_unique<FileStream>(fs_, directory_ + CanonicalName(number), FileAccess::kReadWrite);
  is_new_ = false;
  SetCurrent(number);
  high_number_ = std::max(high_number_, number);
  if (!present_.test(number)) {
    present_.set(number);
    ++present_count_;
  }
  file_names_.erase(number);
  return true;
}

bool FidoMsgBase::DeleteMsg() {
  int32_t number = GetCurrent();
  if (!writable() || !MsgExists(number)) return false;
  if (!fs_.DeleteFile(directory_ + MessageFileName(number))) return false;
  present_.reset(number);
  --present_count_;
  file_names_.erase(number);
  return true;
}

// --- Posting.

std::unique_ptr<MsgWriter> OpenFidoMsgPostWriter(const std::string& path, MsgError& error,
                                                 FileSystem& /*fs*/) {
  if (!DirectoryExists(path) && !CreateDirectories(path)) {
    error = MsgError::kFidoCreateDirectory;
    return nullptr;
  }
  std::string directory = ResolvePath(path);
  if (directory.back() != '/') directory += '/';
  RemoveLeftoverTemporaries(directory, kFidoTemporaryPrefix, kFidoTemporarySuffix);
  RemoveLeftoverTemporaries(directory, kOldFidoTemporaryName, "", 0);
  error = MsgError::kNone;
  return std::make_unique<FidoPostWriter>(std::move(directory));
}

std::unique_ptr<MsgWriter> OpenFidoMsgWriter(const std::string& path, AreaKind kind,
                                             MsgError& error, FileSystem& fs) {
  return FormatWriter<FidoMsgBase>::Open(path, kind, error, fs);
}

}  // namespace zendra
