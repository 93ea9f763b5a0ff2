// Writing a JAM base: creating a base, storing messages and
// headers, deleting, lastread records. Every store takes the write lock on
// the base files for its duration.
#include <algorithm>
#include <cstring>

#include "msgbase/format_writer.h"
#include "msgbase/jam_base.h"
#include "msgbase/kludge_line.h"
#include "msgbase/msg_date_time.h"
#include "msgbase/msg_stream.h"
#include "util/coding.h"

namespace zendra {

namespace {

// Turns a message held in memory into the records of a JAM base and keeps index, header block and
// memory in step. CreateNewMsg prepares a blank header and an empty text; WriteMsg then builds the
// subfields and the body, with SplitTextLines sorting the control lines, and has StoreMessage
// append them under the write lock. An index record is what makes a message reachable, so it is
// written after text and header, and DeleteMsg works by overwriting it. Changes to the header
// block are made in block_, and stored_block_ follows once they are written. hdr_ofs_ and
// index_pos_ say where the current message lies.
void AppendSubfield(std::string& out, uint16_t id, std::string_view data) {
  unsigned char head[jam::kSubfieldHeaderSize];
  EncodeLE16(head + jam::kSubfieldId, id);
  EncodeLE16(head + jam::kSubfieldHighId, 0);
  EncodeLE32(head + jam::kSubfieldDataLen, static_cast<uint32_t>(data.size()));
  out.append(reinterpret_cast<const char*>(head), sizeof head);
  out.append(data);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Splits a message text into lines as the line reader does (a line ends at
// NUL, LF, CR or CR LF), without cutting long lines.
std::vector<std::string_view> SplitLines(std::string_view text) {
  // The views point into `text`, which must outlive the result. "a\r\nb\n\nc" gives "a", "b", an
  // empty line and "c"; a line end at the very end of the text adds no empty line behind it.
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != '\0' && text[end] != '\r' && text[end] != '\n') ++end;
    lines.push_back(text.substr(start, end - start));
    // Steps over the CR so that the LF of a pair is the byte skipped below; otherwise each CR LF
    // would give an extra empty line.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      ++end;
    }
    start = end + 1;
  }
  return lines;
}

// Reads from the start whatever the stream's position and leaves it behind the last byte read,
// which is why WriteMsg notes the position first and sets it again afterwards.
std::string ReadAllText(MsgStream& stream) {
  std::string text;
  uint64_t size = stream.GetSize();
  text.resize(size);
  stream.Seek(0);
  uint64_t done = 0;
  while (done < size) {
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(size - done, 32768));
    size_t got = stream.Read(text.data() + done, chunk);
    // A read that gives nothing ends the loop, and the resize below then cuts off the zero bytes
    // that were never filled.
    if (got == 0) break;
    done += got;
  }
  text.resize(done);
  return text;
}

uint32_t NowUnix() { return DateTimeToUnix(NowDateTime()); }

}  // namespace

