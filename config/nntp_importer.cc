// "areafile nntp <host>[:port]": the newsgroups a news server lists, each
// an area whose base is the newsgroup on that server (msgbase/nntp_reader.h).
#include "config/nntp_importer.h"

#include <set>
#include <vector>

#include "msgbase/nntp_client.h"
#include "msgbase/nntp_reader.h"
#include "util/console.h"
#include "util/lang_texts.h"
#include "util/text.h"

namespace zendra {

std::string NntpGroupTag(std::string_view newsgroup) {
  // The first component goes when it is a gateway's: "fido7" or "fido".
  const size_t dot = newsgroup.find('.');
  if (dot != std::string_view::npos && dot + 1 < newsgroup.size()) {
    const std::string first = LowerCase(newsgroup.substr(0, dot));
    if (first == "fido7" || first == "fido") newsgroup.remove_prefix(dot + 1);
  }
  return UpperCase(newsgroup);
}

bool ImportNntpServer(std::string_view server_text, AreaTargets targets, const LangTable& lang) {
  ConsoleWriteProgress(FormatLangText(lang.LangText(kLangNntpLoading), server_text));
  NntpServer server;
  NntpClient client(GetNntpTimeout());
  std::vector<NntpGroupEntry> groups;
  if (!ParseNntpServer(server_text, server)) {
    ConsoleWrite(lang.LangText(kLangNntpNotListed));
    ConsoleWrite("\"" + std::string(server_text) + "\".\r\n");
    return false;
  }
  if (!client.Connect(server, GetNntpLogin()) || !client.ListGroups(groups)) {
    ConsoleWrite(lang.LangText(kLangNntpNotListed));
    ConsoleWrite(NntpFailureText(client.failure(), lang) + ".\r\n");
    return false;
  }
  client.Quit();
  // A tag two newsgroups share (fido7.su.linux and fido.su.linux) is the
  // first one's, in the server's order.
  std::set<std::string> tags;
  for (const NntpGroupEntry& group : groups) {
    std::string tag = NntpGroupTag(group.name);
    if (!tags.insert(tag).second) continue;
    OfferArea(targets, tag, NntpBaseId(server, group.name), kDefaultGroupLetter);
  }
  ConsoleWriteProgress(lang.LangText(kLangStepDone));
  ConsoleWriteProgress("\r\n");
  return true;
}

}  // namespace zendra
