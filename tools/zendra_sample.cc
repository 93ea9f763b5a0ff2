// zendra_sample: lays out a complete sample FidoNet system for trying and
// measuring Zendra: the tosser configuration (an areas.bbs list and a
// fidoconfig file naming the same areas) and echo areas in all three
// message base formats, filled with messages written through the program's
// own message base layer.
//
//   zendra_sample --dir DIR [--messages N] [--areas A] [--seed S]
//                 [--days D] [--end-date YYYY-MM-DD] [--cp866-only]
//                 [--smb-areas K [--smb-messages M]]
//
// Area i is stored as *.MSG (tags R50.*), Squish (SU.*) or JAM (RU.*) by
// i mod 3, under DIR/msg/, DIR/squish/ and DIR/jam/; the configurations name
// the bases by absolute paths, so Zendra can run from any directory. With
// --smb-areas, K areas of a Synchronet system (tags FN.*) follow, in SMB
// bases under DIR/sbbs/data/subs/ as Synchronet's tosser stores echomail
// (the kludges, SEEN-BY and PATH lines as header fields, the tearline and
// origin in the text's tail), with M messages more (default: as many as K
// of the other areas hold on average); they are named in areas.bbs only,
// and the other areas keep their bytes. The
// messages are written over the D days that end with the end date (default:
// today): a few hundred people with a long-tailed activity, threads with
// "Re:" subjects, quotes, tearlines, origins, MSGID/REPLY kludges, SEEN-BY
// and PATH lines, busier evenings and weekends, arrival a few hours after
// writing. Most mail is written in code page 866; some editors write UTF-8
// or LATIN-1, each message says which in its CHRS line, and some people
// write from two editors in different character sets (--cp866-only: every
// editor writes code page 866, as a system before UTF-8 editors). The same arguments give the same
// bytes: the generator has its own random numbers, and the clock is pinned to the end date while
// the bases are written (JAM records its creation time).
//
// The exit code is 0 on success, 1 when the system cannot be laid out (a
// base cannot be written, or the *.MSG areas cannot hold their share of the
// messages: give more areas) and 2 for bad arguments or a directory that
// already holds a sample system.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/fido_address.h"
#include "msgbase/fido_msg_format.h"
#include "msgbase/kludge_line.h"
#include "msgbase/msg_base.h"
#include "msgbase/msg_date_time.h"
#include "msgbase/msg_stream.h"
#include "msgbase/smb_format.h"
#include "tests/support/smb_base_builder.h"
#include "util/charset.h"
#include "util/clock.h"
#include "util/day_number.h"
#include "util/file_system.h"
#include "util/text.h"

namespace zendra {
namespace {

// --- Random numbers: splitmix64, so a seed gives the same sequence with any
// compiler and library; every draw is integer arithmetic.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 to n - 1 (0 when n is 0).
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(((Next() >> 32) * n) >> 32); }
  // lo to hi inclusive.
  int Between(int lo, int hi) {
    return lo + static_cast<int>(Below(static_cast<uint32_t>(hi - lo + 1)));
  }
  bool Percent(uint32_t p) { return Below(100) < p; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(static_cast<uint32_t>(items.size()))];
  }

 private:
  uint64_t state_;
};

// Draws indexes by integer weights.
class WeightedPick {
 public:
  WeightedPick() = default;
  explicit WeightedPick(const std::vector<uint64_t>& weights) {
    uint64_t sum = 0;
    for (uint64_t w : weights) cumulative_.push_back(sum += w);
  }
  size_t Draw(Random& random) const {
    uint64_t x = random.Next() % cumulative_.back();
    return std::upper_bound(cumulative_.begin(), cumulative_.end(), x) - cumulative_.begin();
  }

 private:
  std::vector<uint64_t> cumulative_;
};

// Zipf-like weights: rank r (from 0) weighs scale / (r + offset).
std::vector<uint64_t> ZipfWeights(size_t count, uint64_t offset) {
  std::vector<uint64_t> weights;
  for (size_t r = 0; r < count; ++r) weights.push_back(1000000 / (r + offset));
  return weights;
}

// --- The words the messages are made of.

const std::vector<std::string> kFirstNames = {
    "Alex",     "Andrew",  "Boris",    "Dmitry", "Eugene", "Igor",  "Ivan",    "Konstantin",
    "Leonid",   "Max",     "Michael",  "Nick",   "Oleg",   "Pavel", "Roman",   "Sergey",
    "Stas",     "Victor",  "Vladimir", "Yuri",   "Anna",   "Elena", "Irina",   "Natalia",
    "Olga",     "Tatiana", "John",     "Peter",  "Paul",   "Mark",  "David",   "Thomas",
    "Robert",   "Frank",   "Hans",     "Jan",    "Kees",   "Lars",  "Ole",     "Pierre",
    "Marco",    "Carlos",  "George",   "Henry",  "Kevin",  "Brian", "Steve",   "Tony",
    "Greg",     "Martin",  "Bjorn",    "Matti",  "Janis",  "Tomas", "Wilfred", "Ward",
    "Nicholas", "Michiel", "Bob",      "Ben"};

const std::vector<std::string> kLastNames = {
    "Ivanov",    "Petrov",    "Sidorov",  "Smirnov",  "Kuznetsov",  "Popov",     "Sokolov",
    "Lebedev",   "Kozlov",    "Novikov",  "Morozov",  "Volkov",     "Solovyov",  "Vasiliev",
    "Zaitsev",   "Pavlov",    "Semenov",  "Golubev",  "Vinogradov", "Bogdanov",  "Vorobyov",
    "Fedorov",   "Mikhailov", "Belyaev",  "Tarasov",  "Belov",      "Komarov",   "Orlov",
    "Kiselev",   "Makarov",   "Andreev",  "Kovalev",  "Ilyin",      "Gusev",     "Titov",
    "Kuzmin",    "Baranov",   "Kulikov",  "Alekseev", "Stepanov",   "Yakovlev",  "Sorokin",
    "Sergeev",   "Romanov",   "Zakharov", "Borisov",  "Korolev",    "Gerasimov", "Ponomarev",
    "Grigoriev", "Lazarev",   "Medvedev", "Ershov",   "Nikitin",    "Sobolev",   "Ryabov",
    "Polyakov",  "Tsvetkov",  "Danilov",  "Smith",    "Jones",      "Miller",    "Jansen",
    "de Vries",  "Larsen",    "Schmidt",  "Muller",   "Fischer",    "Weber",     "Becker",
    "Dupont",    "Rossi",     "Nielsen",  "Hansen",   "Johansson",  "Virtanen"};