bool JamBase::CreateFiles(std::string_view path) {
  // An open base is closed first, since the file members and the path are about to be replaced.
  if (IsOpen()) Close();
  std::string dotted = DottedPath(path);
  SetPath(dotted);
  size_t slash = dotted.find_last_of("/\\");
  // A slash at index 0 means the file lies in the root, where there is no directory to make.
  if (slash != std::string::npos && slash > 0) fs_.CreateDirectories(dotted.substr(0, slash));

  // New files get lower-case extensions, as other programs on this system
  // make them; an existing file of any case is reused. No lastread file is
  // made: it is a reader's, and made by the first reader that keeps one.
  struct Part {
    std::string_view extension;
    MsgError cannot_create;
    std::unique_ptr<File>* file;
    FileSharing sharing;
  };
  const Part parts[] = {
      {"jhr", MsgError::kJamCreateHeaderFile, &header_file_, FileSharing::kDenyWrite},
      {"jdx", MsgError::kJamCreateIndexFile, &index_file_, FileSharing::kDenyWrite},
      {"jdt", MsgError::kJamCreateTextFile, &text_file_, FileSharing::kDenyWrite},
  };
  // The loop stops at the first file that cannot be opened, so the error names that file.
  MsgError failure = MsgError::kNone;
  for (const Part& part : parts) {
    *part.file = fs_.Open(FileName(part.extension), FileAccess::kCreate, part.sharing);
    if (!*part.file) {
      failure = part.cannot_create;
      break;
    }
  }
  if (failure == MsgError::kNone) {
    block_.fill(0);
    std::memcpy(&block_[jam::kBlockSignature], jam::kSignature, sizeof jam::kSignature);
    EncodeLE32(&block_[jam::kBlockDateCreated], NowUnix());
    EncodeLE32(&block_[jam::kBlockPasswordCrc], jam::kNoCrc);
    // Index record 0 belongs to message 1: a message's number is the base number plus its record's
    // place.
    EncodeLE32(&block_[jam::kBlockBaseMsgNum], 1);
    stored_block_.fill(0);
    base_msg_num_ = 1;
    if (!LockForWriting()) {
      failure = MsgError::kJamCreateHeaderFile;
    } else {
      bool written = header_file_->WriteAt(0, block_.data(), block_.size());
      // The lock is given back before the result is looked at, so a failed write does not leave it
      // held.
      EndWriting();
      if (!written) failure = MsgError::kJamCreateHeaderFile;
    }
  }
  if (failure != MsgError::kNone) {
    // Undoes the half-made state: the files are closed and the path emptied, and the object is not
    // marked open.
    CloseFiles();
    SetPath("");
    SetError(failure);
    return false;
  }
  // Set after the write has succeeded, because stored_block_ stands for what the header file
  // holds.
  stored_block_ = block_;
  index_.clear();
  index_count_ = 0;
  header_window_.Attach(header_file_.get(), header_file_->Size());
  text_window_.Attach(text_file_.get(), 0);
  SetCurrent(0);
  SetOpen(true);
  return true;
}

// --- Write side.

bool JamBase::CreateNewMsg() {
  if (!IsOpen()) {
    SetError(MsgError::kJamWrite);
    return false;
  }
  // The number follows from the index: with base number 1 and 5 records the new message is number
  // 6 and its record goes to 5 * kIndexRecordSize. The limit is tested before CloseMsg, so a
  // refusal leaves the current message as it was.
  int64_t number = base_msg_num_ + index_count_;
  if (number > kHighestNumber) {
    SetError(MsgError::kJamWrite);
    return false;
  }
  CloseMsg();
  msg_header_.fill(0);
  std::memcpy(&msg_header_[jam::kMsgSignature], jam::kSignature, sizeof jam::kSignature);
  EncodeLE16(&msg_header_[jam::kMsgRevision], jam::kRevision);
  EncodeLE32(&msg_header_[jam::kMsgIdCrc], jam::kNoCrc);
  EncodeLE32(&msg_header_[jam::kMsgReplyCrc], jam::kNoCrc);
  EncodeLE32(&msg_header_[jam::kMsgPasswordCrc], jam::kNoCrc);
  EncodeLE32(&msg_header_[jam::kMsgNumber], static_cast<uint32_t>(number));
  uint32_t now = NowUnix();
  EncodeLE32(&msg_header_[jam::kMsgDateWritten], now);
  EncodeLE32(&msg_header_[jam::kMsgDateProcessed], now);
  ClearDecodedMessage();
  // There is no text to fetch for a new message, and WriteMsg refuses one whose text is not marked
  // as loaded.
  text_loaded_ = true;
  hdr_ofs_ = 0;
  index_pos_ = static_cast<uint64_t>(index_count_) * jam::kIndexRecordSize;
  SetCurrent(static_cast<int32_t>(number));
  SetTextStream(std::make_unique<MemoryStream>());
  return true;
}

