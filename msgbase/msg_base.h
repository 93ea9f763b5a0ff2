// The message base classes: the class each storage format (Fido *.MSG
// directories, Squish, JAM) derives its final class from, with the shared
// text handling (line reading, kludge line editing, address scans), and the
// factory. Other subsystems use the narrow interfaces each format gives
// over its class (msgbase/format_reader.h, format_writer.h): the scan
// msgbase/msg_reader.h, posting msgbase/msg_writer.h; tests and tools also
// open a base whole (OpenMsgBase).
//
// A base id (msgbase/base_id.h) is one format letter followed by the base
// path: F, M or * for *.MSG, S for Squish, J for JAM, B for Synchronet's SMB
// (read only, msgbase/smb_reader.h) (either case). The text of the open message
// is held in a memory stream (MsgText): kludge lines (beginning with the byte
// 0x01), body lines and trailing control lines. Lines this layer writes end
// in a single CR. Every line and kludge operation works at the shared text
// position.
#ifndef ZENDRA_MSGBASE_MSG_BASE_H_
#define ZENDRA_MSGBASE_MSG_BASE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/base_id.h"
#include "msgbase/fido_address.h"
#include "msgbase/file_snapshot.h"
#include "msgbase/msg_date_time.h"
#include "msgbase/msg_error.h"
#include "msgbase/msg_stream.h"
#include "msgbase/text_lines.h"
#include "util/file_system.h"

namespace zendra {

// Generic attribute bits for TestAttr and SetAttr; each format maps them to
// its own header bits and refuses the ones it cannot map.
inline constexpr uint32_t kAttrPrivate = 0x0001;
inline constexpr uint32_t kAttrCrash = 0x0002;
inline constexpr uint32_t kAttrReceived = 0x0004;
inline constexpr uint32_t kAttrSent = 0x0008;
inline constexpr uint32_t kAttrFileAttached = 0x0010;
inline constexpr uint32_t kAttrInTransit = 0x0020;
inline constexpr uint32_t kAttrOrphan = 0x0040;
inline constexpr uint32_t kAttrKillSent = 0x0080;
inline constexpr uint32_t kAttrLocal = 0x0100;
inline constexpr uint32_t kAttrHold = 0x0200;
inline constexpr uint32_t kAttrFileRequest = 0x0400;
inline constexpr uint32_t kAttrReturnReceiptRequest = 0x0800;
inline constexpr uint32_t kAttrIsReturnReceipt = 0x1000;
inline constexpr uint32_t kAttrAuditRequest = 0x2000;
inline constexpr uint32_t kAttrFileUpdateRequest = 0x4000;
inline constexpr uint32_t kAttrScanned = 0x8000;

// Base kind bits (KindFlags) and the kinds of SetBaseKind.
inline constexpr uint32_t kKindNetmail = 1;
inline constexpr uint32_t kKindEchomail = 2;
inline constexpr uint32_t kKindLocal = 4;
inline constexpr int kBaseKindNetmail = 0;
inline constexpr int kBaseKindEchomail = 1;
inline constexpr int kBaseKindLocal = 2;

// How a base is opened. A read-only base holds its files open for reading
// only, so no path of the program can change a byte of it; the statistics
// scan opens every base so.
enum class BaseAccess { kReadOnly, kReadWrite };

// The buffer size of the kludge line operations (a line holds size - 1
// bytes); kLineBufferSize (msgbase/text_lines.h) is that of text lines.
inline constexpr size_t kKludgeBufferSize = 16384;

// Reads one line of the text in `stream`, from its position up to `end`:
// the line ends at NUL, LF, CR or CR LF (also a CR at the end of one 256-byte
// chunk with an LF at the start of the next); `line` receives at most
// size - 1 of its characters and the rest is skipped. The position is left
// behind the line end. At `end` the line is empty.
void ReadTextLine(MsgStream& stream, uint64_t end, std::string& line, size_t size);

// What every format's base shares and a test can use on its own: the walk
// over the message numbers (from MsgExists and GetHighMsgNum), the text of
// the open message with its line and kludge operations, the address scans
// over the kludge lines, the kind of the base and the last failure.
class MsgBaseCommon {
 public:
  MsgBaseCommon() = default;
  // Releases MsgText.
  virtual ~MsgBaseCommon();
  MsgBaseCommon(const MsgBaseCommon&) = delete;
  MsgBaseCommon& operator=(const MsgBaseCommon&) = delete;

