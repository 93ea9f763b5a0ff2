#include "msgbase/smb_reader.h"

#include <errno.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "msgbase/lzh_decoder.h"
#include "msgbase/msg_base.h"
#include "msgbase/smb_format.h"
#include "util/byte_search.h"
#include "util/coding.h"
#include "util/file_system.h"
#include "util/text.h"

namespace zendra {

namespace {

// The zone of SetSmbLegacyZone.
std::atomic<bool> legacy_zone_given{false};
std::atomic<int> legacy_zone_minutes{0};

// How long a base that Synchronet is writing is waited for: its library
// holds the status block only while it adds or removes a message.
constexpr int kLockTries = 20;
constexpr std::chrono::milliseconds kLockPause{50};

// The most an LZH-compressed text may decode to.
constexpr size_t kMaxLzhText = 16 * 1024 * 1024;

// A header field's text: cut at a zero byte (the library ends its strings
// with one) and at kMaxText bytes.
std::string_view FieldText(std::string_view data) {
  data = data.substr(0, kMaxText);
  const size_t zero = data.find('\0');
  return zero == std::string_view::npos ? data : data.substr(0, zero);
}

// The same, cut at a line end too, for a kludge line made from it.
std::string_view FieldLine(std::string_view data) {
  data = data.substr(0, kMaxText);
  const char* const end = FindTextLineEnd(data.data(), data.data() + data.size());
  return data.substr(0, static_cast<size_t>(end - data.data()));
}

// Reads a file through a buffer of consecutive bytes, so that a walk over
// headers or texts stored one after another costs one read per buffer.
class ReadWindow {
 public:
  static constexpr size_t kSize = 65536;

  void Attach(File* file) {
    file_ = file;
    file_size_ = file != nullptr ? file->Size() : 0;
    size_ = 0;
  }
  uint64_t file_size() const { return file_size_; }
  // The `count` bytes at `offset` (at most kSize), valid until the next
  // call; null when they do not all lie within the file or cannot be read.
  const char* Get(uint64_t offset, size_t count) {
    if (file_ == nullptr || count > kSize || offset > file_size_ || count > file_size_ - offset) {
      return nullptr;
    }
    if (offset < start_ || offset - start_ > size_ || count > size_ - (offset - start_)) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(kSize, file_size_ - offset));
      if (buffer_ == nullptr) buffer_ = std::make_unique<char[]>(kSize);
      size_ = 0;
      if (!file_->ReadAt(offset, buffer_.get(), want)) return nullptr;
      start_ = offset;
      size_ = want;
    }
    return buffer_.get() + (offset - start_);
  }
  // Appends the `count` bytes at `offset` to `out`; false (nothing
  // appended) when they do not all lie within the file or cannot be read.
  bool AppendTo(uint64_t offset, uint64_t count, std::string& out) {
    if (file_ == nullptr || offset > file_size_ || count > file_size_ - offset) return false;
    if (count <= kSize) {
      const char* bytes = Get(offset, static_cast<size_t>(count));
      if (bytes == nullptr) return false;
      out.append(bytes, static_cast<size_t>(count));
      return true;
    }
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(count));
    if (!file_->ReadAt(offset, out.data() + at, static_cast<size_t>(count))) {
      out.resize(at);
      return false;
    }
    return true;
  }

 private:
  File* file_ = nullptr;
  uint64_t file_size_ = 0;
  uint64_t start_ = 0;
  size_t size_ = 0;
  std::unique_ptr<char[]> buffer_;
};

// Lines the reader writes itself, each ended by a lone CR at a place it
// keeps, so that the scan takes them without looking for their ends.
struct MadeLines {
  std::string text;
  std::vector<uint32_t> ends;

  void Clear() {
    text.clear();
    ends.clear();
  }
  // `value` holds no line end (FieldLine).
  void Add(std::string_view prefix, std::string_view value) {
    text.append(prefix).append(value).push_back('\r');
    ends.push_back(static_cast<uint32_t>(text.size() - 1));
  }
};

