// The JAM message base (layout in msgbase/jam_format.h).
//
// Messages are numbered BaseMsgNum + index record number. Opening a message
// turns the subfields back into the text shape of a Fido message: the MSGID,
// REPLY, PID, other kludge and FLAGS lines before the stored text, the Via,
// SEEN-BY and PATH lines behind it, and the MSGID line carrying the origin
// address subfield.
//
// While the base is open, its .JHR, .JDX and .JDT are held with a shared
// lock (other writers are kept out, and a base another process is writing
// does not open); storing takes a write lock for the time of the write. A
// base opened read-only holds its files open for reading only and keeps
// every byte and modification time.
#ifndef ZENDRA_MSGBASE_JAM_BASE_H_
#define ZENDRA_MSGBASE_JAM_BASE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/fido_address.h"
#include "msgbase/jam_format.h"
#include "msgbase/msg_base.h"
#include "msgbase/msg_reader.h"
#include "msgbase/msg_writer.h"
#include "util/file_system.h"

namespace zendra {

// Reads a file through a buffer of consecutive bytes, so that a walk over
// headers or texts stored one after another costs one read per buffer.
class JamReadWindow {
 public:
  static constexpr size_t kWindowSize = 65536;
  // Behind every byte that Get gives, this many more may be read (they are
  // the window's, of no meaning), so that a reader of 32 bytes at a time
  // needs no care for a short end.
  static constexpr size_t kReadBehind = 32;

  void Attach(File* file, uint64_t file_size);
  void SetFileSize(uint64_t file_size) { file_size_ = file_size; }
  uint64_t file_size() const { return file_size_; }
  // The `count` bytes at `offset` (at most kWindowSize), valid until the
  // next call; null when they do not all lie within the file or cannot be
  // read.
  const char* Get(uint64_t offset, size_t count) {
    // Mostly the bytes are in the window already.
    const uint64_t at = offset - start_;
    if (size_ != 0 && offset >= start_ && at <= size_ && count <= size_ - at &&
        offset <= file_size_ && count <= file_size_ - offset) {
      return buffer_.get() + at;
    }
    return Read(offset, count);
  }
  // Appends the `count` bytes at `offset` to `out`; false (nothing appended)
  // when they do not all lie within the file or cannot be read.
  bool AppendTo(uint64_t offset, uint64_t count, std::string& out);
  // Forgets the buffered bytes (after the file was written).
  void Invalidate() { size_ = 0; }

 private:
  // Get, for bytes not in the window.
  const char* Read(uint64_t offset, size_t count);

  File* file_ = nullptr;
  uint64_t file_size_ = 0;
  uint64_t start_ = 0;
  // `size_` bytes of the file from start_, in kWindowSize + kReadBehind
  // bytes (made when first needed, zeroed).
  std::unique_ptr<char[]> buffer_;
  size_t size_ = 0;
};

class JamBase final : public MsgBase {
 public:
  // Open's failure when the base is not there, and a store's that has no
  // code of its own (msgbase/format_writer.h).
  static constexpr MsgError kMissingBase = MsgError::kJamNoHeaderFile;
  static constexpr MsgError kWriteError = MsgError::kJamWrite;

  // The files of the base are opened through `fs`.
  explicit JamBase(FileSystem& fs = DiskFileSystem());
  ~JamBase() override;

  bool Exists(std::string_view path) override;
  // Writes the header block back only when it changed.
  void Close() override;

  bool MsgExists(int32_t number) override;
  // The navigation of every base, skipping straight over numbers below
  // BaseMsgNum and above the index.
  void Seek(int32_t number) override;
  void SeekNext() override;
  void SeekPrev() override;
  uint32_t GetPosition() override;
  void SetPosition(uint32_t position) override;

  bool OpenMsg() override;
  bool OpenMsgHeader() override;
  bool CloseMsg() override;
  // BaseMsgNum + number of index records: one more than the highest number.
  int32_t GetHighMsgNum() override;
  uint32_t GetMsgCount() override;

