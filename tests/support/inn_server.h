// Debian's INN (the inn2 package) started for a test: innd in a directory
// of its own with an inn.conf whose paths all point into it, listening on
// a free port of 127.0.0.1, fed by rnews as a gateway feeds it. Readers are
// served by nnrpd (innd hands a connection over at MODE READER), without a
// login or with one checked by ckpasswd against a password file.
//
// innd runs as the user "news": the tests start it as root (it gives root
// up itself) or as that user; anyone else cannot run it, and the tests
// that need it are skipped.
#ifndef ZENDRA_TESTS_SUPPORT_INN_SERVER_H_
#define ZENDRA_TESTS_SUPPORT_INN_SERVER_H_

#include <string>
#include <vector>

namespace zendra::test {

class InnServer {
 public:
  // Whether innd is installed and can be run by this user; `why` says why
  // not.
  static bool Available(std::string* why);

  // `directory` must exist; the server's files go below it.
  explicit InnServer(std::string directory);
  ~InnServer();
  InnServer(const InnServer&) = delete;
  InnServer& operator=(const InnServer&) = delete;

  // Asks readers for this login (before Start).
  void RequireLogin(const std::string& user, const std::string& password_hash);
  // Writes the configuration with `groups` in the active file and starts
  // innd; false (with `error()`) when it does not come up.
  bool Start(const std::vector<std::string>& groups);
  // Feeds articles (header, blank line, body; LF line ends) with rnews and
  // waits until innd has filed them: false when it does not in time.
  bool Feed(const std::vector<std::string>& articles);
  // Kills innd and every nnrpd it started, at once.
  void Kill();
  // The nnrpd serving a reader whose last command began with `command`
  // (as nnrpd shows it in its process title); 0 when there is none.
  int ReaderShowing(const std::string& command) const;

  int port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::string& error() const { return error_; }
  // How many articles the spool holds for `group`.
  int ArticleCount(const std::string& group) const;

 private:
  std::string Run(const std::string& command) const;

  std::string directory_;
  std::string user_;
  std::string password_hash_;
  int port_ = 0;
  int pid_ = 0;
  int fed_ = 0;
  std::string error_;
};

}  // namespace zendra::test

#endif  // ZENDRA_TESTS_SUPPORT_INN_SERVER_H_
