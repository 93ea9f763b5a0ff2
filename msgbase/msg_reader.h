// The reading side of a message base as the statistics scan sees it: a walk
// over the messages in number order, the header fields and the text lines of
// the current message, and one error that sticks. The three formats stay
// behind it; a base opened through it is opened read-only, so nothing done
// through a reader can change a byte of the base.
#ifndef ZENDRA_MSGBASE_MSG_READER_H_
#define ZENDRA_MSGBASE_MSG_READER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "msgbase/base_id.h"
#include "msgbase/fido_address.h"
#include "msgbase/msg_date_time.h"
#include "msgbase/msg_error.h"
#include "msgbase/text_lines.h"
#include "util/file_system.h"

namespace zendra {

class MsgReader {
 public:
  virtual ~MsgReader() = default;

  // --- The walk. Numbers are the format's own (file number, Squish UMSGID,
  // JAM number).
  // The highest message number (JAM: one more than the highest).
  virtual int32_t HighNumber() = 0;
  // Makes the first message numbered `number` or more current (0: the first
  // message of the base).
  virtual void Seek(int32_t number) = 0;
  virtual void Next() = 0;
  // Whether a message is current; false behind the last one.
  virtual bool Valid() = 0;
  // The number of the current message.
  virtual int32_t Number() = 0;

  // --- The current message.
  // Reads its header and text. False when it is damaged or cannot be read
  // (error() tells why); the walk goes on with Next.
  virtual bool Load() = 0;
  // The fields of the message last loaded, valid until the next Load, Seek
  // or Next.
  virtual std::string_view From() = 0;
  virtual std::string_view To() = 0;
  virtual std::string_view Subject() = 0;
  virtual MsgDateTime Written() = 0;
  virtual MsgDateTime Arrived() = 0;
  // Both, where the caller has them: a walk over every message reads them
  // field by field as they were stored.
  virtual void Dates(MsgDateTime& written, MsgDateTime& arrived) = 0;
  // The size of its text in bytes, kludge lines included.
  uint32_t TextSize() const { return static_cast<uint32_t>(text_.size()); }
  // The next line of the text, from its start after Load: at most
  // kLineBufferSize - 1 characters of it, the rest skipped (kludge lines
  // included, as stored). False at the end of the text. The view is read in
  // place, valid while the message stays loaded.
  bool NextLine(std::string_view& line) { return text_.Next(line, kLineBufferSize - 1); }
  bool NextLine(std::string& line) { return text_.Next(line, kLineBufferSize - 1); }
  // Back to the first line.
  void Rewind() { text_.Rewind(); }
  // The text as it lies in memory, for walks of their own over it.
  const TextLines& text_lines() const { return text_; }
  // Calls take(line) for every line of the text, as NextLine gives them
  // from the start, in one walk.
  template <typename Take>
  void ForEachLine(Take&& take) const {
    text_.ForEach(kLineBufferSize - 1, take);
  }
  // The addresses are gathered over the lines: they start as
  // HeaderAddresses gives them, each line goes through ParseFromKludgeLine
  // and ParseToKludgeLine (msgbase/kludge_line.h), and CompleteAddresses
  // ends them. Addresses() does it all in a pass of its own and rewinds.
  virtual void HeaderAddresses(FidoAddress& from, FidoAddress& to) = 0;
  virtual void CompleteAddresses(FidoAddress& from, FidoAddress& to) = 0;
  void Addresses(FidoAddress& from, FidoAddress& to);

  // The first failure since the base was opened; kNone when none.
  virtual MsgError error() const = 0;

 protected:
  // Where Load puts the text of the message: the lines read in place.
  TextLines& text() { return text_; }

 private:
  TextLines text_;
};

// Opens the base of `base_id` (a format letter and the path, see
// msgbase/msg_base.h) for reading, its files through `fs`. Null, with
// `error` set, when the id names no known format or the base cannot be
// opened (missing, damaged beyond reading, or write-locked by another
// process).
std::unique_ptr<MsgReader> OpenMsgReader(std::string_view base_id, MsgError& error,
                                         FileSystem& fs = DiskFileSystem());
// The same for an id split already; `system_error` receives the system's
// error number behind a failure (see MsgBase::GetSystemError), 0 for none.
std::unique_ptr<MsgReader> OpenMsgReader(const BaseId& id, MsgError& error, int& system_error,
                                         FileSystem& fs = DiskFileSystem());

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_MSG_READER_H_
