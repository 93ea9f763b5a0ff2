// The sbbsecho importer: the echo areas of a Synchronet system, read from
// the configuration of its tosser, sbbsecho, and of the BBS as sbbsecho reads
// them. The areafile line names ctrl/sbbsecho.ini; its directory is the ctrl
// directory, from which every relative name below is taken.
//
//   sbbsecho.ini  AreaFile: the area list (../data/areas.bbs when the key is
//                 missing or blank and that file is there); a name ending in
//                 .ini is the INI form. AutoAddSubs (default true) and the
//                 GroupHub lists of the [node:<address>] sections decide
//                 which sub-boards sbbsecho adds by itself. SecureInbound
//                 (default ../fido/inbound) is where a packet from this
//                 system is tossed.
//   main.ini      [dir] data: the data directory (default ../data/).
//   msgs.ini      [grp:<name>] code_prefix, [sub:<group>:<code>] with
//                 settings (bit 5: netted through FidoNet), name, area_tag,
//                 newsgroup and data_dir; [fidonet] addr_list and
//                 default_origin.
//
// An areas.bbs line is "<sub code> <TAG> [links]"; blank lines and lines
// whose first character that is not a blank is ";" are comments. The code is
// a sub-board's code (its group's prefix and its own, in any case) or "P"
// for a pass-through area, which has no base; the tag is upper-cased. The
// INI form has a section per tag (kept as written) with the keys sub, links
// and pass-through. A tag beginning with "*" is the bad-echo area, which is
// no echo; a tag named again is the first one's. An area whose code is no
// sub-board's is named on the console and left out.
//
// Then every sub-board netted through FidoNet that the area list does not
// name is an area, as sbbsecho adds it: only when AutoAddSubs is on and a
// node is the hub of the sub-board's group, under the tag of the sub-board's
// area_tag, else its newsgroup, else its name with "_" for blanks,
// upper-cased; not when an area of the list has that tag already.
//
// A base is <data directory>/subs/<code in lower case> (the sub-board's own
// data_dir in place of <data directory>/subs when it has one); its base id
// is kSmbLetter and that path. The files are INI files as Synchronet reads
// them: "[section]" lines, "key = value" or "key: value" lines (keys and,
// failing a section name in the case written, section names in any case),
// ";" comments, and "!eof" ending the file; !include lines are not followed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/area_importer.h"
#include "util/console.h"
#include "util/file_system.h"
#include "util/lang_texts.h"
#include "util/text.h"
#include "util/text_file.h"

namespace zendra {

namespace {

// A sub-board's settings bit for an area netted through FidoNet.
constexpr uint32_t kSubFidoNet = 1u << 5;
// The longest sub-board code of an areas.bbs line: group prefix and code.
constexpr size_t kMaxSubCodeLength = 32;
constexpr size_t kMaxTagLength = 60;

constexpr std::string_view kDefaultAreaFile = "../data/areas.bbs";
constexpr std::string_view kDefaultDataDir = "../data/";
constexpr std::string_view kDefaultSecureInbound = "../fido/inbound";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && LowerCase(a) == LowerCase(b);
}

// The first word of `text` (words end at a blank) and the text behind it.
std::string_view FirstWord(std::string_view text, std::string_view* rest = nullptr) {
  text = TrimBlanks(text);
  size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  if (rest != nullptr) *rest = text.substr(end);
  return text.substr(0, end);
}

// A Synchronet INI file.
struct IniSection {
  std::string name;
  int32_t line = 0;   // of its header
  bool named = true;  // a "[" line without its "]" starts a section of no name
  std::vector<std::pair<std::string, std::string>> keys;
};

class IniFile {
 public:
  // False when the file does not open.
  bool Read(const std::string& path) {
    TextFileReader reader(kImporterBufferSize);
    if (!reader.Open(path)) return false;
    sections_.assign(1, IniSection{});
    std::string raw;
    int32_t number = 0;
    while (reader.ReadLine(raw)) {
      ++number;
      const std::string_view line = TrimBlanks(raw);
      if (line.empty() || line.front() == ';') continue;
      if (line.front() == '!') {
        if (EqualsIgnoringCase(line, "!eof")) break;
        continue;
      }
      if (line.front() == '[') {
        const size_t close = line.rfind(']');
        IniSection section;
        section.line = number;
        section.named = close != std::string_view::npos;
        if (section.named) section.name = TrimBlanks(line.substr(1, close - 1));
        sections_.push_back(std::move(section));
        continue;
      }
      const size_t equal = line.find('=');
      const size_t colon = line.find(':');
      const bool literal =
          colon != std::string_view::npos && (equal == std::string_view::npos || colon < equal);
      const size_t separator = literal ? colon : equal;
      if (separator == std::string_view::npos) continue;
      std::string_view value = TrimBlanks(line.substr(separator + 1));
      if (literal && !value.empty() && value.front() == '"') {
        value.remove_prefix(1);
        const size_t quote = value.rfind('"');
        if (quote != std::string_view::npos) value = value.substr(0, quote);
      }
      sections_.back().keys.emplace_back(std::string(TrimBlanks(line.substr(0, separator))),
                                         std::string(value));
    }
    return true;
  }

