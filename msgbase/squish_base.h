// The Squish message base: a data file (.SQD) with the base header and the
// messages in linked frames, an index file (.SQI) with one record per message,
// and a lastread file (.SQL). Messages are numbered by their UMSGID.
//
// A base is opened while denying other writers (a shared lock), so a tosser
// cannot change it during a scan and a base that a tosser is writing is not
// opened. A base opened read-only holds its files open for reading only and
// can change no byte of them. A base opened for writing writes the base
// header back only when a write operation changed one of its fields, and
// keeps the bytes it has no field for; it takes the exclusive lock while it
// writes and gives it back afterwards.
//
// A damaged message (a frame offset, a length or a frame id that does not fit
// the file) fails to open on its own; the walk over the index goes on.
#ifndef ZENDRA_MSGBASE_SQUISH_BASE_H_
#define ZENDRA_MSGBASE_SQUISH_BASE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/msg_base.h"
#include "msgbase/msg_reader.h"
#include "msgbase/msg_writer.h"
#include "msgbase/squish_format.h"
#include "util/file_system.h"

namespace zendra {

// The longest control line OpenMsg places in the text; the rest of a longer
// line is dropped.
inline constexpr size_t kSquishMaxControlLine = 16383;

class SquishBase final : public MsgBase {
 public:
  // Open's failure when the base is not there, and a store's that has no
  // code of its own (msgbase/format_writer.h).
  static constexpr MsgError kMissingBase = MsgError::kSquishNoDataFile;
  static constexpr MsgError kWriteError = MsgError::kSquishWrite;

  // The files of the base are opened through `fs`.
  explicit SquishBase(FileSystem& fs = DiskFileSystem());
  ~SquishBase() override;

  bool Exists(std::string_view path) override;
  void Close() override;

  // Navigation walks the index; numbers are UMSGIDs. Index records whose
  // UMSGID is 0 are never current and are stepped over.
  bool MsgExists(int32_t number) override;
  void Seek(int32_t number) override;
  void SeekNext() override;
  void SeekPrev() override;
  bool HasCurrent() override;
  // The byte offset of the current index record.
  uint32_t GetPosition() override;
  void SetPosition(uint32_t position) override;

  // False without a new error code when the index record points at frame
  // offset 0; MsgError::kSquishFrameIo when the frame headers cannot be read;
  // MsgError::kSquishBadFrame when the frame is not a message frame or its lengths
  // do not fit the frame or the file.
  bool OpenMsg() override;
  bool OpenMsgHeader() override;
  bool CloseMsg() override;
  int32_t GetHighMsgNum() override;
  uint32_t GetMsgCount() override;

  std::string GetFrom() override;
  std::string GetTo() override;
  std::string GetSubject() override;
  std::string_view FromView() override;
  std::string_view ToView() override;
  std::string_view SubjectView() override;
  // Read in place, the kludge lines made of the control information, then
  // the text as it lies in the read window.
  void LoadedText(TextLines& lines) override;
  // Only the kludge lines give the addresses: no header field, no default zone.
  void GetFromAddress(FidoAddress& address) override;
  void GetToAddress(FidoAddress& address) override;
  void GetAddresses(FidoAddress& from, FidoAddress& to) override;
  // Used for the stored header where the kludge lines give no address.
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
  // Stores the open message: the leading kludge lines of the text become the
  // control information, the rest the text.
  bool WriteMsg() override;
  // Stores the message header of a stored message (and its index hash).
  bool WriteHeader() override;

  // The new message gets the next UMSGID; the base counts it once WriteMsg
  // stores it.
  bool CreateNewMsg() override;
  bool DeleteMsg() override;
  uint32_t GetLastRead(uint32_t user) override;
  void SetLastRead(uint32_t user, uint32_t value) override;
  bool IsRead() override;
  void SetRead(bool read) override;
  // A store changes the base header and the last frame's link in place,
  // and the sizes of both files.
  std::vector<FileSnapshot> KeepBeforeAppend() override;
  // Whether another program holds a lock on the files of the base at
  // `path`, or the runner may not write one of them.
  static BaseLock LockState(const std::string& path, FileSystem& fs);

 protected:
  bool OpenFiles(std::string_view path, BaseAccess access) override;
  bool CreateFiles(std::string_view path) override;

 private:
  FileSystem& fs_;
  // Frame I/O on the data file. DataAt returns `count` bytes at `offset`
  // (count at most kWindowSize) from the read window, refilling it when
  // needed; null when the file does not hold them.
  static constexpr size_t kWindowSize = 128 * 1024;
  const char* DataAt(uint64_t offset, size_t count);
  bool WriteData(uint64_t offset, const void* data, size_t count);
  // Forces the data file's writes to the disk.
  bool SyncData();
  bool ReadFrameHeader(uint32_t offset, squish::FrameHeader& frame);
  bool WriteFrameHeader(uint32_t offset, const squish::FrameHeader& frame);
  // Sets the links that point at `frame`: its previous frame's next link
  // (or `first`) to `prev_next`, its next frame's previous link (or `last`)
  // to `next_prev`. Unlinking passes the frame's own neighbours, moving it
  // elsewhere passes the new offset twice.
  bool SetNeighbourLinks(const squish::FrameHeader& frame, uint32_t prev_next, uint32_t next_prev,
                         uint32_t& first, uint32_t& last);
  // Appends the frame at `offset` to the free chain and writes its header.
  bool AppendToFreeChain(uint32_t offset, squish::FrameHeader& frame);
  // Takes the first free frame with room for `length` bytes off the free
  // chain, else places a new frame at the end of the data.
  bool AllocateFrame(uint32_t length, uint32_t& offset, squish::FrameHeader& frame);