  // --- Navigation. Message numbers are the format's own (file number,
  // Squish UMSGID, JAM number); Current 0 means no current message.
  virtual bool MsgExists(int32_t number) = 0;
  // The highest message number (JAM: one more than the highest).
  virtual int32_t GetHighMsgNum() = 0;
  int32_t GetCurrent();
  // The first existing message numbered `number` or more (0: the first one).
  virtual void Seek(int32_t number);
  virtual void SeekNext();
  virtual void SeekPrev();
  virtual bool HasCurrent();

  // --- Addresses.
  // The addresses from the kludge lines, starting from what the header gives.
  // They read the whole text and leave the text position at its end.
  virtual void GetFromAddress(FidoAddress& address);
  virtual void GetToAddress(FidoAddress& address);
  virtual void GetAddresses(FidoAddress& from, FidoAddress& to);
  // Where the address scans start: what the header gives (the base class:
  // nothing, both cleared).
  virtual void HeaderAddresses(FidoAddress& from, FidoAddress& to);
  // Fills in after the scan of the kludge lines what the format assumes
  // where no value was found (the base class: nothing).
  virtual void CompleteAddresses(FidoAddress& from, FidoAddress& to);
  // The origin and destination the header of the open message carries
  // where the kludge lines of its text give none (the base class: nothing).
  virtual void SetHeaderAddresses(const FidoAddress& from, const FidoAddress& to);
  // Writes the MSGID line (keeping its serial unless `new_id`), and on a
  // netmail base the INTL and FMPT lines.
  virtual void SetFromAddress(const FidoAddress& address, bool new_id);
  // On a netmail base writes the INTL and TOPT lines; elsewhere nothing.
  virtual void SetToAddress(const FidoAddress& address);
  void SetAddresses(const FidoAddress& from, const FidoAddress& to, bool new_id);
  // Applies one kludge line to the origin / destination address.
  void ParseFromKludge(std::string_view line, FidoAddress& address);
  void ParseToKludge(std::string_view line, FidoAddress& address);

  // --- Text lines. A line ends at NUL, LF, CR or CR LF; `line` receives at
  // most size - 1 characters and the rest of a longer line is skipped. At the
  // end of the text the line is empty.
  void ReadLineBuf(std::string& line, size_t size);
  void ReadLine(std::string& line);  // size kLineBufferSize
  // Writes the text (up to its first zero byte, if any) and one CR at the
  // text position, overwriting and extending; nothing behind is removed.
  void WriteLine(std::string_view text);
  bool EndOfText();
  void SetTextPos(uint32_t position);
  uint32_t GetTextPos();
  uint32_t GetTextSize();
  // The text ends at the text position.
  void TruncateText();
  // Raw access to MsgText at the text position; bytes done.
  size_t ReadBlock(void* buffer, size_t count);
  size_t WriteBlock(const void* buffer, size_t count);
  // Writes " * Origin: text (address)", at most 79 characters, with
  // WriteLine at the text position.
  void WriteOrigin(const FidoAddress& address, std::string_view origin);

  // --- Kludge lines. These start from text position 0 and leave it where
  // their last read or write ended. Prefixes are compared byte for byte.
  // Texts end at their first zero byte, if any.
  // Finds the first line beginning with `prefix` (at most size - 1
  // characters of it in `line`); sets KludgeStart/KludgeEnd.
  bool FindKludge(std::string_view prefix, std::string& line, size_t size);
  // The whole line (prefix included), at most 255 characters.
  bool GetKludge(std::string_view prefix, std::string& line);
  // Replaces the line beginning with `prefix` by `line` + CR, else adds it.
  void SetKludge(std::string_view prefix, std::string_view line);
  // Removes the line beginning with `prefix`, if any.
  void DeleteKludge(std::string_view prefix);
  // Inserts `line` + CR at KludgeInsertPos.
  void AddKludge(std::string_view line);
  // Where a new kludge line goes: the start of the first line that is not a
  // kludge and follows a kludge line, else the text size.
  uint32_t KludgeInsertPos();