  const IniSection& root() const { return sections_.front(); }
  // The named sections in file order.
  std::vector<const IniSection*> Sections(std::string_view prefix = {}) const {
    std::vector<const IniSection*> result;
    for (size_t i = 1; i < sections_.size(); ++i) {
      const IniSection& section = sections_[i];
      if (section.named && section.name.size() >= prefix.size() &&
          EqualsIgnoringCase(std::string_view(section.name).substr(0, prefix.size()), prefix)) {
        result.push_back(&section);
      }
    }
    return result;
  }
  // The section of that name as written, else in any case; null when none.
  const IniSection* Find(std::string_view name) const {
    for (const IniSection* section : Sections()) {
      if (section->name == name) return section;
    }
    for (const IniSection* section : Sections()) {
      if (EqualsIgnoringCase(section->name, name)) return section;
    }
    return nullptr;
  }

 private:
  std::vector<IniSection> sections_;
};

// The value of the first `key` of the section; `fallback` when it is
// missing or blank.
std::string Value(const IniSection* section, std::string_view key, std::string_view fallback = {}) {
  if (section != nullptr) {
    for (const auto& [name, value] : section->keys) {
      if (!EqualsIgnoringCase(name, key)) continue;
      if (value.empty()) break;
      return value;
    }
  }
  return std::string(fallback);
}

// Whether the value's first word says "true", "yes" or "on".
bool SaysTrue(const std::string& value) {
  const std::string word = LowerCase(value.substr(0, value.find_first_of("; \t")));
  return word == "true" || word == "yes" || word == "on";
}

bool BoolValue(const IniSection* section, std::string_view key, bool fallback) {
  const std::string value = Value(section, key);
  if (value.empty()) return fallback;
  return SaysTrue(value) || std::strtol(value.c_str(), nullptr, 0) != 0;
}

// A number in C's notation (0x for hexadecimal); 0 when missing.
uint32_t UIntValue(const IniSection* section, std::string_view key) {
  const std::string value = Value(section, key);
  if (SaysTrue(value)) return 1;
  return static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 0));
}

// A name of the configuration as Synchronet takes it: backslashes are
// directory separators, and a relative name is taken from `base`.
std::string ResolveName(const std::string& base, std::string name) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (name.empty()) return name;
  const bool absolute = name.front() == '/' || (name.size() >= 2 && name[1] == ':');
  if (!absolute && !base.empty()) name = base + "/" + name;
  std::string normal = std::filesystem::path(name).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::string JoinName(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  return directory.back() == '/' ? directory + std::string(name)
                                 : directory + "/" + std::string(name);
}

struct SubBoard {
  std::string code;   // the group's prefix and its own code, in lower case
  std::string group;  // the group's name
  uint32_t settings = 0;
  std::string tag;   // the tag sbbsecho gives it when it adds it by itself
  std::string base;  // the path of its base without an extension
};

// An area of sbbsecho's list.
struct ListedArea {
  std::string tag;
  std::optional<size_t> sub;  // none: pass-through or unknown
};

class SbbsechoImporter {
 public:
  explicit SbbsechoImporter(std::string_view path)
      : path_(path), ctrl_(std::filesystem::path(path_).parent_path().string()) {}