// "+0100" style zone of the TZUTC line: hours and minutes, a minus sign
// west of UTC, none east of it.
void AddZoneLine(MadeLines& out, int minutes) {
  const int magnitude = std::min(std::abs(minutes), 99 * 60 + 59);
  const int hours = magnitude / 60;
  const char text[] = {
      '-', static_cast<char>('0' + hours / 10), static_cast<char>('0' + hours % 10),
      static_cast<char>('0' + magnitude % 60 / 10), static_cast<char>('0' + magnitude % 10)};
  out.Add("\x01TZUTC: ", minutes < 0 ? std::string_view(text, 5) : std::string_view(text + 1, 4));
}

class SmbReader final : public MsgReader {
 public:
  explicit SmbReader(FileSystem& fs) : fs_(fs) {}
  bool Open(std::string_view path, MsgError& error, int& system_error);

  int32_t HighNumber() override { return high_; }
  void Seek(int32_t number) override {
    Unload();
    position_ = 0;
    while (position_ < count_ && (Skipped(position_) || RecordNumber(position_) < number)) {
      ++position_;
    }
  }
  void Next() override {
    Unload();
    if (position_ >= count_) return;
    ++position_;
    while (position_ < count_ && Skipped(position_)) ++position_;
  }
  bool Valid() override { return position_ < count_; }
  int32_t Number() override { return Valid() ? RecordNumber(position_) : 0; }

  bool Load() override;
  std::string_view From() override { return from_; }
  std::string_view To() override { return to_; }
  std::string_view Subject() override { return subject_; }
  MsgDateTime Written() override { return written_; }
  MsgDateTime Arrived() override { return arrived_; }
  void Dates(MsgDateTime& written, MsgDateTime& arrived) override {
    written = written_;
    arrived = arrived_;
  }
  void HeaderAddresses(FidoAddress& from, FidoAddress& to) override {
    from = sender_;
    to = FidoAddress();
  }
  // The binary address field wins over the MSGID line.
  void CompleteAddresses(FidoAddress& from, FidoAddress& /*to*/) override {
    if (sender_.zone != 0) from = sender_;
  }
  MsgError error() const override { return error_; }

 private:
  FileSystem& fs_;
  // Opens the three files read-only, the .shd with a shared lock (see
  // OpenBaseFile).
  bool OpenFiles(std::string_view path, MsgError& error, int& system_error);
  const char* Record(uint32_t i) const { return index_.data() + size_t{i} * smb::kIndexRecordSize; }
  int32_t RecordNumber(uint32_t i) const {
    return static_cast<int32_t>(
        std::min<uint32_t>(DecodeLE32(Record(i) + smb::kIndexNumber), INT32_MAX - 1));
  }
  // Deleted messages and votes are no messages to count.
  bool Skipped(uint32_t i) const {
    const uint16_t attr = DecodeLE16(Record(i) + smb::kIndexAttr);
    return (attr & (smb::kAttrDeleted | smb::kAttrVote)) != 0 || RecordNumber(i) == 0;
  }
  bool Fail(MsgError error) {
    if (error_ == MsgError::kNone) error_ = error;
    return false;
  }
  void Unload() {
    text().Clear();
    from_ = {};
    to_ = {};
    subject_ = {};
    sender_ = FidoAddress();
    written_ = MsgDateTime();
    arrived_ = MsgDateTime();
  }
  // Appends the text of a data field (its translation codes read) and a
  // line end; false when it lies beyond the .sdt or does not decode.
  bool AppendDataField(uint64_t offset, uint32_t length);
  void ReadDates(const char* header);

  std::unique_ptr<File> header_file_;
  std::unique_ptr<File> index_file_;
  std::unique_ptr<File> text_file_;
  ReadWindow header_window_;
  ReadWindow text_window_;
  uint32_t header_offset_ = smb::kStatusSize;
  std::string index_;
  uint32_t count_ = 0;
  uint32_t position_ = 0;
  int32_t high_ = 1;
  MsgError error_ = MsgError::kNone;

