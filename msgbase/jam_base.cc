// The JAM base: its files opened and closed, the header block, the write
// lock, the walk over the index and the header fields of the open message.
#include "msgbase/jam_base.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "msgbase/msg_date_time.h"
#include "util/coding.h"
#include "util/text.h"

namespace zendra {

// --- JamBase: the base.

JamBase::JamBase(FileSystem& fs) : fs_(fs) {}

JamBase::~JamBase() {
  CloseMsg();
  Close();
}

std::string JamBase::DottedPath(std::string_view path) {
  std::string result(path);
  if (result.empty() || result.back() != '.') result.push_back('.');
  return result;
}

std::string JamBase::FileName(std::string_view extension) {
  return GetPath() + std::string(extension);  // the path ends in a dot
}

void JamBase::CloseFiles() {
  header_window_.Attach(nullptr, 0);
  text_window_.Attach(nullptr, 0);
  header_file_.reset();
  index_file_.reset();
  text_file_.reset();
  lastread_file_.reset();
  index_.clear();
  index_count_ = 0;
}

bool JamBase::OpenFiles(std::string_view path, BaseAccess access) {
  if (IsOpen()) Close();
  SetPath(DottedPath(path));
  int system_error = 0;
  MsgError failure = OpenPartFiles(access, system_error);
  if (failure == MsgError::kNone && !ReadHeaderBlock(access)) {
    // A base is written to only behind a header block of its own format.
    failure = MsgError::kJamDamagedHeader;
    system_error = 0;
  }
  if (failure != MsgError::kNone) {
    CloseFiles();
    SetPath("");
    SetError(failure);
    SetSystemError(system_error);
    return false;
  }
  ReadIndex();
  header_window_.Attach(header_file_.get(), header_file_->Size());
  text_window_.Attach(text_file_.get(), text_file_->Size());
  SetCurrent(0);
  SetOpen(true);
  return true;
}

MsgError JamBase::OpenPartFiles(BaseAccess access, int& system_error) {
  struct Part {
    std::string_view extension;
    MsgError missing;
    MsgError cannot_open;
    std::unique_ptr<File>* file;
    FileSharing sharing;
    bool optional;  // tossers may leave it out
  };
  // The lastread file holds the users' reading pointers, which neither a
  // scan nor an appended message needs; hpt never creates it.
  const Part parts[] = {
      {jam::kHeaderExtension, MsgError::kJamNoHeaderFile, MsgError::kJamOpenHeaderFile,
       &header_file_, FileSharing::kDenyWrite, false},
      {jam::kIndexExtension, MsgError::kJamNoIndexFile, MsgError::kJamOpenIndexFile, &index_file_,
       FileSharing::kDenyWrite, false},
      {jam::kTextExtension, MsgError::kJamNoTextFile, MsgError::kJamOpenTextFile, &text_file_,
       FileSharing::kDenyWrite, false},
      {jam::kLastReadExtension, MsgError::kJamNoLastReadFile, MsgError::kJamLastReadFile,
       &lastread_file_, FileSharing::kDefault, true},
  };
  // Each file's name as it is on disk, looked up once.
  std::string names[std::size(parts)];
  MsgError failure = MsgError::kNone;
  for (size_t i = 0; i < std::size(parts); ++i) {
    names[i] = fs_.ResolvePath(FileName(parts[i].extension));
    if (const int error = fs_.FileError(names[i]); error != 0) {
      if (parts[i].optional) {
        names[i].clear();
        continue;
      }
      failure = parts[i].missing;
      // Without its header file the base is not there; a missing file
      // beside it is the base's own fault.
      if (i == 0) system_error = error;
      break;
    }
  }
  if (failure == MsgError::kNone) {
    for (size_t i = 0; i < std::size(parts); ++i) {
      const Part& part = parts[i];
      if (names[i].empty()) continue;
      *part.file = OpenBaseFile(fs_, 
          names[i],
          access == BaseAccess::kReadWrite ? FileAccess::kReadWrite : FileAccess::kReadOnly,
          part.sharing, system_error);
      if (!*part.file) {
        failure = part.cannot_open;
        break;
      }
    }
  }
  return failure;
}

bool JamBase::ReadHeaderBlock(BaseAccess access) {
  // A header block cut short reads as zeros behind its end.
  block_.fill(0);
  header_file_->Seek(0);
  const size_t block_read = header_file_->Read(block_.data(), block_.size());
  // A base is written to only behind a header block of its own format. A
  // scan reads what the index points at behind a block cut short, but a
  // block of another format's bytes (a damaged .jhr) is no base to read:
  // its messages would all fail, and the base would read as empty.
  const bool signed_jam =
      std::memcmp(&block_[jam::kBlockSignature], jam::kSignature, sizeof jam::kSignature) == 0;
  if (access == BaseAccess::kReadWrite && (block_read != block_.size() || !signed_jam)) {
    return false;
  }
  if (!signed_jam && block_read >= sizeof jam::kSignature) return false;
  stored_block_ = block_;
  base_msg_num_ = DecodeLE32(&block_[jam::kBlockBaseMsgNum]);
  // Number 0 means "no message" to the program, so a base numbered from 0
  // is read as numbered from 1.
  if (base_msg_num_ == 0) base_msg_num_ = 1;
  // Numbers the program cannot hold leave every message out of reach.
  if (base_msg_num_ > kHighestNumber) return false;
  return true;
}

void JamBase::ReadIndex() {
  // The whole index in one read; a record cut short does not count.
  uint64_t index_size = index_file_->Size();
  index_.resize(static_cast<size_t>(index_size - index_size % jam::kIndexRecordSize));
  index_file_->Seek(0);
  size_t got = index_file_->Read(index_.data(), index_.size());
  index_.resize(got - got % jam::kIndexRecordSize);
  index_count_ =
      static_cast<uint32_t>(std::min<uint64_t>(index_.size() / jam::kIndexRecordSize, UINT32_MAX));
}

bool JamBase::Exists(std::string_view path) {
  std::string dotted = DottedPath(path);
  for (std::string_view extension :
       {jam::kHeaderExtension, jam::kIndexExtension, jam::kTextExtension}) {
    if (!fs_.FileExists(dotted + std::string(extension))) return false;
  }
  return true;
}

void JamBase::Close() {
  if (!header_file_ || !index_file_ || !text_file_) return;
  CloseMsg();
  StoreBlock();
  CloseFiles();
  SetOpen(false);
}

bool JamBase::StoreBlock() {
  if (block_ == stored_block_) return true;
  if (!LockForWriting()) return false;
  bool written = header_file_->WriteAt(0, block_.data(), block_.size());
  EndWriting();
  if (written) stored_block_ = block_;
  return written;
}

bool JamBase::LockForWriting() {
  if (!writable()) return false;
  File* files[] = {header_file_.get(), index_file_.get(), text_file_.get()};
  for (size_t i = 0; i < 3; ++i) {
    if (files[i] == nullptr || !files[i]->Lock(FileSharing::kExclusive)) {
      for (size_t k = 0; k < i; ++k) files[k]->Lock(FileSharing::kDenyWrite);
      return false;
    }
  }
  return true;
}

void JamBase::EndWriting() {
  for (File* file : {header_file_.get(), index_file_.get(), text_file_.get()}) {
    file->Lock(FileSharing::kDenyWrite);
  }
  header_window_.Invalidate();
  text_window_.Invalidate();
  header_window_.SetFileSize(header_file_->Size());
  text_window_.SetFileSize(text_file_->Size());
}

// --- Navigation.

uint32_t JamBase::IndexOffsetAt(uint32_t record) const {
  return DecodeLE32(index_.data() + static_cast<size_t>(record) * jam::kIndexRecordSize +
                    jam::kIndexHdrOffset);
}

bool JamBase::MsgExists(int32_t number) {
  int64_t record = static_cast<int64_t>(number) - base_msg_num_;
  if (record < 0 || record >= index_count_) return false;
  return IndexOffsetAt(static_cast<uint32_t>(record)) != jam::kDeletedOffset;
}

int32_t JamBase::GetHighMsgNum() {
  // Kept below the largest number so that stepping past it cannot wrap.
  return static_cast<int32_t>(std::min<int64_t>(base_msg_num_ + index_count_, kHighestNumber));
}

void JamBase::SeekAfter(int64_t number) {
  int64_t high = GetHighMsgNum();
  // Nothing below BaseMsgNum exists.
  int64_t n = std::max<int64_t>(number + 1, base_msg_num_);
  for (; n <= high; ++n) {
    if (MsgExists(static_cast<int32_t>(n))) {
      SetCurrent(static_cast<int32_t>(n));
      return;
    }
  }
  SetCurrent(0);
}

void JamBase::Seek(int32_t number) { SeekAfter(static_cast<int64_t>(number) - 1); }

void JamBase::SeekNext() { SeekAfter(GetCurrent()); }

void JamBase::SeekPrev() {
  int64_t n = static_cast<int64_t>(GetCurrent()) - 1;
  n = std::min<int64_t>(n, base_msg_num_ + index_count_ - 1);
  for (; n >= 1 && n >= base_msg_num_; --n) {
    if (MsgExists(static_cast<int32_t>(n))) {
      SetCurrent(static_cast<int32_t>(n));
      return;
    }
  }
  SetCurrent(0);
}

uint32_t JamBase::GetPosition() { return static_cast<uint32_t>(GetCurrent()); }

void JamBase::SetPosition(uint32_t position) { SetCurrent(static_cast<int32_t>(position)); }

uint32_t JamBase::GetMsgCount() { return DecodeLE32(&block_[jam::kBlockActiveMsgs]); }

void JamBase::GetFromAddress(FidoAddress& address) {
  ClearAddress(address);
  MsgBase::GetFromAddress(address);
}

void JamBase::GetToAddress(FidoAddress& address) {
  ClearAddress(address);
  MsgBase::GetToAddress(address);
}

void JamBase::GetAddresses(FidoAddress& from, FidoAddress& to) {
  ClearAddress(from);
  ClearAddress(to);
  MsgBase::GetAddresses(from, to);
}

void JamBase::SetHeaderAddresses(const FidoAddress& from, const FidoAddress& to) {
  orig_addr_ = from;
  dest_addr_ = to;
}

void JamBase::TakeFieldsOutOfPlace() {
  if (!fields_in_place_) return;
  from_name_.assign(from_in_place_);
  to_name_.assign(to_in_place_);
  subject_.assign(subject_in_place_);
  fields_in_place_ = false;
}

void JamBase::SetFrom(std::string_view name) {
  TakeFieldsOutOfPlace();
  from_name_ = CutText(std::string(name));
}

void JamBase::SetTo(std::string_view name) {
  TakeFieldsOutOfPlace();
  to_name_ = CutText(std::string(name));
}

void JamBase::SetSubject(std::string_view subject) {
  TakeFieldsOutOfPlace();
  subject_ = CutText(std::string(subject));
}

// --- Header fields.

uint32_t JamBase::MapAttr(uint32_t generic_bit) {
  switch (generic_bit) {
    case kAttrPrivate:
      return jam::kAttrPrivate;
    case kAttrCrash:
      return jam::kAttrCrash;
    case kAttrReceived:
      return jam::kAttrRead;
    case kAttrSent:
      return jam::kAttrSent;
    case kAttrFileAttached:
      return jam::kAttrFileAttach;
    case kAttrInTransit:
      return jam::kAttrInTransit;
    case kAttrOrphan:
      return jam::kAttrOrphan;
    case kAttrKillSent:
      return jam::kAttrKillSent;
    case kAttrLocal:
      return jam::kAttrLocal;
    case kAttrHold:
      return jam::kAttrHold;
    case kAttrFileRequest:
      return jam::kAttrFileRequest;
    case kAttrReturnReceiptRequest:
      return jam::kAttrReceiptReq;
    case kAttrAuditRequest:
      return jam::kAttrConfirmReq;
    case jam::kAttrTypeLocal:
    case jam::kAttrTypeEcho:
    case jam::kAttrTypeNet:
      return generic_bit;
    default:
      return 0;
  }
}

bool JamBase::TestAttr(uint32_t generic_bit) {
  uint32_t bit = MapAttr(generic_bit);
  return bit != 0 && (DecodeLE32(&msg_header_[jam::kMsgAttribute]) & bit) != 0;
}

void JamBase::SetAttr(uint32_t generic_bit, bool on) {
  uint32_t bit = MapAttr(generic_bit);
  if (bit == 0) return;
  uint32_t attr = DecodeLE32(&msg_header_[jam::kMsgAttribute]);
  attr = on ? (attr | bit) : (attr & ~bit);
  EncodeLE32(&msg_header_[jam::kMsgAttribute], attr);
}

void JamBase::GetWritten(MsgDateTime& date_time) {
  UnixToDateTime(DecodeLE32(&msg_header_[jam::kMsgDateWritten]), date_time);
}

void JamBase::GetArrived(MsgDateTime& date_time) {
  UnixToDateTime(DecodeLE32(&msg_header_[jam::kMsgDateProcessed]), date_time);
}

void JamBase::SetWritten(const MsgDateTime& date_time) {
  EncodeLE32(&msg_header_[jam::kMsgDateWritten], DateTimeToUnix(date_time));
}

void JamBase::SetArrived(const MsgDateTime& date_time) {
  EncodeLE32(&msg_header_[jam::kMsgDateProcessed], DateTimeToUnix(date_time));
}

bool JamBase::IsRead() { return DecodeLE32(&msg_header_[jam::kMsgTimesRead]) != 0; }

void JamBase::SetRead(bool read) {
  uint32_t times = DecodeLE32(&msg_header_[jam::kMsgTimesRead]);
  EncodeLE32(&msg_header_[jam::kMsgTimesRead], read ? times + 1 : 0);
}

std::unique_ptr<MsgBase> NewJamBase(FileSystem& fs) { return std::make_unique<JamBase>(fs); }

}  // namespace zendra