// Names written in code page 866, as many Russian-speaking points sign.
const std::vector<std::string> kCyrillicNames = {
    "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2",              // Ivan Petrov
    "\x91\xA5\xE0\xA3\xA5\xA9 \x91\xAC\xA8\xE0\xAD\xAE\xA2",  // Sergey Smirnov
    "\x80\xAB\xA5\xAA\xE1\xA5\xA9 \x8A\xE3\xA7\xAD\xA5\xE6\xAE\xA2",
    "\x8E\xAB\xEC\xA3\xA0 \x88\xA2\xA0\xAD\xAE\xA2\xA0",
    "\x84\xAC\xA8\xE2\xE0\xA8\xA9 \x91\xAE\xAA\xAE\xAB\xAE\xA2",
    "\x8D\xA0\xE2\xA0\xAB\xEC\xEF \x8F\xAE\xAF\xAE\xA2\xA0",
    "\x80\xAD\xA4\xE0\xA5\xA9 \x82\xAE\xAB\xAA\xAE\xA2",
    "\x8C\xA8\xE5\xA0\xA8\xAB \x8B\xA5\xA1\xA5\xA4\xA5\xA2"};

// Western names with letters beyond ASCII (UTF-8 here, as all names are
// held), written by LATIN-1 and UTF-8 editors.
const std::vector<std::string> kAccentedNames = {"Jörg Müller", "François Lefèvre",
                                                 "Søren Jørgensen", "José Peña"};

constexpr size_t kPeople = 320;

const std::vector<std::string> kSubjects = {"Nodelist for this week",
                                            "Modem drops carrier",
                                            "Best tosser for Linux?",
                                            "GoldED+ configuration",
                                            "Binkd over IPv6",
                                            "Squish base corruption",
                                            "JAM or Squish?",
                                            "Old BBS software",
                                            "Points wanted",
                                            "Echo rules",
                                            "Moderator elections",
                                            "New node in the region",
                                            "Fidonet is alive",
                                            "Crashmail routing",
                                            "Husky build problems",
                                            "OS/2 still running",
                                            "Hard disk failure",
                                            "Backup strategies",
                                            "Weekend plans",
                                            "Music for coding",
                                            "Book recommendations",
                                            "Internet gateways",
                                            "Netmail to zone 1",
                                            "Time zones and TZUTC",
                                            "Charset troubles",
                                            "Long subjects and old editors",
                                            "Dupe checking",
                                            "Areafix commands",
                                            "Filefix problems",
                                            "Outbound cleanup",
                                            "Nodelist compiler",
                                            "Unix line ends",
                                            "Fido over telnet",
                                            "Uplink changed",
                                            "Mailer sessions",
                                            "Linux on old hardware",
                                            "Network cards",
                                            "Power supply noise",
                                            "Soldering tips",
                                            "The weather",
                                            "Football results",
                                            "Chess problem",
                                            "Anecdotes of the day",
                                            "Movies this week",
                                            "Trains and planes",
                                            "Cats",
                                            "Dogs",
                                            "Gardening",
                                            "Cooking pelmeni",
                                            "Vacation photos",
                                            "Cheap hosting",
                                            "Domain names",
                                            "Email spam",
                                            "Old computers",
                                            "ZX Spectrum memories",
                                            "DOS games",
                                            "Assembler tricks",
                                            "Pascal or C?",
                                            "Compiler bugs",
                                            "Regular expressions",
                                            "Message statistics",
                                            "Top posters",
                                            "Quoting rules",
                                            "Origin lines",
                                            "Tearlines",
                                            "Seen-by lines",
                                            "Sysop meeting",
                                            "Beer and pizza",
                                            "Birthday greetings",
                                            "Happy New Year",
                                            "Echo is too quiet",
                                            "Offtopic again"};

const std::vector<std::string> kWords = {
    "the",       "a",         "and",       "of",       "to",      "in",       "is",
    "it",        "that",      "for",       "on",       "with",    "as",       "this",
    "but",       "not",       "be",        "have",     "from",    "or",       "by",
    "one",       "all",       "we",        "can",      "there",   "what",     "so",
    "if",        "about",     "which",     "when",     "node",    "point",    "echo",
    "message",   "base",      "tosser",    "mailer",   "uplink",  "nodelist", "netmail",
    "echomail",  "sysop",     "moderator", "link",     "zone",    "region",   "modem",
    "line",      "session",   "packet",    "bundle",   "archive", "config",   "editor",
    "reader",    "program",   "version",   "bug",      "patch",   "source",   "binary",
    "build",     "disk",      "memory",    "computer", "network", "server",   "system",
    "file",      "directory", "works",     "fails",    "crashes", "hangs",    "runs",
    "compiles",  "reads",     "writes",    "think",    "know",    "believe",  "remember",
    "tried",     "found",     "lost",      "fixed",    "old",     "new",      "good",
    "bad",       "strange",   "simple",    "slow",     "fast",    "really",   "never",
    "always",    "again",     "still",     "already",  "maybe",   "probably", "today",
    "yesterday", "tomorrow",  "week",      "year",     "night",   "morning",  "evening",
    "friend",    "people",    "everybody", "nobody",   "someone", "question", "answer",
    "problem",   "idea",      "reason",    "way",      "time",    "thing",    "place",
    "number",    "name",      "my",        "your",     "his",     "our",      "their",
    "more",      "less",      "very",      "just",     "only",    "also",     "then",
    "now",       "here",      "again",     "too"};

// Tearline programs; the PID kludge names the same program.
const std::vector<std::string> kEditors = {"GoldED+/LNX 1.1.5-b20130111",
                                           "GoldED+/W32-MSVC 1.1.5-b20110223",
                                           "GoldED/2 3.0.1",
                                           "GoldED+/BSD 1.1.5-b20100318",
                                           "FIPS/32 v1.5",
                                           "Timed/386 1.11.a5",
                                           "MsgEd/386 3.10",
                                           "SqEd32 1.15",
                                           "hpt/lnx 1.9.0-cur"};

const std::vector<std::string> kOriginWords1 = {
    "Quiet", "Northern", "Old",   "Blue",  "Midnight", "Lonely", "Happy",  "Lazy",
    "Rusty", "Silver",   "Green", "Windy", "Sleepy",   "Cosy",   "Hidden", "Last"};
const std::vector<std::string> kOriginWords2 = {
    "Station", "BBS",     "Point",  "Node",  "Harbour",    "Attic", "Bunker", "Garage",
    "Tower",   "Kitchen", "Cellar", "Forge", "Lighthouse", "Den",   "Hill",   "Valley"};

