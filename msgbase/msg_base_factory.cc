// Base ids and the module functions that make, open and close bases.
#include <errno.h>
#include <string.h>

#include <array>

#include "msgbase/fido_msg_base.h"
#include "msgbase/jam_base.h"
#include "msgbase/msg_base.h"
#include "msgbase/msg_reader.h"
#include "msgbase/msg_writer.h"
#include "msgbase/news_spool_reader.h"
#include "msgbase/smb_reader.h"
#include "msgbase/squish_base.h"

namespace zendra {

namespace {

// The program reads Synchronet's bases and news spools and never writes
// them: posting there goes by packet into sbbsecho's inbound, or to the
// news server.
std::unique_ptr<MsgWriter> RefuseReadOnlyWriter(const std::string& /*path*/, AreaKind /*kind*/,
                                                MsgError& error, FileSystem& /*fs*/) {
  error = MsgError::kSmbNotWritable;
  return nullptr;
}

std::unique_ptr<MsgReader> OpenNewsSpoolReader(const std::string& path, MsgError& error,
                                               int& system_error, FileSystem& fs) {
  return NewsSpoolReader::Open(path, error, system_error, fs);
}

// What the factory knows of each format; a new format adds its row.
struct BaseFormat {
  BaseKind kind;
  // An unopened base; null for a format read through its reader alone.
  std::unique_ptr<MsgBase> (*make)(FileSystem& fs);
  // Its reader, read-only and reading in place.
  std::unique_ptr<MsgReader> (*open_reader)(const std::string& path, MsgError& error,
                                            int& system_error, FileSystem& fs);
  // Its writer, which creates the base where it is missing.
  std::unique_ptr<MsgWriter> (*open_writer)(const std::string& path, AreaKind kind, MsgError& error,
                                            FileSystem& fs);
  // Open's failure when the base's main file (or directory) is not there.
  MsgError missing;
  MsgError write_error;  // a store that failed without a code of its own
  // Create's failures (kNone in the slots left).
  std::array<MsgError, 3> create_errors;
  // Posting's writer where the format has one of its own, else null for
  // the base's writer (OpenMsgWriter).
  std::unique_ptr<MsgWriter> (*open_post_writer)(const std::string& path, MsgError& error,
                                                 FileSystem& fs);
  // The locks on the base's files for posting's wait; null when it has none.
  BaseLock (*lock_state)(const std::string& path, FileSystem& fs);
};

const BaseFormat kFormats[] = {
    {BaseKind::kFidoMsg,
     NewFidoMsgBase,
     OpenFidoMsgReader,
     OpenFidoMsgWriter,
     FidoMsgBase::kMissingBase,
     FidoMsgBase::kWriteError,
     {},
     OpenFidoMsgPostWriter,
     nullptr},
    {BaseKind::kSquish,
     NewSquishBase,
     OpenSquishReader,
     OpenSquishWriter,
     SquishBase::kMissingBase,
     SquishBase::kWriteError,
     {MsgError::kSquishCreateDataFile, MsgError::kSquishCreateIndexFile},
     nullptr,
     SquishBase::LockState},
    {BaseKind::kJam,
     NewJamBase,
     OpenJamReader,
     OpenJamWriter,
     JamBase::kMissingBase,
     JamBase::kWriteError,
     {MsgError::kJamCreateHeaderFile, MsgError::kJamCreateIndexFile, MsgError::kJamCreateTextFile},
     nullptr,
     JamBase::LockState},
    {BaseKind::kNewsSpool,
     nullptr,
     OpenNewsSpoolReader,
     RefuseReadOnlyWriter,
     MsgError::kNewsNoDirectory,
     MsgError::kNone,
     {},
     nullptr,
     nullptr},
    {BaseKind::kSmb,
     nullptr,
     OpenSmbReader,
     RefuseReadOnlyWriter,
     MsgError::kSmbNoHeaderFile,
     MsgError::kNone,  // no store of its own fails: none is made
     {},
     nullptr,
     nullptr},
};

const BaseFormat* FindFormat(BaseKind kind) {
  for (const BaseFormat& format : kFormats) {
    if (format.kind == kind) return &format;
  }
  return nullptr;
}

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
      case kSmbLetter:
        kind = BaseKind::kSmb;
        break;
      case kNewsSpoolLetter:
        kind = BaseKind::kNewsSpool;
        break;
      default:
        break;
    }
  }
  return {kind, std::string(kind == BaseKind::kOther ? base_id : base_id.substr(1))};
}

