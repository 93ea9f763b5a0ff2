// "areafile nntp <host>[:port]": the newsgroups a news server lists, each
// an area whose base is the newsgroup on that server (msgbase/nntp_reader.h).
#include "config/nntp_importer.h"

#include <vector>

#include "msgbase/nntp_client.h"
#include "msgbase/nntp_reader.h"
#include "util/console.h"
#include "util/lang_texts.h"
#include "util/text.h"

namespace zendra {

std::string NntpGroupTag(std::string_view newsgroup) {
  constexpr std::string_view kGatewayPrefix = "fido7.";
  if (newsgroup.size() > kGatewayPrefix.size() &&
      LowerCase(newsgroup.substr(0, kGatewayPrefix.size())) == kGatewayPrefix) {
    newsgroup.remove_prefix(kGatewayPrefix.size());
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
  for (const NntpGroupEntry& group : groups) {
    OfferArea(targets, NntpGroupTag(group.name), NntpBaseId(server, group.name),
              kDefaultGroupLetter);
  }
  ConsoleWriteProgress(lang.LangText(kLangStepDone));
  ConsoleWriteProgress("\r\n");
  return true;
}

}  // namespace zendra