  // False when one of the files that must be there does not open; failed()
  // names it.
  bool Read(TosserSettings* settings) {
    IniFile sbbsecho;
    if (!Open(sbbsecho, path_)) return false;
    IniFile main;
    if (!Open(main, JoinName(ctrl_, "main.ini"))) return false;
    IniFile msgs;
    if (!Open(msgs, JoinName(ctrl_, "msgs.ini"))) return false;
    ReadSubBoards(msgs, ResolveName(ctrl_, Value(main.Find("dir"), "data", kDefaultDataDir)));
    const std::string named = Value(&sbbsecho.root(), "AreaFile");
    const std::string area_file =
        ResolveName(ctrl_, named.empty() ? std::string(kDefaultAreaFile) : named);
    const bool ini_form =
        LowerCase(std::filesystem::path(area_file).extension().string()) == ".ini";
    if (ini_form ? ReadAreaIni(area_file) : ReadAreasBbs(area_file)) {
      area_file_ = area_file;
    } else if (!named.empty()) {
      unread_area_file_ = area_file;
    }
    if (BoolValue(&sbbsecho.root(), "AutoAddSubs", true)) AddSubBoards(sbbsecho);
    if (settings != nullptr) {
      settings->localinbound =
          ResolveName(ctrl_, Value(&sbbsecho.root(), "SecureInbound", kDefaultSecureInbound));
      const IniSection* fidonet = msgs.Find("fidonet");
      const std::string addresses = Value(fidonet, "addr_list");
      settings->address = std::string(TrimBlanks(addresses.substr(0, addresses.find(','))));
      settings->origin = Value(fidonet, "default_origin");
    }
    return true;
  }

  const std::string& failed() const { return failed_; }
  // The area list named in sbbsecho.ini when it does not open.
  const std::string& unread_area_file() const { return unread_area_file_; }
  // The lines of the area list whose code is no sub-board's, with the code.
  const std::vector<std::pair<int32_t, std::string>>& unknown_codes() const {
    return unknown_codes_;
  }
  const std::string& area_file() const { return area_file_; }

  // The areas with a base, in sbbsecho's order.
  void Offer(AreaTargets targets) const {
    for (const ListedArea& area : areas_) {
      if (!area.sub || area.tag.empty() || area.tag.front() == '*') continue;
      OfferArea(targets, area.tag, kSmbLetter + subs_[*area.sub].base, kDefaultGroupLetter);
    }
  }

 private:
  bool Open(IniFile& file, const std::string& path) {
    if (file.Read(path)) return true;
    failed_ = path;
    return false;
  }

  void ReadSubBoards(const IniFile& msgs, const std::string& data_dir) {
    for (const IniSection* section : msgs.Sections("sub:")) {
      const std::string_view name = std::string_view(section->name).substr(4);
      const size_t colon = name.rfind(':');
      if (colon == std::string_view::npos) continue;
      const IniSection* group = nullptr;
      for (const IniSection* candidate : msgs.Sections("grp:")) {
        if (EqualsIgnoringCase(std::string_view(candidate->name).substr(4),
                               name.substr(0, colon))) {
          group = candidate;
          break;
        }
      }
      if (group == nullptr) continue;  // Synchronet leaves it out
      const std::string own_code(name.substr(colon + 1));
      SubBoard sub;
      sub.group = group->name.substr(4);
      sub.code = LowerCase(Value(group, "code_prefix") + own_code);
      sub.settings = UIntValue(section, "settings");
      std::string tag = Value(section, "area_tag");
      if (tag.empty()) tag = Value(section, "newsgroup");
      if (tag.empty()) {
        tag = Value(section, "name", own_code);
        for (char& c : tag) {
          if (c == ' ') c = '_';
        }
      }
      sub.tag = UpperCase(tag.substr(0, kMaxTagLength));
      const std::string own_dir = Value(section, "data_dir");
      const std::string directory =
          own_dir.empty() ? JoinName(data_dir, "subs") : ResolveName(ctrl_, own_dir);
      sub.base = JoinName(directory, sub.code);
      subs_.push_back(std::move(sub));
    }
  }

  std::optional<size_t> FindSub(std::string_view code) const {
    const std::string wanted = LowerCase(code);
    for (size_t i = 0; i < subs_.size(); ++i) {
      if (subs_[i].code == wanted) return i;
    }
    return std::nullopt;
  }

  bool Listed(std::string_view tag) const {
    for (const ListedArea& area : areas_) {
      if (EqualsIgnoringCase(area.tag, tag)) return true;
    }
    return false;
  }

