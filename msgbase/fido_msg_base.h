// The Fido *.MSG message base: a directory of numbered message files.
#ifndef ZENDRA_MSGBASE_FIDO_MSG_BASE_H_
#define ZENDRA_MSGBASE_FIDO_MSG_BASE_H_

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "msgbase/fido_msg_format.h"
#include "msgbase/msg_base.h"
#include "msgbase/msg_reader.h"
#include "msgbase/msg_writer.h"
#include "util/file_system.h"

namespace zendra {

// The set of messages is read from the directory at Open (or Create) and
// not re-read until the next Open. One message file is open at a time, from
// OpenMsg to CloseMsg.
class FidoMsgBase final : public MsgBase {
 public:
  // Open's failure when the base is not there, and a store's that has no
  // code of its own (msgbase/format_writer.h).
  static constexpr MsgError kMissingBase = MsgError::kFidoNoDirectory;
  static constexpr MsgError kWriteError = MsgError::kFidoWrite;

  // The files of the base are opened through `fs`.
  explicit FidoMsgBase(FileSystem& fs = DiskFileSystem());
  ~FidoMsgBase() override;

  bool Exists(std::string_view path) override;
  void Close() override;

  bool MsgExists(int32_t number) override;
  // Walk over the present numbers only: nothing at or above
  // fido_msg::kMaxMessages can be read, however high the highest number is.
  void SeekNext() override;
  void SeekPrev() override;
  uint32_t GetPosition() override;
  void SetPosition(uint32_t position) override;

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
  // Read in place: the text as it lies in the bytes read from the file.
  void LoadedText(TextLines& lines) override;
  // Net and node from the header, then the kludge lines; zone 2 when no
  // zone is known.
  void GetFromAddress(FidoAddress& address) override;
  void GetToAddress(FidoAddress& address) override;
  void GetAddresses(FidoAddress& from, FidoAddress& to) override;
  // Net and node of both addresses are header fields.
  void HeaderAddresses(FidoAddress& from, FidoAddress& to) override;
  // Zone 2 where no zone is known.
  void CompleteAddresses(FidoAddress& from, FidoAddress& to) override;
  void SetHeaderAddresses(const FidoAddress& from, const FidoAddress& to) override;
  void SetFrom(std::string_view name) override;
  void SetTo(std::string_view name) override;
  void SetSubject(std::string_view subject) override;
  void SetFromAddress(const FidoAddress& address, bool new_id) override;
  void SetToAddress(const FidoAddress& address) override;

  bool TestAttr(uint32_t generic_bit) override;
  void SetAttr(uint32_t generic_bit, bool on) override;
  // From the date text; the written stamp is not consulted.
  void GetWritten(MsgDateTime& date_time) override;
  void GetArrived(MsgDateTime& date_time) override;
  void SetWritten(const MsgDateTime& date_time) override;
  void SetArrived(const MsgDateTime& date_time) override;
  bool WriteMsg() override;
  bool WriteHeader() override;

  bool CreateNewMsg() override;
  bool DeleteMsg() override;
  uint32_t GetLastRead(uint32_t user) override;
  void SetLastRead(uint32_t user, uint32_t value) override;
  bool IsRead() override;
  void SetRead(bool read) override;

  // Header bit for a generic attribute bit; 0 when it cannot be mapped.
  static uint16_t HeaderAttribute(uint32_t generic_bit);

 protected:
  bool OpenFiles(std::string_view path, BaseAccess access) override;
  bool CreateFiles(std::string_view path) override;

 private:
  FileSystem& fs_;
  // Sets the path (with a separator at the end) and the name used for the
  // files; false for an empty path.
  bool SetBasePath(std::string_view path);
  // Stores the new open message as the file of the next free number.
  bool StoreNewMessage(MsgStream& text);
  // Lists the directory into present_.
  void ScanDirectory();
  // The name the program gives the file of message `number`.
  static std::string CanonicalName(int32_t number);
  // The file name of message `number` as found on disk.
  std::string MessageFileName(int32_t number) const;
  // Opens the file of message Current and reads its header, with
  // `whole_file` also its text into MsgText (else MsgText is empty); false
  // (with the error set) when it does not exist, cannot be opened or read,
  // or is shorter than a header.
  bool OpenMessageFile(bool whole_file);
  uint16_t HeaderWord(size_t offset) const;
  void SetHeaderWord(size_t offset, uint16_t value);
  std::string_view HeaderText(size_t offset, size_t size) const;
  void SetHeaderText(size_t offset, size_t size, std::string_view text);

  std::bitset<fido_msg::kMaxMessages> present_;
  uint32_t present_count_ = 0;
  int32_t high_number_ = 0;
  // Names of message files that are not spelt "<number>.MSG" as the program
  // would spell them (lower-case names, leading zeros).
  std::unordered_map<int32_t, std::string> file_names_;
  // The directory as it exists on disk, with a trailing separator.
  std::string directory_;
  std::unique_ptr<MsgStream> msg_file_;
  bool is_new_ = false;  // the open message is new and not stored yet
  std::array<unsigned char, fido_msg::kHeaderSize> header_{};
  // The bytes of the message file being opened, kept for the next one up to
  // kKeptReadBuffer bytes.
  static constexpr size_t kKeptReadBuffer = 65536;
  std::string file_bytes_;
  // The text of the message loaded in place, in `file_bytes_`.
  bool loaded_in_place_ = false;
  std::string_view text_in_place_;
};

// The format's reader and writer of the base at `path`, as OpenMsgReader
// and OpenMsgWriter give them (fido_msg_read.cc, fido_msg_write.cc).
std::unique_ptr<MsgReader> OpenFidoMsgReader(const std::string& path, MsgError& error,
                                             int& system_error, FileSystem& fs);
std::unique_ptr<MsgWriter> OpenFidoMsgWriter(const std::string& path, AreaKind kind,
                                             MsgError& error, FileSystem& fs);
// Posting's writer of the *.MSG area at `path` (fido_msg_write.cc), which
// writes each message file whole under a hidden temporary name and links it
// to its number, never 1 (1.msg is the tossers' high-water mark); it creates
// the directory when it is missing. It works on the disk whatever `fs` is.
std::unique_ptr<MsgWriter> OpenFidoMsgPostWriter(const std::string& path, MsgError& error,
                                                 FileSystem& fs);

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_FIDO_MSG_BASE_H_
