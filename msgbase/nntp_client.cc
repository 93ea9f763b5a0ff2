/*
 * Talks NNTP to one news server over a non-blocking socket, waiting in poll for at most the
 * client's timeout at a time. Connect or Attach comes first; both end in Greet, which settles
 * reader mode, the choice between OVER and XOVER or HDR and XHDR, and the login. Requests then
 * mostly go through Command, which sends a line, reads the status and logs in when the server
 * demands it; a data block that follows is read with ReadBlock. Articles and Post also write to
 * the socket directly. A false result leaves its reason in failure_, and a failure that loses the
 * connection closes the socket as well.
 */
#include "msgbase/nntp_client.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/lang_texts.h"
#include "util/text.h"

namespace zendra {

namespace {

// The longest command line sent (RFC 3977: 512 bytes with CR LF).
constexpr size_t kMaxCommand = 510;
// Lines of LIST OVERVIEW.FMT and CAPABILITIES kept.
constexpr size_t kMaxListedLines = 256;

// The line's words are put in upper case before comparing, so `word` and `argument` must be given
// in upper case. The first line headed by `word` decides: for "OVER MSGID", the word OVER matches
// with no argument or with MSGID, and fails with any other.
bool IsCapability(const std::vector<std::string>& capabilities, std::string_view word,
                  std::string_view argument = {}) {
  for (const std::string& line : capabilities) {
    const std::string_view l(line);
    const size_t blank = l.find(' ');
    const std::string_view head = l.substr(0, blank);
    if (UpperCase(head) != word) continue;
    if (argument.empty()) return true;
    if (blank == std::string_view::npos) return false;
    // Arguments are blank-separated words.
    std::string_view rest = l.substr(blank + 1);
    while (!rest.empty()) {
      const size_t next = rest.find(' ');
      if (UpperCase(rest.substr(0, next)) == argument) return true;
      if (next == std::string_view::npos) break;
      rest.remove_prefix(next + 1);
    }
    return false;
  }
  return false;
}

// Splits a line at tabs.
void SplitTabs(std::string_view line, std::vector<std::string_view>& fields) {
  // Empty fields are kept, so "7\t\tx" gives "7", "" and "x", and even an empty line gives one
  // field. Over relies on that when it reads fields[0]. The fields point into the line and live no
  // longer than it does.
  fields.clear();
  for (;;) {
    const size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return;
    line.remove_prefix(tab + 1);
  }
}

}  // namespace

// An IPv6 host is put in brackets so that its colons stay apart from the port's: "::1" with port
// 119 becomes "[::1]:119", which ParseNntpServer reads back.
std::string NntpServer::Name() const {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// Takes "host", "host:port", "[v6]" and "[v6]:port". The host is stored before the port is
// checked, so `server` is to be used only when the result is true.
bool ParseNntpServer(std::string_view text, NntpServer& server) {
  text = std::string_view(text).substr(0, 255);
  std::string_view host = text;
  std::string_view port;
  if (text.starts_with('[')) {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    host = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      port = rest.substr(1);
    }
  } else {
    const size_t colon = text.rfind(':');
    if (colon != std::string_view::npos) {
      if (text.find(':') != colon) return false;  // a bare IPv6 address needs brackets
      host = text.substr(0, colon);
      port = text.substr(colon + 1);
    }
  }
  if (host.empty()) return false;
  for (char c : host) {
    if (c <= ' ' || c == '/' || c == '\x7f') return false;
  }
  server.host.assign(host);
  server.port = kNntpDefaultPort;
  // A text ending in a colon, such as "host:", goes through the port check too and fails there,
  // since its number stays below 1. Only a text without a port colon gets the default port.
  if (!port.empty() || text.ends_with(':')) {
    int64_t number = 0;
    if (!ParseArticleNumber(port, number) || number < 1 || number > 65535) return false;
    server.port = static_cast<uint16_t>(number);
  }
  return true;
}

std::string NntpFailureText(const NntpFailure& failure, const LangTable& lang) {
  std::string text = failure.server + ": " + failure.command + ": ";
  switch (failure.problem) {
    case NntpProblem::kNone:
      break;
    case NntpProblem::kConnect:
      // EIO stands in when no system error was recorded, so that the text does not read as
      // success.
      text += std::strerror(failure.system_error != 0 ? failure.system_error : EIO);
      break;
    case NntpProblem::kTimeout:
      text += lang.LangText(kLangNntpTimeout);
      break;
    case NntpProblem::kClosed:
      text += lang.LangText(kLangNntpClosed);
      break;
    case NntpProblem::kGarbled:
      text += lang.LangText(kLangNntpGarbled);
      break;
    case NntpProblem::kTooLarge:
      text += lang.LangText(kLangNntpTooLarge);
      break;
    case NntpProblem::kRefused:
      text += failure.answer;
      break;
    case NntpProblem::kNoLogin:
      text += failure.answer + " (" + lang.LangText(kLangNntpNoLogin) + ")";
      break;
  }
  return text;
}

NntpClient::NntpClient(int timeout_ms) : timeout_ms_(timeout_ms) {}

NntpClient::~NntpClient() {
  if (fd_ >= 0) close(fd_);
}

// Returns false in every case, so that callers can write "return Fail(...)". The answer is cleared
// here; a caller that has one to show must set it afterwards, as Refuse does. When the connection
// counts as lost, fd_ becomes -1 so that neither the destructor nor Quit closes it a second time.
bool NntpClient::Fail(NntpProblem problem, int system_error) {
  failure_.problem = problem;
  failure_.server = server_.Name();
  failure_.command = last_command_;
  failure_.answer.clear();
  failure_.system_error = system_error;
  if (failure_.Lost()) {
    broken_ = true;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  return false;
}

bool NntpClient::Refuse(const NntpStatus& status) {
  Fail(NntpProblem::kRefused);
  failure_.answer = std::to_string(status.code) + " " + status.text;
  return false;
}

// Needs a client that holds no socket yet, because the loop over the addresses runs only while fd_
// is negative.
bool NntpClient::Connect(const NntpServer& server, const NntpLogin& login) {
  server_ = server;
  login_ = login;
  last_command_ = "connect";
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(server.port);
  const int resolved = getaddrinfo(server.host.c_str(), port.c_str(), &hints, &found);
  if (resolved != 0) {
    Fail(NntpProblem::kConnect, EHOSTUNREACH);
    // The resolver's errors are no errno values, so the problem is changed to the kind whose text
    // is taken from `answer`. broken_ is set by hand to make later commands fail at once.
    failure_.problem = NntpProblem::kRefused;  // the resolver's own words
    failure_.answer = gai_strerror(resolved);
    broken_ = true;
    return false;
  }
  int error = ECONNREFUSED;
  // Tries the addresses in the resolver's order until one connects. Each gets the full timeout, so
  // three silent addresses take three timeouts; the error reported is that of the last one tried.
  for (addrinfo* a = found; a != nullptr && fd_ < 0; a = a->ai_next) {
    const int fd =
        socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      error = errno;
      continue;
    }
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        error = errno;
        close(fd);
        continue;
      }
      pollfd p{fd, POLLOUT, 0};
      const int ready = poll(&p, 1, timeout_ms_);
      int so_error = 0;
      socklen_t size = sizeof so_error;
      if (ready <= 0) {
        // The error is saved before close, which may change errno.
        error = ready == 0 ? ETIMEDOUT : errno;
        close(fd);
        continue;
      }
      // A writable socket only means that the attempt has ended; SO_ERROR tells whether it
      // succeeded.
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &size) != 0 || so_error != 0) {
        error = so_error != 0 ? so_error : errno;
        close(fd);
        continue;
      }
    }
    fd_ = fd;
  }
  freeaddrinfo(found);
  if (fd_ < 0) return Fail(NntpProblem::kConnect, error);
  return Greet();
}

