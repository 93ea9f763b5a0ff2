// A newsgroup on a news server read as a message base: base id
// "T<host>:<port>/<newsgroup>" (kNntpLetter). The walk goes by article
// number; the header fields come from the overview (OVER, and HDR for the
// fields the overview lacks), the whole article (ARTICLE) only when the
// texts are asked for (MsgReader::WantTexts). Articles are read as
// msgbase/news_article.h reads them.
//
// The highest number is one more than the group's highest article, as a
// JAM base's, so that a walk from the number kept in the data file starts
// with the first new article.
#ifndef ZENDRA_MSGBASE_NNTP_READER_H_
#define ZENDRA_MSGBASE_NNTP_READER_H_

#include <memory>
#include <string>
#include <string_view>

#include "msgbase/msg_reader.h"
#include "msgbase/msg_writer.h"
#include "msgbase/nntp_client.h"

namespace zendra {

// The base id of `group` on `server`.
std::string NntpBaseId(const NntpServer& server, std::string_view group);
// Whether `base_id` names a newsgroup on a server.
bool IsNntpBaseId(std::string_view base_id);
// Reads a base id into the server and the newsgroup; false when it is none.
bool SplitNntpBaseId(std::string_view base_id, NntpServer& server, std::string& group);

// The login every connection to a server uses (the configuration's
// nntpuser and nntppassword); none by default. Set before areas are read.
void SetNntpLogin(const NntpLogin& login);
const NntpLogin& GetNntpLogin();
// How long a connection waits for the server, in milliseconds.
void SetNntpTimeout(int milliseconds);
int GetNntpTimeout();

// A message as a FidoNet gateway writes it into news (msgbase/news_article.h
// reads it back): the sender's name and address in From
// ("Name <Name@p4.f3.n2.z1.fidonet.org>"), Newsgroups, Subject, Date in the
// writer's zone, X-Comment-To, the kludge lines as X-FTN-* fields
// (X-FTN-MSGID, X-FTN-PID, ...), Content-Type with the charset the CHRS
// line names, and the lines, tearline and origin line included, as the
// body.
std::string GatewayArticle(const OutgoingMsg& message, std::string_view newsgroup,
                           int32_t utc_offset_minutes);
// Posts `message` into the newsgroup of `base_id` on its server. False
// with `error` naming the server, the command and its answer.
bool PostNntpArticle(std::string_view base_id, const OutgoingMsg& message,
                     int32_t utc_offset_minutes, std::string& error);

// Opens the newsgroup of `base_id` on its server. The reader is made even
// when the server cannot be reached or refuses the group: its walk is then
// empty and Broken() tells why.
std::unique_ptr<MsgReader> OpenNntpReader(std::string_view base_id);

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_NNTP_READER_H_
