/*
 * Serves a small part of NNTP on the loopback address to a client under test. Start opens a port
 * and a thread for Accept, which gives each connection its own thread in Serve. Serve cuts the
 * bytes into lines and passes each command to Answer or, after a POST that was let through,
 * gathers the article for Posted. Groups, transcript and the list of connections are shared by
 * these threads and the test under mutex_, while the selected group and the login state belong to
 * one connection. Stop ends the acceptor first and then the connections.
 */
#include "tests/support/fake_nntp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace zendra::test {

namespace {

std::string Upper(std::string text) {
  // The cast matters: toupper is undefined for negative values other than EOF, which a plain char
  // above 0x7F can be.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The value of header field `name` (any case), unfolded; empty when absent.
std::string FieldOf(const std::string& article, const std::string& name) {
  const std::string wanted = Upper(name) + ":";
  size_t at = 0;
  std::string value;
  bool in_field = false;
  while (at < article.size()) {
    size_t end = article.find('\n', at);
    if (end == std::string::npos) end = article.size();
    std::string line = article.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    if (line[0] == ' ' || line[0] == '\t') {
      if (in_field) value += " " + line.substr(line.find_first_not_of(" \t"));
      continue;
    }
    if (in_field) break;
    if (Upper(line.substr(0, wanted.size())) == wanted) {
      in_field = true;
      value = line.substr(wanted.size());
      value.erase(0, value.find_first_not_of(" \t") == std::string::npos
                         ? value.size()
                         : value.find_first_not_of(" \t"));
    }
  }
  // Tabs separate the columns of an overview line, so a tab inside a value would shift the columns
  // after it.
  for (char& c : value) {
    if (c == '\t') c = ' ';
  }
  return value;
}

std::string Body(const std::string& article) {
  const size_t blank = article.find("\n\n");
  return blank == std::string::npos ? std::string() : article.substr(blank + 2);
}

// Dot-stuffed lines ended by CR LF, and the closing dot.
std::string Block(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    // A leading dot is doubled, so .sig goes out as ..sig and a line of one dot cannot be taken
    // for the end of the block. A last line without a line feed gets its CR LF as well.
    if (!line.empty() && line[0] == '.') out += ".";
    out += line + "\r\n";
    at = end + 1;
  }
  return out + ".\r\n";
}

bool ParseRange(const std::string& text, int64_t& low, int64_t& high) {
  const size_t dash = text.find('-');
  // 5 gives 5 to 5, 5-9 gives both ends and 5- runs up to INT64_MAX. stoll throws when there are
  // no digits, as before the dash in -9, or when the number is too large, and both give false.
  try {
    low = std::stoll(text.substr(0, dash));
    high = dash == std::string::npos ? low
           : dash + 1 == text.size() ? INT64_MAX
                                     : std::stoll(text.substr(dash + 1));
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

FakeNntpServer::FakeNntpServer() = default;

FakeNntpServer::~FakeNntpServer() { Stop(); }

void FakeNntpServer::AddArticle(const std::string& group, const std::string& article) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Article>& articles = groups_[group];
  const int64_t first = first_.count(group) != 0 ? first_[group] : 1;
  const int64_t number = articles.empty() ? first : articles.back().number + 1;
  articles.push_back(Article{number, article});
}

void FakeNntpServer::SetFirstNumber(const std::string& group, int64_t first) {
  std::lock_guard<std::mutex> lock(mutex_);
  first_[group] = first;
  // Creates the group when it is new, so that LIST and GROUP know it while it is empty.
  groups_[group];
}

void FakeNntpServer::Expire(const std::string& group, int64_t number) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The article stays in its group, so OVER and the counts still show it; only ARTICLE answers
  // that it is gone.
  expired_[group].push_back(number);
}

void FakeNntpServer::RequireLogin(const std::string& user, const std::string& password) {
  // Set without the lock and read by the connection threads, so the call belongs before Start.
  user_ = user;
  password_ = password;
}

void FakeNntpServer::DropAt(const std::string& prefix, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  drop_prefix_ = prefix;
  drop_count_ = count;
  // Each call starts the count anew. With the prefix ARTICLE and a count of 3, the third such
  // command over all connections is dropped and later ones are answered.
  drop_seen_ = 0;
}

bool FakeNntpServer::Start() {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listen_fd_, 16) != 0) {
    return false;
  }
  socklen_t size = sizeof address;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
  return true;
}

