// The fidoconfig importer, reading areas as husky's fidoconf does. The file
// is named by the environment variable FIDOCONFIG. Echo areas are
//   EchoArea <tag> <path> [options] [links]
//   LocalArea <tag> <path> [options]
// (keywords in any case; a tag in double quotes loses them). The option
// "-b <kind>" gives the base kind: Squish, Jam or Msg (a *.MSG directory).
// Without it an EchoArea takes the kind of the EchoAreaDefaults line before
// it, and is Squish when there is none; a LocalArea is Squish. Besides, the
// importer follows
//   include <file>             reads the file in place of the line; a
//                              relative name is taken from the current
//                              directory; each file is read once a run
//   EchoAreaDefaults <options> the base kind (-b, default Msg) or passthrough
//                              of the EchoArea lines after it; "off" makes
//                              it Msg again
//   Address, Origin,           the system's first address, its origin
//   EchoTossLog, Inbound,      line, the toss log and the inbound
//   ProtInbound, LocalInbound  directories, for posting
// Passthrough areas (option -pass, the path "passthrough", or passthrough
// defaults and no path) have no base and are skipped, as are the netmail,
// bad and dupe areas (NetArea, NetmailArea, BadArea, DupeArea): they hold no
// echo of their own. A path is a word with a "/" in it; an area line without
// one is no area. Comments, variables and conditional blocks are handled
// line by line first (config/fidoconfig_lines.h); whatever else the file
// says is not understood here and is skipped.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "config/area_importer.h"
#include "config/fidoconfig_lines.h"
#include "util/console.h"
#include "util/environment.h"
#include "util/file_system.h"
#include "util/lang_texts.h"
#include "util/text.h"
#include "util/text_file.h"

