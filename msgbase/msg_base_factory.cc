// Base ids and the module functions that make, open and close bases.
#include "msgbase/msg_base.h"

#include <errno.h>
#include <string.h>


namespace zendra {

namespace {

// Per thread: areas are opened on several threads at once.
thread_local MsgError last_open_error = MsgError::kNone;
thread_local int last_open_system_error = 0;

}  // namespace

BaseKind SplitBaseId(std::string_view base_id, std::string& path) {
  BaseKind kind = BaseKind::kOther;
  if (!base_id.empty()) {
    // ASCII upper case: the letters are plain ASCII in every code page.
    char letter = base_id.front();
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    switch (letter) {
      case kFidoMsgLetter:
      case kFastEchoMsgLetter:
      case kFidoMsgAnyLetter:
        kind = BaseKind::kFidoMsg;
        break;
      case kSquishLetter:
        kind = BaseKind::kSquish;
        break;
      case kJamLetter:
        kind = BaseKind::kJam;
        break;
      case kNewsSpoolLetter:
        kind = BaseKind::kNewsSpool;
        break;
      default:
        break;
    }
  }
  path = std::string(kind == BaseKind::kOther ? base_id : base_id.substr(1));
  return kind;
}

bool CreateMsgBase(std::string_view base_id, std::unique_ptr<MsgBase>& base) {
  std::string path;
  switch (SplitBaseId(base_id, path)) {
    case BaseKind::kFidoMsg:
      base = NewFidoMsgBase();
      break;
    case BaseKind::kSquish:
      base = NewSquishBase();
      break;
    case BaseKind::kJam:
      base = NewJamBase();
      break;
    case BaseKind::kNewsSpool:  // no MsgBase: read through OpenMsgReader
    case BaseKind::kOther:
      base.reset();
      break;
  }
  return base != nullptr;
}

bool OpenMsgBase(std::string_view base_id, std::unique_ptr<MsgBase>& base, BaseAccess access) {
  base.reset();
  last_open_error = MsgError::kUnknownBaseKind;
  last_open_system_error = 0;
  if (!CreateMsgBase(base_id, base)) return false;
  std::string path;
  SplitBaseId(base_id, path);
  if (!base->Open(path, access)) {
    last_open_error = base->GetError();
    last_open_system_error = base->GetSystemError();
    base.reset();
    return false;
  }
  return true;
}

bool CloseMsgBase(std::unique_ptr<MsgBase>& base) {
  if (base == nullptr) return false;
  base->Close();
  base.reset();
  return true;
}

bool DisposeMsgBase(std::unique_ptr<MsgBase>& base) {
  if (base == nullptr) return false;
  base.reset();
  return true;
}

MsgError LastOpenError() { return last_open_error; }

int LastOpenSystemError() { return last_open_system_error; }

void SetLastOpenError(MsgError error, int system_error) {
  last_open_error = error;
  last_open_system_error = system_error;
}

std::string OpenFailureReason(MsgError error, int system_error) {
  if (system_error == EAGAIN) return "locked by another program";
  if (system_error != 0) {
    char buffer[256];
    return strerror_r(system_error, buffer, sizeof buffer);
  }
  return std::string(MsgErrorReason(error));
}

bool IsMissingBase(MsgError error, int system_error) {
  if (system_error != ENOENT && system_error != ENOTDIR) return false;
  return error == MsgError::kFidoNoDirectory || error == MsgError::kSquishNoDataFile ||
         error == MsgError::kJamNoHeaderFile || error == MsgError::kNewsNoDirectory;
}

std::unique_ptr<File> OpenBaseFile(std::string_view name, FileAccess access, FileSharing sharing,
                                   int& system_error) {
  errno = 0;
  FileStatus status = FileStatus::kOk;
  std::unique_ptr<File> file = File::Open(name, access, sharing, &status);
  if (file != nullptr) return file;
  switch (status) {
    case FileStatus::kLocked:
      system_error = EAGAIN;
      break;
    case FileStatus::kNotFound:
      system_error = ENOENT;
      break;
    default:
      // A name that is no regular file leaves errno as it was.
      system_error = errno != 0 ? errno : EINVAL;
      break;
  }
  return nullptr;
}

}  // namespace zendra
