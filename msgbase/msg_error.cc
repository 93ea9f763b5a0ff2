#include "msgbase/msg_error.h"

namespace zendra {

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
    case MsgError::kJamIndexIo:
      return "index damaged";
    case MsgError::kJamBadHeaderOffset:
      return "message header damaged";
    case MsgError::kJamBadTextOffset:
      return "message text damaged";
    case MsgError::kJamWrite:
      return "the base cannot be written";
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
    case MsgError::kSquishWrite:
      return "the base cannot be written";
    case MsgError::kNewsNoDirectory:
      return "no such newsgroup directory";
    case MsgError::kNewsArticleUnreadable:
      return "an article file cannot be read";
  }
  return "unknown error";
}

}  // namespace zendra