  // Takes an area of the list unless its tag is listed already.
  void List(ListedArea area) {
    if (Listed(area.tag)) return;
    if (!area.tag.empty() && area.tag.front() == '*') bad_echo_sub_ = area.sub;
    areas_.push_back(std::move(area));
  }

  bool ReadAreasBbs(const std::string& path) {
    TextFileReader reader(kImporterBufferSize);
    if (!reader.Open(path)) return false;
    std::string line;
    int32_t number = 0;
    while (reader.ReadLine(line)) {
      ++number;
      std::string_view rest;
      const std::string_view word = FirstWord(line, &rest);
      if (word.empty() || word.front() == ';') continue;
      const std::string_view code = word.substr(0, kMaxSubCodeLength);
      ListedArea area;
      area.sub = FindSub(code);
      if (!area.sub && !EqualsIgnoringCase(code, "P")) unknown_codes_.emplace_back(number, code);
      area.tag = UpperCase(FirstWord(rest).substr(0, kMaxTagLength));
      List(std::move(area));
    }
    return true;
  }

  bool ReadAreaIni(const std::string& path) {
    IniFile file;
    if (!file.Read(path)) return false;
    for (const IniSection* section : file.Sections()) {
      ListedArea area;
      area.tag = section->name;
      if (!BoolValue(section, "pass-through", false)) {
        const std::string code = Value(section, "sub");
        area.sub = FindSub(code);
        if (!area.sub) unknown_codes_.emplace_back(section->line, code);
      }
      List(std::move(area));
    }
    return true;
  }

  void AddSubBoards(const IniFile& sbbsecho) {
    const std::vector<const IniSection*> nodes = sbbsecho.Sections("node:");
    auto has_hub = [&nodes](std::string_view group) {
      for (const IniSection* node : nodes) {
        const std::string list = Value(node, "GroupHub");
        std::string_view rest = list;
        while (!rest.empty()) {
          const size_t comma = rest.find(',');
          if (EqualsIgnoringCase(TrimBlanks(rest.substr(0, comma)), group)) return true;
          if (comma == std::string_view::npos) break;
          rest.remove_prefix(comma + 1);
        }
      }
      return false;
    };
    for (size_t i = 0; i < subs_.size(); ++i) {
      const SubBoard& sub = subs_[i];
      if ((sub.settings & kSubFidoNet) == 0 || (bad_echo_sub_ && *bad_echo_sub_ == i)) continue;
      bool listed = false;
      for (const ListedArea& area : areas_) listed = listed || (area.sub && *area.sub == i);
      if (listed || !has_hub(sub.group) || Listed(sub.tag)) continue;
      areas_.push_back({sub.tag, i});
    }
  }

  std::string path_;
  std::string ctrl_;
  std::vector<SubBoard> subs_;
  std::vector<ListedArea> areas_;
  std::optional<size_t> bad_echo_sub_;
  std::string failed_;
  std::string area_file_;
  std::string unread_area_file_;
  std::vector<std::pair<int32_t, std::string>> unknown_codes_;
};

}  // namespace

bool ImportSbbsechoConfig(std::string_view path, AreaTargets targets, const LangTable& lang,
                          TosserSettings* settings) {
  SbbsechoImporter importer(path);
  const std::string failure = lang.LangText(kLangSbbsechoNotOpened) + "\r\n";
  const std::string done = lang.LangText(kLangStepDone) + "\r\n";
  ImporterTexts texts{lang.LangText(kLangSbbsechoLoading), failure, done, path};
  // The failure names the file that did not open.
  if (!RunTextImport(texts, [&] {
        if (importer.Read(settings)) return true;
        texts.path = importer.failed();
        return false;
      })) {
    return false;
  }
  for (const auto& [line, code] : importer.unknown_codes()) {
    ConsoleWrite(FormatLangText(lang.LangText(kLangSbbsechoUnknownSub),
                                importer.area_file() + " line " + IntText(line)) +
                 code + ".\r\n");
  }
  if (!importer.unread_area_file().empty()) {
    const std::string& file = importer.unread_area_file();
    const int error = FileError(file);
    ConsoleWrite(FormatLangText(lang.LangText(kLangSbbsechoAreaFileNotOpened),
                                "\"" + file + "\"" +
                                    (error != 0 ? std::string(" (") + std::strerror(error) + ")"
                                                : std::string())) +
                 "\r\n");
  }
  importer.Offer(targets);
  return importer.unread_area_file().empty();
}

}  // namespace zendra