const std::vector<int> kNets = {5020, 5030, 450,  463,  4615, 5010,
                                5080, 6078, 5054, 5064, 2432, 280};

// Hourly rhythm: quiet before dawn, busiest in the evening.
const std::vector<uint64_t> kHourWeights = {20, 12, 7,  4,  3,  3,  4,  8,  14, 20, 24, 26,
                                            27, 26, 25, 26, 28, 32, 40, 48, 55, 58, 50, 35};
// Weekly rhythm, Sunday first: weekends are busier.
const std::vector<uint64_t> kWeekdayWeights = {130, 100, 95, 95, 100, 90, 125};

// The echo tags by format; more areas than names get numbered tags.
const std::vector<std::string> kMsgTags = {"R50.SYSOP", "R50.GENERAL", "R50.NODELIST",
                                           "R50.TALK",  "R50.HUMOR",   "R50.WANTED",
                                           "R50.FILES", "R50.MODEMS",  "R50.NEWS"};
const std::vector<std::string> kSquishTags = {
    "SU.GENERAL", "SU.HARDW",       "SU.SOFTW", "SU.LINUX",  "SU.OS2",      "SU.BOOKS",
    "SU.MUSIC",   "SU.FTN.DEVELOP", "SU.HUMOR", "SU.MOVIES", "SU.AVIATION", "SU.CHESS"};
const std::vector<std::string> kJamTags = {
    "RU.LINUX",      "RU.FIDONET.TODAY", "RU.GOLDED",   "RU.HUSKY", "RU.UNIX",
    "RU.NETWORKING", "RU.COMPRESS",      "RU.SECURITY", "RU.CPU",   "RU.ANEKDOT"};
const std::vector<std::string> kSmbTags = {"FN.SYNCHRONET", "FN.FIDONEWS", "FN.SBBSECHO",
                                           "FN.DOORGAMES",  "FN.RETRO",    "FN.BBS_ADS"};

// The highest number a *.MSG area can hold.
constexpr int64_t kMaxMsgAreaSize = fido_msg::kMaxMessages - 1;
// Messages a reply may refer to, newest last.
constexpr size_t kThreadWindow = 24;
constexpr int kLineWidth = 72;

enum class Format { kMsg, kSquish, kJam, kSmb };
constexpr int kFormats = 4;

// A mail editor as one person uses it: the program (PID and tearline) and
// the character set it writes.
struct Editor {
  std::string program;
  const Charset* charset = nullptr;
};

// Names, greetings and origins are held in UTF-8 and written in the
// character set of the editor a message comes from.
struct Person {
  std::string name;
  std::string first;     // first name, for greetings
  std::string initials;  // the quote prefix
  FidoAddress address;
  std::string origin;
  bool cyrillic = false;        // a name LATIN-1 cannot write
  std::vector<Editor> editors;  // one, or two in different character sets
};

struct Area {
  std::string tag;
  Format format = Format::kMsg;
  std::string path;  // the base path as the configurations name it
  int64_t messages = 0;
};

// A message that later ones may answer.
struct Post {
  std::string msgid;  // address and serial
  size_t author = 0;
  std::string subject;  // without "Re: "
  std::vector<std::string> lines;
};

// A message's dates, in minutes from the first day of the period.
struct Stamp {
  int64_t written = 0;
  int64_t arrived = 0;
};

struct Options {
  std::string dir;
  int64_t messages = 10000;
  int areas = 9;
  uint64_t seed = 1;
  int days = 365;
  int32_t end_day = 0;  // day number of the end date
  bool cp866_only = false;
  int smb_areas = 0;
  int64_t smb_messages = -1;  // -1: the average of smb_areas other areas
};

std::string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

std::string NodeText(const FidoAddress& a) { return IntText(a.net) + "/" + IntText(a.node); }

// The first character of a UTF-8 text, all its bytes.
std::string FirstCharacter(std::string_view text) {
  size_t length = 1;
  while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
    ++length;
  }
  return std::string(text.substr(0, length));
}

// Texts held in UTF-8 written in the character set of an editor; each
// conversion is opened once.
class Encoder {
 public:
  std::string Encode(const std::string& utf8, const Charset& charset) {
    if (SameCharset(charset, utf8_)) return utf8;
    for (const std::unique_ptr<CharsetConverter>& converter : converters_) {
      if (converter->to() == &charset) {
        std::string out;
        converter->Convert(utf8, out);
        return out;
      }
    }
    converters_.push_back(std::make_unique<CharsetConverter>(utf8_, charset));
    return Encode(utf8, charset);
  }

 private:
  const Charset& utf8_ = *FindCharset("UTF-8");
  std::vector<std::unique_ptr<CharsetConverter>> converters_;
};

MsgDateTime MinutesToDateTime(int32_t first_day, int64_t minutes, int second) {
  CalendarDate date = DaysToDate(first_day + static_cast<int32_t>(minutes / 1440));
  MsgDateTime t;
  t.year = static_cast<uint16_t>(date.year);
  t.month = static_cast<uint16_t>(date.month);
  t.day = static_cast<uint16_t>(date.day);
  t.hour = static_cast<uint16_t>(minutes % 1440 / 60);
  t.min = static_cast<uint16_t>(minutes % 60);
  t.sec = static_cast<uint16_t>(second);
  return t;
}

// Takes a message as the message bases' writers do and stores it as
// Synchronet's tosser imports echomail into an SMB base: the kludges,
// SEEN-BY and PATH lines as header fields, the tearline and origin line as
// the text's tail, the other lines as its body, the zone of the TZUTC line
// as the written date's.
class SmbSink {
 public:
  explicit SmbSink(std::string tag) : tag_(std::move(tag)) {}

  test::SmbBaseBuilder& builder() { return builder_; }
  int GetError() const { return 0; }