// Takes over a connected socket: from here on the client closes it. It is made non-blocking so
// that a full send buffer leads to the timed wait in Write rather than to a send without a time
// limit.
bool NntpClient::Attach(int fd, const NntpServer& server, const NntpLogin& login) {
  server_ = server;
  login_ = login;
  fd_ = fd;
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  return Greet();
}

bool NntpClient::Greet() {
  last_command_ = "greeting";
  NntpStatus status;
  if (!ReadStatus(status)) return false;
  // 200 means that posting is allowed and 201 that it is not; both let a reader go on.
  if (status.code != 200 && status.code != 201) return Refuse(status);

  last_command_ = "CAPABILITIES";
  // Sent without Command, so a 480 answer starts no login here. Any status but 101 just leaves the
  // capabilities unknown.
  if (!Send("CAPABILITIES", "CAPABILITIES") || !ReadStatus(status)) return false;
  if (status.code == 101) {
    NntpBlock block(kNntpMaxLine * 4);
    if (!ReadBlock(block)) return false;
    ForEachBlockLine(block.text(), [this](std::string_view line) {
      if (capabilities_.size() < kMaxListedLines) capabilities_.emplace_back(line);
    });
    knows_capabilities_ = true;
  }
  // A server that serves transit and readers asks readers to say so.
  if (!knows_capabilities_ || IsCapability(capabilities_, "MODE-READER")) {
    // Only a lost or garbled exchange or a failed login stops here; a server that does not know
    // the command may refuse it and the greeting goes on.
    if (!Command("MODE READER", status)) return false;
    reader_mode_sent_ = true;
    if (status.code == 200 || status.code == 201) {
      // The capabilities may change with the mode.
      if (knows_capabilities_) {
        // The old list is dropped before asking again. If the second answer is not 101 the list
        // stays empty, and XOVER and XHDR are used.
        capabilities_.clear();
        if (!Command("CAPABILITIES", status)) return false;
        if (status.code == 101) {
          NntpBlock block(kNntpMaxLine * 4);
          if (!ReadBlock(block)) return false;
          ForEachBlockLine(block.text(), [this](std::string_view line) {
            if (capabilities_.size() < kMaxListedLines) capabilities_.emplace_back(line);
          });
        }
      }
    }
  }
  use_over_ = knows_capabilities_ && IsCapability(capabilities_, "OVER");
  use_hdr_ = knows_capabilities_ && IsCapability(capabilities_, "HDR");
  // A 480 answer to one of the commands above may already have made Command log in, hence the
  // check of logged_in_.
  if (!login_.user.empty() && !logged_in_) return Login();
  return true;
}