  // The message loaded: views into the header window, the text in three
  // pieces: the kludge lines, `text_buffer_` and the trail lines.
  std::string_view from_;
  std::string_view to_;
  std::string_view subject_;
  FidoAddress sender_;
  MsgDateTime written_;
  MsgDateTime arrived_;
  std::string text_buffer_;
  MadeLines kludges_;  // in front of the text
  MadeLines trail_;    // behind it: SEEN-BY and PATH
  std::string lzh_buffer_;
  std::string lzh_text_;  // a decoded text, or one too long for the window
  // The SEEN-BY and PATH fields of the message loaded, in the header.
  std::vector<std::string_view> seen_by_;
  std::vector<std::string_view> path_;
};

bool SmbReader::OpenFiles(std::string_view path, MsgError& error, int& system_error) {
  const std::string base(path);
  if (FileExists(base + "." + std::string(smb::kLockExtension))) {
    error = MsgError::kSmbLocked;
    return false;
  }
  struct Part {
    std::string_view extension;
    MsgError missing;
    MsgError cannot_open;
    std::unique_ptr<File>* file;
    FileSharing sharing;
  };
  const Part parts[] = {
      {smb::kHeaderExtension, MsgError::kSmbNoHeaderFile, MsgError::kSmbOpenHeaderFile,
       &header_file_, FileSharing::kDenyWrite},
      {smb::kIndexExtension, MsgError::kSmbNoIndexFile, MsgError::kSmbOpenIndexFile, &index_file_,
       FileSharing::kDefault},
      {smb::kTextExtension, MsgError::kSmbNoTextFile, MsgError::kSmbOpenTextFile, &text_file_,
       FileSharing::kDefault},
  };
  for (size_t i = 0; i < std::size(parts); ++i) {
    const Part& part = parts[i];
    const std::string name = fs_.ResolvePath(base + "." + std::string(part.extension));
    if (const int missing = fs_.FileError(name); missing != 0) {
      error = part.missing;
      // Without its header file the base is not there; a missing file
      // beside it is the base's own fault.
      if (i == 0) system_error = missing;
      return false;
    }
    for (int attempt = 1;; ++attempt) {
      system_error = 0;
      *part.file = OpenBaseFile(fs_, name, FileAccess::kReadOnly, part.sharing, system_error);
      if (*part.file != nullptr || system_error != EAGAIN || attempt == kLockTries) break;
      std::this_thread::sleep_for(kLockPause);
    }
    if (*part.file == nullptr) {
      error = part.cannot_open;
      return false;
    }
  }
  return true;
}

bool SmbReader::Open(std::string_view path, MsgError& error, int& system_error) {
  error = MsgError::kNone;
  system_error = 0;
  if (!OpenFiles(path, error, system_error)) return false;

  // The status block: an empty header file is a base without messages.
  const uint64_t header_size = header_file_->Size();
  if (header_size > 0) {
    char status[smb::kStatusSize];
    if (header_size < smb::kStatusSize || !header_file_->ReadAt(0, status, sizeof status) ||
        std::memcmp(status + smb::kStatusSignature, smb::kBaseSignature,
                    sizeof smb::kBaseSignature) != 0 ||
        DecodeLE16(status + smb::kStatusVersion) < smb::kMinVersion) {
      error = MsgError::kSmbBadStatus;
      return false;
    }
    header_offset_ = std::max<uint32_t>(DecodeLE32(status + smb::kStatusHeaderOffset),
                                        static_cast<uint32_t>(smb::kStatusSize));
  }

  // The whole index in one read; a record cut short does not count.
  const uint64_t index_size = index_file_->Size();
  index_.resize(static_cast<size_t>(index_size - index_size % smb::kIndexRecordSize));
  index_file_->Seek(0);
  const size_t got = index_file_->Read(index_.data(), index_.size());
  index_.resize(got - got % smb::kIndexRecordSize);
  count_ = static_cast<uint32_t>(
      std::min<uint64_t>(index_.size() / smb::kIndexRecordSize, UINT32_MAX - 1));
  int64_t highest = 0;
  for (uint32_t i = 0; i < count_; ++i) highest = std::max<int64_t>(highest, RecordNumber(i));
  high_ = static_cast<int32_t>(std::min<int64_t>(highest + 1, INT32_MAX - 1));

  // What was read is the base as it stood; the tosser may go on adding.
  header_file_->Lock(FileSharing::kDefault);
  header_window_.Attach(header_file_.get());
  text_window_.Attach(text_file_.get());
  position_ = count_;
  return true;
}

