// A client of a news server (NNTP, RFC 3977, and the older commands many
// servers still speak): plain TCP with a time limit on connecting and on
// every wait for the server; no TLS (a tunnel in front serves for that).
//
// One client holds one connection. Every command's failure is kept as an
// NntpFailure that names the server, the command and the server's answer;
// the password is never part of one. Once the connection is lost (closed,
// timed out, an answer that is no NNTP answer or too large) the client is
// broken and refuses every further command.
#ifndef ZENDRA_MSGBASE_NNTP_CLIENT_H_
#define ZENDRA_MSGBASE_NNTP_CLIENT_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/nntp_response.h"
#include "util/lang_table.h"

namespace zendra {

inline constexpr uint16_t kNntpDefaultPort = 119;
// Commands sent ahead of their answers by NntpClient::Articles.
inline constexpr size_t kNntpPipeline = 16;

// A server as the configuration names it: "host", "host:port" or
// "[v6 address]:port".
struct NntpServer {
  std::string host;
  uint16_t port = kNntpDefaultPort;
  // "host:port", as messages and base ids name it.
  std::string Name() const;
};
bool ParseNntpServer(std::string_view text, NntpServer& server);

enum class NntpProblem {
  kNone,
  kConnect,   // no connection (the system's reason in system_error)
  kTimeout,   // the server did not answer in time
  kClosed,    // the server closed the connection
  kGarbled,   // an answer that is no NNTP answer
  kTooLarge,  // a block of lines past its cap
  kRefused,   // the server's answer is not the one asked for (see answer)
  kNoLogin,   // the server asks for a login and the configuration has none
};

struct NntpFailure {
  NntpProblem problem = NntpProblem::kNone;
  std::string server;   // "host:port"
  std::string command;  // as sent, without a password
  std::string answer;   // the server's status line, for kRefused
  int system_error = 0;
  // Whether the connection is gone: the walk cannot go on.
  bool Lost() const { return problem != NntpProblem::kNone && problem != NntpProblem::kRefused; }
};

// "host:port: COMMAND: answer" in words of `lang`.
std::string NntpFailureText(const NntpFailure& failure, const LangTable& lang);

struct NntpLogin {
  std::string user;  // empty: none
  std::string password;
};

struct NntpGroupEntry {
  std::string name;
  int64_t high = 0;
  int64_t low = 0;
};

struct NntpGroupInfo {
  int64_t count = 0;
  int64_t low = 0;
  int64_t high = 0;
};

class NntpClient {
 public:
  // `timeout_ms` bounds the connection and every wait for an answer.
  explicit NntpClient(int timeout_ms = 60000);
  ~NntpClient();
  NntpClient(const NntpClient&) = delete;
  NntpClient& operator=(const NntpClient&) = delete;

  // Connects, reads the greeting, asks for the capabilities where the
  // server offers them and logs in when a user is given (or later, when
  // the server asks with 480 and a user is given).
  bool Connect(const NntpServer& server, const NntpLogin& login);
  // The same over a socket connected already (the client owns it from
  // here), for the fuzzing harness and tests.
  bool Attach(int fd, const NntpServer& server, const NntpLogin& login);
  // LIST ACTIVE (LIST where that is not known): every newsgroup.
  bool ListGroups(std::vector<NntpGroupEntry>& groups);
  bool Group(std::string_view name, NntpGroupInfo& info);
  // The field names of an overview line behind the number, as LIST
  // OVERVIEW.FMT gives them ("Subject:", ..., "Xref:full"); the RFC's
  // seven when the server does not say.
  const std::vector<std::string>& OverviewFields();
  // OVER (XOVER) low-high: calls take(number, fields) for every line, the
  // fields as the line has them (tab separated, behind the number).
  bool Over(int64_t low, int64_t high,
            const std::function<void(int64_t, const std::vector<std::string_view>&)>& take);
  // HDR (XHDR) field low-high: calls take(number, value). False with a
  // kRefused failure when the server has no such command.
  bool Hdr(std::string_view field, int64_t low, int64_t high,
           const std::function<void(int64_t, std::string_view)>& take);
  // ARTICLE number: the article's bytes, lines ended by LF.
  bool Article(int64_t number, std::string& bytes);
  // ARTICLE for each of `numbers`, the commands sent ahead of the answers
  // (at most kNntpPipeline waiting), so that a distant server costs one
  // round trip for many articles. `bytes[i]` receives article i and
  // `given[i]` tells whether the server gave it (one it no longer has is
  // no failure). False when the connection is lost: the articles read
  // before are kept.
  bool Articles(const std::vector<int64_t>& numbers, std::vector<std::string>& bytes,
                std::vector<bool>& given);
  // POST: the article (header, blank line, body; lines ended by LF),
  // dot-stuffed. False with the server's answer when it is refused.
  bool Post(std::string_view article);
  // QUIT, and the connection closed.
  void Quit();

  bool broken() const { return broken_; }
  const NntpFailure& failure() const { return failure_; }

 private:
  // Sends one command line; `shown` is what failures name.
  bool Send(std::string_view line, std::string_view shown);
  // Writes the bytes (whole command lines).
  bool Write(std::string_view bytes);
  bool ReadLine(std::string_view& line);
  bool ReadStatus(NntpStatus& status);
  bool ReadBlock(NntpBlock& block);
  // A command with an answer, logging in once on 480.
  bool Command(std::string_view line, NntpStatus& status, std::string_view shown = {});
  bool Login();
  // From the greeting to the login, on the connection made.
  bool Greet();
  bool Fail(NntpProblem problem, int system_error = 0);
  bool Refuse(const NntpStatus& status);

  int timeout_ms_;
  int fd_ = -1;
  bool broken_ = false;
  NntpServer server_;
  NntpLogin login_;
  bool logged_in_ = false;
  std::vector<std::string> capabilities_;
  bool knows_capabilities_ = false;
  bool use_over_ = false;  // OVER (else XOVER)
  bool use_hdr_ = false;   // HDR (else XHDR)
  bool reader_mode_sent_ = false;
  bool has_overview_fields_ = false;
  std::vector<std::string> overview_fields_;
  NntpLineBuffer lines_;
  NntpFailure failure_;
  std::string last_command_;
};

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_NNTP_CLIENT_H_