bool NntpClient::Login() {
  NntpStatus status;
  const std::string user = "AUTHINFO USER " + login_.user;
  last_command_ = "AUTHINFO USER";
  // The second argument of Send is what failure texts show as the command, so the user's name and
  // the password stay out of them.
  if (!Send(user, "AUTHINFO USER") || !ReadStatus(status)) return false;
  if (status.code == 381) {
    last_command_ = "AUTHINFO PASS";
    if (!Send("AUTHINFO PASS " + login_.password, "AUTHINFO PASS") || !ReadStatus(status)) {
      return false;
    }
  }
  // 281 is accepted after either step, so a server content with the user name alone is never sent
  // the password.
  if (status.code != 281) return Refuse(status);
  logged_in_ = true;
  return true;
}

bool NntpClient::Send(std::string_view line, std::string_view shown) {
  last_command_.assign(shown.empty() ? line : shown);
  if (broken_ || fd_ < 0) return Fail(NntpProblem::kClosed);
  // A line break inside the line would reach the server as a second command, and its extra answer
  // would put all later answers out of step. The 510 bytes allowed leave room for CR LF within
  // 512.
  if (line.size() > kMaxCommand || line.find_first_of("\r\n") != std::string_view::npos) {
    return Fail(NntpProblem::kRefused);
  }
  std::string out(line);
  out += "\r\n";
  return Write(out);
}