  std::string GetFrom() override { return std::string(FromView()); }
  std::string GetTo() override { return std::string(ToView()); }
  std::string GetSubject() override { return std::string(SubjectView()); }
  std::string_view FromView() override { return fields_in_place_ ? from_in_place_ : from_name_; }
  std::string_view ToView() override { return fields_in_place_ ? to_in_place_ : to_name_; }
  std::string_view SubjectView() override {
    return fields_in_place_ ? subject_in_place_ : subject_;
  }
  // Read in place: the text as it was put together from the kludge
  // subfields, the text file and the trail subfields.
  void LoadedText(TextLines& lines) override;
  // Start from the empty address and apply the kludge lines.
  void GetFromAddress(FidoAddress& address) override;
  void GetToAddress(FidoAddress& address) override;
  void GetAddresses(FidoAddress& from, FidoAddress& to) override;
  // Stored as address subfields where the kludge lines give no address.
  void SetHeaderAddresses(const FidoAddress& from, const FidoAddress& to) override;
  void SetFrom(std::string_view name) override;
  void SetTo(std::string_view name) override;
  void SetSubject(std::string_view subject) override;

  bool TestAttr(uint32_t generic_bit) override;
  void SetAttr(uint32_t generic_bit, bool on) override;
  void GetWritten(MsgDateTime& date_time) override;
  void GetArrived(MsgDateTime& date_time) override;
  void SetWritten(const MsgDateTime& date_time) override;
  void SetArrived(const MsgDateTime& date_time) override;

  // Stores the open message: subfields from the names, addresses, subject
  // and the text's kludge lines, the header appended to the .JHR, the text
  // to the .JDT, the index record pointed at them.
  bool WriteMsg() override;
  // Stores the fixed header of a message already on disk.
  bool WriteHeader() override;
  // Starts a new message numbered after the last index record.
  bool CreateNewMsg() override;
  // Marks the current message deleted in its index record and header.
  bool DeleteMsg() override;
  uint32_t GetLastRead(uint32_t user) override;
  void SetLastRead(uint32_t user, uint32_t value) override;
  bool IsRead() override;
  void SetRead(bool read) override;
  // A store changes the header block in place, and the sizes of the
  // header, index and text files.
  std::vector<FileSnapshot> KeepBeforeAppend() override;
  // Whether another program holds a lock on the files of the base at
  // `path`, or the runner may not write one of them.
  static BaseLock LockState(const std::string& path, FileSystem& fs);

  // The JAM attribute bit of a generic one; 0 when it has none.
  static uint32_t MapAttr(uint32_t generic_bit);
  // Gives the MSGID line of a message text the origin address, keeping its
  // serial, or inserts a new one where a kludge line goes: the edit that
  // SetFromAddress(origin, false) makes on a base that is not a netmail base.
  static void PutMsgIdLine(std::string& text, const FidoAddress& origin);
  // The same with the line's start made already: the prefix, the address
  // and a space.
  static void PutMsgIdLine(std::string& text, const std::string& line_start);
  // Gives the first MSGID line of the text the start `line_start`, keeping
  // its serial; false, with the text unchanged, when it has none.
  static bool EditMsgIdLine(std::string& text, const std::string& line_start);

 protected:
  bool OpenFiles(std::string_view path, BaseAccess access) override;
  bool CreateFiles(std::string_view path) override;

 private:
  FileSystem& fs_;
  // The highest number a message gets, so that stepping past it cannot wrap.
  static constexpr int32_t kHighestNumber = INT32_MAX - 1;

  // What a walk over the subfields of a message finds beside the fields
  // and lines it writes.
  struct SubfieldWalk {
    uint32_t attr = 0;       // the message's attributes
    char* kludge = nullptr;  // where the next kludge line goes (in kludge_room_)
    char* trail = nullptr;   // and the next trail line (in trail_room_)
    // Where the first line that begins with the MSGID prefix starts and ends.
    const char* msgid_line = nullptr;
    const char* msgid_end = nullptr;
    bool kludge_line_end = false;  // a kludge line's text holds a line end
    bool trail_line_end = false;   // a trail line's text holds one
    int trail_rank = 0;
    bool trail_in_order = true;  // Via, SEEN-BY and PATH lines came in that order
    // The text the origin address was read from, where it is the address as
    // the MSGID line would name it.
    std::string_view orig_text;
    bool orig_as_written = false;
  };

