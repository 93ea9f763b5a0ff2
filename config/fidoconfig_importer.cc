// The fidoconfig importer. The file is named by the environment variable
// FIDOCONFIG. An area line is
//   EchoArea <tag> <path> [options] [links]
// (also BadArea, NetArea, DupeArea and LocalArea; keywords in any case). The
// option "-b <kind>" gives the base kind: Squish, Jam, or anything else for a
// *.MSG directory. Besides, the importer follows
//   include <file>             reads the file in place of the line; a
//                              relative name is taken from the directory of
//                              the including file; a file that is already
//                              being read (an include cycle) is not read again
//   EchoAreaDefaults <options> its -b option is the base kind of the area
//                              lines after it without a -b of their own;
//                              "EchoAreaDefaults off" clears it
//   Address, Origin,           the system's first address, its origin
//   EchoTossLog                line and the toss log, for posting
// Passthrough areas (option -pass, or the path "passthrough") have no base
// and are skipped. Comments, variables and conditional blocks are handled
// line by line first (config/fidoconfig_lines.h); whatever else the file
// says is not understood here and is skipped.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "config/area_importer.h"
#include "config/fidoconfig_lines.h"
#include "util/console.h"
#include "util/environment.h"
#include "util/file_system.h"
#include "util/text.h"

namespace zendra {

namespace {

// Deeper includes are not followed (a cycle that the path comparison cannot
// see, through hard links or mounts, ends here).
constexpr size_t kMaxIncludeDepth = 32;

bool IsAreaKeyword(std::string_view keyword) {
  return keyword == "echoarea" || keyword == "badarea" || keyword == "netarea" ||
         keyword == "dupearea" || keyword == "localarea";
}

// The lower-cased word after the last "-b" among the words from `first` on;
// none when there is no "-b".
std::optional<std::string> BaseKindOption(const std::string& line, int first) {
  std::optional<std::string> kind;
  const int count = WordCount(line, kBlanks);
  for (int i = first; i <= count; ++i) {
    if (LowerCase(ExtractWord(i, line, kBlanks)) == "-b") {
      kind = LowerCase(ExtractWord(i + 1, line, kBlanks));
    }
  }
  return kind;
}

// Whether the area has no base: the option -pass behind the path, or the
// path "passthrough".
bool IsPassthrough(const std::string& line) {
  if (LowerCase(ExtractWord(3, line, kBlanks)) == "passthrough") return true;
  const int count = WordCount(line, kBlanks);
  for (int i = 4; i <= count; ++i) {
    if (LowerCase(ExtractWord(i, line, kBlanks)) == "-pass") return true;
  }
  return false;
}

// The text behind the keyword, without one pair of enclosing quotes.
std::string ValueAfterKeyword(const std::string& line) {
  std::string value = RestAfterNthBlank(line, 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

char BaseTypeLetter(const std::optional<std::string>& kind) {
  if (kind == "squish") return kSquishLetter;
  if (kind == "jam") return kJamLetter;
  return kFidoMsgLetter;
}

bool IsAbsolutePath(std::string_view path) {
  if (path.empty()) return false;
  if (path[0] == '/' || path[0] == '\\') return true;
  return path.size() >= 2 && path[1] == ':';  // a drive
}

// The directory part of `path` with its separator; empty for a bare name.
std::string DirectoryOf(std::string_view path) {
  const size_t separator = path.find_last_of("/\\");
  if (separator == std::string_view::npos) return std::string();
  return std::string(path.substr(0, separator + 1));
}

// The name under which a file is recognised when it is included again.
std::string FileIdentity(std::string_view path) {
  std::error_code error;
  const std::string resolved = ResolvePath(path);
  std::filesystem::path canonical = std::filesystem::weakly_canonical(resolved, error);
  if (error) return std::filesystem::path(resolved).lexically_normal().string();
  return canonical.string();
}

class FidoconfigImporter {
 public:
  FidoconfigImporter(StatGroups& groups, TosserSettings* settings)
      : groups_(groups), settings_(settings) {}

  // Reads the main file; false when it cannot be opened.
  bool Import(std::string_view path) { return ReadFile(path); }

  // Included files that could not be opened, as tried.
  const std::vector<std::string>& missing_includes() const { return missing_includes_; }

 private:
  bool ReadFile(std::string_view path) {
    open_files_.push_back(FileIdentity(path));
    directories_.push_back(DirectoryOf(path));
    const bool opened = ReadImporterLines(path, [this](const std::string& raw) {
      if (std::optional<std::string> line = lines_.Process(raw)) ImportLine(*line);
    });
    directories_.pop_back();
    open_files_.pop_back();
    return opened;
  }

  void ImportLine(const std::string& line) {
    const std::string keyword = LowerCase(ExtractWord(1, line, kBlanks));
    if (IsAreaKeyword(keyword)) {
      if (IsPassthrough(line)) return;
      const std::string tag = UpperCase(ExtractWord(2, line, kBlanks));
      std::optional<std::string> kind = BaseKindOption(line, 4);
      if (!kind) kind = default_kind_;
      OfferArea(groups_, tag, BaseTypeLetter(kind) + ExtractWord(3, line, kBlanks),
                kDefaultGroupLetter);
    } else if (keyword == "include") {
      Include(ExtractWord(2, line, kBlanksQuote));
    } else if (keyword == "echoareadefaults") {
      if (LowerCase(ExtractWord(2, line, kBlanks)) == "off") {
        default_kind_.reset();
      } else {
        default_kind_ = BaseKindOption(line, 2);
      }
    } else if (settings_ != nullptr) {
      if (keyword == "address" && settings_->address.empty()) {
        settings_->address = ExtractWord(2, line, kBlanksQuote);
      } else if (keyword == "origin" && settings_->origin.empty()) {
        settings_->origin = ValueAfterKeyword(line);
      } else if (keyword == "echotosslog" && settings_->echotosslog.empty()) {
        settings_->echotosslog = ExtractWord(2, line, kBlanksQuote);
      }
    }
  }

  void Include(const std::string& name) {
    if (name.empty()) return;
    const std::string path = IsAbsolutePath(name) ? name : directories_.back() + name;
    if (open_files_.size() >= kMaxIncludeDepth) return;
    const std::string identity = FileIdentity(path);
    for (const std::string& open : open_files_) {
      if (open == identity) return;  // an include cycle: the file is being read
    }
    if (!ReadFile(path)) missing_includes_.push_back(path);
  }

  StatGroups& groups_;
  TosserSettings* settings_;  // may be null
  FidoconfigLines lines_;
  std::optional<std::string> default_kind_;  // from EchoAreaDefaults
  std::vector<std::string> open_files_;      // the include chain being read
  std::vector<std::string> directories_;     // of the files in open_files_
  std::vector<std::string> missing_includes_;
};

}  // namespace

bool ImportFidoconfig(StatGroups& groups, TosserSettings* settings) {
  const std::string path = GetEnvironment("FIDOCONFIG");
  if (path.empty()) {
    ConsoleWrite("Fidoconfig environment is not defined!");
    return false;
  }
  FidoconfigImporter importer(groups, settings);
  const bool read = RunTextImport({"Loading echo definitions from fidoconfig... ",
                                   "fault. Error opening config.\r\n", "done.\r\n"},
                                  [&importer, &path] { return importer.Import(path); });
  if (!read) return false;
  for (const std::string& missing : importer.missing_includes()) {
    ConsoleWrite("Unable to open included file " + missing + "\r\n");
  }
  return importer.missing_includes().empty();
}

}  // namespace zendra