void FakeNntpServer::Stop() {
  if (stopping_.exchange(true)) return;
  if (listen_fd_ >= 0) shutdown(listen_fd_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  if (listen_fd_ >= 0) close(listen_fd_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : connection_fds_) shutdown(fd, SHUT_RDWR);
  }
  // Joined without the lock, as Serve takes mutex_ before it returns and would wait for ever. The
  // list no longer grows, since the acceptor has ended.
  for (std::thread& t : connections_) {
    if (t.joinable()) t.join();
  }
}

std::string FakeNntpServer::Address() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> FakeNntpServer::Transcript() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return transcript_;
}

int FakeNntpServer::CountCommands(const std::string& prefix) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(std::count_if(
      transcript_.begin(), transcript_.end(),
      [&prefix](const std::string& command) { return command.rfind(prefix, 0) == 0; }));
}

void FakeNntpServer::Accept() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The wait ends after about 100 ms at the latest, so that stopping_ is looked at again even
    // when nobody connects.
    if (poll(&p, 1, 100) <= 0) continue;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    connection_fds_.push_back(fd);
    connections_.emplace_back([this, fd] { Serve(fd); });
  }
}

void FakeNntpServer::Serve(int fd) {
  auto send_all = [fd](const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
      // send may take only a part, so the loop goes on from there. MSG_NOSIGNAL turns a connection
      // closed by the client into an error instead of a SIGPIPE that would end the test program.
      const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  };
  std::string group;
  std::string user;
  bool logged_in = user_.empty();
  std::string pending;
  bool posting = false;
  std::string posted;
  bool open = send_all("200 fake news server ready\r\n");
  char buffer[4096];
  while (open && !stopping_) {
    // One recv may bring half a line or several, so the bytes wait in pending until a line feed is
    // there; commands sent together are answered one by one.
    const size_t end = pending.find('\n');
    if (end == std::string::npos) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      pending.append(buffer, static_cast<size_t>(n));
      continue;
    }
    std::string command = pending.substr(0, end);
    pending.erase(0, end + 1);
    if (!command.empty() && command.back() == '\r') command.pop_back();
    if (posting) {
      // The lines of a posted article, up to the lone dot.
      if (command != ".") {
        // Undoes the dot stuffing: ..sig becomes .sig. Lines are kept with a bare line feed, the
        // form in which Body looks for the blank line.
        posted += (command.starts_with('.') ? command.substr(1) : command) + "\n";
        continue;
      }
      posting = false;
      open = send_all(Posted(posted));
      posted.clear();
      continue;
    }
    bool close_now = false;
    const std::string answer = Answer(command, group, logged_in, user, close_now);
    if (close_now) break;
    open = send_all(answer);
    if (Upper(command) == "QUIT") break;
    // Only the code 340 starts an article; after 440 or a demand for login the next line is a
    // command again.
    posting = Upper(command) == "POST" && answer.starts_with("340");
  }
  shutdown(fd, SHUT_RDWR);
  // The descriptor is closed by whoever comes last: Stop may still shut it.
  std::lock_guard<std::mutex> lock(mutex_);
  // Taken off the list and closed under one lock, so Stop cannot shut a number that the system has
  // already given to another descriptor.
  connection_fds_.erase(std::remove(connection_fds_.begin(), connection_fds_.end(), fd),
                        connection_fds_.end());
  close(fd);
}