  // The index record at byte offset `position` of the index, if whole.
  bool IndexRecordAt(int64_t position, squish::IndexRecord& record) const;
  // Makes the record at `position` current (Current 0 when it cannot be
  // read: then IndexPos 0).
  void LoadIndexPosition(int64_t position);
  bool WriteIndexRecord(int64_t position, const squish::IndexRecord& record);
  // The position of the open message's index record, -1 when it has none.
  int64_t OpenMessageIndexPos() const;
  uint32_t IndexHash() const;
  static uint32_t IndexHashOf(const squish::MsgHeader& message);

  // Loads the current message; the text too when `with_text`.
  bool LoadMessage(bool with_text);
  // The steps of LoadMessage: the frame at `offset` with its header, checked
  // against the file (`control` receives its control information in the
  // read window); that control information as kludge lines in
  // control_lines_; the text, in place or with the kludge lines in the text
  // stream.
  bool ReadMessageFrame(uint32_t offset, const char*& control);
  void PutControlLines(const char* control, size_t control_length);
  bool PlaceText(uint64_t text_start, uint64_t text_length);

  // The last frame of the message chain: the base header's, or behind it
  // when the chain goes on (a store that stopped before the header).
  uint32_t LastMessageFrame();
  // Stores the new open message behind the data (under the write lock).
  // Completes a store that a killed run stopped after the message was
  // linked into the chain (see squish_store.cc); false when writing fails.
  bool CompleteStoppedStore();
  bool StoreNewMessage(uint32_t length, std::string_view control, std::string_view body);
  // Takes back a store that failed: the link of the previous frame `prev`
  // (at `prev_offset`; null when it was not set), the base header, and
  // when `cut` the data file cut back to `size_before`.
  void TakeBackStore(squish::FrameHeader* prev, uint32_t prev_offset,
                     const squish::BaseHeader& header_before, bool cut, uint64_t size_before);
  // Stores the open message, already stored, again: in its frame where it
  // fits, else in a larger one at its place in the chain.
  bool RewriteMessage(int64_t index_pos, uint32_t length, std::string_view control,
                      std::string_view body);
  // The text of a message to store: its leading kludge lines as control
  // information into `control`, the rest returned.
  static std::string_view SplitControl(std::string_view all, std::string& control);
  // The frame header, the open message's header, control information, text
  // and a zero byte, as a frame holds them.
  std::string MessageBytes(const squish::FrameHeader& frame, std::string_view control,
                           std::string_view body) const;

  // The exclusive lock for a write, and back to denying writers.
  bool LockForWriting();
  void UnlockAfterWriting();
  bool WriteBaseHeaderIfChanged();

  // The base path with `extension`; the lastread file as found on disk, or
  // the name a new one gets.
  std::string FileName(std::string_view extension);
  std::string LastReadName();
  void ResetState();

  squish::IndexRecord index_rec_;  // the current record
  squish::FrameHeader frame_hdr_;  // of the open message
  uint32_t frame_ofs_ = 0;         // of the open message; 0 while not stored
  bool is_new_ = false;
  squish::BaseHeader base_hdr_;
  std::array<char, squish::kBaseHeaderSize> base_hdr_on_disk_{};
  squish::MsgHeader msg_hdr_;
  FidoAddress header_orig_;  // SetHeaderAddresses
  FidoAddress header_dest_;
  int64_t index_pos_ = 0;        // byte offset of the current record
  int64_t open_index_pos_ = -1;  // byte offset of the open message's record
  std::unique_ptr<File> data_file_;
  std::unique_ptr<File> index_file_;
  std::string data_name_;  // the data file as found on disk
  std::string index_;      // the whole index file
  uint64_t data_size_ = 0;
  std::vector<char> window_;
  uint64_t window_start_ = 0;
  size_t window_length_ = 0;
  // The message loaded in place: its kludge lines, and its text in the
  // window.
  bool loaded_in_place_ = false;
  std::string control_lines_;
  std::string_view body_;
};

// The format's reader and writer of the base at `path`, as OpenMsgReader
// and OpenMsgWriter give them (squish_read.cc, squish_write.cc).
std::unique_ptr<MsgReader> OpenSquishReader(const std::string& path, MsgError& error,
                                            int& system_error, FileSystem& fs);
std::unique_ptr<MsgWriter> OpenSquishWriter(const std::string& path, AreaKind kind,
                                            MsgError& error, FileSystem& fs);

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_SQUISH_BASE_H_
