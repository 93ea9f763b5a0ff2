/*
 * Sends finished reports out as echomail, either into message bases or into one packet. The
 * constructor settles address, packet directory and toss log once, and later calls only test those
 * optionals. PostReport hands each area of a group to PostInto, which converts the text, reserves
 * serials, builds the messages and then adds them to packet_ or appends them to the area's base.
 * Finish has to follow the last PostReport, since it is the step that writes the packet out.
 */
#include "report/report_poster.h"

#include <filesystem>
#include <system_error>

#include "msgbase/base_append.h"
#include "msgbase/msg_date_time.h"
#include "report/msgid_serial_file.h"
#include "report/report_message.h"
#include "util/charset.h"
#include "util/clock.h"
#include "util/console.h"
#include "util/file_replacer.h"
#include "util/file_system.h"
#include "util/lang_texts.h"
#include "util/text.h"

namespace zendra {
namespace {

// Whether two names lead to one directory.
bool SameDirectory(const std::string& a, const std::string& b) {
  // The error_code overload reports a path failure without throwing filesystem_error, and
  // weakly_canonical accepts a path whose last parts do not exist yet.
  std::error_code error;
  const std::filesystem::path first = std::filesystem::weakly_canonical(ResolvePath(a), error);
  const std::filesystem::path second = std::filesystem::weakly_canonical(ResolvePath(b), error);
  // "/var/in/" and "/var/in" have to compare equal; the size test keeps the root "/" from becoming
  // empty.
  auto trimmed = [](std::string text) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
  };
  return trimmed(first.string()) == trimmed(second.string());
}

}  // namespace

bool AnyPostLines(const StatGroups& groups) {
  for (const std::unique_ptr<StatGroup>& group : groups) {
    // One named area is enough. Whether its tag is known shows only when PostInto looks it up.
    if (!group->posting.areas.empty()) return true;
  }
  return false;
}

bool AppendToEchoTossLog(std::string_view file, std::string_view tag) {
  // Opened before the contents are looked at, so a log that cannot be opened for writing gives
  // false even if the tag is already in it.
  std::unique_ptr<File> log =
      DiskFileSystem().Open(file, FileAccess::kWriteOnly, FileSharing::kExclusive);
  if (log == nullptr) return false;
  std::string contents;
  // When reading fails, the search is skipped and the tag is appended as if it were new.
  if (ReadWholeFile(file, contents)) {
    size_t start = 0;
    while (start < contents.size()) {
      // Either character ends a line, so CR LF leaves an empty piece between the two, which
      // matches no tag that has text.
      size_t end = contents.find_first_of("\r\n", start);
      if (end == std::string::npos) end = contents.size();
      // Case and surrounding blanks do not count: a line " fido.test " already names the tag
      // "FIDO.TEST".
      if (UpperCase(TrimSpaces(contents.substr(start, end - start))) == UpperCase(tag)) return true;
      start = end + 1;
    }
  }
  std::string line;
  // A last line without its line end gets one first.
  if (!contents.empty() && contents.back() != '\n') line += '\n';
  line += std::string(tag) + "\n";
  // The && chain stops at the first failure, so nothing is written after a failed seek, and a
  // short write counts as failure.
  return log->Seek(log->Size()) && log->Write(line.data(), line.size()) == line.size() &&
         log->Sync();
}

ReportPoster::ReportPoster(const StatConfig& config, const TosserSettings& tosser,
                           EchoAreaIndex areas, const LangTable& lang)
    : config_(config), tosser_(tosser), areas_(std::move(areas)), lang_(lang) {
  const PostingSettings& posting = config.posting();
  const std::string address = posting.address.value_or(tosser.address);
  FidoAddress parsed;
  // An address without zone or net, such as 0:5020/1, leaves address_ empty, and PostInto then
  // refuses every post.
  if (StrToAddr(parsed, address) && parsed.zone != 0 && parsed.net != 0) address_ = parsed;
  // postpkt has three states: absent means posting into the bases, a directory is used as given,
  // and present but empty means the tosser's localinbound. If that is empty too, packet_directory_
  // stays unset and posts go into the bases.
  if (posting.postpkt && !posting.postpkt->empty()) {
    packet_directory_ = posting.postpkt;
  } else if (posting.postpkt && !tosser.localinbound.empty()) {
    packet_directory_ = tosser.localinbound;
  } else if (posting.postpkt) {
    ConsoleWrite(lang.LangText(kLangPostpktNoLocalInbound) + "\r\n");
  }
  if (posting.echotosslog) {
    echotosslog_ = posting.echotosslog;
  } else if (!tosser.echotosslog.empty()) {
    echotosslog_ = tosser.echotosslog;
  }
}

