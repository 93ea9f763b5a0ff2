// news_batch: the messages of JAM bases as a FidoNet gateway writes them
// into news, one rnews batch for bench/run to feed a local news server
// with, so that the news server's newsgroups hold the very messages of the
// bases.
//
//   news_batch OUT NEWSGROUP=JAMBASE...
//
// Each message becomes an article: the sender's name and FidoNet address
// in From, the receiver in X-Comment-To, the writing date in Date (as
// UTC), the MSGID, PID and CHRS kludge lines as X-FTN-* fields, the other
// lines as the body. Prints the number of articles written.
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "msgbase/msg_reader.h"

namespace {

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// "p1.f2.n5020.z2.fidonet.org"
std::string FidoHost(const zendra::FidoAddress& a) {
  std::string host = "f" + std::to_string(a.node) + ".n" + std::to_string(a.net) + ".z" +
                     std::to_string(a.zone) + ".fidonet.org";
  return a.point != 0 ? "p" + std::to_string(a.point) + "." + host : host;
}

std::string LocalPart(std::string_view name) {
  std::string local;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    local += (u < 0x80 && (std::isalnum(u) != 0)) ? c : '_';
  }
  return local.empty() ? "sysop" : local;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "Usage: news_batch OUT NEWSGROUP=JAMBASE...\n");
    return 2;
  }
  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  long articles = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t equals = arg.find('=');
    if (equals == std::string::npos) continue;
    const std::string group = arg.substr(0, equals);
    zendra::MsgError error = zendra::MsgError::kNone;
    std::unique_ptr<zendra::MsgReader> reader =
        zendra::OpenMsgReader("J" + arg.substr(equals + 1), error);
    if (reader == nullptr) {
      std::fprintf(stderr, "cannot open %s\n", arg.c_str());
      return 1;
    }
    for (reader->Seek(0); reader->Valid(); reader->Next()) {
      if (!reader->Load()) continue;
      zendra::FidoAddress from;
      zendra::FidoAddress to;
      reader->Addresses(from, to);
      const zendra::MsgDateTime w = reader->Written();
      std::string header =
          "Path: gate!not-for-mail\nFrom: " + std::string(reader->From()) + " <" +
          LocalPart(reader->From()) + "@" + FidoHost(from) + ">\nNewsgroups: " + group +
          "\nSubject: " + std::string(reader->Subject()) + "\nDate: " + Two(w.day) + " " +
          kMonths[(w.month + 11) % 12] + " " + std::to_string(w.year) + " " + Two(w.hour) + ":" +
          Two(w.min) + ":" + Two(w.sec) + " +0000\nMessage-ID: <" + std::to_string(++articles) +
          "@gate.example.org>\nX-Comment-To: " + std::string(reader->To()) + "\n";
      std::string body;
      std::string_view line;
      while (reader->NextLine(line)) {
        if (line.starts_with('\x01')) {
          for (std::string_view kludge : {"MSGID: ", "PID: ", "CHRS: "}) {
            if (line.substr(1).starts_with(kludge)) {
              header += "X-FTN-" + std::string(kludge.substr(0, kludge.size() - 2)) + ": " +
                        std::string(line.substr(1 + kludge.size())) + "\n";
            }
          }
          continue;
        }
        body.append(line);
        body.push_back('\n');
      }
      const std::string article = header + "\n" + body;
      std::fprintf(out, "#! rnews %zu\n", article.size());
      std::fwrite(article.data(), 1, article.size(), out);
    }
  }
  std::fclose(out);
  std::printf("%ld\n", articles);
  return 0;
}