// Everything is built in memory before the lock is taken, so other programs are kept out just for
// the store itself. The same path serves a new message and one stored again; index_pos_ decides
// which record is written.
bool JamBase::WriteMsg() {
  MsgStream* stream = GetTextStream();
  if (!IsOpen() || stream == nullptr || !text_loaded_) {
    SetError(MsgError::kJamWrite);
    return false;
  }
  // GetAddresses and ReadAllText both move the text position, so it is noted here and put back
  // once the text is read.
  uint32_t text_pos = GetTextPos();
  FidoAddress from;
  FidoAddress to;
  GetAddresses(from, to);
  // A zone of 0 means the text's control lines gave no full address; the one kept in orig_addr_,
  // or dest_addr_ below, then stands in whole.
  if (from.zone == 0) from = orig_addr_;
  if (to.zone == 0) to = dest_addr_;
  std::string raw = ReadAllText(*stream);
  SetTextPos(text_pos);

  const uint32_t attr = DecodeLE32(&msg_header_[jam::kMsgAttribute]);
  TakeFieldsOutOfPlace();
  std::string subfields;
  AppendSubfield(subfields, jam::kSenderName, from_name_);
  // An address that is still entirely blank gets no subfield.
  if (!(from == FidoAddress{})) AppendSubfield(subfields, jam::kOrigAddress, AddrToStr(from));
  AppendSubfield(subfields, jam::kReceiverName, to_name_);
  if (!(to == FidoAddress{})) AppendSubfield(subfields, jam::kDestAddress, AddrToStr(to));
  AppendSubfield(subfields, jam::kSubject, subject_);
  // For file attaches and requests the subject also goes out as the file name, in a subfield of
  // its own beside the subject.
  if (attr & jam::kAttrFileAttach) AppendSubfield(subfields, jam::kEnclosedFile, subject_);
  if (attr & jam::kAttrFileRequest) AppendSubfield(subfields, jam::kEnclosedFileRequest, subject_);
  std::string body;
  uint32_t msgid_crc = jam::kNoCrc;
  uint32_t reply_crc = jam::kNoCrc;
  SplitTextLines(raw, subfields, body, msgid_crc, reply_crc);
  // The kept subfields go behind those built anew, and must be in before StoreMessage takes the
  // total length.
  subfields.append(kept_subfields_);

  // The message type bits follow the kind of the base when it has one.
  uint32_t kinds = 0;
  if (TestKindFlag(kKindLocal)) kinds |= jam::kAttrTypeLocal;
  if (TestKindFlag(kKindEchomail)) kinds |= jam::kAttrTypeEcho;
  if (TestKindFlag(kKindNetmail)) kinds |= jam::kAttrTypeNet;
  uint32_t typed = attr;
  // In an echomail base a message marked local loses that bit and gets the echo bit. With none of
  // the three kind flags set, the message's own type bits stay.
  if (kinds != 0) {
    typed = (attr & ~(jam::kAttrTypeLocal | jam::kAttrTypeEcho | jam::kAttrTypeNet)) | kinds;
  }

  if (!LockForWriting()) {
    SetError(MsgError::kJamWrite);
    return false;
  }
  const bool stored = StoreMessage(subfields, body, msgid_crc, reply_crc, typed);
  EndWriting();
  if (!stored) {
    SetError(MsgError::kJamWrite);
    return false;
  }
  return true;
}

// Takes control lines out of the text and appends them as subfields; what is left becomes the
// body, with CR as its line end whatever the text used. The order of the tests matters: the
// general kludge test comes last, or it would take the lines that have subfields of their own.
void JamBase::SplitTextLines(std::string_view raw, std::string& subfields, std::string& body,
                             uint32_t& msgid_crc, uint32_t& reply_crc) {
  for (std::string_view line : SplitLines(raw)) {
    auto rest = [&line](std::string_view prefix) { return line.substr(prefix.size()); };
    if (StartsWith(line, jam::kMsgIdLine)) {
      // The checksum is taken over the same bytes that go into the subfield. If the text has
      // several such lines, each gets a subfield and the last one's checksum is kept.
      msgid_crc = jam::JamCrc(rest(jam::kMsgIdLine));
      AppendSubfield(subfields, jam::kMsgId, rest(jam::kMsgIdLine));
    } else if (StartsWith(line, jam::kReplyLine)) {
      reply_crc = jam::JamCrc(rest(jam::kReplyLine));
      AppendSubfield(subfields, jam::kReplyId, rest(jam::kReplyLine));
    } else if (StartsWith(line, jam::kPidLine)) {
      AppendSubfield(subfields, jam::kPid, rest(jam::kPidLine));
    } else if (StartsWith(line, jam::kFlagsLine)) {
      AppendSubfield(subfields, jam::kFlags, rest(jam::kFlagsLine));
    } else if (StartsWith(line, jam::kViaLine)) {
      AppendSubfield(subfields, jam::kTrace, rest(jam::kViaLine));
    } else if (StartsWith(line, jam::kSeenByLine)) {
      AppendSubfield(subfields, jam::kSeenBy, rest(jam::kSeenByLine));
    } else if (StartsWith(line, jam::kPathLine)) {
      AppendSubfield(subfields, jam::kPath, rest(jam::kPathLine));
    } else if (StartsWith(line, kIntlPrefix) || StartsWith(line, kFmptPrefix) ||
               StartsWith(line, kToptPrefix)) {
      // Carried by the address subfields.
    } else if (IsKludgeLine(line)) {
      // The leading 0x01 is dropped, as the subfield's id already marks the line as a kludge.
      AppendSubfield(subfields, jam::kFtsKludge, line.substr(1));
    } else {
      body.append(line);
      body.push_back('\r');
    }
  }
}