  bool CreateNewMsg() {
    message_ = test::SmbTestMessage();
    message_.Add(smb::kFidoArea, tag_);
    body_.clear();
    tail_.clear();
    body_started_ = false;
    return true;
  }
  void SetFrom(std::string_view name) { message_.from = name; }
  void SetTo(std::string_view name) { message_.to = name; }
  void SetSubject(std::string_view subject) { message_.subject = subject; }
  void SetWritten(const MsgDateTime& t) { written_ = t; }
  void SetArrived(const MsgDateTime& t) { arrived_ = t; }
  void SetFromAddress(const FidoAddress& address, bool /*new_id*/) { message_.sender = address; }
  void SetToAddress(const FidoAddress& /*address*/) {}
  void WriteOrigin(const FidoAddress& address, std::string_view origin) {
    WriteLine(OriginLine(address, origin));
  }
  void WriteLine(std::string_view line) {
    static constexpr std::pair<std::string_view, uint16_t> kFields[] = {
        {"\x01MSGID: ", smb::kFidoMsgId},
        {"\x01REPLY: ", smb::kFidoReplyId},
        {"\x01PID: ", smb::kFidoPid},
        {"\x01"
         "CHRS: ",
         smb::kFidoCharset},
        {"\x01PATH: ", smb::kFidoPath},
        {"SEEN-BY: ", smb::kFidoSeenBy}};
    for (const auto& [prefix, type] : kFields) {
      if (line.starts_with(prefix)) {
        const std::string_view value = line.substr(prefix.size());
        message_.Add(type, value);
        if (type == smb::kFidoCharset && value.starts_with("UTF-8")) {
          message_.aux_attr |= smb::kAuxHeaderFieldsUtf8;
        }
        return;
      }
    }
    if (line.starts_with("\x01TZUTC: ")) {
      std::string_view zone = line.substr(8);
      const bool west = zone.starts_with('-');
      if (west) zone.remove_prefix(1);
      int minutes = 0;
      if (zone.size() == 4)
        minutes =
            std::stoi(std::string(zone.substr(0, 2))) * 60 + std::stoi(std::string(zone.substr(2)));
      message_.zone = static_cast<int16_t>(west ? -minutes : minutes);
      return;
    }
    std::string& text =
        line.starts_with("--- ") || line.starts_with(" * Origin: ") || !tail_.empty() ? tail_
                                                                                      : body_;
    if (&text == &body_ && body_started_) text += "\r\n";
    if (&text == &tail_ && !tail_.empty()) text += "\r\n";
    text += line;
    if (&text == &body_) body_started_ = true;
  }
  bool WriteMsg() {
    message_.body = body_;
    message_.tail = tail_;
    message_.year = written_.year;
    message_.month = written_.month;
    message_.day = written_.day;
    message_.hour = written_.hour;
    message_.min = written_.min;
    message_.sec = written_.sec;
    // The arrival as the importing system's clock had it, in its zone.
    message_.imported_zone = message_.zone;
    message_.imported =
        static_cast<uint32_t>(int64_t{DateTimeToUnix(arrived_)} - int64_t{message_.zone} * 60);
    builder_.Add(message_);
    body_started_ = false;
    return true;
  }

 private:
  std::string tag_;
  test::SmbBaseBuilder builder_;
  test::SmbTestMessage message_;
  MsgDateTime written_;
  MsgDateTime arrived_;
  std::string body_;
  std::string tail_;
  bool body_started_ = false;
};

class SampleSystem {
 public:
  explicit SampleSystem(const Options& options) : options_(options) {}

  // Lays out everything; false (with a message on stderr) on failure.
  bool Write() {
    MakePeople();
    MakeAreas();
    if (!AllocateMessages()) return false;
    MakeSmbAreas();
    MakeCalendar();
    for (size_t i = 0; i < areas_.size(); ++i) {
      if (!WriteArea(i)) return false;
    }
    return WriteAreasBbs() && WriteFidoconfig();
  }

  void PrintSummary() const {
    int64_t by_format[kFormats] = {0, 0, 0, 0};
    int count[kFormats] = {0, 0, 0, 0};
    for (const Area& area : areas_) {
      by_format[static_cast<int>(area.format)] += area.messages;
      ++count[static_cast<int>(area.format)];
    }
    CalendarDate first = DaysToDate(first_day_);
    CalendarDate last = DaysToDate(options_.end_day);
    std::printf(
        "Sample system in %s: %lld messages by %zu people from %04d-%02d-%02d to "
        "%04d-%02d-%02d\n"
        "  *.MSG  %2d areas %9lld messages (msg/)\n"
        "  Squish %2d areas %9lld messages (squish/)\n"
        "  JAM    %2d areas %9lld messages (jam/)\n"
        "  character sets: %lld messages CP866, %lld UTF-8, %lld LATIN-1\n"
        "  tosser configuration: areas.bbs, fidoconfig\n",
        options_.dir.c_str(), static_cast<long long>(options_.messages + by_format[3]),
        people_.size(), first.year, first.month, first.day, last.year, last.month, last.day,
        count[0], static_cast<long long>(by_format[0]), count[1],
        static_cast<long long>(by_format[1]), count[2], static_cast<long long>(by_format[2]),
        static_cast<long long>(by_charset_[0]), static_cast<long long>(by_charset_[1]),
        static_cast<long long>(by_charset_[2]));
    if (count[3] > 0) {
      std::printf("  SMB    %2d areas %9lld messages (sbbs/data/subs/, in areas.bbs only)\n",
                  count[3], static_cast<long long>(by_format[3]));
    }
  }

