/*
 * Presents a newsgroup on an NNTP server as a message base that can be walked and posted to. A
 * base id is split into server and group; the reader connects and selects the group when it is
 * constructed, then Seek and Next pull overview lines in batches while Load turns the current
 * entry into a message. Load works either from the header fields gathered for the batch or from
 * whole articles fetched a window at a time. Posting goes the other way: a FidoNet message is
 * rewritten as a news article and sent over a connection of its own. Readers and posts share one
 * login and one time limit.
 */
#include "msgbase/nntp_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

#include "msgbase/article_reader.h"
#include "msgbase/news_article.h"
#include "util/text.h"

namespace zendra {

namespace {

// Articles asked for with one OVER.
constexpr int64_t kOverBatch = 1000;
// Whole articles asked for at once (NntpClient::Articles sends the
// commands ahead).
constexpr size_t kTextWindow = 64;

// The fields asked for with HDR where the overview does not carry them:
// the receiver, the FidoNet sender and kludges, the character set and the
// arrival.
constexpr std::string_view kHdrFields[] = {
    "X-Comment-To", "X-FTN-From",     "X-FTN-MSGID",       "X-FTN-CHRS",
    "Content-Type", "Injection-Date", "NNTP-Posting-Date",
};

std::mutex login_mutex;
NntpLogin nntp_login;
// In milliseconds. A client takes the value when it is constructed, so a later change does not
// reach readers already open.
int nntp_timeout = 60000;

// One overview line rebuilt as header text, so that Load can parse it like the header of a real
// article.
struct OverviewArticle {
  int64_t number = 0;
  std::string header;  // "Name: value" lines
};

// The walk's state is a batch of overview entries, a position in it and next_, the first number
// not yet asked for. Nothing is current until Seek has filled a batch. A second, smaller window of
// whole articles lies over the batch and is dropped with it.
class NntpReader final : public ArticleReader {
 public:
  NntpReader(const NntpServer& server, std::string group)
      : client_(GetNntpTimeout()), group_(std::move(group)) {
    if (client_.Connect(server, GetNntpLogin())) client_.Group(group_, info_);
    // A refused group counts as broken too, although the connection itself may still be up.
    if (client_.failure().problem != NntpProblem::kNone) broken_ = true;
  }
  ~NntpReader() override { client_.Quit(); }

  int32_t HighNumber() override {
    // A reader that broke after the group was selected still reports the group's range; 0 is for
    // one that never learned it.
    if (broken_ && info_.high == 0) return 0;
    // One past the group's highest number: a high of 4200 gives 4201. Article numbers are 64-bit
    // here and the interface's are 32-bit, hence the cap.
    return static_cast<int32_t>(std::min<int64_t>(info_.high + 1, INT32_MAX));
  }
  void Seek(int32_t number) override {
    // Starts no lower than the group's first article, so Seek(1) in a group whose low is 500 asks
    // from 500 and spares the empty ranges before it.
    next_ = std::max<int64_t>({number, info_.low, 1});
    batch_.clear();
    position_ = 0;
    Fill();
  }
  void Next() override {
    // At the end of the group Fill finds no range left and leaves the batch empty, so further
    // calls change nothing.
    if (position_ < batch_.size()) ++position_;
    if (position_ >= batch_.size()) Fill();
  }
  bool Valid() override {
    // After the connection is lost during a text fetch, the articles already received can still be
    // walked. The first position outside that window, or one whose article did not arrive, turns
    // the reader broken. Broken() can therefore still be false until Valid has been asked there.
    if (lost_after_texts_ &&
        (position_ < texts_start_ || position_ >= texts_start_ + texts_.size() ||
         !given_[position_ - texts_start_])) {
      broken_ = true;
    }
    return !broken_ && position_ < batch_.size();
  }
  int32_t Number() override {
    return Valid() ? static_cast<int32_t>(std::min<int64_t>(batch_[position_].number, INT32_MAX))
                   : 0;
  }

  bool Load() override {
    // Cleared before any check, so a failed Load leaves no text of the previous message behind.
    text().Clear();
    if (!Valid()) return false;
    const OverviewArticle& article = batch_[position_];
    if (want_texts_) {
      if (position_ < texts_start_ || position_ >= texts_start_ + texts_.size()) FetchTexts();
      const size_t at = position_ - texts_start_;
      if (at >= given_.size() || !given_[at]) {
        // The entry was in the overview but its article did not come. This fails the one message;
        // on a live connection the walk can go on with Next.
        Fail(MsgError::kNntpNoArticle);
        return false;
      }
      article_.Parse(texts_[at]);
    } else {
      article_.ParseHeader(article.header);
    }
    article_.Text(text());
    return true;
  }