bool SmbReader::AppendDataField(uint64_t offset, uint32_t length) {
  if (length <= smb::kXlatSize) return true;  // no text in it
  if (offset > text_window_.file_size() || length > text_window_.file_size() - offset) {
    return Fail(MsgError::kSmbBadText);
  }
  const char* codes = text_window_.Get(offset, std::min<size_t>(length, 2 * smb::kXlatSize));
  if (codes == nullptr) return Fail(MsgError::kSmbBadText);
  uint16_t xlat = DecodeLE16(codes);
  size_t skip = smb::kXlatSize;
  const bool lzh = xlat == smb::kXlatLzh;
  if (lzh) {
    if (length < 2 * smb::kXlatSize) return Fail(MsgError::kSmbBadText);
    xlat = DecodeLE16(codes + smb::kXlatSize);
    skip += smb::kXlatSize;
  }
  // Other translations (encryption, other compressions) are not read, as
  // by Synchronet: the field gives no text.
  if (xlat != smb::kXlatNone) return true;
  // The stored text: in the read window, else read or decoded into a
  // buffer of its own.
  const size_t count = length - skip;
  const char* stored = nullptr;
  size_t stored_size = count;
  if (lzh) {
    lzh_buffer_.clear();
    lzh_text_.clear();
    if (!text_window_.AppendTo(offset + skip, count, lzh_buffer_) ||
        !LzhDecode(lzh_buffer_, kMaxLzhText, lzh_text_)) {
      return Fail(MsgError::kSmbBadText);
    }
    stored = lzh_text_.data();
    stored_size = lzh_text_.size();
  } else if (count <= ReadWindow::kSize) {
    stored = text_window_.Get(offset + skip, count);
  } else {
    lzh_text_.clear();
    if (text_window_.AppendTo(offset + skip, count, lzh_text_)) stored = lzh_text_.data();
  }
  if (stored == nullptr) return Fail(MsgError::kSmbBadText);
  // Copied with its line ends and colour codes read (CopyFidoText may
  // write 15 bytes behind what it copies).
  const size_t start = text_buffer_.size();
  text_buffer_.resize(start + stored_size + 16);
  size_t end = start + CopyFidoText(text_buffer_.data() + start, stored, stored_size);
  // Zero bytes behind the text are the block's, not the text's.
  while (end > start && text_buffer_[end - 1] == '\0') --end;
  text_buffer_.resize(end);
  if (end > start) text_buffer_.push_back('\r');
  return true;
}

