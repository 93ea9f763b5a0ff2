/*
 * Writes a private INN tree below one directory, runs innd on it as a child process and drives it
 * with INN's own programs. Start sets the port and process id that the other steps rely on, so
 * RequireLogin comes before it and Feed after it. Progress is judged from outside: a TCP connect
 * shows that innd is up, the lines of db/history that articles arrived, and /proc which nnrpd
 * serves a reader. Kill ends the processes and also runs from the destructor.
 */
#include "tests/support/inn_server.h"

#include <dirent.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/temp_dir.h"

namespace zendra::test {

namespace {

constexpr const char kInnBin[] = "/usr/lib/news/bin";

// The zeroed port in the address lets the kernel choose one, which getsockname reads back. The
// socket is closed so that innd can bind the port itself; 0 means that bind or getsockname failed.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

std::string ReadProcFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The parent process id from /proc/<pid>/stat.
int ParentOf(const std::string& pid) {
  const std::string stat = ReadProcFile("/proc/" + pid + "/stat");
  // The name in parentheses may itself hold spaces or ')', so the last ')' is the one that ends
  // it. In "812 (a) b) S 640", skipping two characters from there leaves "S 640", hence parent
  // 640.
  const size_t close = stat.rfind(')');
  // A process that ended since /proc was listed reads as empty text and lands here.
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string state;
  int parent = 0;
  rest >> state >> parent;
  return parent;
}

// Finds direct children only, by asking every numeric entry of /proc for its parent.
std::vector<int> ChildrenOf(int parent) {
  std::vector<int> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (dirent* entry = readdir(proc)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (ParentOf(name) == parent) children.push_back(std::stoi(name));
  }
  closedir(proc);
  return children;
}

}  // namespace

bool InnServer::Available(std::string* why) {
  if (access((std::string(kInnBin) + "/innd").c_str(), X_OK) != 0) {
    *why = "innd is not installed (Debian package inn2)";
    return false;
  }
  const passwd* news = getpwnam("news");
  if (news == nullptr) {
    *why = "there is no user news";
    return false;
  }
  if (geteuid() != 0 && geteuid() != news->pw_uid) {
    *why = "innd runs as the user news: the tests must run as root or as news";
    return false;
  }
  return true;
}

InnServer::InnServer(std::string directory) : directory_(std::move(directory)) {}

InnServer::~InnServer() { Kill(); }

void InnServer::RequireLogin(const std::string& user, const std::string& password_hash) {
  user_ = user;
  password_hash_ = password_hash;
}

// INNCONF points the INN programs at this directory's configuration. The exit status is not passed
// on, only the output with stderr merged in, so callers check the effect of a command instead.
std::string InnServer::Run(const std::string& command) const {
  const std::string line = "INNCONF='" + directory_ + "/etc/inn.conf' " + command + " 2>&1";
  std::string out;
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return "cannot run " + command;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

bool InnServer::Start(const std::vector<std::string>& groups) {
  const std::string& d = directory_;
  // Parents stand before their subdirectories, since mkdir creates one level at a time.
  for (const char* sub : {"etc", "db", "spool", "spool/articles", "spool/overview", "spool/tmp",
                          "run", "log", "tmp", "http"}) {
    mkdir((d + "/" + sub).c_str(), 0755);
  }
  port_ = FreePort();
  std::string conf =
      "domain: localdomain\npathhost: zendra.test\nserver: 127.0.0.1\nbindaddress: 127.0.0.1\n"
      "port: " +
      std::to_string(port_) + "\npathnews: " + d + "\npathbin: " + kInnBin +
      "\npathfilter: " + kInnBin + "/filter\npathcontrol: " + kInnBin + "/control\npathdb: " + d +
      "/db\npathetc: " + d + "/etc\npathrun: " + d + "/run\npathlog: " + d +
      "/log\npathhttp: " + d + "/http\npathtmp: " + d + "/tmp\npathspool: " + d +
      "/spool\npatharticles: " + d + "/spool/articles\npathoverview: " + d +
      "/spool/overview\npathincoming: " + d + "/spool/incoming\npathoutgoing: " + d +
      "/spool/outgoing\npatharchive: " + d +
      "/spool/archive\novmethod: tradindexed\nhismethod: hisv6\nenableoverview: true\n"
      "wireformat: true\nartcutoff: 0\npgpverify: false\ndoinnwatch: false\n"
      "docnfsstat: false\nmta: \"/bin/true %s\"\n";
  std::string readers;
  // Without a user everyone gets the identity "<reader>", which the access block admits; with one,
  // only the name that ckpasswd confirmed matches the block.
  if (user_.empty()) {
    readers =
        "auth \"all\" {\n  hosts: \"*\"\n  default: \"<reader>\"\n}\n"
        "access \"all\" {\n  users: \"<reader>\"\n  newsgroups: \"*\"\n  access: RPA\n}\n";
  } else {
    readers = "auth \"login\" {\n  hosts: \"*\"\n  auth: \"ckpasswd -f " + d +
              "/etc/readers.passwd\"\n}\n"
              "access \"login\" {\n  users: \"" +
              user_ + "\"\n  newsgroups: \"*\"\n  access: RPA\n}\n";
    WriteTestFile(d + "/etc/readers.passwd", user_ + ":" + password_hash_ + "\n");
  }
  // The fields are name, highest number, lowest number and posting flag. High 0 with low 1 marks
  // an empty group, whose first article becomes number 1.
  std::string active =
      "control 0000000000 0000000001 n\ncontrol.cancel 0000000000 0000000001 n\n"
      "junk 0000000000 0000000001 n\n";
  for (const std::string& group : groups) active += group + " 0000000000 0000000001 y\n";
  if (!WriteTestFile(d + "/etc/inn.conf", conf) ||
      !WriteTestFile(d + "/etc/storage.conf",
                     "method tradspool {\n  newsgroups: *\n  class: 0\n}\n") ||
      !WriteTestFile(d + "/etc/incoming.conf", "peer gateway {\n  hostname: \"127.0.0.1\"\n}\n") ||
      !WriteTestFile(d + "/etc/readers.conf", readers) ||
      !WriteTestFile(d + "/etc/newsfeeds", "ME:*::\n") ||
      !WriteTestFile(d + "/etc/expire.ctl", "*:A:never:never:never\n") ||
      !WriteTestFile(d + "/db/active", active) || !WriteTestFile(d + "/db/active.times", "") ||
      !WriteTestFile(d + "/db/newsgroups", "") || !WriteTestFile(d + "/db/history", "")) {
    error_ = "cannot write the configuration in " + d;
    return false;
  }
  for (const char* file :
       {"control.ctl", "distrib.pats", "moderators", "passwd.nntp", "inn-secrets.conf"}) {
    WriteTestFile(d + "/etc/" + file, ReadTestFile(std::string("/etc/news/") + file));
  }
  // Runs after the files are written, so that innd can still change them once it has given up
  // root.
  if (geteuid() == 0) Run("chown -R news:news '" + d + "'");
  const std::string dbz = Run(std::string(kInnBin) + "/makedbz -i -o");
  // The presence of history.dir stands in for the exit status that Run does not return.
  if (!TestFileExists(d + "/db/history.dir")) {
    error_ = "makedbz: " + dbz;
    return false;
  }
  const int pid = fork();
  if (pid == 0) {
    // Makes innd the leader of its own process group, so that Kill can signal the group without
    // hitting the test process.
    setpgid(0, 0);
    setenv("INNCONF", (d + "/etc/inn.conf").c_str(), 1);
    const std::string log = d + "/log/innd.out";
    freopen(log.c_str(), "a", stdout);
    freopen(log.c_str(), "a", stderr);
    execl((std::string(kInnBin) + "/innd").c_str(), "innd", "-d", "-f",
          static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
  }
  pid_ = pid;
  // Up to 200 tries 50 ms apart, about ten seconds.
  for (int i = 0; i < 200; ++i) {
    if (Accepts(port_)) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is already reaped, so its id must not be signalled later; Kill then does
      // nothing.
      pid_ = 0;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  error_ = "innd did not start: " + ReadTestFile(d + "/log/innd.out");
  Kill();
  return false;
}

bool InnServer::Feed(const std::vector<std::string>& articles) {
  std::string batch;
  for (const std::string& article : articles) {
    // The batch header gives the article's length in bytes: "A: b\n\nx\n" is preceded by "#! rnews
    // 8".
    batch += "#! rnews " + std::to_string(article.size()) + "\n" + article;
  }
  const std::string file = directory_ + "/tmp/batch";
  if (!WriteTestFile(file, batch)) return false;
  chmod(file.c_str(), 0644);
  const std::string out = Run(std::string(kInnBin) + "/rnews -N < '" + file + "'");
  // Totals over all calls, because the history keeps earlier lines: after feeds of 3 and 2
  // articles the loop waits for 5 lines.
  fed_ += static_cast<int>(articles.size());
  // innd files them as they come; rnews returns once they are sent.
  for (int i = 0; i < 200; ++i) {
    int count = 0;
    const std::string history = ReadTestFile(directory_ + "/db/history");
    for (char c : history) count += c == '\n';
    if (count >= fed_) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  error_ = "rnews: " + out;
  return false;
}

int InnServer::ArticleCount(const std::string& group) const {
  std::string path = directory_ + "/spool/articles/";
  // The spool nests directories by name part: "a.b" is looked up in spool/articles/a/b.
  for (char c : group) path += c == '.' ? '/' : c;
  int count = 0;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return 0;
  while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count;
}

int InnServer::ReaderShowing(const std::string& command) const {
  if (pid_ == 0) return 0;
  for (int child : ChildrenOf(pid_)) {
    // nnrpd overwrites its argument area with its status, so cmdline shows the current title.
    std::string title = ReadProcFile("/proc/" + std::to_string(child) + "/cmdline");
    if (title.find("nnrpd") == std::string::npos) continue;
    // "- nnrpd: localhost GROUP"
    const size_t at = title.find("localhost ");
    // "localhost " is ten characters long, so the comparison starts at the command itself.
    if (at != std::string::npos && title.compare(at + 10, command.size(), command) == 0) {
      return child;
    }
    // Covers titles that name the client differently, by looking for the command after any space.
    if (title.find(" " + command) != std::string::npos) return child;
  }
  return 0;
}

void InnServer::Kill() {
  if (pid_ == 0) return;
  // Children are listed while innd still lives; once it is dead they get another parent and
  // ChildrenOf would miss them.
  for (int child : ChildrenOf(pid_)) kill(child, SIGKILL);
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  int status = 0;
  // Waits until innd is really gone and leaves no zombie; clearing pid_ afterwards makes repeated
  // calls harmless.
  waitpid(pid_, &status, 0);
  pid_ = 0;
}

}  // namespace zendra::test
