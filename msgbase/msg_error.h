// Why a message base operation failed: one code for every format, kept by
// the base (MsgBase::GetError), by the reader and writer interfaces and by
// OpenMsgBase. The values are those the program has always shown (in hex)
// for its failures, grouped by format.
#ifndef ZENDRA_MSGBASE_MSG_ERROR_H_
#define ZENDRA_MSGBASE_MSG_ERROR_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "util/lang_table.h"

namespace zendra {

enum class MsgError : uint32_t {
  kNone = 0,
  kUnknownBaseKind = 0x100,  // a base id of no known format

  kFidoNoDirectory = 0x1000,      // Open: no such directory
  kFidoNoMessage = 0x1001,        // OpenMsg: no message Current
  kFidoOpenFile = 0x1002,         // OpenMsg: the file cannot be opened or read
  kFidoNotOpen = 0x1003,          // CloseMsg: no open message
  kFidoWrite = 0x1004,            // a message file cannot be written
  kFidoCreateDirectory = 0x1005,  // posting: the directory cannot be created
  kFidoNotWritable = 0x1006,      // posting: no file can be made in the directory
  kFidoNoNumber = 0x1007,         // posting: no free number for the message file

  kJamNoHeaderFile = 0x2000,
  kJamNoIndexFile = 0x2001,
  kJamNoTextFile = 0x2002,
  kJamOpenHeaderFile = 0x2003,
  kJamOpenIndexFile = 0x2004,
  kJamOpenTextFile = 0x2005,
  kJamIndexIo = 0x2006,          // seek or read in .JDX/.JHR
  kJamBadHeaderOffset = 0x2007,  // deleted or beyond .JHR
  kJamBadTextOffset = 0x2008,
  // Storing failed: no write lock (another process reads or writes the
  // base, or its files are read-only), or a write failed.
  kJamWrite = 0x2009,
  kJamCreateHeaderFile = 0x200A,
  kJamCreateIndexFile = 0x200B,
  kJamCreateTextFile = 0x200C,
  kJamNoLastReadFile = 0x200D,
  kJamLastReadFile = 0x200F,   // cannot be opened or created
  kJamDamagedHeader = 0x2010,  // for writing: the header block is cut or not JAM's

  kSquishNoDataFile = 0x3000,
  kSquishNoIndexFile = 0x3001,
  kSquishOpenDataFile = 0x3002,
  kSquishOpenIndexFile = 0x3003,
  kSquishBadFrame = 0x3007,  // wrong id or type, huge control info
  kSquishFrameIo = 0x3008,   // frame header seek/read, offset 0
  kSquishCreateDataFile = 0x3009,
  kSquishCreateIndexFile = 0x300A,
  kSquishLocked = 0x300B,         // no exclusive lock (or read-only files)
  kSquishWrite = 0x300C,          // a write or a frame chain failed
  kSquishDamagedHeader = 0x300D,  // for writing: the base header is not Squish's

  kSmbNoHeaderFile = 0x4000,
  kSmbNoIndexFile = 0x4001,
  kSmbNoTextFile = 0x4002,
  kSmbOpenHeaderFile = 0x4003,
  kSmbOpenIndexFile = 0x4004,
  kSmbOpenTextFile = 0x4005,
  kSmbBadStatus = 0x4006,    // the .shd's status block is cut or not SMB's
  kSmbLocked = 0x4007,       // a .lock file: the base is being packed or repaired
  kSmbBadHeader = 0x4008,    // a message header: offset, signature or fields
  kSmbBadText = 0x4009,      // a data field beyond the .sdt, or its LZH text damaged
  kSmbNotWritable = 0x400A,  // posting: the program does not write SMB bases

  kNewsNoDirectory = 0x5000,        // Open: the newsgroup directory cannot be listed
  kNewsArticleUnreadable = 0x5001,  // an article file cannot be read

  kNntpNoArticle = 0x5100,  // a news server did not give an article it listed
};

// The language text that says what is wrong, in a few words of the
// format's own terms ("no .jhr file", "header damaged"), for messages that
// name the base (util/lang_texts.h).
int32_t MsgErrorText(MsgError error);
// Its words in `lang`.
const std::string& MsgErrorReason(MsgError error, const LangTable& lang);
// The same words in English, for the messages of posting that are formed
// without the language table (msgbase/base_append.cc).
std::string_view MsgErrorReason(MsgError error);

// Why a base did not open, in words: the system's reason ("Permission
// denied") where there is one (a base another program holds locked says
// so), else the format's own ("no .sqi file").
std::string OpenFailureReason(MsgError error, int system_error, const LangTable& lang);

// The code in hex, as the program shows it ("0x3002").
inline std::ostream& operator<<(std::ostream& out, MsgError error) {
  std::ios_base::fmtflags flags = out.flags();
  out << "0x" << std::hex << static_cast<uint32_t>(error);
  out.flags(flags);
  return out;
}

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_MSG_ERROR_H_