  // Takes effect at the next Load for the texts, but at the next Fill for the HDR fields: a batch
  // filled while texts were wanted has no HDR values in its headers.
  void WantTexts(bool want) override { want_texts_ = want; }
  bool Broken() const override { return broken_; }
  std::string BrokenReason(const LangTable& lang) const override {
    return broken_ ? NntpFailureText(client_.failure(), lang) : std::string();
  }

 private:

  // The articles of the batch from the current one on, as many as are
  // asked for at once.
  void FetchTexts() {
    // With a batch of 1000 and a window of 64, Load at position 0 fetches 0 to 63 and the next
    // fetch happens at 64.
    std::vector<int64_t> numbers;
    for (size_t i = position_; i < batch_.size() && numbers.size() < kTextWindow; ++i) {
      numbers.push_back(batch_[i].number);
    }
    texts_start_ = position_;
    // A connection lost on the way keeps the articles read before; the
    // walk stops behind them.
    if (!client_.Articles(numbers, texts_, given_)) lost_after_texts_ = true;
  }

  // The next batch of articles from `next_` on, passing over ranges
  // without any.
  void Fill() {
    batch_.clear();
    position_ = 0;
    texts_.clear();
    given_.clear();
    texts_start_ = 0;
    // With a high of 2500, the ranges from 1 are 1-1000, 1001-2000 and 2001-2500. An empty range
    // is passed over because next_ has already moved on; the loop ends with an empty batch once
    // next_ is past the high.
    while (!broken_ && batch_.empty() && next_ <= info_.high) {
      const int64_t low = next_;
      const int64_t high = std::min(info_.high, low + kOverBatch - 1);
      next_ = high + 1;
      if (!FetchOverview(low, high)) broken_ = true;
    }
  }

  bool FetchOverview(int64_t low, int64_t high) {
    const std::vector<std::string>& fields = client_.OverviewFields();
    // Asking for the field names can itself talk to the server and lose the connection.
    if (client_.broken()) return false;
    std::vector<std::string> present;  // upper-cased names of the fields there
    const bool ok =
        client_.Over(low, high, [&](int64_t number, const std::vector<std::string_view>& values) {
          OverviewArticle article;
          article.number = number;
          // Names and values are paired by position, up to the shorter list. Names with a leading
          // colon, such as ":bytes", are metadata and not header fields. "Subject:" with the value
          // "Hello" becomes "Subject: Hello".
          for (size_t i = 0; i < values.size() && i < fields.size(); ++i) {
            const std::string& field = fields[i];
            if (field.empty() || field[0] == ':') continue;
            const bool full = field.ends_with(":full") || field.ends_with(":FULL");
            if (full) {
              // "Xref: host group:1" carries its own name.
              article.header.append(values[i]);
            } else {
              article.header.append(field);
              article.header.push_back(' ');
              article.header.append(values[i]);
            }
            article.header.push_back('\n');
          }
          batch_.push_back(std::move(article));
        });
    if (!ok) return !client_.broken() && Refused();
    // Whole articles bring these fields in their own headers, so the extra HDR round trips are
    // skipped when texts are wanted.
    if (batch_.empty() || want_texts_) return true;
    // The fields the overview lacks, by HDR, while the server has them.
    for (std::string_view name : kHdrFields) {
      if (InOverview(fields, name) ||
          std::find(no_hdr_.begin(), no_hdr_.end(), name) != no_hdr_.end()) {
        continue;
      }
      size_t at = 0;
      // Merges the values in one pass: with entries 10, 12 and 15, a value for 11 moves the index
      // to 12 and is dropped, and one for 12 is then added there.
      const bool got = client_.Hdr(name, low, high, [&](int64_t number, std::string_view value) {
        // Both lists go up by number.
        while (at < batch_.size() && batch_[at].number < number) ++at;
        if (at == batch_.size() || batch_[at].number != number) return;
        std::string& header = batch_[at].header;
        header.append(name);
        header.append(": ");
        header.append(value);
        header.push_back('\n');
      });
      if (!got) {
        if (client_.broken()) return false;
        // Remembered for the life of the reader, so later batches do not ask for the field again.
        // The batch stays usable without it.
        no_hdr_.emplace_back(name);  // the server does not serve it
      }
    }
    return true;
  }

  // An OVER the server refused: the group cannot be read.
  bool Refused() { return false; }

  static bool InOverview(const std::vector<std::string>& fields, std::string_view name) {
    // The colon keeps a name from matching a longer one that begins the same, while "Xref:full"
    // still matches "Xref".
    const std::string wanted = UpperCase(name) + ":";
    for (const std::string& field : fields) {
      if (UpperCase(field).starts_with(wanted)) return true;
    }
    return false;
  }

