// Base ids and the module functions that make, open and close bases.
#include <errno.h>
#include <string.h>

#include "msgbase/msg_base.h"

namespace zendra {

namespace {

// Per thread: areas are opened on several threads at once.
thread_local MsgError last_open_error = MsgError::kNone;
thread_local int last_open_system_error = 0;

}  // namespace

BaseId SplitBaseId(std::string_view base_id) {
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
      default:
        break;
    }
  }
  return {kind, std::string(kind == BaseKind::kOther ? base_id : base_id.substr(1))};
}

std::unique_ptr<MsgBase> CreateMsgBase(const BaseId& id) {
  switch (id.format) {
    case BaseKind::kFidoMsg:
      return NewFidoMsgBase();
    case BaseKind::kSquish:
      return NewSquishBase();
    case BaseKind::kJam:
      return NewJamBase();
    case BaseKind::kOther:
      break;
  }
  return nullptr;
}

bool CreateMsgBase(std::string_view base_id, std::unique_ptr<MsgBase>& base) {
  base = CreateMsgBase(SplitBaseId(base_id));
  return base != nullptr;
}

bool OpenMsgBase(std::string_view base_id, std::unique_ptr<MsgBase>& base, BaseAccess access) {
  base.reset();
  last_open_error = MsgError::kUnknownBaseKind;
  last_open_system_error = 0;
  const BaseId id = SplitBaseId(base_id);
  base = CreateMsgBase(id);
  if (base == nullptr) return false;
  if (!base->Open(id.path, access)) {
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
         error == MsgError::kJamNoHeaderFile;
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
