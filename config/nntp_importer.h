// The areas of "areafile nntp <host>[:port]": every newsgroup the server
// lists (LIST ACTIVE), its tag by NntpGroupTag (the first newsgroup of a
// tag only), its base id the newsgroup on the server
// (msgbase/nntp_reader.h), the group letter "A".
#ifndef ZENDRA_CONFIG_NNTP_IMPORTER_H_
#define ZENDRA_CONFIG_NNTP_IMPORTER_H_

#include <string>
#include <string_view>

#include "config/area_importer.h"
#include "util/lang_table.h"

namespace zendra {

// The echo tag of a newsgroup: without its first component when that is
// "fido7" or "fido" (any case), upper-cased ("fido7.su.linux" ->
// "SU.LINUX"); a name of that component alone keeps it.
std::string NntpGroupTag(std::string_view newsgroup);

// Lists the server's newsgroups and offers each as an area; false (the
// console has said why: the server, the command, its answer) when the
// server cannot be reached or does not list them.
bool ImportNntpServer(std::string_view server, AreaTargets targets, const LangTable& lang);

}  // namespace zendra

#endif  // ZENDRA_CONFIG_NNTP_IMPORTER_H_