  // Forgets the addresses, names, subject and subfields of the last message.
  void ClearDecodedMessage();
  // Copies the names and subject of a message read in place into the
  // strings that a message to be stored keeps them in.
  void TakeFieldsOutOfPlace();
  // Opens the message (with_text: also its stored text and trailing lines),
  // in one path for reading in place and for the text stream: the fixed
  // header, one walk over the subfields where they lie in the read window
  // (the fields, the addresses, the kludge and trail lines), then the text
  // placed in place or copied with those lines into the text stream.
  bool LoadMsg(bool with_text);
  // The steps of LoadMsg. The current message's fixed header into
  // msg_header_, with the bytes of its subfields that count and where its
  // text lies.
  bool ReadFixedHeader(size_t& field_bytes, uint32_t& text_offset, uint32_t& text_length);
  // The walk over the `field_bytes` bytes of subfields at `subfields`: the
  // names and subject as views of them, the addresses, the kludge lines in
  // kludges_ and the trail lines in trail_ (with their line ends), the
  // subfields kept for a rewrite when the base does not read in place.
  void WalkSubfields(const char* subfields, size_t field_bytes, SubfieldWalk& walk);
  void TakeSubfield(uint16_t id, const char* data, uint32_t length, SubfieldWalk& walk);
  void PutKludgeLine(std::string_view prefix, std::string_view text, bool line_end, bool msgid,
                     SubfieldWalk& walk);
  // Whether the MSGID line the walk found names the origin address as it
  // should, so that it stays as it is.
  bool MsgIdLineNamesOrigin(const SubfieldWalk& walk);
  // Reading in place: the stored text stays where it lies in the read
  // window when it can, else the whole text in text_buffer_.
  bool PlaceTextInPlace(uint32_t text_offset, uint32_t text_length, const SubfieldWalk& walk);
  // The kludge lines, the stored text and the trail lines in text_buffer_,
  // with the MSGID line put where it goes when `put_msgid`.
  bool JoinText(uint32_t text_offset, uint32_t text_length, bool put_msgid);
  // The whole text into the text stream, the names and subject copied.
  bool CopyTextToStream(uint32_t text_offset, uint32_t text_length);
  void CloseFiles();
  // The steps of OpenFiles: each file of the base looked up by its name on
  // disk and opened (the failure, kNone when all are open); the header
  // block read (false when a base to write holds none of JAM's); the index.
  MsgError OpenPartFiles(BaseAccess access, int& system_error);
  bool ReadHeaderBlock(BaseAccess access);
  void ReadIndex();
  // The header block as the program holds it; written back when it differs
  // from what the file holds.
  bool StoreBlock();
  // The steps of WriteMsg. The lines of the text to store: known kludge
  // and trail lines as subfields appended to `subfields` (the CRCs of the
  // MSGID and REPLY lines set), other kludge lines as FTS kludge subfields,
  // the rest appended to `body`.
  static void SplitTextLines(std::string_view raw, std::string& subfields, std::string& body,
                             uint32_t& msgid_crc, uint32_t& reply_crc);
  // Under the write lock: text and header behind the ends of their files,
  // the index record pointed at them, then the header block; false, with
  // what was appended taken back, when the index record was not written.
  bool StoreMessage(const std::string& subfields, const std::string& body, uint32_t msgid_crc,
                    uint32_t reply_crc, uint32_t attr);
  // The messages of the index whose headers are there and not deleted.
  uint32_t CountActiveMessages();
  bool LockForWriting();
  void EndWriting();
  uint32_t IndexOffsetAt(uint32_t record) const;
  void SeekAfter(int64_t number);
  // The base path with a dot appended unless it ends in one.
  static std::string DottedPath(std::string_view path);
  std::string FileName(std::string_view extension);