// Sends everything, however many pieces the socket takes it in. The timeout applies to each wait
// for room in the send buffer, not to the whole text.
bool NntpClient::Write(std::string_view out) {
  if (broken_ || fd_ < 0) return Fail(NntpProblem::kClosed);
  size_t sent = 0;
  while (sent < out.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; otherwise SIGPIPE
    // would by default end the program.
    const ssize_t n = send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      const int ready = poll(&p, 1, timeout_ms_);
      if (ready == 0) return Fail(NntpProblem::kTimeout);
      if (ready < 0 && errno != EINTR) return Fail(NntpProblem::kClosed, errno);
      continue;
    }
    return Fail(NntpProblem::kClosed, errno);
  }
  return true;
}

bool NntpClient::ReadLine(std::string_view& line) {
  char buffer[65536];
  for (;;) {
    // Lines already received are handed out before the connection is looked at, so one recv may
    // serve many calls without a wait. The timeout runs anew for each wait for more bytes.
    if (lines_.NextLine(line)) return true;
    if (broken_ || fd_ < 0) return Fail(NntpProblem::kClosed);
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, timeout_ms_);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Fail(NntpProblem::kClosed, errno);
    }
    if (ready == 0) return Fail(NntpProblem::kTimeout);
    // Every answer is acknowledged at once: a server that writes an answer
    // in pieces would otherwise wait for the delayed acknowledgement of
    // the first piece before it sends the next.
    const int on = 1;
    // Linux does not keep this option set for good, so it is renewed before each recv. Its result
    // is ignored because it only affects speed.
    setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return Fail(NntpProblem::kClosed, errno);
    }
    // Zero bytes mean that the server closed its side while a line was still expected.
    if (n == 0) return Fail(NntpProblem::kClosed);
    lines_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
  }
}

bool NntpClient::ReadStatus(NntpStatus& status) {
  std::string_view line;
  if (!ReadLine(line)) return false;
  if (!ParseNntpStatus(line, status)) return Fail(NntpProblem::kGarbled);
  return true;
}

// To be called only after a status that announces a block, and then without fail: without a block
// it would wait until the timeout, and a block left unread would be taken for the answers to later
// commands.
bool NntpClient::ReadBlock(NntpBlock& block) {
  std::string_view line;
  for (;;) {
    if (!ReadLine(line)) return false;
    switch (block.TakeLine(line)) {
      case NntpBlock::Step::kMore:
        break;
      case NntpBlock::Step::kDone:
        return true;
      case NntpBlock::Step::kTooLarge:
        return Fail(NntpProblem::kTooLarge);
    }
  }
}

// True means that a status was read, not that the server agreed; callers check the code. A 480
// that comes after a login is handed to the caller like any other code.
bool NntpClient::Command(std::string_view line, NntpStatus& status, std::string_view shown) {
  if (!Send(line, shown) || !ReadStatus(status)) return false;
  if (status.code != 480 || logged_in_) return true;
  // The server wants a login first.
  const std::string command = last_command_;
  if (login_.user.empty()) {
    Fail(NntpProblem::kNoLogin);
    failure_.answer = std::to_string(status.code) + " " + status.text;
    return false;
  }
  if (!Login()) {
    failure_.command = command + ", " + failure_.command;
    return false;
  }
  return Send(line, shown) && ReadStatus(status);
}

bool NntpClient::ListGroups(std::vector<NntpGroupEntry>& groups) {
  groups.clear();
  NntpStatus status;
  if (!Command("LIST ACTIVE", status)) return false;
  // 500 and 501 say that the command or its argument is not known; plain LIST asks for the same
  // list.
  if (status.code == 501 || status.code == 500) {
    if (!Command("LIST", status)) return false;
  }
  if (status.code != 215) return Refuse(status);
  NntpBlock block;
  if (!ReadBlock(block)) return false;
  ForEachBlockLine(block.text(), [&groups](std::string_view line) {
    // "name high low status"
    const size_t blank = line.find(' ');
    if (blank == 0 || blank == std::string_view::npos) return;
    NntpGroupEntry entry;
    entry.name.assign(line.substr(0, blank));
    std::string_view rest = line.substr(blank + 1);
    const size_t second = rest.find(' ');
    // The high number comes before the low one here, unlike in the answer to GROUP:
    // "fido7.su.linux 120 3 y" gives high 120 and low 3. A line without a blank after its name was
    // passed over above.
    ParseArticleNumber(rest.substr(0, second), entry.high);
    if (second != std::string_view::npos) {
      rest.remove_prefix(second + 1);
      ParseArticleNumber(rest.substr(0, rest.find(' ')), entry.low);
    }
    groups.push_back(std::move(entry));
  });
  return true;
}

