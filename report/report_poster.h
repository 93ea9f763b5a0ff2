// Posting the reports as echomail: after a group's report is written, it
// goes into every area that the group's post lines name, either straight
// into the area's message base (for the tosser to scan out) or, with
// postpkt, into one type 2+ packet per run (for the tosser to toss).
//
// The system's address, origin line and echo toss log come from the
// configuration, else from what the tosser's configuration says (fidoconfig
// Address, Origin, EchoTossLog); the origin text falls back to the group's
// description. Each post writes one console line: the area, then "done." or
// why it failed. A failure costs only that post; the run goes on.
#ifndef ZENDRA_REPORT_REPORT_POSTER_H_
#define ZENDRA_REPORT_REPORT_POSTER_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/area_importer.h"
#include "config/echo_area.h"
#include "config/stat_config.h"
#include "config/stat_group.h"
#include "msgbase/fido_address.h"
#include "msgbase/packet_writer.h"
#include "util/lang_table.h"

namespace zendra {

// The defaults of the group keywords.
inline constexpr std::string_view kDefaultPostFrom = "Zendra";
inline constexpr std::string_view kDefaultPostTo = "All";

class ReportPoster {
 public:
  // `areas` are the tosser's areas that post lines may name. The
  // configuration, the tosser's settings and the language table are
  // borrowed for the poster's life.
  ReportPoster(const StatConfig& config, const TosserSettings& tosser, EchoAreaIndex areas,
               const LangTable& lang);
  ~ReportPoster();
  ReportPoster(const ReportPoster&) = delete;
  ReportPoster& operator=(const ReportPoster&) = delete;

  // Posts the group's report (the bytes written to its output) into each of
  // its post areas, one console line each. False when any post failed.
  bool PostReport(const StatGroup& group, std::string_view report);

  // Posting by packet: writes the run's packet when a message went into it,
  // with a console line. False when it could not be written.
  bool Finish();

 private:
  bool PostInto(const StatGroup& group, std::string_view tag, std::string_view report);
  // False, with the console told, when the toss log could not be written.
  bool NoteInEchoTossLog(const std::string& tag);
  // Reserves the serials of `count` messages; false with serial_error_ set.
  bool ReserveSerials(uint32_t count, uint32_t& first);
  std::string OriginText(const StatGroup& group) const;

  const StatConfig& config_;
  const TosserSettings& tosser_;
  EchoAreaIndex areas_;
  const LangTable& lang_;
  std::optional<FidoAddress> address_;  // none when no address is known
  std::optional<std::string> echotosslog_;
  std::unique_ptr<PacketWriter> packet_;         // with postpkt, from the first post on
  std::optional<std::string> packet_directory_;  // where posts go by packet
  std::string serial_error_;                     // why the serial file failed, once it did
};

// Whether a group has a post line.
bool AnyPostLines(const StatGroups& groups);

// Appends `tag` to the echo toss log `file` (created when missing) unless a
// line of it already names the tag. False when the file cannot be written.
bool AppendToEchoTossLog(std::string_view file, std::string_view tag);

}  // namespace zendra

#endif  // ZENDRA_REPORT_REPORT_POSTER_H_
