#include "msgbase/base_append.h"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "msgbase/fido_msg_format.h"
#include "msgbase/jam_format.h"
#include "msgbase/msg_base.h"
#include "msgbase/msg_writer.h"
#include "msgbase/nntp_reader.h"
#include "msgbase/squish_format.h"
#include "util/clock.h"
#include "util/coding.h"
#include "util/file_system.h"
#include "util/temporary_file.h"
#include "util/text.h"

namespace zendra {
namespace {

using Clock = std::chrono::steady_clock;

// --- *.MSG: the whole message file under a temporary name, then linked to
// its number.

// The temporary files of a *.MSG area: hidden, so no program takes one for
// a message, and made fresh for each post (util/temporary_file.h).
constexpr std::string_view kFidoTemporaryPrefix = ".zendra-";
constexpr std::string_view kFidoTemporarySuffix = ".msg.tmp";
// The one temporary name of earlier versions, whose leftover goes too.
constexpr std::string_view kOldFidoTemporaryName = ".zendra-post.tmp";

void PutField(std::string& header, size_t offset, size_t size, std::string_view text) {
  text = text.substr(0, size - 1);  // a zero byte always follows
  header.replace(offset, text.size(), text);
}

std::string FidoMessageBytes(const EchoMessage& message) {
  using namespace fido_msg;
  std::string bytes(kHeaderSize, '\0');
  PutField(bytes, kFromOffset, kFromSize, message.from);
  PutField(bytes, kToOffset, kToSize, message.to);
  PutField(bytes, kSubjectOffset, kSubjectSize, message.subject);
  PutField(bytes, kDateOffset, kDateSize, FormatFtsDate(message.written));
  EncodeLE16(&bytes[kOrigNodeOffset], static_cast<uint16_t>(message.origin.node));
  EncodeLE16(&bytes[kOrigNetOffset], static_cast<uint16_t>(message.origin.net));
  DateTimeToStamp(message.written, &bytes[kWrittenStampOffset]);
  DateTimeToStamp(message.written, &bytes[kArrivedStampOffset]);
  EncodeLE16(&bytes[kAttributeOffset], static_cast<uint16_t>(kAttrLocal));
  for (const std::string& line : message.kludges) bytes += line + '\r';
  for (const std::string& line : message.lines) bytes += line + '\r';
  bytes.push_back('\0');
  return bytes;
}

// The highest message number of the directory; 0 when it has none.
int32_t HighestMessageNumber(const std::string& directory) {
  int32_t highest = 0;
  for (const std::string& name : ListDirectory(directory, fido_msg::kFileMask)) {
    int32_t number = 0;
    if (ParseInt(name.substr(0, name.size() - fido_msg::kExtension.size()), number)) {
      highest = std::max(highest, number);
    }
  }
  return highest;
}

bool AppendFidoMessage(const std::string& path, const EchoMessage& message, int32_t& number,
                       std::string& error) {
  if (!DirectoryExists(path) && !CreateDirectories(path)) {
    error = "the directory cannot be created";
    return false;
  }
  std::string directory = ResolvePath(path);
  if (directory.back() != '/') directory += '/';
  RemoveLeftoverTemporaries(directory, kFidoTemporaryPrefix, kFidoTemporarySuffix);
  RemoveLeftoverTemporaries(directory, kOldFidoTemporaryName, "", 0);
  std::string temporary;
  FileStatus status = FileStatus::kOk;
  std::unique_ptr<File> file = CreateTemporaryFile(directory, kFidoTemporaryPrefix,
                                                   kFidoTemporarySuffix, temporary, &status);
  if (file == nullptr) {
    error = "the area is not writable";
    return false;
  }
  const std::string bytes = FidoMessageBytes(message);
  const bool written = file->Write(bytes.data(), bytes.size()) == bytes.size() && file->Sync();
  if (!written) {
    file.reset();
    DeleteFile(temporary);
    error = "the message could not be written (disk full?)";
    return false;
  }
  // 1.msg is the tossers' high-water mark: a new message is never numbered 1.
  int32_t candidate = std::max(HighestMessageNumber(directory), 1) + 1;
  for (; candidate < fido_msg::kMaxMessages; ++candidate) {
    const FileStatus renamed = RenameFileNoReplace(
        temporary, directory + IntText(candidate) + std::string(fido_msg::kExtension));
    if (renamed == FileStatus::kOk) {
      number = candidate;
      SyncDirectory(directory);
      return true;
    }
    if (renamed != FileStatus::kExists) break;
  }
  file.reset();
  DeleteFile(temporary);
  error = "the message could not be named";
  return false;
}

// --- Squish and JAM: through the message base's writer, which stores a
// message whole or takes back what it wrote. What it leaves changed after a
// failure (a Squish header's end of data, room at the end of a file) is put
// back from a snapshot taken before, so a failed post leaves the base byte
// for byte as it was.

struct FileSnapshot {
  std::string name;
  uint64_t size = 0;
  // Byte ranges the append may overwrite in place, with their old bytes.
  std::vector<std::pair<uint64_t, std::string>> regions;
};

// Keeps the size of `name` and its bytes at the given ranges.
FileSnapshot TakeSnapshot(const std::string& name,
                          const std::vector<std::pair<uint64_t, size_t>>& ranges) {
  FileSnapshot snapshot;
  snapshot.name = name;
  std::unique_ptr<File> file = DiskFileSystem().Open(name, FileAccess::kReadOnly);
  if (file == nullptr) return snapshot;
  snapshot.size = file->Size();
  for (const auto& [offset, length] : ranges) {
    if (offset >= snapshot.size) continue;
    std::string bytes(static_cast<size_t>(std::min<uint64_t>(length, snapshot.size - offset)), '\0');
    if (file->ReadAt(offset, bytes.data(), bytes.size())) snapshot.regions.emplace_back(offset, bytes);
  }
  return snapshot;
}

std::vector<FileSnapshot> SnapshotBase(BaseKind kind, const std::string& path) {
  std::vector<FileSnapshot> files;
  if (kind == BaseKind::kSquish) {
    const std::string data = path + "." + std::string(squish::kDataExtension);
    std::vector<std::pair<uint64_t, size_t>> ranges = {{0, squish::kBaseHeaderSize}};
    std::unique_ptr<File> file = DiskFileSystem().Open(data, FileAccess::kReadOnly);
    char header[squish::kBaseHeaderSize];
    if (file != nullptr && file->ReadAt(0, header, sizeof header)) {
      squish::BaseHeader base;
      squish::DecodeBaseHeader(header, base);
      // The last frame's header gets the link to the new frame.
      if (base.last_frame != 0) ranges.emplace_back(base.last_frame, squish::kFrameHeaderSize);
    }
    files.push_back(TakeSnapshot(data, ranges));
    files.push_back(TakeSnapshot(path + "." + std::string(squish::kIndexExtension), {}));
  } else if (kind == BaseKind::kJam) {
    files.push_back(
        TakeSnapshot(path + "." + std::string(jam::kHeaderExtension), {{0, jam::kBlockSize}}));
    files.push_back(TakeSnapshot(path + "." + std::string(jam::kIndexExtension), {}));
    files.push_back(TakeSnapshot(path + "." + std::string(jam::kTextExtension), {}));
  }
  return files;
}

// Puts back what differs from the snapshot. Called while the writer still
// holds its lock on the base, so no other program wrote in between; the
// files are opened without a lock of their own, which would conflict with
// that one.
void RestoreBase(const std::vector<FileSnapshot>& files) {
  for (const FileSnapshot& snapshot : files) {
    std::unique_ptr<File> file = DiskFileSystem().Open(snapshot.name, FileAccess::kReadWrite);
    if (file == nullptr) continue;
    bool changed = false;
    if (file->Size() != snapshot.size && file->Seek(snapshot.size) && file->Truncate()) {
      changed = true;
    }
    for (const auto& [offset, bytes] : snapshot.regions) {
      std::string now(bytes.size(), '\0');
      if (file->ReadAt(offset, now.data(), now.size()) && now == bytes) continue;
      file->WriteAt(offset, bytes.data(), bytes.size());
      changed = true;
    }
    if (changed) file->Sync();
  }
}


enum class BaseState { kFree, kLocked, kReadOnly };

// Whether another program holds a lock on the base's files, or the runner
// may not write one of them.
BaseState BaseStateNow(BaseKind kind, const std::string& path) {
  const std::vector<std::string_view> extensions =
      kind == BaseKind::kSquish
          ? std::vector<std::string_view>{squish::kDataExtension, squish::kIndexExtension}
          : std::vector<std::string_view>{jam::kHeaderExtension, jam::kIndexExtension,
                                          jam::kTextExtension};
  BaseState state = BaseState::kFree;
  for (std::string_view extension : extensions) {
    std::unique_ptr<File> file =
        DiskFileSystem().Open(path + "." + std::string(extension), FileAccess::kReadWrite);
    if (file == nullptr) continue;
    if (!file->writable()) return BaseState::kReadOnly;
    if (state == BaseState::kFree && !file->Lock(FileSharing::kExclusive)) {
      state = BaseState::kLocked;
    }
  }
  return state;
}

OutgoingMsg ToOutgoing(const EchoMessage& message) {
  OutgoingMsg outgoing;
  outgoing.from = message.from;
  outgoing.to = message.to;
  outgoing.subject = message.subject;
  outgoing.orig = message.origin;
  outgoing.written = message.written;
  outgoing.arrived = message.written;
  outgoing.attributes = kAttrLocal;  // and neither Sent nor Scanned
  for (const std::string& line : message.kludges) outgoing.text += line + '\r';
  for (const std::string& line : message.lines) outgoing.text += line + '\r';
  return outgoing;
}

// Why a post failed: what is wrong with the base in its own terms; a write
// that failed in a sound base is the one case the disk is guessed at.
std::string ErrorText(MsgError error) {
  switch (error) {
    case MsgError::kSquishCreateDataFile:
    case MsgError::kSquishCreateIndexFile:
    case MsgError::kJamCreateHeaderFile:
    case MsgError::kJamCreateIndexFile:
    case MsgError::kJamCreateTextFile:
      return "the base cannot be created";
    case MsgError::kNone:
    case MsgError::kSquishWrite:
    case MsgError::kJamWrite:
      return "the message could not be written (disk full?)";
    default:
      return std::string(MsgErrorReason(error));
  }
}

bool AppendThroughWriter(BaseKind kind, std::string_view base_id, const std::string& path,
                         const EchoMessage& message, int32_t& number, std::string& error,
                         Clock::time_point deadline) {
  const OutgoingMsg outgoing = ToOutgoing(message);
  for (;;) {
    std::unique_ptr<MsgBase> probe;
    CreateMsgBase(base_id, probe);
    const bool existed = probe->Exists(path);
    probe.reset();
    MsgError failure = MsgError::kNone;
    std::unique_ptr<MsgWriter> writer = OpenMsgWriter(base_id, AreaKind::kEchomail, failure);
    bool written = false;
    if (writer != nullptr) {
      // Taken under the writer's lock: no tosser writes until it goes.
      const std::vector<FileSnapshot> snapshot =
          existed ? SnapshotBase(kind, path) : std::vector<FileSnapshot>();
      written = writer->Append(outgoing);
      if (written) number = writer->LastNumber();
      failure = writer->error();
      if (!written) RestoreBase(snapshot);
    }
    writer.reset();  // the base is closed before its lock is looked at
    if (written) return true;
    const BaseState state = BaseStateNow(kind, path);
    if (state == BaseState::kReadOnly) {
      error = "the base is not writable";
      return false;
    }
    if (state == BaseState::kFree || Clock::now() >= deadline) {
      error = state == BaseState::kLocked ? "the base stays locked" : ErrorText(failure);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

}  // namespace

bool AppendEchoMessage(std::string_view base_id, const EchoMessage& message, int32_t& number,
                       std::string& error, int lock_wait_seconds) {
  // A newsgroup on a news server is posted to, the message an article.
  if (IsNntpBaseId(base_id)) {
    number = 0;
    return PostNntpArticle(base_id, message, LocalUtcOffsetMinutes(), error);
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(lock_wait_seconds);
  std::string path;
  const BaseKind kind = SplitBaseId(base_id, path);
  if (path.empty() || kind == BaseKind::kOther) {
    error = "the area has no message base this program can write";
    return false;
  }
  if (kind == BaseKind::kFidoMsg) return AppendFidoMessage(path, message, number, error);
  return AppendThroughWriter(kind, base_id, path, message, number, error, deadline);
}

}  // namespace zendra