bool NntpClient::Group(std::string_view name, NntpGroupInfo& info) {
  NntpStatus status;
  if (!Command("GROUP " + std::string(name), status)) return false;
  if (status.code != 211) return Refuse(status);
  // "count low high name"
  std::string_view text = status.text;
  int64_t numbers[3] = {0, 0, 0};
  // "12 3 14 fido7.su.linux" gives count 12, low 3 and high 14. `info` is written only after all
  // three have been read, so it is unchanged on failure.
  for (int64_t& number : numbers) {
    const size_t blank = text.find(' ');
    if (!ParseArticleNumber(text.substr(0, blank), number)) return Fail(NntpProblem::kGarbled);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
  }
  info.count = numbers[0];
  info.low = numbers[1];
  info.high = numbers[2];
  return true;
}

const std::vector<std::string>& NntpClient::OverviewFields() {
  if (has_overview_fields_) return overview_fields_;
  // Set before asking, so the server is asked once at most; after a failure the standard seven
  // fields below remain the answer for this client.
  has_overview_fields_ = true;
  overview_fields_ = {
      "Subject:", "From:", "Date:", "Message-ID:", "References:", ":bytes", ":lines"};
  NntpStatus status;
  if (!Command("LIST OVERVIEW.FMT", status) || status.code != 215) return overview_fields_;
  NntpBlock block(kNntpMaxLine * 4);
  if (!ReadBlock(block)) return overview_fields_;
  std::vector<std::string> fields;
  ForEachBlockLine(block.text(), [&fields](std::string_view line) {
    if (fields.size() < kMaxListedLines) fields.emplace_back(line);
  });
  // The old form names the byte and line counts "Bytes:" and "Lines:".
  for (std::string& field : fields) {
    const std::string upper = UpperCase(field);
    if (upper == "BYTES:") field = ":bytes";
    if (upper == "LINES:") field = ":lines";
  }
  // An empty list from the server does not replace the standard fields.
  if (!fields.empty()) overview_fields_ = std::move(fields);
  return overview_fields_;
}

// Needs a group chosen with Group, as the numbers are that group's. The fields handed to `take`
// point into the block read here and must be copied if they are to outlive the call.
bool NntpClient::Over(
    int64_t low, int64_t high,
    const std::function<void(int64_t, const std::vector<std::string_view>&)>& take) {
  NntpStatus status;
  const std::string range = std::to_string(low) + "-" + std::to_string(high);
  if (!Command((use_over_ ? "OVER " : "XOVER ") + range, status)) return false;
  // An empty range is a success with no call of `take`, so a caller walking through ranges can
  // simply go on.
  if (status.code == 423 || status.code == 420) return true;  // no articles there
  if (status.code != 224) return Refuse(status);
  NntpBlock block;
  if (!ReadBlock(block)) return false;
  std::vector<std::string_view> fields;
  ForEachBlockLine(block.text(), [&](std::string_view line) {
    SplitTabs(line, fields);
    int64_t number = 0;
    if (!ParseArticleNumber(fields[0], number)) return;
    // With the article number removed, fields[i] belongs to entry i of OverviewFields.
    fields.erase(fields.begin());
    take(number, fields);
  });
  return true;
}

