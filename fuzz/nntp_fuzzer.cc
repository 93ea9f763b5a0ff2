// Fuzzes the news server client: the input is everything a server sends
// on one connection (the greeting, then the answers), read through a
// socket by the client as it lists the newsgroups, selects one, reads the
// overview and the fields behind it and fetches an article, each answer
// parsed and bounded as against a real server.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "msgbase/nntp_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // What a socket buffer holds without a reader on the other side.
  if (size > 65536) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  size_t sent = 0;
  while (sent < size) {
    const ssize_t n = write(fds[1], data + sent, size - sent);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  shutdown(fds[1], SHUT_WR);
  zendra::NntpClient client(1000);
  zendra::NntpServer server{"fuzz.example.org", 119};
  if (client.Attach(fds[0], server, zendra::NntpLogin{"user", "password"})) {
    std::vector<zendra::NntpGroupEntry> groups;
    client.ListGroups(groups);
    zendra::NntpGroupInfo info;
    client.Group(groups.empty() ? "fido7.su.linux" : groups.front().name, info);
    client.OverviewFields();
    size_t fields = 0;
    client.Over(info.low, info.high,
                [&fields](int64_t, const std::vector<std::string_view>& values) {
                  fields += values.size();
                });
    client.Hdr("X-Comment-To", info.low, info.high, [](int64_t, std::string_view) {});
    std::string article;
    client.Article(info.low, article);
    std::vector<std::string> articles;
    std::vector<bool> given;
    client.Articles({info.low, info.high, info.low + 1}, articles, given);
    client.Quit();
  }
  close(fds[1]);
  return 0;
}
