/*
 * Packs echomail messages into one type 2+ packet in memory and puts it on disk for a tosser. Add
 * appends each message, fully encoded, to a shared byte string; Bytes puts a header in front of
 * that string and the terminator behind it; WriteInto takes those bytes through a temporary file,
 * a sync and a rename. Bytes and WriteInto leave the gathered messages in place, so a second
 * WriteInto writes the same messages again under another name.
 */
#include "msgbase/packet_writer.h"

#include <cstdio>
#include <memory>

#include "msgbase/pkt_format.h"
#include "util/coding.h"
#include "util/file_system.h"
#include "util/temporary_file.h"

namespace zendra {
namespace {

// Names tried before the directory is taken to be unusable.
constexpr int kNameAttempts = 4096;

constexpr std::string_view kTemporaryPrefix = ".zendra-";
constexpr std::string_view kTemporarySuffix = ".pkt.tmp";

// Writes two bytes into space that must already exist. The cast keeps the low 16 bits, so -1 is
// stored as 0xFFFF, which Bytes relies on for a point's net.
void PutWord(std::string& bytes, size_t offset, int v) {
  EncodeLE16(bytes.data() + offset, static_cast<uint16_t>(v));
}

// The text cut to `length` characters, with its zero byte.
std::string ZeroTerminated(std::string_view text, size_t length) {
  // Cut at the first embedded zero as well, or a reader would take the rest for the next field:
  // "ab\0cd" becomes "ab" and one zero.
  std::string result(text.substr(0, length));
  const size_t zero = result.find('\0');
  if (zero != std::string::npos) result.resize(zero);
  result.push_back('\0');
  return result;
}

// net/node of the address, as SEEN-BY and PATH lines carry it.
std::string NetNode(const FidoAddress& address) {
  return std::to_string(address.net) + "/" + std::to_string(address.node);
}

}  // namespace

std::string PacketName(uint32_t number) {
  char name[16];
  std::snprintf(name, sizeof name, "%08x", number);
  return name + std::string(pkt::kExtension);
}

// The cut keeps the password inside its 8-byte field when Bytes copies it in.
PacketWriter::PacketWriter(const FidoAddress& address, std::string_view password)
    : address_(address), password_(password.substr(0, pkt::kPasswordSize)) {}

void PacketWriter::Add(const OutgoingMsg& message) {
  std::string header(pkt::kMsgHeaderSize, '\0');
  PutWord(header, pkt::kMsgType, pkt::kPacketTypeValue);
  PutWord(header, pkt::kMsgOrigNode, address_.node);
  PutWord(header, pkt::kMsgDestNode, address_.node);
  PutWord(header, pkt::kMsgOrigNet, address_.net);
  PutWord(header, pkt::kMsgDestNet, address_.net);
  messages_ += header;
  std::string date = FormatFtsDate(message.written);
  // The date has a fixed width and no search for its end: 19 characters get one zero byte.
  date.resize(pkt::kMsgDateSize, '\0');
  messages_ += date;
  messages_ += ZeroTerminated(message.to, pkt::kMaxNameLength);
  messages_ += ZeroTerminated(message.from, pkt::kMaxNameLength);
  messages_ += ZeroTerminated(message.subject, pkt::kMaxSubjectLength);
  // No CR is added behind the message text, so it has to end in one for SEEN-BY to start a line of
  // its own.
  std::string text = "AREA:" + message.area + "\r" + message.text;
  text += "SEEN-BY: " + NetNode(address_) + "\r";
  text += "\x01PATH: " + NetNode(address_) + "\r";
  // A zero byte would end the text early.
  for (char& c : text) {
    if (c == '\0') c = ' ';
  }
  messages_ += text;
  // Added after the replacement above, so it is the one zero byte in the text.
  messages_.push_back('\0');
  ++count_;
}

std::string PacketWriter::Bytes(const MsgDateTime& created) const {
  std::string bytes(pkt::kHeaderSize, '\0');
  const bool point = address_.point != 0;
  PutWord(bytes, pkt::kOrigNode, address_.node);
  PutWord(bytes, pkt::kDestNode, address_.node);
  PutWord(bytes, pkt::kYear, created.year);
  // Months count from 0 here, so December is 11; an unset month 0 stays 0 instead of becoming
  // 0xFFFF.
  PutWord(bytes, pkt::kMonth, created.month > 0 ? created.month - 1 : 0);
  PutWord(bytes, pkt::kDay, created.day);
  PutWord(bytes, pkt::kHour, created.hour);
  PutWord(bytes, pkt::kMinute, created.min);
  PutWord(bytes, pkt::kSecond, created.sec);
  PutWord(bytes, pkt::kPacketType, pkt::kPacketTypeValue);
  // For net 5020 a point stores 0xFFFF here and 5020 in kAuxNet; a node stores 5020 here and 0
  // there.
  PutWord(bytes, pkt::kOrigNet, point ? -1 : address_.net);
  PutWord(bytes, pkt::kDestNet, address_.net);
  bytes[pkt::kProductLow] = static_cast<char>(pkt::kNoProductCode);
  // Replaces as many bytes as it inserts, so later offsets hold; a shorter password keeps the
  // zeros behind it.
  bytes.replace(pkt::kPassword, password_.size(), password_);
  PutWord(bytes, pkt::kQmailOrigZone, address_.zone);
  PutWord(bytes, pkt::kQmailDestZone, address_.zone);
  PutWord(bytes, pkt::kAuxNet, point ? address_.net : 0);
  // High byte first: 0x0001 is stored as 00 01 here and as 01 00 in kCapability.
  bytes[pkt::kCapabilityCopy] = static_cast<char>(pkt::kCapabilityType2Plus >> 8);
  bytes[pkt::kCapabilityCopy + 1] = static_cast<char>(pkt::kCapabilityType2Plus & 0xFF);
  PutWord(bytes, pkt::kCapability, pkt::kCapabilityType2Plus);
  PutWord(bytes, pkt::kOrigZone, address_.zone);
  PutWord(bytes, pkt::kDestZone, address_.zone);
  PutWord(bytes, pkt::kOrigPoint, address_.point);
  PutWord(bytes, pkt::kDestPoint, address_.point);
  bytes += messages_;
  bytes += pkt::kTerminator;
  return bytes;
}

bool PacketWriter::WriteInto(std::string_view directory, uint32_t first_name,
                             const MsgDateTime& created, std::string& name,
                             std::string& error) const {
  if (!DirectoryExists(directory)) {
    error = "the directory does not exist";
    return false;
  }
  std::string dir(directory);
  if (dir.back() != '/' && dir.back() != '\\') dir += '/';
  // The temporary name is hidden and does not end in .pkt, so no tosser
  // takes it for a packet. Leftovers of killed runs go first (earlier
  // versions named them after the packet).
  RemoveLeftoverTemporaries(dir, kTemporaryPrefix, kTemporarySuffix);
  RemoveLeftoverTemporaries(dir, kTemporaryPrefix, kTemporarySuffix, 8);
  std::string temporary;
  FileStatus status = FileStatus::kOk;
  std::unique_ptr<File> file =
      CreateTemporaryFile(dir, kTemporaryPrefix, kTemporarySuffix, temporary, &status);
  if (file == nullptr) {
    error = status == FileStatus::kExists ? "no free temporary name"
                                          : "the directory is not writable";
    return false;
  }
  const std::string bytes = Bytes(created);
  // A short write and a failed sync both count as failure. The sync comes before the rename so
  // that the final name never stands for contents not yet forced out.
  const bool written = file->Write(bytes.data(), bytes.size()) == bytes.size() && file->Sync();
  // Closed before the delete or rename below, which some systems refuse for an open file.
  file.reset();
  if (!written) {
    DeleteFile(temporary);
    error = "the packet could not be written (disk full?)";
    return false;
  }
  // With 0000001a.pkt taken, a first_name of 0x1a goes on to 0000001b.pkt; past ffffffff the
  // number wraps to 0.
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string candidate = PacketName(first_name + attempt);
    const FileStatus renamed = RenameFileNoReplace(temporary, dir + candidate);
    if (renamed == FileStatus::kOk) {
      // The name handed back has the directory in front.
      name = dir + candidate;
      SyncDirectory(dir);
      return true;
    }
    // Another number helps only when the name was taken; other errors end the search.
    if (renamed != FileStatus::kExists) break;
  }
  DeleteFile(temporary);
  error = "the packet could not be named";
  return false;
}

}  // namespace zendra