bool JamBase::StoreMessage(const std::string& subfields, const std::string& body,
                           uint32_t msgid_crc, uint32_t reply_crc, uint32_t attr) {
  uint64_t header_end = header_file_->Size();
  uint64_t text_end = text_file_->Size();
  // Offsets and lengths are stored in 32 bits, so a base that would grow past that is refused
  // before anything is written.
  if (header_end > UINT32_MAX - jam::kMsgHeaderSize - subfields.size() ||
      text_end > UINT32_MAX - body.size()) {
    return false;
  }
  // For a new message this is the record just behind the index, for one stored again its old
  // record, so it keeps its number. With index_pos_ at 3 * kIndexRecordSize and base number 1,
  // record 3 is message 4.
  uint32_t record = static_cast<uint32_t>(index_pos_ / jam::kIndexRecordSize);
  EncodeLE32(&msg_header_[jam::kMsgSubfieldLen], static_cast<uint32_t>(subfields.size()));
  EncodeLE32(&msg_header_[jam::kMsgIdCrc], msgid_crc);
  EncodeLE32(&msg_header_[jam::kMsgReplyCrc], reply_crc);
  EncodeLE32(&msg_header_[jam::kMsgNumber], static_cast<uint32_t>(base_msg_num_ + record));
  EncodeLE32(&msg_header_[jam::kMsgAttribute], attr);
  EncodeLE32(&msg_header_[jam::kMsgTextOffset], static_cast<uint32_t>(text_end));
  EncodeLE32(&msg_header_[jam::kMsgTextLen], static_cast<uint32_t>(body.size()));
  // Fixed header and subfields go out as one block, since the subfields must follow the header
  // directly. A message stored again gets a fresh header at the end of the file, and its old one
  // stays behind without an index record.
  std::string header(reinterpret_cast<const char*>(msg_header_.data()), msg_header_.size());
  header.append(subfields);
  unsigned char index_record[jam::kIndexRecordSize];
  EncodeLE32(index_record + jam::kIndexToCrc, jam::JamCrc(to_name_));
  EncodeLE32(index_record + jam::kIndexHdrOffset, static_cast<uint32_t>(header_end));

  // Text and header first, behind the ends of their files, forced to the
  // disk: until the index record points at them, the base reads as before,
  // whenever a store stops, even by a power loss.
  bool written = text_file_->WriteAt(text_end, body.data(), body.size()) &&
                 header_file_->WriteAt(header_end, header.data(), header.size()) &&
                 text_file_->Sync() && header_file_->Sync() &&
                 index_file_->WriteAt(index_pos_, index_record, sizeof index_record);
  // The chain above stops at its first failure, so the index record is not tried unless text and
  // header were written and synced.
  if (!written) {
    // What was appended goes again; the index never pointed at it.
    if (text_file_->Seek(text_end)) text_file_->Truncate();
    if (header_file_->Seek(header_end)) header_file_->Truncate();
    return false;
  }
  // The index grows just for a new message: record 5 of an index of 5 makes it 6, while record 2
  // leaves the count alone. The resize must come before the copy below, which would otherwise
  // write past the end.
  if (record >= index_count_) {
    index_.resize(static_cast<size_t>(record + 1) * jam::kIndexRecordSize);
    index_count_ = record + 1;
  }
  std::memcpy(index_.data() + index_pos_, index_record, sizeof index_record);
  EncodeLE32(&block_[jam::kBlockModCounter], DecodeLE32(&block_[jam::kBlockModCounter]) + 1);
  // Counted from the index, so that the header block agrees with it again
  // after a store that stopped before the block was written.
  EncodeLE32(&block_[jam::kBlockActiveMsgs], CountActiveMessages());
  // The index is synced before the header block is written, so the block's new count does not go
  // out ahead of the record it counts.
  index_file_->Sync();
  // The index record points at the message whole; a header block that is
  // not written only lags behind, as after a store that stopped there.
  if (header_file_->WriteAt(0, block_.data(), block_.size())) {
    stored_block_ = block_;
    header_file_->Sync();
  }
  // From here on WriteHeader must change the header just appended, not the one the message had
  // before.
  hdr_ofs_ = static_cast<uint32_t>(header_end);
  on_disk_ = true;
  SetCurrent(static_cast<int32_t>(base_msg_num_ + record));
  return true;
}

