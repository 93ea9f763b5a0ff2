// A news server for tests: it listens on a port of 127.0.0.1 and speaks
// the reader commands of NNTP from articles it is given (CAPABILITIES,
// MODE READER, AUTHINFO USER/PASS, LIST ACTIVE, LIST OVERVIEW.FMT, GROUP,
// OVER/XOVER, HDR/XHDR, ARTICLE, POST, QUIT), one thread per connection. It
// keeps the transcript of the commands it received, and it can be told to
// ask for a login, to leave commands out of its capabilities, or to drop
// the connection at a command.
#ifndef ZENDRA_TESTS_SUPPORT_FAKE_NNTP_SERVER_H_
#define ZENDRA_TESTS_SUPPORT_FAKE_NNTP_SERVER_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zendra::test {

class FakeNntpServer {
 public:
  FakeNntpServer();
  ~FakeNntpServer();

  // Adds an article (header, blank line, body; lines ended by LF) to a
  // newsgroup under the next number (numbers start at `first` of the
  // group's first article, 1 by default).
  void AddArticle(const std::string& group, const std::string& article);
  void SetFirstNumber(const std::string& group, int64_t first);
  // Every command but CAPABILITIES, MODE READER, AUTHINFO and QUIT is
  // answered 480 until this user logged in with this password.
  void RequireLogin(const std::string& user, const std::string& password);
  // Without OVER and HDR among the capabilities (the old XOVER and XHDR
  // are still served), and without CAPABILITIES at all.
  void SpeakOldProtocol() { old_protocol_ = true; }
  // The connection is closed, unanswered, at the `count`-th command that
  // begins with `prefix` (counted over all connections).
  void DropAt(const std::string& prefix, int count);

  // POST is answered 440 (posting not permitted).
  void RefusePosts() { refuse_posts_ = true; }
  // ARTICLE answers 423 for the article while the overview still lists
  // it, as when it expired between the two.
  void Expire(const std::string& group, int64_t number);

  // Starts listening; false when no port could be had.
  bool Start();
  // Stops accepting and closes every connection.
  void Stop();
  int port() const { return port_; }
  // "127.0.0.1:port".
  std::string Address() const;

  // The commands received so far, in order, as sent.
  std::vector<std::string> Transcript() const;
  // How many of them begin with `prefix`.
  int CountCommands(const std::string& prefix) const;
  // The articles received by POST, as sent (lines ended by LF, without
  // the dot-stuffing); each is filed into the group its Newsgroups names.
  std::vector<std::string> PostedArticles() const;

 private:
  struct Article {
    int64_t number;
    std::string bytes;
  };
  void Accept();
  void Serve(int fd);
  // The answer to one command; `close` when the connection is to be dropped.
  std::string Answer(const std::string& command, std::string& group, bool& logged_in,
                     std::string& user, bool& close);
  const Article* Find(const std::string& group, int64_t number) const;
  // Files a posted article; the answer to it.
  std::string Posted(const std::string& article);

  mutable std::mutex mutex_;
  std::map<std::string, std::vector<Article>> groups_;
  std::map<std::string, int64_t> first_;
  std::map<std::string, std::vector<int64_t>> expired_;
  std::string user_;
  std::string password_;
  bool old_protocol_ = false;
  bool refuse_posts_ = false;
  std::string drop_prefix_;
  int drop_count_ = 0;
  int drop_seen_ = 0;
  std::vector<std::string> transcript_;
  std::vector<std::string> posted_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
  std::vector<int> connection_fds_;
};

}  // namespace zendra::test

#endif  // ZENDRA_TESTS_SUPPORT_FAKE_NNTP_SERVER_H_