  NntpClient client_;
  std::string group_;
  NntpGroupInfo info_;
  bool broken_ = false;
  bool want_texts_ = false;
  int64_t next_ = 1;
  std::vector<OverviewArticle> batch_;
  size_t position_ = 0;
  std::vector<std::string> no_hdr_;
  // The articles fetched for the batch's positions from texts_start_ on.
  std::vector<std::string> texts_;
  std::vector<bool> given_;
  size_t texts_start_ = 0;
  bool lost_after_texts_ = false;

};

}  // namespace

namespace {

// The MIME name of a FidoNet character set (the first word of a CHRS line).
std::string_view MimeCharsetName(std::string_view chrs) {
  // The level behind the name is cut off: "CP866 2" is looked up as "CP866". An unknown name gives
  // an empty result, and the article then states no charset.
  const std::string name = UpperCase(chrs.substr(0, chrs.find(' ')));
  if (name == "CP866" || name == "IBMPC" || name == "+7_FIDO") return "ibm866";
  if (name == "UTF-8") return "utf-8";
  if (name == "LATIN-1") return "iso-8859-1";
  if (name == "KOI8-R") return "koi8-r";
  if (name == "CP1251") return "windows-1251";
  if (name == "CP437") return "ibm437";
  if (name == "CP850") return "ibm850";
  return {};
}

std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

// The result has its lines ended by LF, as NntpClient::Post takes them. The body's bytes are not
// converted; the charset parameter only labels them.
std::string GatewayArticle(const OutgoingMsg& message, std::string_view newsgroup,
                           int32_t utc_offset_minutes) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The text's kludge lines become X-FTN-* fields, its other lines the body.
  std::vector<std::string_view> kludges;
  std::vector<std::string_view> lines;
  // Text is split at CR. Empty lines inside it are kept, but a final CR adds no extra line.
  for (size_t start = 0; start < message.text.size();) {
    size_t end = message.text.find('\r', start);
    if (end == std::string::npos) end = message.text.size();
    const std::string_view line(message.text.data() + start, end - start);
    (line.starts_with('\x01') ? kludges : lines).push_back(line);
    start = end + 1;
  }
  const FidoAddress& a = message.orig;
  // Address 2:5000/10.3 becomes "p3.f10.n5000.z2.fidonet.org"; point 0 has no "p" part.
  std::string host = "f" + std::to_string(a.node) + ".n" + std::to_string(a.net) + ".z" +
                     std::to_string(a.zone) + ".fidonet.org";
  if (a.point != 0) host = "p" + std::to_string(a.point) + "." + host;
  std::string local;
  for (char c : message.from) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Works byte by byte: "John Smith" gives "John_Smith", and a two-byte UTF-8 letter gives two
    // underscores. The test against 0x80 keeps the locale from letting high bytes through.
    local += u < 0x80 && (std::isalnum(u) != 0 || c == '-') ? c : '_';
  }
  if (local.empty()) local = "sysop";
  // The writer's zone: the TZUTC line's where there is one.
  for (const std::string_view kludge : kludges) {
    std::string_view value(kludge);
    if (!value.starts_with("\x01TZUTC: ")) continue;
    value.remove_prefix(8);
    const bool minus = value.starts_with('-');
    if (minus) value.remove_prefix(1);
    int64_t hhmm = 0;
    if (value.size() == 4 && ParseArticleNumber(value, hhmm)) {
      // "-0330" is read as 330, then 3 * 60 + 30 = 210, then -210 minutes. A value that is not
      // four characters after the sign, or no number, leaves the caller's offset in place.
      utc_offset_minutes = static_cast<int32_t>((hhmm / 100) * 60 + hhmm % 100);
      if (minus) utc_offset_minutes = -utc_offset_minutes;
    }
  }
  const MsgDateTime& w = message.written;
  // The sign is written separately, so hours and minutes are taken from the absolute value: -210
  // prints as "-0330".
  const int32_t zone = utc_offset_minutes < 0 ? -utc_offset_minutes : utc_offset_minutes;
  std::string article = "From: " + message.from + " <" + local + "@" + host + ">\n";
  article += "Newsgroups: " + std::string(newsgroup) + "\n";
  article += "Subject: " + message.subject + "\n";
  // Month 1 maps to index 0 and 12 to 11; the modulo also keeps a month of 0 inside the table.
  article += "Date: " + std::to_string(w.day) + " " + kMonths[(w.month + 11) % 12] + " " +
             std::to_string(w.year) + " " + Two(w.hour) + ":" + Two(w.min) + ":" + Two(w.sec) +
             (utc_offset_minutes < 0 ? " -" : " +") + Two(zone / 60) + Two(zone % 60) + "\n";
  article += "X-Comment-To: " + message.to + "\n";
  std::string_view charset;
  for (const std::string_view kludge : kludges) {
    std::string_view line(kludge);
    if (line.starts_with('\x01')) line.remove_prefix(1);
    const size_t colon = line.find(':');
    const size_t blank = line.find(' ');
    // A kludge without a colon, or with a blank before it as in "Via 2:5000/10", has no usable
    // field name and is left out.
    if (colon == std::string_view::npos || (blank != std::string_view::npos && blank < colon)) {
      continue;
    }
    std::string_view value = line.substr(colon + 1);
    while (value.starts_with(' ')) value.remove_prefix(1);
    if (line.substr(0, colon) == "CHRS") charset = MimeCharsetName(value);
    article += "X-FTN-" + std::string(line.substr(0, colon)) + ": " + std::string(value) + "\n";
  }
  article += "MIME-Version: 1.0\nContent-Type: text/plain";
  if (!charset.empty()) article += "; charset=" + std::string(charset);
  article += "\nContent-Transfer-Encoding: 8bit\n\n";
  for (const std::string_view line : lines) article += std::string(line) + "\n";
  return article;
}