// Reads one fixed header for each index record in use, so its cost grows with the base. A header
// that cannot be read, lacks the signature or is marked deleted is not counted.
uint32_t JamBase::CountActiveMessages() {
  uint32_t active = 0;
  for (uint32_t record = 0; record < index_count_; ++record) {
    const uint32_t offset = IndexOffsetAt(record);
    // An offset below kBlockSize would lie inside the header block, where no message header can
    // be.
    if (offset == jam::kDeletedOffset || offset < jam::kBlockSize) continue;
    unsigned char header[jam::kMsgHeaderSize];
    if (header_file_->ReadAt(offset, header, sizeof header) &&
        std::memcmp(header + jam::kMsgSignature, jam::kSignature, sizeof jam::kSignature) == 0 &&
        (DecodeLE32(header + jam::kMsgAttribute) & jam::kAttrDeleted) == 0) {
      ++active;
    }
  }
  return active;
}

// Overwrites the fixed header in place and leaves subfields and text untouched, so a change to
// names, subject or text needs WriteMsg. It needs a message that is already on disk, as hdr_ofs_
// has no meaning before.
bool JamBase::WriteHeader() {
  // The lock comes last in the test, so the first two refusals leave nothing to release.
  if (!IsOpen() || !on_disk_ || !LockForWriting()) {
    SetError(MsgError::kJamWrite);
    return false;
  }
  bool written = header_file_->WriteAt(hdr_ofs_, msg_header_.data(), msg_header_.size());
  EndWriting();
  if (!written) SetError(MsgError::kJamWrite);
  return written;
}

// The index record decides the outcome: marking the header is tried first, but its failure does
// not stop the deletion. Text and header stay in their files; they are merely no longer pointed
// at.
bool JamBase::DeleteMsg() {
  int32_t number = GetCurrent();
  if (!IsOpen() || !MsgExists(number)) {
    SetError(MsgError::kJamBadHeaderOffset);
    return false;
  }
  if (!LockForWriting()) {
    SetError(MsgError::kJamWrite);
    return false;
  }
  uint32_t record = static_cast<uint32_t>(number - base_msg_num_);
  uint32_t offset = IndexOffsetAt(record);
  // The header is marked deleted as well, for programs that walk headers.
  unsigned char header[jam::kMsgHeaderSize];
  if (header_file_->ReadAt(offset, header, sizeof header)) {
    uint32_t attr = DecodeLE32(header + jam::kMsgAttribute) | jam::kAttrDeleted;
    EncodeLE32(header + jam::kMsgAttribute, attr);
    // Writes back the four attribute bytes alone, leaving the rest of the header on disk alone.
    header_file_->WriteAt(offset + jam::kMsgAttribute, header + jam::kMsgAttribute, 4);
    // The loaded copy gets the mark too, or a later WriteHeader would put the message's old
    // attribute back.
    if (on_disk_ && hdr_ofs_ == offset) EncodeLE32(&msg_header_[jam::kMsgAttribute], attr);
  }
  unsigned char index_record[jam::kIndexRecordSize];
  EncodeLE32(index_record + jam::kIndexToCrc, jam::kNoCrc);
  EncodeLE32(index_record + jam::kIndexHdrOffset, jam::kDeletedOffset);
  uint64_t index_pos = static_cast<uint64_t>(record) * jam::kIndexRecordSize;
  bool written = index_file_->WriteAt(index_pos, index_record, sizeof index_record);
  if (written) {
    std::memcpy(index_.data() + index_pos, index_record, sizeof index_record);
    uint32_t active = DecodeLE32(&block_[jam::kBlockActiveMsgs]);
    // The stored count may be lower than the truth, and taking 1 from 0 would wrap to the highest
    // 32-bit value.
    if (active > 0) EncodeLE32(&block_[jam::kBlockActiveMsgs], active - 1);
    EncodeLE32(&block_[jam::kBlockModCounter], DecodeLE32(&block_[jam::kBlockModCounter]) + 1);
    if (header_file_->WriteAt(0, block_.data(), block_.size())) stored_block_ = block_;
  }
  EndWriting();
  if (!written) {
    SetError(MsgError::kJamWrite);
    return false;
  }
  // Steps back so that a SeekNext goes on with what follows: after deleting 7 the current number
  // is 6, and the search starts at 7.
  SetCurrent(number - 1);
  return true;
}

