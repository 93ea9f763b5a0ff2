// The Fido *.MSG message base: the directory opened and listed, the walk
// over the message numbers, the header fields and the lastread pointers.
#include "msgbase/fido_msg_base.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "msgbase/kludge_line.h"
#include "util/coding.h"
#include "util/file_system.h"
#include "util/text.h"

namespace zendra {

using namespace fido_msg;

// Gives the number in plain decimal without leading zeros, so 7 becomes "7" followed by
// kExtension. MessageFileName falls back on this form, and ScanDirectory stores only the names
// that differ from it.
std::string FidoMsgBase::CanonicalName(int32_t number) {
  return IntText(number) + std::string(kExtension);
}

std::unique_ptr<MsgBase> NewFidoMsgBase(FileSystem& fs) { return std::make_unique<FidoMsgBase>(fs); }

FidoMsgBase::FidoMsgBase(FileSystem& fs) : fs_(fs) {}

FidoMsgBase::~FidoMsgBase() {
  // An open message goes through CloseMsg while directory_ is still set; Close by itself just
  // drops the file and clears the path.
  if (msg_file_ != nullptr) CloseMsg();
  Close();
}

// --- The base.

bool FidoMsgBase::SetBasePath(std::string_view path) {
  std::string with_separator(path);
  if (!with_separator.empty() && with_separator.back() != '/' && with_separator.back() != '\\') {
    with_separator.push_back('/');
  }
  SetPath(with_separator);
  if (with_separator.empty()) return false;
  directory_ = fs_.ResolvePath(with_separator);
  // File names are appended straight to directory_, so it must end in a slash whatever ResolvePath
  // returns.
  if (directory_.empty() || directory_.back() != '/') directory_.push_back('/');
  return true;
}

// The access mode plays no part here. The base is marked closed first, so a failed open leaves it
// closed, and an empty path is reported as ENOENT without asking the file system.
bool FidoMsgBase::OpenFiles(std::string_view path, BaseAccess /*access*/) {
  if (msg_file_ != nullptr) CloseMsg();
  SetOpen(false);
  // A directory that may not be listed is no base to read either.
  const int error = SetBasePath(path) ? fs_.DirectoryError(directory_) : ENOENT;
  if (error != 0) {
    SetError(MsgError::kFidoNoDirectory);
    SetSystemError(error);
    return false;
  }
  // The walk, the counts and the file names all rest on this scan, so it runs before the base is
  // marked open.
  ScanDirectory();
  SetOpen(true);
  return true;
}

bool FidoMsgBase::CreateFiles(std::string_view path) {
  if (msg_file_ != nullptr) CloseMsg();
  SetOpen(false);
  if (!SetBasePath(path) || !fs_.CreateDirectories(directory_)) {
    SetError(MsgError::kFidoNoDirectory);
    return false;
  }
  ScanDirectory();
  SetOpen(true);
  return true;
}

bool FidoMsgBase::Exists(std::string_view path) { return !path.empty() && fs_.DirectoryExists(path); }

// Leaves the results of the last scan in place; the next OpenFiles or CreateFiles rebuilds them.
void FidoMsgBase::Close() {
  msg_file_.reset();
  SetTextStream(nullptr);
  SetPath("");
  directory_.clear();
  SetOpen(false);
}

// Rebuilds the set of present numbers, their count, the highest number and the unusual file names
// from one pass over the directory. All four are reset first, so nothing of an earlier directory
// remains.
void FidoMsgBase::ScanDirectory() {
  present_.reset();
  present_count_ = 0;
  high_number_ = 0;
  file_names_.clear();
  std::unique_ptr<DirSearch> search = std::make_unique<DirSearch>(fs_);
  for (bool found = search->FindFirst(directory_ + std::string(kFileMask)); found;
       found = search->FindNext()) {
    const std::string& name = search->Name();
    int32_t number = 0;
    // The number is the text before the first dot: "0007.msg" gives 7. "abc.msg" fails to parse,
    // and ".msg" parses as 0, so both are passed over, as are negative numbers.
    if (!ParseWordNumber(name.substr(0, name.find('.')), number) || number <= 0) continue;
    // Raised before the limit is tested, so high_number_ can be kMaxMessages or more even though
    // such a message is neither counted nor reached by the walk.
    high_number_ = std::max(high_number_, number);
    if (number >= kMaxMessages) continue;
    // Names other than the one the program would give are remembered, so a
    // message opens without a search of the directory.
    bool exact = name == CanonicalName(number);
    // True also for a name that differs in case alone: where the program would write "7.MSG",
    // "7.msg" is canonical and "0007.msg" is not.
    bool canonical = exact || UpperCase(name) == UpperCase(CanonicalName(number));
    // Two files with the same number are one message, so the bit and the count change for the
    // first of them alone.
    if (!present_.test(number)) {
      present_.set(number);
      ++present_count_;
      if (!exact) file_names_[number] = name;
    } else if (canonical) {
      // 1.MSG and 0001.MSG: the file the program itself would name wins.
      if (exact) {
        // Without an entry MessageFileName returns the canonical name. If 0001.MSG was found first
        // and 1.MSG follows, dropping the entry switches message 1 to 1.MSG.
        file_names_.erase(number);
      } else {
        file_names_[number] = name;
      }
    }
  }
  search->FindClose();
}

std::string FidoMsgBase::MessageFileName(int32_t number) const {
  auto it = file_names_.find(number);
  return it != file_names_.end() ? it->second : CanonicalName(number);
}

// --- Navigation.

bool FidoMsgBase::MsgExists(int32_t number) {
  // The range is tested first because present_ has no place for numbers outside it. Number 0
  // passes the range test, but the scan never sets its bit.
  return number >= 0 && number < kMaxMessages && present_.test(number);
}

void FidoMsgBase::SeekNext() {
  // high_number_ may lie beyond the last number present_ can hold, so the walk is cut to
  // kMaxMessages - 1.
  int32_t last = std::min(high_number_, kMaxMessages - 1);
  // A current number of 0 or less starts the walk at 1. With messages 2 and 5 present, the calls
  // give 2, 5, then 0.
  for (int32_t n = std::max(GetCurrent(), 0) + 1; n <= last; ++n) {
    if (present_.test(n)) {
      SetCurrent(n);
      return;
    }
  }
  // 0 means no message is left; a further SeekNext would start from the beginning again.
  SetCurrent(0);
}

void FidoMsgBase::SeekPrev() {
  int32_t last = std::min(high_number_, kMaxMessages - 1);
  // A position past the end is brought back to the last possible number. From 0 the loop does not
  // run, and the current number stays 0.
  for (int32_t n = std::min(GetCurrent() - 1, last); n >= 1; --n) {
    if (present_.test(n)) {
      SetCurrent(n);
      return;
    }
  }
  SetCurrent(0);
}

uint32_t FidoMsgBase::GetPosition() { return static_cast<uint32_t>(GetCurrent()); }

// The position is the message number itself and is taken unchecked; the file need not exist.
void FidoMsgBase::SetPosition(uint32_t position) { SetCurrent(static_cast<int32_t>(position)); }

int32_t FidoMsgBase::GetHighMsgNum() { return high_number_; }

uint32_t FidoMsgBase::GetMsgCount() { return present_count_; }

// --- Header fields.

uint16_t FidoMsgBase::HeaderWord(size_t offset) const { return DecodeLE16(&header_[offset]); }

void FidoMsgBase::SetHeaderWord(size_t offset, uint16_t value) {
  EncodeLE16(&header_[offset], value);
}

std::string_view FidoMsgBase::HeaderText(size_t offset, size_t size) const {
  const char* field = reinterpret_cast<const char*>(&header_[offset]);
  // The view points into header_, so it shows whatever the header holds later. A field with no
  // zero byte is returned at its full size.
  return std::string_view(field, static_cast<size_t>(std::find(field, field + size, '\0') - field));
}

void FidoMsgBase::SetHeaderText(size_t offset, size_t size, std::string_view text) {
  // One byte is kept for the closing zero: in a field of 4 bytes "abcdef" is stored as "abc". When
  // the text has no zero byte, find gives npos and the minimum picks size - 1.
  text = text.substr(0, std::min(text.find('\0'), size - 1));
  // The whole field is cleared first, so no tail of a longer old text stays behind the new one.
  std::fill(header_.begin() + offset, header_.begin() + offset + size, 0);
  std::copy(text.begin(), text.end(), header_.begin() + offset);
}

std::string FidoMsgBase::GetFrom() { return std::string(FromView()); }
std::string FidoMsgBase::GetTo() { return std::string(ToView()); }
std::string FidoMsgBase::GetSubject() { return std::string(SubjectView()); }
std::string_view FidoMsgBase::FromView() { return HeaderText(kFromOffset, kFromSize); }
std::string_view FidoMsgBase::ToView() { return HeaderText(kToOffset, kToSize); }
std::string_view FidoMsgBase::SubjectView() { return HeaderText(kSubjectOffset, kSubjectSize); }
void FidoMsgBase::SetFrom(std::string_view name) { SetHeaderText(kFromOffset, kFromSize, name); }
void FidoMsgBase::SetTo(std::string_view name) { SetHeaderText(kToOffset, kToSize, name); }
void FidoMsgBase::SetSubject(std::string_view subject) {
  SetHeaderText(kSubjectOffset, kSubjectSize, subject);
}

// Only net and node are taken from the header; zone and point come out as 0 for later steps to
// fill.
void FidoMsgBase::HeaderAddresses(FidoAddress& from, FidoAddress& to) {
  ClearAddress(from);
  ClearAddress(to);
  from.net = static_cast<int16_t>(HeaderWord(kOrigNetOffset));
  from.node = static_cast<int16_t>(HeaderWord(kOrigNodeOffset));
  to.net = static_cast<int16_t>(HeaderWord(kDestNetOffset));
  to.node = static_cast<int16_t>(HeaderWord(kDestNodeOffset));
}

void FidoMsgBase::CompleteAddresses(FidoAddress& from, FidoAddress& to) {
  // Zone 0 means no zone was found, and 2 is then assumed. A zone already set is kept, and a
  // missing point stays 0.
  if (from.zone == 0) from.zone = 2;
  if (to.zone == 0) to.zone = 2;
}

void FidoMsgBase::SetHeaderAddresses(const FidoAddress& from, const FidoAddress& to) {
  SetHeaderWord(kOrigNetOffset, static_cast<uint16_t>(from.net));
  SetHeaderWord(kOrigNodeOffset, static_cast<uint16_t>(from.node));
  SetHeaderWord(kDestNetOffset, static_cast<uint16_t>(to.net));
  SetHeaderWord(kDestNodeOffset, static_cast<uint16_t>(to.node));
}

void FidoMsgBase::GetFromAddress(FidoAddress& address) {
  FidoAddress to;
  HeaderAddresses(address, to);
  // The order matters: the base class is handed the header's net and node with the zone still 0,
  // and the default zone is filled in last so that it cannot hide a missing one.
  MsgBase::GetFromAddress(address);
  CompleteAddresses(address, to);
}

void FidoMsgBase::GetToAddress(FidoAddress& address) {
  FidoAddress from;
  HeaderAddresses(from, address);
  MsgBase::GetToAddress(address);
  CompleteAddresses(from, address);
}

void FidoMsgBase::GetAddresses(FidoAddress& from, FidoAddress& to) {
  HeaderAddresses(from, to);
  MsgBase::GetAddresses(from, to);
  CompleteAddresses(from, to);
}

void FidoMsgBase::SetFromAddress(const FidoAddress& address, bool new_id) {
  MsgBase::SetFromAddress(address, new_id);
  // The header fields written here take net and node alone; the whole address, zone and point
  // included, goes to the base class call above.
  SetHeaderWord(kOrigNetOffset, static_cast<uint16_t>(address.net));
  SetHeaderWord(kOrigNodeOffset, static_cast<uint16_t>(address.node));
}

void FidoMsgBase::SetToAddress(const FidoAddress& address) {
  MsgBase::SetToAddress(address);
  SetHeaderWord(kDestNetOffset, static_cast<uint16_t>(address.net));
  SetHeaderWord(kDestNodeOffset, static_cast<uint16_t>(address.node));
}

// Maps one generic attribute bit to its bit in the header word. The first group has the same value
// in both, the others are translated, and 0 means the header has no such bit: TestAttr then
// answers false and SetAttr changes nothing.
uint16_t FidoMsgBase::HeaderAttribute(uint32_t generic_bit) {
  switch (generic_bit) {
    case kAttrPrivate:
    case kAttrCrash:
    case kAttrReceived:
    case kAttrSent:
    case kAttrFileAttached:
    case kAttrInTransit:
    case kAttrOrphan:
    case kAttrKillSent:
    case kAttrLocal:
    case kAttrHold:
      return static_cast<uint16_t>(generic_bit);
    case kAttrFileRequest:
      return fido_msg::kHeaderAttrFileRequest;
    case kAttrReturnReceiptRequest:
      return fido_msg::kHeaderAttrReturnReceiptRequest;
    case kAttrIsReturnReceipt:
      return fido_msg::kHeaderAttrIsReturnReceipt;
    case kAttrAuditRequest:
      return fido_msg::kHeaderAttrAuditRequest;
    case kAttrFileUpdateRequest:
      return fido_msg::kHeaderAttrFileUpdateRequest;
    default:
      return 0;
  }
}

bool FidoMsgBase::TestAttr(uint32_t generic_bit) {
  uint16_t bit = HeaderAttribute(generic_bit);
  return bit != 0 && (HeaderWord(kAttributeOffset) & bit) != 0;
}

void FidoMsgBase::SetAttr(uint32_t generic_bit, bool on) {
  uint16_t bit = HeaderAttribute(generic_bit);
  if (bit == 0) return;
  uint16_t word = HeaderWord(kAttributeOffset);
  SetHeaderWord(kAttributeOffset, static_cast<uint16_t>(on ? word | bit : word & ~bit));
}

void FidoMsgBase::GetWritten(MsgDateTime& date_time) {
  // The written date is read from the text field, not from the binary stamp that SetWritten also
  // fills.
  date_time = ParseFtsDate(HeaderText(kDateOffset, kDateSize));
}

void FidoMsgBase::GetArrived(MsgDateTime& date_time) {
  StampToDateTime(&header_[kArrivedStampOffset], date_time);
}

void FidoMsgBase::SetWritten(const MsgDateTime& date_time) {
  // Text and stamp are set together so that both forms of the date agree.
  SetHeaderText(kDateOffset, kDateSize, FormatFtsDate(date_time));
  DateTimeToStamp(date_time, &header_[kWrittenStampOffset]);
}

void FidoMsgBase::SetArrived(const MsgDateTime& date_time) {
  DateTimeToStamp(date_time, &header_[kArrivedStampOffset]);
}

// The header keeps a count of readings rather than a flag; any count but 0 means read.
bool FidoMsgBase::IsRead() { return HeaderWord(kTimesReadOffset) != 0; }

void FidoMsgBase::SetRead(bool read) {
  SetHeaderWord(kTimesReadOffset,
                read ? static_cast<uint16_t>(HeaderWord(kTimesReadOffset) + 1) : 0);
}

// The lastread file is an array of 16-bit little-endian values indexed by user: user 3 has bytes 6
// and 7, so the file must hold at least 8 bytes. A missing or shorter file gives 0.
uint32_t FidoMsgBase::GetLastRead(uint32_t user) {
  std::unique_ptr<MsgStream> file =
      std::make_unique<FileStream>(fs_, directory_ + std::string(kLastReadName), FileAccess::kReadOnly);
  // Widened before doubling, so a large user number cannot overflow 32 bits.
  uint64_t offset = uint64_t{user} * 2;
  unsigned char value[2];
  if (!file->ok() || file->GetSize() < offset + 2 || !file->Seek(offset) ||
      file->Read(value, 2) != 2) {
    return 0;
  }
  return DecodeLE16(value);
}

void FidoMsgBase::SetLastRead(uint32_t user, uint32_t value) {
  if (!writable()) return;
  std::unique_ptr<MsgStream> file =
      std::make_unique<FileStream>(fs_, directory_ + std::string(kLastReadName), FileAccess::kWriteOnly);
  unsigned char bytes[2];
  EncodeLE16(bytes, static_cast<uint16_t>(value));
  // The offset must match the one GetLastRead uses, two bytes for each user.
  if (file->ok() && file->Seek(uint64_t{user} * 2)) file->Write(bytes, 2);
}

}  // namespace zendra