 private:
  void MakePeople() {
    Random random(options_.seed ^ 0x5045'4F50'4C45ull);
    std::vector<std::string> names;
    CharsetConverter from_cp866(*FindCharset("CP866"), utf8_);
    for (const std::string& name : kCyrillicNames) {
      std::string utf8;
      from_cp866.Convert(name, utf8);
      names.push_back(utf8);
    }
    const size_t special = kCyrillicNames.size() + kAccentedNames.size();
    for (const std::string& name : kAccentedNames) names.push_back(name);
    while (names.size() < kPeople) {
      std::string name = random.Pick(kFirstNames) + " " + random.Pick(kLastNames);
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    // The Cyrillic and accented names take places spread over the ranks.
    std::vector<std::string> cyrillic_names(names.begin(), names.begin() + kCyrillicNames.size());
    for (size_t i = 0; i < special; ++i) {
      std::swap(names[i], names[i + random.Below(static_cast<uint32_t>(names.size() - i))]);
    }
    for (const std::string& name : names) {
      Person p;
      p.name = name;
      size_t blank = name.find(' ');
      p.first = name.substr(0, blank);
      p.initials = FirstCharacter(name) + FirstCharacter(name.substr(name.rfind(' ') + 1));
      p.cyrillic =
          std::find(cyrillic_names.begin(), cyrillic_names.end(), name) != cyrillic_names.end();
      p.address.zone = 2;
      p.address.net = static_cast<int16_t>(random.Pick(kNets));
      p.address.node = static_cast<int16_t>(random.Between(1, 999));
      if (random.Percent(35)) p.address.point = static_cast<int16_t>(random.Between(1, 30));
      p.origin = random.Pick(kOriginWords1) + " " + random.Pick(kOriginWords2);
      if (random.Percent(30)) p.origin += " of " + name.substr(blank + 1);
      p.editors.push_back(Editor{random.Pick(kEditors), PrimaryCharset(random, p)});
      if (random.Percent(p.cyrillic || name.size() != AsciiLength(name) ? 40 : 10)) {
        // A second editor in another character set: UTF-8, or code page 866
        // (LATIN-1 for the accented names) next to a UTF-8 one.
        const Charset* second = p.editors[0].charset != &utf8_ ? &utf8_
                                : p.cyrillic || name.size() == AsciiLength(name)
                                    ? FindCharset("CP866")
                                    : FindCharset("LATIN-1");
        p.editors.push_back(Editor{random.Pick(kEditors), second});
      }
      if (options_.cp866_only) {
        for (Editor& editor : p.editors) editor.charset = FindCharset("CP866");
      }
      people_.push_back(std::move(p));
    }
  }

  // Bytes up to the first one beyond ASCII.
  static size_t AsciiLength(const std::string& text) {
    size_t n = 0;
    while (n < text.size() && static_cast<unsigned char>(text[n]) < 0x80) ++n;
    return n;
  }

  // Most people write code page 866; accented names LATIN-1 (or UTF-8);
  // some others UTF-8 or LATIN-1.
  const Charset* PrimaryCharset(Random& random, const Person& p) {
    const uint32_t draw = random.Below(100);
    if (p.cyrillic) return draw < 80 ? FindCharset("CP866") : &utf8_;
    if (p.name.size() != AsciiLength(p.name)) return draw < 70 ? FindCharset("LATIN-1") : &utf8_;
    return draw < 75 ? FindCharset("CP866") : draw < 90 ? &utf8_ : FindCharset("LATIN-1");
  }

  void MakeAreas() {
    int used[3] = {0, 0, 0};
    for (int i = 0; i < options_.areas; ++i) {
      Area area;
      area.format = static_cast<Format>(i % 3);
      const std::vector<std::string>& tags = area.format == Format::kMsg      ? kMsgTags
                                             : area.format == Format::kSquish ? kSquishTags
                                                                              : kJamTags;
      int n = used[i % 3]++;
      area.tag = tags[n % tags.size()];
      if (n >= static_cast<int>(tags.size())) area.tag += "." + IntText(n / tags.size() + 1);
      const char* folder = area.format == Format::kMsg      ? "msg/"
                           : area.format == Format::kSquish ? "squish/"
                                                            : "jam/";
      area.path = options_.dir + "/" + folder + LowerCase(area.tag);
      areas_.push_back(area);
    }
  }

  // Shares the messages among the areas: larger and smaller echoes, no
  // *.MSG area above the highest number a *.MSG directory can hold.
  bool AllocateMessages() {
    std::vector<uint64_t> weights;
    for (size_t i = 0; i < areas_.size(); ++i) weights.push_back(1000000 / (i / 3 + 2));
    std::vector<bool> capped(areas_.size(), false);
    int64_t left = options_.messages;
    for (;;) {
      uint64_t total = 0;
      for (size_t i = 0; i < areas_.size(); ++i) {
        if (!capped[i]) total += weights[i];
      }
      if (total == 0) {
        std::fprintf(stderr,
                     "zendra_sample: %lld messages do not fit into %d areas "
                     "(a *.MSG area holds at most %lld); give more areas\n",
                     static_cast<long long>(options_.messages), options_.areas,
                     static_cast<long long>(kMaxMsgAreaSize));
        return false;
      }
      // Shares by weight, the remainder to the first open areas.
      int64_t given = 0;
      for (size_t i = 0; i < areas_.size(); ++i) {
        if (capped[i]) continue;
        areas_[i].messages = static_cast<int64_t>(static_cast<uint64_t>(left) * weights[i] / total);
        given += areas_[i].messages;
      }
      for (size_t i = 0; given < left; i = (i + 1) % areas_.size()) {
        if (!capped[i]) ++areas_[i].messages, ++given;
      }
      bool over = false;
      for (size_t i = 0; i < areas_.size(); ++i) {
        if (!capped[i] && areas_[i].format == Format::kMsg &&
            areas_[i].messages > kMaxMsgAreaSize) {
          areas_[i].messages = kMaxMsgAreaSize;
          left -= kMaxMsgAreaSize;
          capped[i] = true;
          over = true;
        }
      }
      if (!over) return true;
    }
  }

  // The Synchronet areas, behind the others and with messages of their own,
  // so that the others' shares and random numbers stay as they are.
  void MakeSmbAreas() {
    if (options_.smb_areas == 0) return;
    const int64_t messages = options_.smb_messages >= 0
                                 ? options_.smb_messages
                                 : options_.messages * options_.smb_areas / options_.areas;
    std::vector<uint64_t> weights;
    uint64_t total = 0;
    for (int i = 0; i < options_.smb_areas; ++i) total += weights.emplace_back(1000000 / (i + 2));
    int64_t given = 0;
    for (int i = 0; i < options_.smb_areas; ++i) {
      Area area;
      area.format = Format::kSmb;
      area.tag = kSmbTags[i % kSmbTags.size()];
      if (i >= static_cast<int>(kSmbTags.size()))
        area.tag += "." + IntText(i / kSmbTags.size() + 1);
      std::string code = LowerCase(area.tag);
      std::replace(code.begin(), code.end(), '.', '_');
      area.path = options_.dir + "/sbbs/data/subs/" + code;
      area.messages = static_cast<int64_t>(static_cast<uint64_t>(messages) * weights[i] / total);
      given += area.messages;
      areas_.push_back(area);
    }
    areas_[areas_.size() - options_.smb_areas].messages += messages - given;
  }

  // Day weights of the period: the weekly rhythm with some day-to-day
  // variation.
  void MakeCalendar() {
    Random random(options_.seed ^ 0x4341'4C45'4E44ull);
    first_day_ = options_.end_day - options_.days + 1;
    std::vector<uint64_t> weights;
    for (int32_t d = first_day_; d <= options_.end_day; ++d) {
      CalendarDate date = DaysToDate(d);
      weights.push_back(kWeekdayWeights[DayOfWeek(date.year, date.month, date.day)] *
                        static_cast<uint64_t>(random.Between(70, 130)));
    }
    day_pick_ = WeightedPick(weights);
    hour_pick_ = WeightedPick(kHourWeights);
  }

  // The writing and arrival minutes of `count` messages, in writing order.
  std::vector<Stamp> MakeStamps(Random& random, int64_t count) {
    std::vector<Stamp> stamps(static_cast<size_t>(count));
    for (Stamp& s : stamps) {
      s.written = static_cast<int64_t>(day_pick_.Draw(random)) * 1440 +
                  static_cast<int64_t>(hour_pick_.Draw(random)) * 60 + random.Below(60);
    }
    std::sort(stamps.begin(), stamps.end(),
              [](const Stamp& a, const Stamp& b) { return a.written < b.written; });
    for (Stamp& s : stamps) {
      uint32_t kind = random.Below(100);
      int64_t delay = kind < 5    ? random.Between(0, 59)
                      : kind < 65 ? random.Between(30, 360)
                      : kind < 90 ? random.Between(360, 1440)
                                  : random.Between(1440, 4320);
      s.arrived = s.written + delay;
    }
    return stamps;
  }

  // The order in which an area's people are active: the overall ranking
  // shuffled locally, so each echo has its own regulars.
  std::vector<size_t> AreaRanking(Random& random) {
    std::vector<size_t> order(people_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (size_t i = 0; i + 1 < order.size(); ++i) {
      size_t reach = std::min<size_t>(40, order.size() - i - 1);
      std::swap(order[i], order[i + random.Below(static_cast<uint32_t>(reach + 1))]);
    }
    return order;
  }

  std::unique_ptr<MsgBase> NewBase(Format format) {
    switch (format) {
      case Format::kMsg:
        return NewFidoMsgBase();
      case Format::kSquish:
        return NewSquishBase();
      case Format::kJam:
        return NewJamBase();
      case Format::kSmb:  // written by an SmbSink
        break;
    }
    return nullptr;
  }

  // A *.MSG area is written through a base on an empty staging directory,
  // and each message file is moved into the area as soon as it is written:
  // the file layer looks through the whole directory for a name in another
  // case before it creates a file, which in an area of thousands of
  // messages would cost more than everything else together. The numbers and
  // bytes are those a base on the area itself would write.
  bool WriteArea(size_t index) {
    Area& area = areas_[index];
    Random random(options_.seed * 0x9E3779B97F4A7C15ull + index + 1);
    if (area.format == Format::kSmb) {
      SmbSink sink(area.tag);
      if (!WriteMessages(sink, random, area, [] { return true; })) return false;
      if (!sink.builder().Write(area.path)) {
        std::fprintf(stderr, "zendra_sample: cannot create the base %s\n", area.path.c_str());
        return false;
      }
      return true;
    }
    const bool staged = area.format == Format::kMsg;
    const std::string staging = options_.dir + "/.staging";
    const std::string base_path = staged ? staging : area.path;
    std::unique_ptr<MsgBase> base = NewBase(area.format);
    if ((staged && !CreateDirectories(area.path)) || !base->Create(base_path)) {
      std::fprintf(stderr, "zendra_sample: cannot create the base %s (error 0x%x)\n",
                   area.path.c_str(), static_cast<unsigned>(base->GetError()));
      return false;
    }
    const bool ok = WriteMessages(*base, random, area, [&] {
      if (!staged) return true;
      base->CloseMsg();
      return MoveStagedFiles(staging, area.path);
    });
    base->Close();
    std::error_code ignored;
    if (staged) std::filesystem::remove(staging, ignored);
    return ok;
  }

  // Writes the messages of an area through `base` (a MsgBase or an
  // SmbSink); `written` is called after each one.
  template <typename Base, typename Written>
  bool WriteMessages(Base& base, Random& random, const Area& area, Written written) {
    std::vector<size_t> ranking = AreaRanking(random);
    WeightedPick author_pick(ZipfWeights(ranking.size(), 1));
    std::vector<Post> window;
    bool ok = true;
    for (const Stamp& stamp : MakeStamps(random, area.messages)) {
      size_t author = ranking[author_pick.Draw(random)];
      const Post* original = nullptr;
      if (!window.empty() && random.Percent(70)) {
        // Mostly the latest messages are answered.
        size_t back = 0;
        while (back + 1 < window.size() && random.Percent(45)) ++back;
        original = &window[window.size() - 1 - back];
      }
      Post post;
      ok = WriteMessage(base, random, author, original, stamp, post) && written();
      if (!ok) {
        std::fprintf(stderr, "zendra_sample: cannot write a message to %s (error 0x%x)\n",
                     area.path.c_str(), static_cast<unsigned>(base.GetError()));
        break;
      }
      if (window.size() == kThreadWindow) window.erase(window.begin());
      window.push_back(std::move(post));
    }
    return ok;
  }

  // Moves the files of `from` into `to` under the same names. The names
  // are the ones the base wrote, so they go in as they are, without the
  // file layer's lookup (see WriteArea).
  static bool MoveStagedFiles(const std::string& from, const std::string& to) {
    for (const std::string& name : ListDirectory(from, "*")) {
      std::error_code error;
      std::filesystem::rename(from + "/" + name, to + "/" + name, error);
      if (error) return false;
    }
    return true;
  }

  std::string Sentence(Random& random) {
    std::string text;
    int words = random.Between(4, 14);
    for (int i = 0; i < words; ++i) {
      if (i > 0) text += ' ';
      text += random.Pick(kWords);
    }
    text[0] = UpCaseChar(text[0]);
    uint32_t end = random.Below(10);
    text += end < 7 ? "." : end < 9 ? "?" : "!";
    return text;
  }

  // A paragraph of sentences filled into lines of kLineWidth.
  void Paragraph(Random& random, int sentences, std::vector<std::string>& lines) {
    std::string line;
    for (int s = 0; s < sentences; ++s) {
      std::string sentence = Sentence(random);
      size_t pos = 0;
      while (pos < sentence.size()) {
        size_t next = sentence.find(' ', pos);
        if (next == std::string::npos) next = sentence.size();
        std::string word = sentence.substr(pos, next - pos);
        if (!line.empty() && line.size() + 1 + word.size() > kLineWidth) {
          lines.push_back(line);
          line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
        pos = next + 1;
      }
    }
    if (!line.empty()) lines.push_back(line);
  }

  // The own text of a message: long-tailed, most a few lines, some pages.
  std::vector<std::string> OwnText(Random& random) {
    int paragraphs = 1 + static_cast<int>(random.Below(3));
    if (random.Percent(10)) paragraphs += random.Between(2, 8);
    if (random.Percent(1)) paragraphs += random.Between(10, 60);
    std::vector<std::string> lines;
    for (int p = 0; p < paragraphs; ++p) {
      if (p > 0) lines.push_back("");
      Paragraph(random, random.Between(1, 4), lines);
    }
    return lines;
  }

  void AppendSeenBy(Random& random, const Person& author, std::vector<std::string>& tail) {
    // Sorted net/node pairs, the net written once for a run of its nodes.
    std::vector<std::pair<int, int>> nodes = {{author.address.net, author.address.node}};
    int count = random.Between(6, 30);
    for (int i = 0; i < count; ++i) nodes.emplace_back(random.Pick(kNets), random.Between(1, 999));
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    std::string line = "SEEN-BY:";
    int net = -1;
    for (const auto& [n, f] : nodes) {
      std::string item = n == net ? IntText(f) : IntText(n) + "/" + IntText(f);
      if (line.size() + 1 + item.size() > 79) {
        tail.push_back(line);
        line = "SEEN-BY: " + IntText(n) + "/" + IntText(f);
      } else {
        line += " " + item;
      }
      net = n;
    }
    tail.push_back(line);
    std::string path = "\x01PATH: " + NodeText(author.address);
    int hops = random.Between(1, 4);
    for (int i = 0; i < hops; ++i)
      path += " " + IntText(random.Pick(kNets)) + "/" + IntText(random.Between(1, 999));
    tail.push_back(path);
  }

  template <typename Base>
  bool WriteMessage(Base& base, Random& random, size_t author_index, const Post* original,
                    const Stamp& stamp, Post& post) {
    const Person& author = people_[author_index];
    const Person* addressee = nullptr;
    if (original != nullptr) {
      addressee = &people_[original->author];
    } else if (random.Percent(15)) {
      addressee = &people_[random.Below(static_cast<uint32_t>(people_.size()))];
    }
    const Editor& editor = author.editors[author.editors.size() > 1 ? random.Below(2) : 0];
    const Charset& charset = *editor.charset;
    ++by_charset_[&charset == FindCharset("CP866") ? 0 : &charset == &utf8_ ? 1 : 2];
    const auto encode = [&](const std::string& text) { return encoder_.Encode(text, charset); };
    // A LATIN-1 editor cannot write a Cyrillic name: such a message goes to
    // all.
    const bool can_address =
        addressee != nullptr && !(addressee->cyrillic && &charset == FindCharset("LATIN-1"));
    post.author = author_index;
    post.msgid = AddrToStr(author.address) + " " + Hex8(static_cast<uint32_t>(random.Next()));
    post.subject = original != nullptr ? original->subject : kSubjects[subject_pick_.Draw(random)];

    if (!base.CreateNewMsg()) return false;
    base.SetFrom(encode(author.name));
    base.SetTo(can_address ? encode(addressee->name) : "All");
    base.SetSubject(original != nullptr ? "Re: " + post.subject : post.subject);
    base.SetWritten(MinutesToDateTime(first_day_, stamp.written, random.Between(0, 59)));
    base.SetArrived(MinutesToDateTime(first_day_, stamp.arrived, random.Between(0, 59)));

    base.WriteLine("\x01MSGID: " + post.msgid);
    if (original != nullptr) base.WriteLine("\x01REPLY: " + original->msgid);
    base.WriteLine("\x01PID: " + editor.program);
    base.WriteLine(
        "\x01"
        "CHRS: " +
        ChrsValue(charset));
    base.WriteLine("\x01TZUTC: 0300");

    std::vector<std::string> own = OwnText(random);
    if (addressee != nullptr) {
      base.WriteLine(encode((random.Percent(50) ? "Hello " : "Hi ") + addressee->first + "!"));
    } else {
      base.WriteLine(random.Percent(60) ? "Hello All!" : "Hi everybody!");
    }
    base.WriteLine("");
    if (original != nullptr && !original->lines.empty()) {
      // Quotes from the answered message, each followed by a comment.
      const Person& quoted = people_[original->author];
      size_t at = 0;
      int blocks = random.Between(1, 3);
      for (int b = 0; b < blocks && at < original->lines.size(); ++b) {
        size_t take = std::min<size_t>(random.Between(1, 3), original->lines.size() - at);
        for (size_t k = 0; k < take; ++k) {
          std::string line = encode(" " + quoted.initials + "> " + original->lines[at + k]);
          if (line.size() > 79) line.resize(79);
          base.WriteLine(line);
        }
        at += take;
        base.WriteLine("");
        std::vector<std::string> comment;
        Paragraph(random, random.Between(1, 2), comment);
        for (const std::string& line : comment) base.WriteLine(line);
        base.WriteLine("");
      }
    }
    for (const std::string& line : own) base.WriteLine(line);
    base.WriteLine("");
    base.WriteLine(encode((random.Percent(50) ? "WBR, " : "Bye, ") + author.first + "."));
    base.WriteLine("");
    base.WriteLine("--- " + editor.program);
    base.WriteOrigin(author.address, encode(author.origin));
    std::vector<std::string> tail;
    AppendSeenBy(random, author, tail);
    for (const std::string& line : tail) base.WriteLine(line);

    base.SetFromAddress(author.address, false);
    if (addressee != nullptr) base.SetToAddress(addressee->address);
    if (!base.WriteMsg()) return false;

    own.resize(std::min<size_t>(own.size(), 4));
    own.erase(std::remove(own.begin(), own.end(), std::string()), own.end());
    post.lines = std::move(own);
    return true;
  }

  bool WriteConfig(const std::string& name, const std::string& text) {
    if (!WriteFileAtomically(options_.dir + "/" + name, text)) {
      std::fprintf(stderr, "zendra_sample: cannot write %s/%s\n", options_.dir.c_str(),
                   name.c_str());
      return false;
    }
    return true;
  }

  std::string Header(const char* comment) const {
    return std::string(comment) + " Sample system made by zendra_sample --messages " +
           IntText(options_.messages) + " --areas " + IntText(options_.areas) + " --seed " +
           std::to_string(options_.seed) + "\n";
  }

  // Squish bases carry the marker "$", JAM bases "!", SMB bases "B"; a *.MSG directory has
  // no marker. A line that begins with "/" reads as a comment, so the *.MSG
  // lines, whose paths start at the root, begin with a blank.
  bool WriteAreasBbs() {
    std::string text = Header(";");
    for (const Area& area : areas_) {
      const char* marker = area.format == Format::kSquish ? "$"
                           : area.format == Format::kJam  ? "!"
                           : area.format == Format::kSmb  ? "B"
                                                          : " ";
      text += marker + area.path + " " + area.tag + " 2:5020/1 2:5020/52\n";
    }
    return WriteConfig("areas.bbs", text);
  }

  // Written as husky sysops write theirs: the inbounds under [OS], continued
  // lines, a "#" inside the origin (no comment: no blank behind it). The
  // first Squish area (SU.GENERAL, the area demo/Husky.Cfg counts) has its
  // path and base type on a continued line. The inbound directories are
  // made too.
  bool WriteFidoconfig() {
    std::string text = Header("#");
    text +=
        "Name Sample Station\n"
        "Sysop Sample Sysop\n"
        "Address 2:5020/1\n"
        "Origin Sample Station #1 of Moscow\n"
        "set inbound=" + options_.dir + "/in\n"
        "if \"[OS]\"==\"UNIX\"\n"
        "Inbound [inbound]/unsec\n"
        "ProtInbound [inbound]\n"
        "LocalInbound [inbound]/local  # hpt tosses the system's own packets only here\n"
        "endif\n"
        "EchoAreaDefaults -a 2:5020/1 \\\n"
        "                 -b Msg\n"
        "\n";
    for (const char* inbound : {"/in/unsec", "/in/local"}) {
      if (!CreateDirectories(options_.dir + inbound)) return false;
    }
    bool continued = false;
    for (const Area& area : areas_) {
      if (area.format == Format::kSmb) continue;  // husky reads no SMB base
      const char* type = area.format == Format::kSquish ? "Squish"
                         : area.format == Format::kJam  ? "Jam"
                                                        : "Msg";
      const bool continue_line = area.format == Format::kSquish && !continued;
      continued = continued || continue_line;
      text += "EchoArea " + area.tag + (continue_line ? " \\\n         " : " ") + area.path +
              " -b " + type + " 2:5020/52\n";
    }
    return WriteConfig("fidoconfig", text);
  }

  const Options& options_;
  const Charset& utf8_ = *FindCharset("UTF-8");
  Encoder encoder_;
  int64_t by_charset_[3] = {0, 0, 0};  // CP866, UTF-8, LATIN-1
  std::vector<Person> people_;
  std::vector<Area> areas_;
  int32_t first_day_ = 0;
  WeightedPick day_pick_;
  WeightedPick hour_pick_;
  WeightedPick subject_pick_{ZipfWeights(kSubjects.size(), 3)};
};

const char kUsage[] =
    "Usage: zendra_sample --dir DIR [--messages N] [--areas A] [--seed S] [--days D]\n"
    "                     [--end-date YYYY-MM-DD] [--cp866-only]\n"
    "                     [--smb-areas K [--smb-messages M]]\n"
    "Lays out a sample FidoNet system under DIR: areas.bbs, fidoconfig and echo\n"
    "areas in *.MSG, Squish and JAM format. Defaults: 10000 messages, 9 areas,\n"
    "seed 1, 365 days ending today. Mail is mostly code page 866, some UTF-8 and\n"
    "LATIN-1; --cp866-only writes all of it in code page 866. --smb-areas adds K\n"
    "areas of a Synchronet system in SMB format (areas.bbs only) with M messages\n"
    "more (default: the average of K other areas).\n";

bool ParseNumber(std::string_view text, int64_t low, int64_t high, int64_t& value) {
  if (text.empty() || text.size() > 18) return false;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < low || n > high) return false;
  value = n;
  return true;
}

bool ParseDate(std::string_view text, int32_t& day_number) {
  int64_t y = 0;
  int64_t m = 0;
  int64_t d = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
      !ParseNumber(text.substr(0, 4), 1980, 2100, y) || !ParseNumber(text.substr(5, 2), 1, 12, m) ||
      !ParseNumber(text.substr(8, 2), 1, 31, d)) {
    return false;
  }
  day_number = JulianDay(static_cast<int32_t>(d), static_cast<int32_t>(m), static_cast<int32_t>(y));
  CalendarDate back = DaysToDate(day_number);
  return back.day == d && back.month == m;  // no 31 February
}

bool ParseOptions(int argc, char** argv, Options& options) {
  LocalTime now = NowLocal();
  options.end_day = JulianDay(now.day, now.month, now.year);
  for (int i = 1; i < argc; ++i) {
    std::string_view name = argv[i];
    if (name == "--cp866-only") {
      options.cp866_only = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    std::string_view value = argv[++i];
    int64_t n = 0;
    if (name == "--dir") {
      options.dir = value;
    } else if (name == "--messages" && ParseNumber(value, 0, 100000000, n)) {
      options.messages = n;
    } else if (name == "--areas" && ParseNumber(value, 1, 999, n)) {
      options.areas = static_cast<int>(n);
    } else if (name == "--seed" && ParseNumber(value, 0, 999999999999999999, n)) {
      options.seed = static_cast<uint64_t>(n);
    } else if (name == "--days" && ParseNumber(value, 1, 3650, n)) {
      options.days = static_cast<int>(n);
    } else if (name == "--smb-areas" && ParseNumber(value, 0, 999, n)) {
      options.smb_areas = static_cast<int>(n);
    } else if (name == "--smb-messages" && ParseNumber(value, 0, 100000000, n)) {
      options.smb_messages = n;
    } else if (name != "--end-date" || !ParseDate(value, options.end_day)) {
      return false;
    }
  }
  if (options.dir.empty()) return false;
  if (options.dir[0] != '/') options.dir = CurrentDirectory() + "/" + options.dir;
  while (options.dir.size() > 1 && options.dir.back() == '/') options.dir.pop_back();
  return true;
}

int Main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  for (const char* part : {"areas.bbs", "fidoconfig", "msg", "squish", "jam", "sbbs", ".staging"}) {
    std::string name = options.dir + "/" + part;
    if (FileExists(name) || DirectoryExists(name)) {
      std::fprintf(stderr, "zendra_sample: %s exists already; give a new or empty directory\n",
                   name.c_str());
      return 2;
    }
  }
  if (!CreateDirectories(options.dir)) {
    std::fprintf(stderr, "zendra_sample: cannot create %s\n", options.dir.c_str());
    return 1;
  }
  // The bases record the time of their creation: the end date at noon, so
  // that the same arguments give the same bytes.
  CalendarDate end = DaysToDate(options.end_day);
  SetClockForTest(LocalTime{end.year, end.month, end.day, 12, 0, 0, 0});
  SampleSystem system(options);
  if (!system.Write()) return 1;
  system.PrintSummary();
  return 0;
}

}  // namespace
}  // namespace zendra

int main(int argc, char** argv) { return zendra::Main(argc, argv); }