// Gives the high-read field of the user's first record, and 0 when there is no lastread file, no
// such user or a failing read.
uint32_t JamBase::GetLastRead(uint32_t user) {
  if (!lastread_file_) return 0;
  unsigned char rec[jam::kLastReadRecordSize];
  uint64_t count = lastread_file_->Size() / jam::kLastReadRecordSize;
  for (uint64_t i = 0; i < count; ++i) {
    if (!lastread_file_->ReadAt(i * sizeof rec, rec, sizeof rec)) break;
    if (DecodeLE32(rec + jam::kLastReadUserId) == user) {
      return DecodeLE32(rec + jam::kLastReadHighRead);
    }
  }
  return 0;
}

void JamBase::SetLastRead(uint32_t user, uint32_t value) {
  // On a base that is not writable the call quietly does nothing; there is no error to look for.
  if (!writable()) return;
  // The first pointer kept makes the lastread file, which a base need not have.
  if (!lastread_file_) lastread_file_ = fs_.Open(FileName("jlr"), FileAccess::kCreateNew);
  if (!lastread_file_) return;
  unsigned char rec[jam::kLastReadRecordSize];
  uint64_t count = lastread_file_->Size() / jam::kLastReadRecordSize;
  uint64_t i = 0;
  bool found = false;
  for (; i < count && !found; ++i) {
    if (!lastread_file_->ReadAt(i * sizeof rec, rec, sizeof rec)) break;
    // A match leaves the user's whole record in `rec`, so the fields not set below are written
    // back unchanged.
    found = DecodeLE32(rec + jam::kLastReadUserId) == user;
  }
  if (found) {
    // The loop counts on once more after a match: found in record 2, it ends with i at 3, and this
    // brings it back.
    --i;
  } else {
    // A new user's record goes behind the last whole one. Since `count` is rounded down, an
    // incomplete record at the end of the file is overwritten.
    i = count;
    EncodeLE32(rec + jam::kLastReadUserCrc, user);
    EncodeLE32(rec + jam::kLastReadUserId, user);
  }
  // Both pointers get the same value, and GetLastRead reads back the second.
  EncodeLE32(rec + jam::kLastReadLastRead, value);
  EncodeLE32(rec + jam::kLastReadHighRead, value);
  lastread_file_->WriteAt(i * sizeof rec, rec, sizeof rec);
}

std::vector<FileSnapshot> JamBase::KeepBeforeAppend() {
  std::vector<FileSnapshot> files;
  if (!header_file_ || !index_file_ || !text_file_) return files;
  // An append changes existing bytes in the header block alone, so that range is named for the
  // header file; index and text merely grow and name no ranges.
  files.push_back(TakeSnapshot(fs_, header_file_->path(), {{0, jam::kBlockSize}}));
  files.push_back(TakeSnapshot(fs_, index_file_->path(), {}));
  files.push_back(TakeSnapshot(fs_, text_file_->path(), {}));
  return files;
}

// `path` must come without an extension, as the three are added here.
BaseLock JamBase::LockState(const std::string& path, FileSystem& fs) {
  return ProbeFileLocks({path + "." + std::string(jam::kHeaderExtension),
                         path + "." + std::string(jam::kIndexExtension),
                         path + "." + std::string(jam::kTextExtension)},
                        fs);
}

std::unique_ptr<MsgWriter> OpenJamWriter(const std::string& path, AreaKind kind, MsgError& error,
                                         FileSystem& fs) {
  return FormatWriter<JamBase>::Open(path, kind, error, fs);
}

}  // namespace zendra