bool NntpClient::Hdr(std::string_view field, int64_t low, int64_t high,
                     const std::function<void(int64_t, std::string_view)>& take) {
  NntpStatus status;
  const std::string args =
      std::string(field) + " " + std::to_string(low) + "-" + std::to_string(high);
  if (!Command((use_hdr_ ? "HDR " : "XHDR ") + args, status)) return false;
  if (status.code == 423 || status.code == 420) return true;
  // 225 is the standard answer to HDR and 221 the one to XHDR; either is accepted whichever
  // command was sent.
  if (status.code != 225 && status.code != 221) return Refuse(status);
  NntpBlock block;
  if (!ReadBlock(block)) return false;
  ForEachBlockLine(block.text(), [&](std::string_view line) {
    const size_t blank = line.find(' ');
    int64_t number = 0;
    if (!ParseArticleNumber(line.substr(0, blank), number)) return;
    const std::string_view value =
        blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    // XHDR says "(none)" for an article without the field.
    if (value == "(none)" || value.empty()) return;
    take(number, value);
  });
  return true;
}

// The text is swapped out of the block, which spares a copy of a large article. `bytes` is left
// alone on failure.
bool NntpClient::Article(int64_t number, std::string& bytes) {
  NntpStatus status;
  if (!Command("ARTICLE " + std::to_string(number), status)) return false;
  if (status.code != 220) return Refuse(status);
  NntpBlock block;
  if (!ReadBlock(block)) return false;
  bytes.swap(block.text());
  return true;
}

// Sends commands ahead of their answers, which come back in the order sent, to save a round trip
// per article. True means that all answers were read: given[i] tells whether article i came, and
// bytes[i] may hold an older text where it did not.
bool NntpClient::Articles(const std::vector<int64_t>& numbers, std::vector<std::string>& bytes,
                          std::vector<bool>& given) {
  bytes.resize(numbers.size());
  given.assign(numbers.size(), false);
  size_t sent = 0;
  // Sends the commands up to `end` in one write.
  const auto send_up_to = [&](size_t end) {
    std::string lines;
    for (; sent < end; ++sent) lines += "ARTICLE " + std::to_string(numbers[sent]) + "\r\n";
    return lines.empty() || Write(lines);
  };
  if (!send_up_to(std::min(numbers.size(), kNntpPipeline))) return false;
  for (size_t i = 0; i < numbers.size(); ++i) {
    // Write does not record a command, so the one whose answer is due is named here for failure
    // texts.
    last_command_ = "ARTICLE " + std::to_string(numbers[i]);
    NntpStatus status;
    if (!ReadStatus(status)) return false;
    if (status.code == 220) {
      NntpBlock block;
      if (!ReadBlock(block)) return false;
      bytes[i].swap(block.text());
      given[i] = true;
    } else {
      // A refused article does not end the run; failure_ keeps the last refusal even though the
      // result may be true.
      Refuse(status);
    }
    // Each answer read makes room for one more command, so no more than kNntpPipeline are
    // unanswered at a time. With a window of 4, the first write sends 4 commands and the answer to
    // the first lets the fifth go out.
    if (!send_up_to(std::min(numbers.size(), i + 1 + kNntpPipeline))) return false;
  }
  return true;
}

bool NntpClient::Post(std::string_view article) {
  NntpStatus status;
  if (!Command("POST", status)) return false;
  // The article may follow only after 340; sent without it, its lines would be taken for commands.
  if (status.code != 340) return Refuse(status);
  std::string out;
  ForEachBlockLine(article, [&out](std::string_view line) {
    // A line that starts with a dot gets a second one, which the receiver removes: ".sig" goes out
    // as "..sig". Otherwise a line with a single dot would end the article early.
    if (line.starts_with('.')) out += '.';
    out.append(line);
    out += "\r\n";
  });
  out += ".\r\n";
  last_command_ = "POST";
  if (!Write(out) || !ReadStatus(status)) return false;
  if (status.code != 240) return Refuse(status);
  return true;
}

void NntpClient::Quit() {
  if (fd_ < 0 || broken_) return;
  NntpStatus status;
  // The answer is awaited but not judged, since the connection ends either way. A failure here may
  // already have closed the socket, hence the second look at fd_ below.
  if (Send("QUIT", "QUIT")) ReadStatus(status);
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace zendra