ReportPoster::~ReportPoster() = default;

std::string ReportPoster::OriginText(const StatGroup& group) const {
  // A configured origin wins even when it is empty text, whereas an empty origin of the tosser
  // falls through to the description.
  if (config_.posting().origin) return *config_.posting().origin;
  if (!tosser_.origin.empty()) return tosser_.origin;
  return group.description.value_or("");
}

bool ReportPoster::PostReport(const StatGroup& group, std::string_view report) {
  bool all_posted = true;
  for (const std::string& tag : group.posting.areas) {
    ConsoleWriteProgress(FormatLangText(lang_.LangText(kLangPosting), tag));
    // The call stands left of && so that it still runs for the remaining areas after one has
    // failed.
    all_posted = PostInto(group, tag, report) && all_posted;
    ConsoleWrite("\r\n");
  }
  return all_posted;
}

bool ReportPoster::PostInto(const StatGroup& group, std::string_view tag, std::string_view report) {
  // The tag in the form both the areas and the local areas are kept by.
  const std::string key = AreaTagKey(tag);
  // The lookups that can refuse the post come before ReserveSerials, so a refused post uses up no
  // serials.
  const EchoArea* area = areas_.FindByKey(key);
  if (area == nullptr) {
    ConsoleWrite(lang_.LangText(kLangPostAreaUnknown));
    return false;
  }
  if (!address_) {
    ConsoleWrite(lang_.LangText(kLangPostNoAddress));
    return false;
  }
  const PostingSettings& posting = config_.posting();
  ReportMessageSettings settings;
  settings.area = area->tag;
  settings.from = group.posting.from.value_or(std::string(kDefaultPostFrom));
  settings.to = group.posting.to.value_or(std::string(kDefaultPostTo));
  settings.subject = group.posting.subject.value_or(group.description.value_or(""));
  settings.origin = OriginText(group);
  settings.address = *address_;
  // The report's lines are in the report charset; a group that writes its
  // report in another one (outcharset) posts it in that one too.
  const Charset& report_charset = config_.report_charset();
  const Charset& charset = group.out_charset ? *group.out_charset : report_charset;
  // Declared at function level because `report` becomes a view into it and is read until the
  // messages are built.
  std::string converted;
  if (!SameCharset(charset, report_charset)) {
    CharsetConverter converter(report_charset, charset);
    converter.Convert(report, converted);
    report = converted;
    // Names, subject and origin are in the report charset as well.
    for (std::string* text : {&settings.from, &settings.to, &settings.subject, &settings.origin}) {
      std::string text_converted;
      converter.Convert(*text, text_converted);
      *text = std::move(text_converted);
    }
  }
  settings.charset = std::string(charset.name);
  settings.charset_level = charset.level;
  // Kilobytes to bytes: 16 gives 16384. The limit applies to the converted text, as that is what
  // gets split.
  settings.split_bytes = static_cast<size_t>(group.posting.split_kilobytes) * 1024;
  // The number of parts is known before the serials are taken.
  const size_t parts = SplitReportLines(ReportLines(report), settings.split_bytes).size();
  uint32_t first_serial = 0;
  if (!ReserveSerials(static_cast<uint32_t>(parts), first_serial)) {
    ConsoleWrite(lang_.LangText(kLangPostFailed) + serial_error_ + ".");
    return false;
  }
  const std::vector<OutgoingMsg> messages = BuildReportMessages(
      report, settings, NowDateTime(), LocalUtcOffsetMinutes(), first_serial);

  if (packet_directory_) {
    // Created by the first post that gets this far and shared by later posts of all groups until
    // Finish. This branch returns before the toss log is considered.
    if (packet_ == nullptr) packet_ = std::make_unique<PacketWriter>(*address_, posting.pktpassword);
    for (const OutgoingMsg& message : messages) packet_->Add(message);
    ConsoleWriteProgress(lang_.LangText(kLangPostAddedToPacket));
    return true;
  }
  // A local area is not scanned out, so the toss log is not told of it.
  const bool local = tosser_.local_areas.count(key) != 0;
  for (size_t i = 0; i < messages.size(); ++i) {
    int32_t number = 0;
    std::string error;
    if (!AppendEchoMessage(area->base_id, messages[i], number, error)) {
      if (messages.size() > 1) {
        const std::string part =
            FormatLangText(lang_.LangText(kLangPostPartsPosted), std::to_string(i + 1));
        error += " (" + FormatLangText(part, std::to_string(messages.size())) + ")";
      }
      ConsoleWrite(lang_.LangText(kLangPostFailed) + error + ".");
      // Parts before the failing one are already in the base and still have to be scanned out, so
      // the log is told although the post fails.
      if (i > 0 && !local) NoteInEchoTossLog(area->tag);
      return false;
    }
  }
  ConsoleWriteProgress(lang_.LangText(kLangStepDone));
  // For an area that is not local, a toss log that cannot be written makes the post count as
  // failed, even though its messages are in the base.
  return local || NoteInEchoTossLog(area->tag);
}