namespace zendra {

namespace {

// Deeper includes are not followed.
constexpr size_t kMaxIncludeDepth = 32;

// The kind of base an area line gives, as fidoconf reads it.
enum class BaseKind { kSquish, kJam, kMsg, kPassthrough };

// An EchoAreaDefaults line.
struct AreaDefaults {
  BaseKind kind = BaseKind::kMsg;
};

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  for (size_t pos = 0; pos < line.size();) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    size_t end = pos;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    if (end > pos) words.push_back(line.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

// Reads the options from words[first] on into `kind`: "-b <kind>" (unless
// passthrough already), "-pass", and the words of "-d <description>" are
// skipped. False on a -b of no known kind.
bool ReadAreaOptions(const std::vector<std::string_view>& words, size_t first, BaseKind& kind) {
  for (size_t i = first; i < words.size(); ++i) {
    if (words[i].size() < 2 || words[i].front() != '-') continue;
    const std::string option = LowerCase(words[i].substr(1));
    if (option == "pass") {
      kind = BaseKind::kPassthrough;
    } else if (option == "b") {
      if (++i == words.size()) return false;
      if (kind == BaseKind::kPassthrough) continue;
      const std::string name = LowerCase(words[i]);
      if (name == "squish") {
        kind = BaseKind::kSquish;
      } else if (name == "jam") {
        kind = BaseKind::kJam;
      } else if (name == "msg") {
        kind = BaseKind::kMsg;
      } else {
        return false;
      }
    } else if (option == "d" && i + 1 < words.size() && words[i + 1].front() == '"') {
      // A quoted description runs to the word that ends in a quote.
      ++i;
      if (words[i].size() == 1 || words[i].back() != '"') {
        while (i + 1 < words.size() && words[i + 1].back() != '"') ++i;
        ++i;
      }
    }
  }
  return true;
}

char BaseTypeLetter(BaseKind kind) {
  switch (kind) {
    case BaseKind::kSquish:
      return kSquishLetter;
    case BaseKind::kJam:
      return kJamLetter;
    default:
      return kFidoMsgLetter;
  }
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
  FidoconfigImporter(AreaTargets targets, TosserSettings* settings)
      : targets_(targets), settings_(settings) {}

  // Reads the main file; false when it cannot be opened.
  bool Import(std::string_view path) { return ReadFile(path); }

  // Included files that could not be opened, as tried.
  const std::vector<std::string>& missing_includes() const { return missing_includes_; }
  // Lines that lost something: the language text and "<file> line <n>".
  const std::vector<std::pair<int32_t, std::string>>& notices() const { return notices_; }

 private:
  bool ReadFile(std::string_view path) {
    TextFileReader reader(kImporterBufferSize);
    if (!reader.Open(path)) return false;
    read_files_.insert(FileIdentity(path));
    files_.push_back({std::string(path), 0});
    std::string raw;
    while (reader.ReadLine(raw)) {
      ++files_.back().line;
      std::optional<std::string> line = lines_.Process(raw);
      TakeNotices();
      if (line) ImportLine(*line);
    }
    std::optional<std::string> last = lines_.Flush();
    TakeNotices();
    if (last) ImportLine(*last);
    files_.pop_back();
    return true;
  }

  std::string Where() const { return files_.back().path + " line " + IntText(files_.back().line); }

  void TakeNotices() {
    for (FidoconfigLines::Notice notice : lines_.TakeNotices()) {
      switch (notice) {
        case FidoconfigLines::Notice::kCommandNotRun:
          notices_.emplace_back(kLangFidoconfigCommandNotRun, Where());
          break;
        case FidoconfigLines::Notice::kLineCut:
          notices_.emplace_back(kLangFidoconfigLineCut, Where());
          break;
        case FidoconfigLines::Notice::kVariableCut:
          notices_.emplace_back(kLangFidoconfigVariableCut, Where());
          break;
      }
    }
  }

  void ImportLine(const std::string& line) {
    const std::vector<std::string_view> words = Words(line);
    const std::string keyword = LowerCase(words.front());
    if (keyword == "echoarea" || keyword == "localarea") {
      ImportArea(words, keyword == "echoarea");
    } else if (keyword == "include") {
      Include(ValueAfterKeyword(line));
    } else if (keyword == "echoareadefaults") {
      defaults_ = AreaDefaults();
      if (words.size() < 2 || LowerCase(words[1].substr(0, 3)) == "off") return;
      for (size_t i = 1; i < words.size(); ++i) {
        if (LowerCase(words[i]) == "passthrough") defaults_->kind = BaseKind::kPassthrough;
      }
      ReadAreaOptions(words, 1, defaults_->kind);
    } else if (settings_ != nullptr && words.size() >= 2) {
      std::string* setting = nullptr;
      if (keyword == "address") {
        setting = &settings_->address;
      } else if (keyword == "origin") {
        if (settings_->origin.empty()) settings_->origin = ValueAfterKeyword(line);
      } else if (keyword == "echotosslog") {
        setting = &settings_->echotosslog;
      } else if (keyword == "inbound") {
        setting = &settings_->inbound;
      } else if (keyword == "protinbound") {
        setting = &settings_->protinbound;
      } else if (keyword == "localinbound") {
        setting = &settings_->localinbound;
      }
      if (setting != nullptr && setting->empty()) *setting = ExtractWord(2, line, kBlanksQuote);
    }
  }

  // An EchoArea (`echo`) or LocalArea line.
  void ImportArea(const std::vector<std::string_view>& words, bool echo) {
    if (words.size() < 2) return;
    std::string_view tag = words[1];
    if (tag.size() >= 2 && tag.front() == '"' && tag.back() == '"') {
      tag = tag.substr(1, tag.size() - 2);
    }
    if (tag.empty()) return;
    // Local areas take no defaults.
    BaseKind kind = echo && defaults_ ? defaults_->kind : BaseKind::kSquish;
    std::string_view path;
    size_t options = 2;
    if (words.size() > 2 && LowerCase(words[2]) == "passthrough") {
      kind = BaseKind::kPassthrough;
      options = 3;
    } else if (words.size() > 2 && words[2].find('/') != std::string_view::npos) {
      path = words[2];
      options = 3;
    } else if (kind != BaseKind::kPassthrough) {
      return;  // no path: not an area to fidoconf
    }
    if (!ReadAreaOptions(words, options, kind) || kind == BaseKind::kPassthrough) return;
    OfferArea(targets_, UpperCase(tag), BaseTypeLetter(kind) + std::string(path),
              kDefaultGroupLetter);
    if (!echo && settings_ != nullptr) settings_->local_areas.insert(AreaTagKey(tag));
  }

  void Include(const std::string& name) {
    if (name.empty() || files_.size() >= kMaxIncludeDepth) return;
    if (read_files_.count(FileIdentity(name)) != 0) {
      notices_.emplace_back(kLangFidoconfigIncludedAgain, Where());
      return;
    }
    if (!ReadFile(name)) missing_includes_.push_back(name);
  }

  struct OpenFile {
    std::string path;
    int line;
  };

  AreaTargets targets_;
  TosserSettings* settings_;  // may be null
  FidoconfigLines lines_;
  std::optional<AreaDefaults> defaults_;  // from EchoAreaDefaults
  std::vector<OpenFile> files_;           // the include chain being read
  std::set<std::string> read_files_;      // every file read, by identity
  std::vector<std::string> missing_includes_;
  std::vector<std::pair<int32_t, std::string>> notices_;
};

}  // namespace

bool ImportFidoconfig(AreaTargets targets, const LangTable& lang, TosserSettings* settings) {
  const std::string path = GetEnvironment("FIDOCONFIG");
  if (path.empty()) {
    ConsoleWrite("Fidoconfig environment is not defined!\r\n");
    return false;
  }
  FidoconfigImporter importer(targets, settings);
  const bool read = RunTextImport({"Loading echo definitions from fidoconfig... ",
                                   "fault. Error opening config.\r\n", "done.\r\n", path},
                                  [&importer, &path] { return importer.Import(path); });
  if (!read) return false;
  for (const auto& [text, where] : importer.notices()) {
    ConsoleWrite(FormatLangText(lang.LangText(text), where) + "\r\n");
  }
  for (const std::string& missing : importer.missing_includes()) {
    ConsoleWrite("Unable to open included file " + missing + "\r\n");
  }
  return importer.missing_includes().empty();
}

}  // namespace zendra