std::unique_ptr<MsgBase> CreateMsgBase(const BaseId& id, FileSystem& fs) {
  const BaseFormat* format = FindFormat(id.format);
  return format != nullptr && format->make != nullptr ? format->make(fs) : nullptr;
}

std::unique_ptr<MsgReader> OpenMsgReader(const BaseId& id, MsgError& error, int& system_error,
                                         FileSystem& fs) {
  const BaseFormat* format = FindFormat(id.format);
  if (format == nullptr) {
    system_error = 0;
    error = MsgError::kUnknownBaseKind;
    return nullptr;
  }
  return format->open_reader(id.path, error, system_error, fs);
}

std::unique_ptr<MsgWriter> OpenMsgWriter(std::string_view base_id, AreaKind kind, MsgError& error,
                                         FileSystem& fs) {
  return OpenMsgWriter(SplitBaseId(base_id), kind, error, fs);
}

std::unique_ptr<MsgWriter> OpenMsgWriter(const BaseId& id, AreaKind kind, MsgError& error,
                                         FileSystem& fs) {
  const BaseFormat* format = FindFormat(id.format);
  if (format == nullptr) {
    error = MsgError::kUnknownBaseKind;
    return nullptr;
  }
  return format->open_writer(id.path, kind, error, fs);
}

std::unique_ptr<MsgWriter> OpenPostWriter(const BaseId& id, MsgError& error, FileSystem& fs) {
  const BaseFormat* format = FindFormat(id.format);
  if (format != nullptr && format->open_post_writer != nullptr) {
    return format->open_post_writer(id.path, error, fs);
  }
  return OpenMsgWriter(id, AreaKind::kEchomail, error, fs);
}

bool IsWriteFailure(MsgError error) {
  for (const BaseFormat& format : kFormats) {
    if (error == format.write_error) return true;
  }
  return false;
}

bool IsCreateFailure(MsgError error) {
  if (error == MsgError::kNone) return false;
  for (const BaseFormat& format : kFormats) {
    for (MsgError create_error : format.create_errors) {
      if (error == create_error) return true;
    }
  }
  return false;
}

BaseLock ProbeBaseLock(const BaseId& id, FileSystem& fs) {
  const BaseFormat* format = FindFormat(id.format);
  if (format == nullptr || format->lock_state == nullptr) return BaseLock::kFree;
  return format->lock_state(id.path, fs);
}

bool CreateMsgBase(std::string_view base_id, std::unique_ptr<MsgBase>& base, FileSystem& fs) {
  base = CreateMsgBase(SplitBaseId(base_id), fs);
  return base != nullptr;
}

bool OpenMsgBase(std::string_view base_id, std::unique_ptr<MsgBase>& base, BaseAccess access,
                 MsgError* error, FileSystem& fs) {
  base.reset();
  const BaseId id = SplitBaseId(base_id);
  base = CreateMsgBase(id, fs);
  MsgError failure = MsgError::kUnknownBaseKind;
  if (base != nullptr) {
    if (base->Open(id.path, access)) return true;
    failure = base->GetError();
    base.reset();
  }
  if (error != nullptr) *error = failure;
  return false;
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

bool IsMissingBase(MsgError error, int system_error) {
  if (system_error != ENOENT && system_error != ENOTDIR) return false;
  for (const BaseFormat& format : kFormats) {
    if (error == format.missing) return true;
  }
  return false;
}

std::unique_ptr<File> OpenBaseFile(FileSystem& fs, std::string_view name, FileAccess access,
                                   FileSharing sharing, int& system_error) {
  errno = 0;
  FileStatus status = FileStatus::kOk;
  std::unique_ptr<File> file = fs.Open(name, access, sharing, &status);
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
