/*
 * Puts a MsgError code into words for the user, in the program's language or in plain English. Two
 * switches run in parallel: one maps a code to a language text id, which is then looked up in a
 * LangTable, the other maps it straight to a fixed English phrase. For a base that did not open, a
 * system error number takes precedence and the code's own text is the fallback. Nothing here keeps
 * state, so calls may come in any order. A new MsgError value needs a case in both switches, or it
 * is reported as unknown.
 */
#include "msgbase/msg_error.h"

#include <cerrno>
#include <cstring>

#include "util/lang_texts.h"

namespace zendra {

// Returns only the id; the words come from the table in MsgErrorReason. The switch has no default,
// so a compiler that checks enum switches can warn when a new code is not handled. kNone has a
// text as well, so callers need not test for success first.
int32_t MsgErrorText(MsgError error) {
  switch (error) {
    case MsgError::kNone:
      return kLangMsgErrorNone;
    case MsgError::kUnknownBaseKind:
      return kLangMsgErrorUnknownBaseKind;
    case MsgError::kFidoNoDirectory:
      return kLangMsgErrorFidoNoDirectory;
    case MsgError::kFidoNoMessage:
      return kLangMsgErrorFidoNoMessage;
    case MsgError::kFidoOpenFile:
      return kLangMsgErrorFidoOpenFile;
    case MsgError::kFidoNotOpen:
      return kLangMsgErrorFidoNotOpen;
    case MsgError::kFidoWrite:
      return kLangMsgErrorFidoWrite;
    case MsgError::kFidoCreateDirectory:
      return kLangMsgErrorFidoCreateDirectory;
    case MsgError::kFidoNotWritable:
      return kLangMsgErrorFidoNotWritable;
    case MsgError::kFidoNoNumber:
      return kLangMsgErrorFidoNoNumber;
    case MsgError::kJamNoHeaderFile:
      return kLangMsgErrorJamNoHeaderFile;
    case MsgError::kJamNoIndexFile:
      return kLangMsgErrorJamNoIndexFile;
    case MsgError::kJamNoTextFile:
      return kLangMsgErrorJamNoTextFile;
    case MsgError::kJamOpenHeaderFile:
      return kLangMsgErrorJamOpenHeaderFile;
    case MsgError::kJamOpenIndexFile:
      return kLangMsgErrorJamOpenIndexFile;
    case MsgError::kJamOpenTextFile:
      return kLangMsgErrorJamOpenTextFile;
    case MsgError::kJamIndexIo:
      return kLangMsgErrorJamIndexIo;
    case MsgError::kJamBadHeaderOffset:
      return kLangMsgErrorJamBadHeaderOffset;
    case MsgError::kJamBadTextOffset:
      return kLangMsgErrorJamBadTextOffset;
    // Both formats share one text id, so its wording must not name JAM or Squish files.
    case MsgError::kJamWrite:
    case MsgError::kSquishWrite:
      return kLangMsgErrorBaseWrite;
    case MsgError::kNntpNoArticle:
      return kLangMsgErrorNntpNoArticle;
    case MsgError::kJamCreateHeaderFile:
      return kLangMsgErrorJamCreateHeaderFile;
    case MsgError::kJamCreateIndexFile:
      return kLangMsgErrorJamCreateIndexFile;
    case MsgError::kJamCreateTextFile:
      return kLangMsgErrorJamCreateTextFile;
    case MsgError::kJamNoLastReadFile:
      return kLangMsgErrorJamNoLastReadFile;
    case MsgError::kJamLastReadFile:
      return kLangMsgErrorJamLastReadFile;
    case MsgError::kJamDamagedHeader:
      return kLangMsgErrorJamDamagedHeader;
    case MsgError::kSquishNoDataFile:
      return kLangMsgErrorSquishNoDataFile;
    case MsgError::kSquishNoIndexFile:
      return kLangMsgErrorSquishNoIndexFile;
    case MsgError::kSquishOpenDataFile:
      return kLangMsgErrorSquishOpenDataFile;
    case MsgError::kSquishOpenIndexFile:
      return kLangMsgErrorSquishOpenIndexFile;
    case MsgError::kSquishBadFrame:
      return kLangMsgErrorSquishBadFrame;
    case MsgError::kSquishFrameIo:
      return kLangMsgErrorSquishFrameIo;
    case MsgError::kSquishCreateDataFile:
      return kLangMsgErrorSquishCreateDataFile;
    case MsgError::kSquishCreateIndexFile:
      return kLangMsgErrorSquishCreateIndexFile;
    // The same id that OpenFailureReason uses for EAGAIN, so a lock reads the same whether the
    // base or the system noticed it.
    case MsgError::kSquishLocked:
      return kLangMsgErrorLocked;
    // Shares the id of kJamDamagedHeader despite its name; a translation that mentions JAM would
    // be wrong for Squish bases.
    case MsgError::kSquishDamagedHeader:
      return kLangMsgErrorJamDamagedHeader;
    case MsgError::kSmbNoHeaderFile:
      return kLangMsgErrorSmbNoHeaderFile;
    case MsgError::kSmbNoIndexFile:
      return kLangMsgErrorSmbNoIndexFile;
    case MsgError::kSmbNoTextFile:
      return kLangMsgErrorSmbNoTextFile;
    case MsgError::kSmbOpenHeaderFile:
      return kLangMsgErrorSmbOpenHeaderFile;
    case MsgError::kSmbOpenIndexFile:
      return kLangMsgErrorSmbOpenIndexFile;
    case MsgError::kSmbOpenTextFile:
      return kLangMsgErrorSmbOpenTextFile;
    case MsgError::kSmbBadStatus:
      return kLangMsgErrorSmbBadStatus;
    case MsgError::kSmbLocked:
      return kLangMsgErrorSmbLocked;
    case MsgError::kSmbNotWritable:
      return kLangMsgErrorSmbNotWritable;
    case MsgError::kNewsNoDirectory:
      return kLangMsgErrorNewsNoDirectory;
    case MsgError::kNewsArticleUnreadable:
      return kLangMsgErrorNewsArticleUnreadable;
    // This case and the next reuse the JAM ids for a damaged header and a damaged text. Changing
    // either text changes what users of both formats see.
    case MsgError::kSmbBadHeader:
      return kLangMsgErrorJamBadHeaderOffset;
    case MsgError::kSmbBadText:
      return kLangMsgErrorJamBadTextOffset;
  }
  // Reached only by a value that matches no enumerator, such as a number cast to MsgError.
  return kLangMsgErrorUnknown;
}

// Passes on the reference that LangText gives and makes no copy, so a caller that needs the words
// independently of the table must copy them.
const std::string& MsgErrorReason(MsgError error, const LangTable& lang) {
  return lang.LangText(MsgErrorText(error));
}

// Tries three sources from the most specific to the least: the lock text, the system's message,
// then the text of `error`. `error` is ignored whenever system_error is not 0. The result is a
// string of its own, tied neither to the table nor to the local buffer.
std::string OpenFailureReason(MsgError error, int system_error, const LangTable& lang) {
  // Must come before the general case: EAGAIN is what a lock attempt that does not wait reports,
  // and the system's words for it speak of a temporarily unavailable resource, not of a lock.
  if (system_error == EAGAIN) return lang.LangText(kLangMsgErrorLocked);
  if (system_error != 0) {
    char buffer[256];
    // Relies on the GNU form of strerror_r, which returns a pointer to the message. That may be a
    // fixed string instead of `buffer`, so the returned pointer has to be used, and it is copied
    // into the result before `buffer` goes away. These words come from the system, not from
    // `lang`.
    return strerror_r(system_error, buffer, sizeof buffer);
  }
  return MsgErrorReason(error, lang);
}

// Needs no table: the views point at string literals, which live as long as the program, so they
// can be kept freely. Keep the phrases in step with the language texts chosen by MsgErrorText.
std::string_view MsgErrorReason(MsgError error) {
  switch (error) {
    case MsgError::kNone:
      return "no error";
    case MsgError::kUnknownBaseKind:
      return "no known base type";
    case MsgError::kFidoNoDirectory:
      return "no such directory";
    case MsgError::kFidoNoMessage:
      return "no such message";
    case MsgError::kFidoOpenFile:
      return "a message file cannot be read";
    case MsgError::kFidoNotOpen:
      return "no message open";
    case MsgError::kFidoWrite:
      return "a message file cannot be written";
    case MsgError::kFidoCreateDirectory:
      return "the directory cannot be created";
    case MsgError::kFidoNotWritable:
      return "the area is not writable";
    case MsgError::kFidoNoNumber:
      return "the message could not be named";
    case MsgError::kJamNoHeaderFile:
      return "no .jhr file";
    case MsgError::kJamNoIndexFile:
      return "no .jdx file";
    case MsgError::kJamNoTextFile:
      return "no .jdt file";
    case MsgError::kJamOpenHeaderFile:
      return "the .jhr file cannot be opened";
    case MsgError::kJamOpenIndexFile:
      return "the .jdx file cannot be opened";
    case MsgError::kJamOpenTextFile:
      return "the .jdt file cannot be opened";
    // Also stands for a failed seek or read in the .jhr file, so this phrase does not prove that
    // the .jdx file is the bad one.
    case MsgError::kJamIndexIo:
      return "index damaged";
    case MsgError::kJamBadHeaderOffset:
      return "message header damaged";
    case MsgError::kJamBadTextOffset:
      return "message text damaged";
    case MsgError::kJamWrite:
      return "the base cannot be written";
    case MsgError::kNntpNoArticle:
      return "the server did not give the article";
    case MsgError::kJamCreateHeaderFile:
      return "the .jhr file cannot be created";
    case MsgError::kJamCreateIndexFile:
      return "the .jdx file cannot be created";
    case MsgError::kJamCreateTextFile:
      return "the .jdt file cannot be created";
    case MsgError::kJamNoLastReadFile:
      return "no .jlr file";
    case MsgError::kJamLastReadFile:
      return "the .jlr file cannot be opened";
    case MsgError::kJamDamagedHeader:
      return "header damaged";
    case MsgError::kSquishNoDataFile:
      return "no .sqd file";
    case MsgError::kSquishNoIndexFile:
      return "no .sqi file";
    // One code covers two causes, hence the double wording; with a system error number at hand
    // OpenFailureReason can be more exact.
    case MsgError::kSquishOpenDataFile:
      return "the .sqd file cannot be opened or is too short";
    case MsgError::kSquishOpenIndexFile:
      return "the .sqi file cannot be opened";
    case MsgError::kSquishBadFrame:
      return "frame damaged";
    case MsgError::kSquishFrameIo:
      return "frame chain damaged";
    case MsgError::kSquishCreateDataFile:
      return "the .sqd file cannot be created";
    case MsgError::kSquishCreateIndexFile:
      return "the .sqi file cannot be created";
    case MsgError::kSquishLocked:
      return "locked by another program";
    case MsgError::kSquishDamagedHeader:
      return "header damaged";
    case MsgError::kSquishWrite:
      return "the base cannot be written";
    case MsgError::kSmbNoHeaderFile:
      return "no .shd file";
    case MsgError::kSmbNoIndexFile:
      return "no .sid file";
    case MsgError::kSmbNoTextFile:
      return "no .sdt file";
    case MsgError::kSmbOpenHeaderFile:
      return "the .shd file cannot be opened";
    case MsgError::kSmbOpenIndexFile:
      return "the .sid file cannot be opened";
    case MsgError::kSmbOpenTextFile:
      return "the .sdt file cannot be opened";
    case MsgError::kSmbBadStatus:
      return "SMB status block damaged";
    case MsgError::kSmbLocked:
      return "locked for maintenance (.lock file)";
    case MsgError::kSmbBadHeader:
      return "message header damaged";
    case MsgError::kSmbBadText:
      return "message text damaged";
    // The only phrase that also tells the user what to do instead, since posting to such a base
    // cannot succeed on a retry.
    case MsgError::kSmbNotWritable:
      return "SMB bases are read only; post a packet for sbbsecho with postpkt";
    case MsgError::kNewsNoDirectory:
      return "no such newsgroup directory";
    case MsgError::kNewsArticleUnreadable:
      return "an article file cannot be read";
  }
  return "unknown error";
}

}  // namespace zendra
