// The area importers: they read the echo areas from the tosser's
// configuration and hand every area with a message base to every statistics
// group, which keeps it when one of its patterns selects it.
//
// The text importers (areas.bbs, Squish and ParToss, JT, fidoconfig) share
// one frame: a loading text, the file read line by line (at most 255
// characters a line; comments as in config/comment_line.h are skipped), the
// importer's line rule for every other line, and a done text,
// or a failure text when the file does not open. FastEcho's binary
// configuration has an importer of its own (config/fastecho_importer.h).
// sbbsecho's importer takes the frame's texts, but reads Synchronet's INI
// files and area list by their own rules (config/sbbsecho_importer.cc).
#ifndef ZENDRA_CONFIG_AREA_IMPORTER_H_
#define ZENDRA_CONFIG_AREA_IMPORTER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/news_naming.h"
#include "config/stat_group.h"
#include "msgbase/msg_base.h"
#include "util/lang_table.h"

namespace zendra {

using StatGroups = std::vector<std::unique_ptr<StatGroup>>;

// The group letter of an area that carries none: no "~" pattern selects it.
inline constexpr char kNoGroupLetter = '\0';
// The group letter of every area whose tosser knows no groups.
inline constexpr char kDefaultGroupLetter = 'A';

// The read buffer of a text importer.
inline constexpr size_t kImporterBufferSize = 61440;

// Where an importer hands its areas: every group, and the index of all
// areas when one is kept (for posting). A group list alone converts to it.
struct AreaTargets {
  AreaTargets(StatGroups& groups, EchoAreaIndex* all = nullptr)  // NOLINT: a group list is one
      : groups(&groups), all(all) {}

  StatGroups* groups;
  EchoAreaIndex* all;  // may be null
};

// What a tosser configuration tells about the system itself, as written
// there; empty where it says nothing. Only fidoconfig and sbbsecho fill it
// (sbbsecho: the address and origin of msgs.ini, and its SecureInbound as
// localinbound, where it tosses a packet from this system).
struct TosserSettings {
  std::string address;      // the first Address
  std::string origin;       // the first Origin text, without enclosing quotes
  std::string echotosslog;  // the first EchoTossLog file
  // The first Inbound, ProtInbound and LocalInbound directories.
  std::string inbound;
  std::string protinbound;
  std::string localinbound;
  std::set<std::string> local_areas;  // the LocalArea tags, as AreaTagKey gives them
};

// Imports the areas named by the configuration's areafile line: `areafile_type`
// (any letter case) picks the importer, which reads `areafile_path` (fidoconfig
// reads the file named by the environment variable FIDOCONFIG). An unknown
// type is reported on the console; an empty one imports nothing silently.
// `settings`, when given, receives what the configuration tells about the
// system; `targets.all`, when set, every area imported. `news` turns
// newsgroups into tags (newsspool). False when the tosser configuration
// could not be read (the console has said why): a missing or busy file, or
// an unknown type.
bool ImportAreas(std::string_view areafile_type, std::string_view areafile_path,
                 AreaTargets targets, const LangTable& lang, TosserSettings* settings = nullptr,
                 const NewsNaming& news = NewsNaming());

// The importers, each with its console texts; false when the file could not
// be read.
bool ImportAreasBbs(std::string_view path, AreaTargets targets, const LangTable& lang);
// Squish and ParToss configurations share one importer.
bool ImportSquishConfig(std::string_view path, AreaTargets targets);
bool ImportJtConfig(std::string_view path, AreaTargets targets);
// Synchronet's sbbsecho: `path` names ctrl/sbbsecho.ini. Also false when the
// area file it names does not open (the sub-boards it adds by itself are
// imported all the same).
bool ImportSbbsechoConfig(std::string_view path, AreaTargets targets, const LangTable& lang,
                          TosserSettings* settings = nullptr);
// Also false when an included file is missing.
// Lines that lost something (a command not run, a file included again, a
// line cut) are named on the console after the loading line.
bool ImportFidoconfig(AreaTargets targets, const LangTable& lang,
                      TosserSettings* settings = nullptr);
// The newsgroups of a traditional news spool (config/news_spool_importer.cc);
// false when the directory cannot be read.
bool ImportNewsSpool(std::string_view directory, AreaTargets targets, const LangTable& lang,
                     const NewsNaming& naming);

// --- The common frame, for the importers ---

// Hands one area to every group, in group order, and to the index.
void OfferArea(AreaTargets targets, std::string_view tag, std::string_view base_id,
               char group_letter);

using LineRule = std::function<void(const std::string& line)>;

// Calls `rule` for every line of the file that is not a comment, in file
// order. False when the file cannot be opened (`rule` is not called).
bool ReadImporterLines(std::string_view path, const LineRule& rule);

struct ImporterTexts {
  std::string_view loading;  // written before the file is opened
  std::string_view failure;  // written when it cannot be opened
  std::string_view done;     // written after the last line
  std::string_view path = {};  // named with the system's reason on failure
};

// The frame of a text importer: the loading text, then `read_file`, which
// returns false when the file does not open; then the done text, or the
// failure text instead. Returns what `read_file` returned.
bool RunTextImport(const ImporterTexts& texts, const std::function<bool()>& read_file);
// The same for a file whose lines all go through `rule`.
bool RunTextImport(std::string_view path, const ImporterTexts& texts, const LineRule& rule);

}  // namespace zendra

#endif  // ZENDRA_CONFIG_AREA_IMPORTER_H_