void SmbReader::ReadDates(const char* header) {
  const uint32_t time = DecodeLE32(header + smb::kHeaderWrittenTime);
  if ((time & ~smb::kDateFieldMask) == 0) {
    written_.year = DecodeLE16(header + smb::kHeaderWrittenYear);
    written_.month = static_cast<uint16_t>(time >> smb::kDateMonthShift & 0x0f);
    written_.day = static_cast<uint16_t>(time >> smb::kDateDayShift & 0x1f);
    written_.hour = static_cast<uint16_t>(time >> smb::kDateHourShift & 0x1f);
    written_.min = static_cast<uint16_t>(time >> smb::kDateMinuteShift & 0x3f);
    written_.sec = static_cast<uint16_t>(time >> smb::kDateSecondShift & 0x3f);
  } else if (legacy_zone_given.load(std::memory_order_relaxed)) {
    const int64_t local = static_cast<int64_t>(time) +
                          int64_t{legacy_zone_minutes.load(std::memory_order_relaxed)} * 60;
    UnixToDateTime(static_cast<uint32_t>(std::clamp<int64_t>(local, 0, UINT32_MAX)), written_);
  } else {
    const time_t seconds = static_cast<time_t>(time);
    struct tm local {};
    localtime_r(&seconds, &local);
    written_.year = static_cast<uint16_t>(local.tm_year + 1900);
    written_.month = static_cast<uint16_t>(local.tm_mon + 1);
    written_.day = static_cast<uint16_t>(local.tm_mday);
    written_.hour = static_cast<uint16_t>(local.tm_hour);
    written_.min = static_cast<uint16_t>(local.tm_min);
    written_.sec = static_cast<uint16_t>(local.tm_sec);
  }
  const int64_t imported =
      static_cast<int64_t>(DecodeLE32(header + smb::kHeaderImportedTime)) +
      int64_t{
          smb::ZoneMinutes(static_cast<int16_t>(DecodeLE16(header + smb::kHeaderImportedZone)))} *
          60;
  UnixToDateTime(static_cast<uint32_t>(std::clamp<int64_t>(imported, 0, UINT32_MAX)), arrived_);
}