bool ReportPoster::ReserveSerials(uint32_t count, uint32_t& first) {
  // A serial file that failed once fails the run's other posts at once.
  if (!serial_error_.empty()) return false;
  const std::string file = MsgidSerialFilePath(config_.posting().msgidfile, config_.data_file());
  const std::string old_file = OldMsgidSerialFilePath(config_.data_file());
  SerialFailure failure;
  // The old path is handed over only when it does not name the serial file itself.
  if (ReserveMsgidSerials(file, count, UnixTimeNow(), first, failure,
                          SameExistingFile(file, old_file) ? std::string() : old_file)) {
    return true;
  }
  serial_error_ = FormatLangText(lang_.LangText(kLangSerialFileNotWritten), file) + " (" +
                  SerialFailureReason(failure, lang_) + ")";
  return false;
}

bool ReportPoster::NoteInEchoTossLog(const std::string& tag) {
  // Having no toss log configured counts as success.
  if (!echotosslog_ || AppendToEchoTossLog(*echotosslog_, tag)) return true;
  ConsoleWrite("\r\n" + lang_.LangText(kLangEchoTossLogNotWritten) + *echotosslog_);
  return false;
}

bool ReportPoster::Finish() {
  if (packet_ == nullptr || packet_->count() == 0) return true;
  // packet_ is created only where packet_directory_ is set, so the optional holds a value here.
  const std::string& directory = *packet_directory_;
  // hpt checks every packet in these two against the password of the link
  // of its origin, and the system's own addresses have hidden links with
  // passwords of their own.
  for (const std::string& inbound : {tosser_.inbound, tosser_.protinbound}) {
    // This only warns; the packet is still written to the directory. The break keeps it to one
    // warning when both inbounds are the same directory.
    if (inbound.empty() || !SameDirectory(inbound, directory)) continue;
    ConsoleWrite(FormatLangText(lang_.LangText(kLangPacketInInbound), directory) +
                 (tosser_.localinbound.empty() ? "" : " " + tosser_.localinbound) + ".\r\n");
    break;
  }
  ConsoleWriteProgress(FormatLangText(lang_.LangText(kLangWritingPacket), directory));
  std::string name;
  std::string error;
  const bool written = packet_->WriteInto(directory, static_cast<uint32_t>(UnixTimeNow()),
                                          NowDateTime(), name, error);
  if (written) {
    ConsoleWriteProgress(lang_.LangText(kLangStepDone));
  } else {
    ConsoleWrite(lang_.LangText(kLangPacketFailed) + error + ".");
  }
  ConsoleWrite("\r\n");
  // Dropped after failure as well as success: a second Finish returns true without writing, and a
  // later post would start a new packet.
  packet_.reset();
  return written;
}

}  // namespace zendra