bool PostNntpArticle(std::string_view base_id, const OutgoingMsg& message,
                     int32_t utc_offset_minutes, std::string& error) {
  NntpServer server;
  std::string group;
  if (!SplitNntpBaseId(base_id, server, group)) {
    error = "the area has no message base this program can write";
    return false;
  }
  NntpClient client(GetNntpTimeout());
  if (!client.Connect(server, GetNntpLogin()) ||
      !client.Post(GatewayArticle(message, group, utc_offset_minutes))) {
    // In English, as every failure of posting into a base is named.
    const NntpFailure& failure = client.failure();
    // The failure lives in the client, so the text is built before the client goes out of scope.
    error = failure.server + ": " + failure.command + ": ";
    switch (failure.problem) {
      case NntpProblem::kRefused:
      case NntpProblem::kNoLogin:
        error += failure.answer;
        break;
      case NntpProblem::kConnect:
        // EIO stands in when no system error was recorded, so the message does not end in the text
        // for "success".
        error += std::strerror(failure.system_error != 0 ? failure.system_error : EIO);
        break;
      case NntpProblem::kTimeout:
        error += "no answer in time";
        break;
      default:
        error += "the connection was closed";
        break;
    }
    return false;
  }
  client.Quit();
  return true;
}

std::string NntpBaseId(const NntpServer& server, std::string_view group) {
  return std::string(1, kNntpLetter) + server.Name() + "/" + std::string(group);
}

bool IsNntpBaseId(std::string_view base_id) {
  // Looks at the first character alone, in either case: 32 is the distance between an ASCII
  // capital and its small letter. A true result does not mean the rest of the id is well formed.
  return !base_id.empty() && (base_id[0] == kNntpLetter || base_id[0] == kNntpLetter + 32);
}

// Reverses NntpBaseId: behind the letter, "host:119/comp.lang.c" splits at the first slash. On
// false, `server` and `group` may already have been changed.
bool SplitNntpBaseId(std::string_view base_id, NntpServer& server, std::string& group) {
  if (!IsNntpBaseId(base_id)) return false;
  base_id.remove_prefix(1);
  const size_t slash = base_id.find('/');
  if (slash == std::string_view::npos || slash + 1 == base_id.size()) return false;
  if (!ParseNntpServer(base_id.substr(0, slash), server)) return false;
  group.assign(base_id.substr(slash + 1));
  // The group name goes into a command line, where a blank would start another argument and a line
  // end another command.
  return group.find_first_of(" \t\r\n") == std::string::npos;
}

void SetNntpLogin(const NntpLogin& login) {
  std::lock_guard<std::mutex> lock(login_mutex);
  nntp_login = login;
}

const NntpLogin& GetNntpLogin() {
  std::lock_guard<std::mutex> lock(login_mutex);
  return nntp_login;
}

void SetNntpTimeout(int milliseconds) { nntp_timeout = milliseconds; }
int GetNntpTimeout() { return nntp_timeout; }

// Null means a malformed id. A failed connection still gives a reader, with Broken() true and the
// cause in BrokenReason. The connection is made in here, so the call can wait on the server.
std::unique_ptr<MsgReader> OpenNntpReader(std::string_view base_id) {
  NntpServer server;
  std::string group;
  if (!SplitNntpBaseId(base_id, server, group)) return nullptr;
  return std::make_unique<NntpReader>(server, std::move(group));
}

}  // namespace zendra
