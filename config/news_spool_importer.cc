// The news spool importer: `areafile newsspool <directory>` names a
// traditional spool (one file per article, as INN's tradspool keeps them).
// Every directory below it that holds an article file (a name of digits
// alone) is a newsgroup, named by its path below the spool with dots
// ("fido7/su/linux" is fido7.su.linux); its tag follows from
// config/news_naming.h and its base id is the news spool letter and the
// directory. Links to directories are not followed, names beginning with a
// dot are passed over, and so are INN's own groups under control/ and
// junk/. The areas are offered in the order of the newsgroups' names; a tag
// that an earlier newsgroup had already is passed over.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "config/area_importer.h"
#include "msgbase/news_spool_reader.h"
#include "util/file_system.h"
#include "util/lang_texts.h"
#include "util/text.h"

namespace zendra {

namespace {

namespace fs = std::filesystem;

// Deeper directories than this are not looked into.
constexpr int kMaxDepth = 16;

// Collects the newsgroups below `directory`, `name` being its newsgroup
// name ("" for the spool itself).
void CollectGroups(const fs::path& directory, const std::string& name, int depth,
                   std::vector<std::pair<std::string, std::string>>& groups) {
  std::error_code error;
  fs::directory_iterator it(directory, fs::directory_options::skip_permission_denied, error);
  if (error) return;
  bool has_article = false;
  std::vector<std::string> subdirectories;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string entry = it->path().filename().string();
    if (entry.empty() || entry[0] == '.') continue;
    const fs::file_status status = it->symlink_status(error);
    if (error) {
      error.clear();
      continue;
    }
    if (fs::is_directory(status)) {
      subdirectories.push_back(entry);
    } else if (!has_article && fs::is_regular_file(status)) {
      int32_t number = 0;
      has_article = NewsSpoolReader::ArticleNumber(entry, number);
    }
  }
  if (has_article && !name.empty()) groups.emplace_back(name, directory.string());
  if (depth >= kMaxDepth) return;
  for (const std::string& sub : subdirectories) {
    if (depth == 0 && (sub == "control" || sub == "junk")) continue;
    CollectGroups(directory / sub, name.empty() ? sub : name + "." + sub, depth + 1, groups);
  }
}

}  // namespace

std::string NewsgroupTag(std::string_view newsgroup, const NewsNaming& naming) {
  std::string_view rest = newsgroup;
  auto take_off = [&rest](std::string_view prefix) {
    if (prefix.empty() || prefix.size() >= rest.size()) return false;
    if (LowerCase(rest.substr(0, prefix.size())) != LowerCase(prefix)) return false;
    rest.remove_prefix(prefix.size());
    return true;
  };
  if (naming.configured) {
    for (const std::string& prefix : naming.prefixes) {
      if (take_off(prefix)) break;
    }
  } else {
    const std::string first = LowerCase(rest.substr(0, rest.find('.')));
    if (first == "fido7" || first == "fido") take_off(rest.substr(0, first.size() + 1));
  }
  return UpperCase(rest);
}

bool ImportNewsSpool(std::string_view directory, AreaTargets targets, const LangTable& lang,
                     const NewsNaming& naming) {
  const int error = DirectoryError(directory);
  std::string failure = lang.LangText(kLangNewsSpoolNotRead);
  failure += " \"" + std::string(directory) + "\": ";
  failure += error != 0 ? std::strerror(error) : "cannot be read";
  failure += ".\r\n";
  const std::string done = lang.LangText(kLangStepDone) + "\r\n";
  return RunTextImport({lang.LangText(kLangNewsSpoolLoading), failure, done}, [&] {
    if (error != 0) return false;
    std::vector<std::pair<std::string, std::string>> found;
    CollectGroups(fs::path(ResolvePath(directory)), "", 0, found);
    std::sort(found.begin(), found.end());
    std::set<std::string> tags;
    for (const auto& [newsgroup, path] : found) {
      std::string tag = NewsgroupTag(newsgroup, naming);
      if (!tags.insert(tag).second) continue;
      OfferArea(targets, tag, kNewsSpoolLetter + path, kDefaultGroupLetter);
    }
    return true;
  });
}

}  // namespace zendra