std::string FakeNntpServer::Posted(const std::string& article) {
  std::lock_guard<std::mutex> lock(mutex_);
  transcript_.push_back("(article)");
  posted_.push_back(article);
  // The whole value is looked up as one group name, so a list of two groups separated by a comma
  // is not split. An article refused with 441 is kept in posted_ all the same.
  const std::string group = FieldOf(article, "Newsgroups");
  const auto it = groups_.find(group);
  if (it == groups_.end()) return "441 no such newsgroup\r\n";
  std::vector<Article>& articles = it->second;
  const int64_t first = first_.count(group) != 0 ? first_[group] : 1;
  articles.push_back(Article{articles.empty() ? first : articles.back().number + 1,
                             "Path: fake!not-for-mail\nMessage-ID: <posted." +
                                 std::to_string(posted_.size()) + "@fake>\n" + article});
  return "240 article posted\r\n";
}

std::vector<std::string> FakeNntpServer::PostedArticles() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return posted_;
}

// Takes no lock itself: the caller must hold mutex_ for as long as it uses the pointer, since a
// new article may move the list's storage.
const FakeNntpServer::Article* FakeNntpServer::Find(const std::string& group,
                                                    int64_t number) const {
  const auto it = groups_.find(group);
  if (it == groups_.end()) return nullptr;
  for (const Article& article : it->second) {
    if (article.number == number) return &article;
  }
  return nullptr;
}