bool SmbReader::Load() {
  Unload();
  if (!Valid()) return Fail(MsgError::kSmbBadHeader);
  const uint32_t offset = DecodeLE32(Record(position_) + smb::kIndexOffset);
  if (offset < header_offset_) return Fail(MsgError::kSmbBadHeader);
  const char* header = header_window_.Get(offset, smb::kHeaderSize);
  if (header == nullptr ||
      std::memcmp(header + smb::kHeaderSignatureAt, smb::kHeaderSignature,
                  sizeof smb::kHeaderSignature) != 0 ||
      DecodeLE16(header + smb::kHeaderVersion) < smb::kMinVersion) {
    return Fail(MsgError::kSmbBadHeader);
  }
  const size_t length = DecodeLE16(header + smb::kHeaderLength);
  const size_t data_fields = DecodeLE16(header + smb::kHeaderDataFields);
  const size_t fields_at = smb::kHeaderSize + data_fields * smb::kDataFieldSize;
  if (length < fields_at) return Fail(MsgError::kSmbBadHeader);
  header = header_window_.Get(offset, length);
  if (header == nullptr) return Fail(MsgError::kSmbBadHeader);

  // The header fields, up to the first that runs past the header's length
  // (a damaged length); of fields given twice the last one counts.
  text_buffer_.clear();
  std::string_view msgid;
  std::string_view reply;
  std::string_view pid;
  std::string_view charset;
  uint16_t net_type = smb::kNetNone;
  std::string_view net_address;
  bool have_msgid = false;
  bool have_reply = false;
  bool have_pid = false;
  bool have_charset = false;
  seen_by_.clear();
  path_.clear();
  for (size_t pos = fields_at; length - pos >= smb::kFieldHeadSize;) {
    const uint16_t type = DecodeLE16(header + pos + smb::kFieldType);
    const size_t size = DecodeLE16(header + pos + smb::kFieldLength);
    pos += smb::kFieldHeadSize;
    if (size > length - pos) break;
    const std::string_view data(header + pos, size);
    pos += size;
    switch (type) {
      case smb::kSender:
        from_ = FieldText(data);
        break;
      case smb::kRecipient:
        to_ = FieldText(data);
        break;
      case smb::kSubject:
        subject_ = FieldText(data);
        break;
      case smb::kSenderNetType:
        if (size >= 2) net_type = DecodeLE16(data.data());
        break;
      case smb::kSenderNetAddr:
        net_address = data;
        break;
      case smb::kFidoMsgId:
        msgid = FieldLine(data);
        have_msgid = true;
        break;
      case smb::kFidoReplyId:
        reply = FieldLine(data);
        have_reply = true;
        break;
      case smb::kFidoPid:
        pid = FieldLine(data);
        have_pid = true;
        break;
      case smb::kFidoCharset:
        charset = FieldLine(data);
        have_charset = true;
        break;
      case smb::kFidoSeenBy:
        seen_by_.push_back(FieldLine(data));
        break;
      case smb::kFidoPath:
        path_.push_back(FieldLine(data));
        break;
      default:
        break;
    }
  }
  if (net_type == smb::kNetFido && net_address.size() >= smb::kFidoAddrSize) {
    const char* a = net_address.data();
    sender_ = {static_cast<int16_t>(DecodeLE16(a)), static_cast<int16_t>(DecodeLE16(a + 2)),
               static_cast<int16_t>(DecodeLE16(a + 4)), static_cast<int16_t>(DecodeLE16(a + 6))};
  }

  // The kludge lines.
  kludges_.Clear();
  if (have_msgid) kludges_.Add("\x01MSGID: ", msgid);
  if (have_reply) kludges_.Add("\x01REPLY: ", reply);
  if (have_pid) kludges_.Add("\x01PID: ", pid);
  if ((DecodeLE32(header + smb::kHeaderAuxAttr) & smb::kAuxHeaderFieldsUtf8) != 0) {
    kludges_.Add(
        "\x01"
        "CHRS: ",
        "UTF-8 4");
  } else if (have_charset) {
    kludges_.Add(
        "\x01"
        "CHRS: ",
        charset);
  }
  AddZoneLine(kludges_,
              smb::ZoneMinutes(static_cast<int16_t>(DecodeLE16(header + smb::kHeaderWrittenZone))));
  ReadDates(header);

  // The body, then the tail. The header stays in its window: the texts are
  // read through a window of their own.
  const uint32_t data_offset = DecodeLE32(header + smb::kHeaderDataOffset);
  for (size_t i = 0; i < data_fields; ++i) {
    const char* field = header + smb::kHeaderSize + i * smb::kDataFieldSize;
    const uint16_t type = DecodeLE16(field + smb::kDataFieldType);
    if (type != smb::kTextBody && type != smb::kTextTail) continue;
    const uint64_t at = uint64_t{data_offset} + DecodeLE32(field + smb::kDataFieldOffset);
    if (!AppendDataField(at, DecodeLE32(field + smb::kDataFieldLength))) {
      Unload();
      return false;
    }
  }
  // The SEEN-BY and PATH lines behind the text, as in the message the
  // tosser took in.
  trail_.Clear();
  for (const std::string_view line : seen_by_) trail_.Add("SEEN-BY: ", line);
  for (const std::string_view line : path_) trail_.Add("\x01PATH: ", line);
  text().Set(kludges_.text, text_buffer_, trail_.text);
  text().KnowLineEnds(kludges_.text, kludges_.ends);
  text().KnowLineEnds(trail_.text, trail_.ends);
  return true;
}

}  // namespace

std::unique_ptr<MsgReader> OpenSmbReader(const std::string& path, MsgError& error,
                                         int& system_error, FileSystem& fs) {
  auto reader = std::make_unique<SmbReader>(fs);
  system_error = 0;
  if (!reader->Open(path, error, system_error)) return nullptr;
  error = MsgError::kNone;
  return reader;
}

void SetSmbLegacyZone(std::optional<int> minutes) {
  legacy_zone_minutes.store(minutes.value_or(0), std::memory_order_relaxed);
  legacy_zone_given.store(minutes.has_value(), std::memory_order_relaxed);
}

}  // namespace zendra