  std::unique_ptr<File> header_file_;
  std::unique_ptr<File> index_file_;
  std::unique_ptr<File> text_file_;
  std::unique_ptr<File> lastread_file_;
  JamReadWindow header_window_;
  JamReadWindow text_window_;

  std::array<unsigned char, jam::kBlockSize> block_{};
  std::array<unsigned char, jam::kBlockSize> stored_block_{};  // as on disk
  int64_t base_msg_num_ = 1;
  std::string index_;  // the .JDX records, read at Open
  uint32_t index_count_ = 0;

  // The open message.
  bool on_disk_ = false;      // false for a new message not stored yet
  bool text_loaded_ = false;  // false after OpenMsgHeader: WriteMsg would lose the text
  uint32_t hdr_ofs_ = 0;
  uint64_t index_pos_ = 0;
  std::array<unsigned char, jam::kMsgHeaderSize> msg_header_{};
  std::string text_buffer_;  // the text being built, kept for its capacity
  // The open message's text was read in place: `kludges_` are its kludge
  // lines, `body_` its stored text in the read window and `trail_` its
  // trail lines (or `kludges_` the whole text, in `text_buffer_`).
  bool loaded_in_place_ = false;
  std::string_view kludges_;
  std::string_view body_;
  std::string_view trail_;
  // Where LoadMsg writes the lines; their sizes only grow, the lines
  // are the views above.
  std::string kludge_room_;
  std::string trail_room_;
  // Where the lines of `kludges_` and `trail_` end (their CRs), when each
  // is whole lines with no other line end in them (see
  // TextLines::KnowLineEnds).
  std::vector<uint32_t> kludge_ends_;
  std::vector<uint32_t> trail_ends_;
  bool kludge_ends_known_ = false;
  bool trail_ends_known_ = false;
  // The messages of a base come from few senders: the addresses read from
  // address subfield texts, and the MSGID line starts made for origins, are
  // kept for the messages that follow, each in a slot chosen by a hash.
  static constexpr size_t kMemoSlots = 1024;
  struct AddressMemo {
    bool known = false;
    std::string text;
    FidoAddress address;      // StrToAddr of `text` onto an empty address
    bool as_written = false;  // `text` is the address as AddrToStr writes it
  };
  struct MsgIdStartMemo {
    bool known = false;
    FidoAddress origin;
    std::string start;  // "^AMSGID: " and the origin's address and a blank
  };
  // StrToAddr of `text` onto an empty address, with the text.
  const AddressMemo& AddressOf(std::string_view text);
  // Reads the text of an address subfield onto `address`.
  void ReadAddressSubfield(FidoAddress& address, std::string_view text);
  // The start of the MSGID line for `origin`.
  const std::string& MsgIdLineStart(const FidoAddress& origin);
  std::array<AddressMemo, kMemoSlots> address_memo_;
  std::array<MsgIdStartMemo, kMemoSlots> msgid_start_memo_;
  // Subfields kept as they were when the message is stored again (the ones
  // that do not become names, addresses, subject or text lines).
  std::string kept_subfields_;
  FidoAddress orig_addr_;
  FidoAddress dest_addr_;
  std::string from_name_;
  std::string to_name_;
  std::string subject_;
  // After the walk over a message's subfields its names and subject are
  // views of them in the header window, not held in the strings above,
  // until TakeFieldsOutOfPlace copies them (a message loaded into the text
  // stream, or one whose fields are set).
  bool fields_in_place_ = false;
  std::string_view from_in_place_;
  std::string_view to_in_place_;
  std::string_view subject_in_place_;
};

// The format's reader and writer of the base at `path`, as OpenMsgReader
// and OpenMsgWriter give them (jam_read.cc, jam_write.cc).
std::unique_ptr<MsgReader> OpenJamReader(const std::string& path, MsgError& error,
                                         int& system_error, FileSystem& fs);
std::unique_ptr<MsgWriter> OpenJamWriter(const std::string& path, AreaKind kind, MsgError& error,
                                         FileSystem& fs);

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_JAM_BASE_H_