  // --- The text stream.
  // The text stream of the open message, null when none is open (owned by
  // the base).
  MsgStream* GetTextStream();
  // Replaces MsgText (null: no open message).
  void SetTextStream(std::unique_ptr<MsgStream> stream);
  // Makes MsgText an empty memory stream and returns it: the stream an
  // earlier message held when it was made here (its memory serves again),
  // else a new one.
  MsgStream* StartText();
  // Reading in place, for a walk that only reads the texts: a format that
  // can then loads a message's text without copying it into MsgText, which
  // stays empty; LoadedText gives the text. Only for bases opened read-only.
  void KeepTextInPlace(bool keep) { keep_text_in_place_ = keep && !writable(); }
  bool keeps_text_in_place() const { return keep_text_in_place_; }
  // The text of the message loaded by OpenMsg, as the lines of `lines`:
  // read in place where the format kept it so, else MsgText's bytes (copied
  // into one piece when the stream holds them in several blocks).
  virtual void LoadedText(TextLines& lines);

  // --- The kind of the base.
  void SetKindFlag(uint32_t mask, bool on);
  // Whether all bits of `mask` are set.
  bool TestKindFlag(uint32_t mask);
  // KindFlags := exactly kKindNetmail, kKindEchomail or kKindLocal for the
  // kinds 0, 1, 2.
  void SetBaseKind(int kind);

  // The last failure (kNone when none since ClearError).
  MsgError GetError() const { return error_; }
  // The system's error number behind a failure of Open (ENOENT, EACCES, ...;
  // EAGAIN for a file another program holds locked); 0 when the failure is
  // the format's own (a file of the base missing or damaged).
  int GetSystemError() const { return system_error_; }
  void ClearError() {
    error_ = MsgError::kNone;
    system_error_ = 0;
  }
  bool IsOpen() const { return open_; }
  const std::string& GetPath() const { return path_; }
  // Makes `number` Current whether or not such a message exists.
  void SetCurrentForTest(int32_t number) { current_ = number; }
  // Whether the message is marked read (the base class: never).
  virtual bool IsRead();
  virtual void SetRead(bool read);

 protected:
  // Whether the base was opened for writing (Create, or Open kReadWrite).
  bool writable() const { return access_ == BaseAccess::kReadWrite; }
  void SetAccess(BaseAccess access) { access_ = access; }
  void SetError(MsgError error) { error_ = error; }
  void SetSystemError(int system_error) { system_error_ = system_error; }
  void SetOpen(bool open) { open_ = open; }
  void SetCurrent(int32_t number) { current_ = number; }
  void SetPath(std::string_view path) { path_ = std::string(path); }

  uint32_t kludge_start_ = 0;  // start of the line last found by FindKludge
  uint32_t kludge_end_ = 0;    // just behind that line and its terminator

 private:
  // Replaces the bytes from `start` to `end` of the text by `inserted`; the
  // text behind moves along. The text position is left at the end.
  void ReplaceText(uint32_t start, uint32_t end, std::string_view inserted);

  MsgError error_ = MsgError::kNone;
  int system_error_ = 0;
  BaseAccess access_ = BaseAccess::kReadOnly;
  bool open_ = false;
  uint32_t kind_flags_ = 0;
  int32_t current_ = 0;
  std::unique_ptr<MsgStream> msg_text_;
  // Whether MsgText was made by StartText; such a stream is kept emptied in
  // `spare_text_` when MsgText is replaced.
  bool text_reusable_ = false;
  std::unique_ptr<MsgStream> spare_text_;
  bool keep_text_in_place_ = false;
  std::string gathered_text_;  // LoadedText's copy of a text in blocks
  std::string path_;
};

// The class each format derives its final class from: opening, the open
// message and its header fields, storing.
class MsgBase : public MsgBaseCommon {
 public:
  // Each format's destructor also closes its files.
  ~MsgBase() override;

  // --- The base.
  // Opens an existing base; false with GetError set when it cannot.
  bool Open(std::string_view path, BaseAccess access = BaseAccess::kReadOnly);
  // Creates an empty base (and missing directories) and opens it for
  // reading and writing.
  bool Create(std::string_view path);
  virtual bool Exists(std::string_view path) = 0;
  virtual void Close() = 0;
  virtual uint32_t GetPosition() = 0;
  virtual void SetPosition(uint32_t position) = 0;
  virtual uint32_t GetMsgCount() = 0;