std::string FakeNntpServer::Answer(const std::string& command, std::string& group, bool& logged_in,
                                   std::string& user, bool& close) {
  std::lock_guard<std::mutex> lock(mutex_);
  transcript_.push_back(command);
  // The counter rises only for commands that match the prefix, as the tests before it end the
  // condition early. The dropped command is already in the transcript.
  if (!drop_prefix_.empty() && command.rfind(drop_prefix_, 0) == 0 && ++drop_seen_ == drop_count_) {
    close = true;
    return {};
  }
  const size_t blank = command.find(' ');
  const std::string verb = Upper(command.substr(0, blank));
  const std::string args = blank == std::string::npos ? "" : command.substr(blank + 1);
  const std::string upper_args = Upper(args);
  if (verb == "QUIT") return "205 bye\r\n";
  if (verb == "CAPABILITIES") {
    // The old protocol knows neither CAPABILITIES nor OVER and HDR, which leaves a client with
    // XOVER and XHDR.
    if (old_protocol_) return "500 what?\r\n";
    std::string text = "VERSION 2\nREADER\nOVER\nHDR\nLIST ACTIVE OVERVIEW.FMT\n";
    if (!user_.empty() && !logged_in) text += "AUTHINFO USER\n";
    return "101 capabilities\r\n" + Block(text);
  }
  if (verb == "MODE" && upper_args == "READER") return "200 reader mode\r\n";
  if (verb == "AUTHINFO") {
    if (upper_args.rfind("USER ", 0) == 0) {
      user = args.substr(5);
      return "381 password please\r\n";
    }
    if (upper_args.rfind("PASS ", 0) == 0) {
      if (!user_.empty() && user == user_ && args.substr(5) == password_) {
        logged_in = true;
        return "281 welcome\r\n";
      }
      return "481 wrong user or password\r\n";
    }
    return "501 syntax\r\n";
  }
  // Commands handled above work before a login; everything below needs one, including an unknown
  // verb, which gets 480 rather than 500 until then.
  if (!logged_in) return "480 login first\r\n";
  if (verb == "LIST") {
    if (upper_args == "OVERVIEW.FMT") {
      return "215 order of fields\r\n" +
             Block("Subject:\nFrom:\nDate:\nMessage-ID:\nReferences:\n:bytes\n:lines\nXref:full\n");
    }
    if (!upper_args.empty() && upper_args != "ACTIVE") return "501 unknown list\r\n";
    std::string text;
    for (const auto& [name, articles] : groups_) {
      const int64_t first = first_.count(name) != 0 ? first_.at(name) : 1;
      const int64_t low = articles.empty() ? first : articles.front().number;
      // An empty group has its high mark one below the low one: with a first number of 1 that is
      // high 0 and low 1. LIST writes high before low, GROUP the other way round.
      const int64_t high = articles.empty() ? first - 1 : articles.back().number;
      text += name + " " + std::to_string(high) + " " + std::to_string(low) + " y\n";
    }
    return "215 newsgroups\r\n" + Block(text);
  }
  if (verb == "GROUP") {
    const auto it = groups_.find(args);
    if (it == groups_.end()) return "411 no such newsgroup\r\n";
    group = args;
    const std::vector<Article>& articles = it->second;
    const int64_t first = first_.count(args) != 0 ? first_.at(args) : 1;
    const int64_t low = articles.empty() ? first : articles.front().number;
    const int64_t high = articles.empty() ? first - 1 : articles.back().number;
    return "211 " + std::to_string(articles.size()) + " " + std::to_string(low) + " " +
           std::to_string(high) + " " + args + "\r\n";
  }
  if (group.empty() &&
      (verb == "OVER" || verb == "XOVER" || verb == "HDR" || verb == "XHDR" || verb == "ARTICLE")) {
    return "412 no newsgroup selected\r\n";
  }
  if ((verb == "OVER" && !old_protocol_) || verb == "XOVER") {
    int64_t low = 0;
    int64_t high = 0;
    if (!ParseRange(args, low, high)) return "501 syntax\r\n";
    std::string text;
    for (const Article& a : groups_[group]) {
      if (a.number < low || a.number > high) continue;
      const std::string body = Body(a.bytes);
      const int64_t lines = std::count(body.begin(), body.end(), '\n');
      text += std::to_string(a.number) + "\t" + FieldOf(a.bytes, "Subject") + "\t" +
              FieldOf(a.bytes, "From") + "\t" + FieldOf(a.bytes, "Date") + "\t" +
              FieldOf(a.bytes, "Message-ID") + "\t" + FieldOf(a.bytes, "References") + "\t" +
              std::to_string(a.bytes.size()) + "\t" + std::to_string(lines) + "\tXref: fake " +
              group + ":" + std::to_string(a.number) + "\n";
    }
    if (text.empty()) return "423 no articles in that range\r\n";
    return "224 overview\r\n" + Block(text);
  }
  if ((verb == "HDR" && !old_protocol_) || verb == "XHDR") {
    const size_t space = args.find(' ');
    const std::string field = args.substr(0, space);
    int64_t low = 0;
    int64_t high = 0;
    if (space == std::string::npos || !ParseRange(args.substr(space + 1), low, high)) {
      return "501 syntax\r\n";
    }
    std::string text;
    for (const Article& a : groups_[group]) {
      if (a.number < low || a.number > high) continue;
      const std::string value = FieldOf(a.bytes, field);
      text += std::to_string(a.number) + " " + (value.empty() ? "(none)" : value) + "\n";
    }
    // Unlike OVER, a range without articles is no error here and gives an empty block.
    return (verb == "HDR" ? "225 headers\r\n" : "221 headers\r\n") + Block(text);
  }
  if (verb == "POST") {
    return refuse_posts_ ? "440 posting not permitted\r\n" : "340 send the article\r\n";
  }
  if (verb == "ARTICLE") {
    int64_t number = 0;
    try {
      number = std::stoll(args);
    } catch (...) {
      return "501 syntax\r\n";
    }
    const Article* article = Find(group, number);
    const std::vector<int64_t>& expired = expired_[group];
    if (article == nullptr || std::find(expired.begin(), expired.end(), number) != expired.end()) {
      return "423 no such article\r\n";
    }
    return "220 " + std::to_string(number) + " <id> article\r\n" + Block(article->bytes);
  }
  return "500 unknown command\r\n";
}

}  // namespace zendra::test