  // --- The open message.
  // Loads header and whole text of message Current into MsgText.
  virtual bool OpenMsg() = 0;
  // Loads the header and only the leading kludge lines.
  virtual bool OpenMsgHeader() = 0;
  // Releases the open message; false when none was open.
  virtual bool CloseMsg() = 0;

  // --- Header fields.
  virtual std::string GetFrom() = 0;
  virtual std::string GetTo() = 0;
  virtual std::string GetSubject() = 0;
  // The same fields as views of the base's copy of the header, valid until
  // another message is loaded or a field is set (the base class: copies of
  // the fields, kept here).
  virtual std::string_view FromView();
  virtual std::string_view ToView();
  virtual std::string_view SubjectView();
  virtual void SetFrom(std::string_view name) = 0;
  virtual void SetTo(std::string_view name) = 0;
  virtual void SetSubject(std::string_view subject) = 0;
  virtual bool TestAttr(uint32_t generic_bit) = 0;
  virtual void SetAttr(uint32_t generic_bit, bool on) = 0;
  virtual void GetWritten(MsgDateTime& date_time) = 0;
  virtual void GetArrived(MsgDateTime& date_time) = 0;
  virtual void SetWritten(const MsgDateTime& date_time) = 0;
  virtual void SetArrived(const MsgDateTime& date_time) = 0;

  // --- Write side.
  // Starts a new message numbered after the last one; it becomes Current
  // and the open message.
  virtual bool CreateNewMsg() = 0;
  // Stores header and text of the open message / only its header.
  virtual bool WriteMsg() = 0;
  virtual bool WriteHeader() = 0;
  virtual bool DeleteMsg() = 0;
  virtual uint32_t GetLastRead(uint32_t user) = 0;
  virtual void SetLastRead(uint32_t user, uint32_t value) = 0;
  // What storing a new message may change in place and in size, kept
  // before it so that a writer can take a failed store back byte for byte
  // (the base class: nothing).
  virtual std::vector<FileSnapshot> KeepBeforeAppend();

 protected:
  // What Open and Create do in each format.
  virtual bool OpenFiles(std::string_view path, BaseAccess access) = 0;
  virtual bool CreateFiles(std::string_view path) = 0;

 private:
  std::string from_view_;  // the base class's FromView, ToView and SubjectView
  std::string to_view_;
  std::string subject_view_;
};

// Constructs an unopened base of the id's kind, its files opened through
// `fs`; false (and `base` empty) for kOther and for SMB (read through its
// reader only).
bool CreateMsgBase(std::string_view base_id, std::unique_ptr<MsgBase>& base,
                   FileSystem& fs = DiskFileSystem());
// The same for an id split already; null for kOther.
std::unique_ptr<MsgBase> CreateMsgBase(const BaseId& id, FileSystem& fs = DiskFileSystem());
// Constructs the base and opens it. False with `base` empty, and `error`
// (when given) set, when the kind is unknown (MsgError::kUnknownBaseKind)
// or Open fails (the base's GetError).
bool OpenMsgBase(std::string_view base_id, std::unique_ptr<MsgBase>& base,
                 BaseAccess access = BaseAccess::kReadOnly, MsgError* error = nullptr,
                 FileSystem& fs = DiskFileSystem());
// Closes and destroys the base; false when `base` is empty.
bool CloseMsgBase(std::unique_ptr<MsgBase>& base);
// Destroys the base without calling Close first; false when empty.
bool DisposeMsgBase(std::unique_ptr<MsgBase>& base);
// Whether the failure means that the base does not exist: its main file (or
// its directory) is not there. Areas come and go, so this is no fault.
bool IsMissingBase(MsgError error, int system_error);

// FileSystem::Open for a file of a base; when it fails, `system_error`
// receives the system's error number (EAGAIN when another program holds it
// locked).
std::unique_ptr<File> OpenBaseFile(FileSystem& fs, std::string_view name, FileAccess access,
                                   FileSharing sharing, int& system_error);

// Unopened bases of each format (msgbase/fido_msg_base.cc, squish_base.cc,
// jam_base.cc), whose files are opened through `fs`.
std::unique_ptr<MsgBase> NewFidoMsgBase(FileSystem& fs = DiskFileSystem());
std::unique_ptr<MsgBase> NewSquishBase(FileSystem& fs = DiskFileSystem());
std::unique_ptr<MsgBase> NewJamBase(FileSystem& fs = DiskFileSystem());

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_MSG_BASE_H_
