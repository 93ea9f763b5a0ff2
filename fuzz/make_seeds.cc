// Writes the seed corpus of every fuzzing harness: a handful of well-formed
// inputs each, into <directory>/<harness>/. The message bases are made by
// the program's own write side and then packed into the harnesses' chunk
// form; the binary configuration files are built from their layouts.
//
// Usage: zendra_fuzz_seeds <corpus directory>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/fastecho_format.h"
#include "fuzz/fuzz_support.h"
#include "msgbase/msg_base.h"
#include "msgbase/msg_stream.h"
#include "util/coding.h"
#include "util/file_system.h"
#include "util/lang_format.h"

namespace zendra::fuzz {
namespace {

namespace fs = std::filesystem;

// Must be set before the first call of Seed, which builds its paths from it; main does so right
// after checking the arguments.
std::string corpus_root;
// Set when a message base cannot be written or read. The remaining seeds are still made, and main
// turns the flag into exit code 1.
bool failed = false;

// Puts one input into the harness's directory under corpus_root, replacing a seed of the same
// name. Failures do not come back to the caller: create_directories throws and WriteScratchFile
// aborts.
void Seed(std::string_view harness, std::string_view name, std::string_view bytes) {
  fs::path dir = fs::path(corpus_root) / harness;
  fs::create_directories(dir);
  WriteScratchFile((dir / name).string(), bytes);
}

// An unreadable file and an empty one both give an empty string, so a caller that must tell
// success from failure has to treat empty as failure, as SmbSeeds does.
std::string Bytes(const fs::path& path) {
  std::string contents;
  if (!ReadWholeFile(path.string(), contents)) return std::string();
  return contents;
}

// The explicit length keeps zero bytes: 3 becomes the two bytes 03 00, not a string that ends at
// the first zero.
std::string LE16(uint16_t value) {
  char bytes[2];
  EncodeLE16(bytes, value);
  return std::string(bytes, 2);
}

std::string LE32(uint32_t value) {
  char bytes[4];
  EncodeLE32(bytes, value);
  return std::string(bytes, 4);
}

// --- Texts.

void TextSeeds() {
  // One group with a broad mix of settings, in CRLF lines. The next seed uses bare line feeds, so
  // both line ends are in the corpus.
  Seed("config", "sample.cfg",
       "; sample\r\n"
       "areafile areasbbs areas.bbs\r\n"
       "datafile Zendra.Dat\r\n"
       "templatepath C:\\Tpl\r\n"
       "define ^R50\\.SYSOP$ ~A\r\n"
       "description \"Sysops of region 50\"\r\n"
       "template Default.Tpl\r\n"
       "out r50sysop.rpt\r\n"
       "statperiod *\r\n"
       "bytotal 10\r\nbyfrom 10\r\nbyto $A\r\nbysize 10\r\nbysubjects 10\r\n"
       "bydays\r\nbydayofweek\r\nbytime\r\nusedatafile\r\nskipmessageifdateaftercurrent\r\n"
       "alias Ann Example,\"Bob\",carl\r\n"
       "end\r\n");
  // Leans on odd forms: periods with and without a year, a negative month count, the reversed
  // range [Z-A], a define without patterns, settings outside a define block and keywords in
  // differing case.
  Seed("config", "periods.cfg",
       "areafile fidoconfig\n"
       "define SU\\. (A|B)*C$\n"
       "statperiod 1.12.2000-31.12.2000\n"
       "end\n"
       "define ~B\n"
       "statperiod days 7\n"
       "Description\n"
       "END\n"
       "out before.rpt\n"
       "define\n"
       "   % not a comment\n"
       "define [Z-A] +A\n"
       "statperiod month -1\n"
       "statperiod 1.12-31.12\n"
       "end\n");

  // The first byte selects the reader by its remainder modulo 5 in the harness's type table: 0 is
  // areasbbs, 1 squish, 3 jt and 4 fidoconfig. It is built as a one-character string because a
  // "\0" literal would count as empty.
  Seed("areas", "areasbbs.txt",
       std::string(1, '\0') +
           "Sample system ! 2:5020/1\r\n"
           "$C:\\SQUISH\\R50 R50.SYSOP 2:999/1\r\n"
           "!C:\\JAM\\SUGENERAL su.general\r\n"
           "PPASSTHRU R50.PASS\r\n"
           "C:\\MSG\\R50 R50\r\n"
           "#msgbase/x X\r\n");
  Seed("areas", "squish.txt",
       std::string(1, '\1') +
           "NetArea NETMAIL C:\\MSG\\NETMAIL\r\n"
           "EchoArea R50.SYSOP C:\\SQUISH\\R50 -$ -$gB 2:999/1\r\n"
           "ECHOAREA R50.OLD C:\\MSG\\R50OLD 2:999/1\r\n"
           "EchoArea R50 C:\\SQ\\R50 -0\r\n"
           "BadArea BAD C:\\SQ\\BAD -$G\r\n"
           "# comment\r\n");
  Seed("areas", "jt.txt",
       std::string(1, '\3') +
           "Area \"R50.SYSOP\"\n"
           "Base 1 Jam C:\\JAM\\R50\n"
           "Area \"SU.GENERAL\"\n"
           "Base 1 Squish \"C:\\SQ\\SUGEN\"\n"
           "Base 2 PassThrough x\n"
           "Base 3 Msg C:\\MSG\\SU\n");
  // The harness stores its input as tosser.cfg, so the first include names the very file it stands
  // in, and the second names a file this seed does not supply. The paths must stay clear of the
  // names NamesSpecialFiles refuses, or the harness rejects the seed.
  Seed("areas", "fidoconfig.txt",
       std::string(1, '\4') +
           "EchoAreaDefaults -b Jam\n"
           "EchoArea R50.SYSOP /fido/r50 -b Squish -a 2:999/1\n"
           "EchoArea R50.TEST /fido/test\n"
           "include tosser.cfg\n"
           "include missing.inc\n"
           "EchoAreaDefaults off\n"
           "LocalArea LOCAL /fido/local -b msg\n");

  // Covers the header and list sections with CRLF lines, and spells one define and its end in
  // mixed case.
  Seed("template", "sections.tpl",
       "; a template\r\n"
       "#define mainheader\r\n"
       "@program @version: @description [@echo]\r\n"
       "@statfromday.@statfrommonth.@statfromyear - @stattoday.@stattomonth.@stattoyear\r\n"
       "@numformat @messages\r\n"
       "@messages messages, @totalusers users, @days days\r\n"
       "#end\r\n"
       "#define bytotallist\r\n"
       "@assign @linelength 30\r\n"
       "@rightpad @username 20\r\n"
       "@leftpad @usersize 8\r\n"
       "@num. @username|@usersize @userquote @useraddress @linebytotal\r\n"
       "#end\r\n"
       "#define topwriterslist\r\n"
       "@assign @size @usersize\r\n"
       "@numformat @size\r\n"
       "@rightpadch @username 20 .\r\n"
       "@username @size @linefrom\r\n"
       "#end\r\n"
       "#DEFINE TopSubjectsList\r\n"
       "@centerch @subjectline 30 *\r\n"
       "@copy @subjectline 3 2\r\n"
       "@subjectline @subjecttotal\r\n"
       "#End\r\n");
  // Holds the less regular uses: a non-numeric operand for @addf, @rightpad used after a @destroy
  // of it, and a second define opened before the first has ended.
  Seed("template", "functions.tpl",
       "#define bydayslist\n"
       "@assign @statdate x\n"
       "@statdate @statdateday.@statdatemonth.@statdateyear @datemessages @lineday @num\n"
       "#end\n"
       "#define bydayofweeklist\n"
       "@scale @dowmsgs 1 3 100\n"
       "@convsize @dowmsgs 3\n"
       "@length @n  @dayofweek\n"
       "@dayofweek @dowmsgs @linedow @n\n"
       "#end\n"
       "#define topsizeslist\n"
       "@addf @x abc\n"
       "@addb @x @x\n"
       "@center @username 11\n"
       "@destroy @rightpad\n"
       "@rightpad @username 20\n"
       "@linesize @x@nothing\n"
       "#end\n"
       "#define bytimefooter\n"
       "@curhour:@curmin:@cursec @curday.@curmonth.@curyear\n"
       "#end\n"
       "#define x\na\n#define y\nb\n#end\n");

  // Pattern and subject are split by a zero byte, so the length has to be given: 12 pattern bytes,
  // the zero and 9 subject bytes make 22. Without it the string would stop at the zero. A changed
  // literal needs a new count.
  Seed("regexp", "anchored", std::string("^R50\\.SYSOP$\0R50.SYSOP", 22));
  Seed("regexp", "groups", std::string("(A)(B)(C)(D)(E)(F)(G)(H)(I)(J)\0xABCDEFGHIJ", 41));
  Seed("regexp", "sets", std::string("[^a-z0-9\\]-]+[R]50|\\x41\\101\\xZ\0r50 AAxZ", 40));
  Seed("regexp", "repeats", std::string("(a|b)*c?d+.$|{2}\0abababdd{2}", 28));
  Seed("regexp", "cyrillic", std::string("\x80\xAF\xE0\\t\\n\0\xA0\x8F\x90\t\n", 12));
}

// --- Language and data files.

std::string LangFile(const std::vector<std::pair<int32_t, std::string>>& records) {
  // The layout is the 4-byte signature, a 32-bit record count, then for each record a 32-bit
  // number, a length byte and the text without a terminator.
  std::string file(reinterpret_cast<const char*>(lang_format::kSignature), 4);
  file += LE32(static_cast<uint32_t>(records.size()));
  for (const auto& [number, text] : records) {
    file += LE32(static_cast<uint32_t>(number));
    // One byte holds the length, so a text may have at most 255 characters; a longer one would
    // make the length disagree with the bytes that follow.
    file.push_back(static_cast<char>(text.size()));
    file += text;
  }
  return file;
}

void LangAndDataSeeds() {
  // Includes an empty text, the number 30046 twice, a negative number, and a text that ends in a
  // lone percent sign, for the lookup and the formatter.
  Seed("lang", "small.lng",
       LangFile({{30044, "Processing area %s... "},
                 {30045, "Processing group \"%-20.10s\"... "},
                 {30046, "done."},
                 {30062, "Statistics"},
                 {30050, ""},
                 {30046, "second"},
                 {-5, "\xC3\xC4 100%% %d %"}}));
  std::vector<std::pair<int32_t, std::string>> all;
  for (int32_t number = 30000; number <= 30062; ++number) {
    all.emplace_back(number, "Text " + std::to_string(number) + " %s");
  }
  // Repeats number 30001 with the longest text the length byte can express.
  all.emplace_back(30001, std::string(255, '\xDC'));
  Seed("lang", "all.lng", LangFile(all));
  // Just the signature and a count of zero, 8 bytes in all.
  Seed("lang", "empty.lng", LangFile({}));

  // Each record is a length byte, the name and a 32-bit value; \x09 and \x0A are the lengths of
  // the 9 and 10 character names.
  Seed("datafile", "two.dat",
       std::string("\x09R50.SYSOP") + LE32(1234) + "\x0ASU.GENERAL" + LE32(0x12345678));
  // An empty name, a name of the greatest length 255 with the highest value, and a last record
  // that breaks off after two of its four value bytes.
  Seed("datafile", "edge.dat",
       std::string("\x00", 1) + LE32(7) + std::string(1, '\xFF') + std::string(255, 'A') +
           LE32(0xFFFFFFFF) + "\x03" + "r50" + LE16(9));
}

// --- FastEcho.

std::string FastEchoArea(std::string_view tag, uint8_t storage, std::string_view path) {
  namespace fe = fastecho_format;
  // Starts as zeros of the full record size, so a shorter tag or path is followed by zero padding.
  // The texts must fit their fields: replace does not check this, and a longer one would run into
  // the bytes behind it.
  std::string record(fe::kAreaRecordSize, '\0');
  record.replace(fe::kAreaTagOffset, tag.size(), tag);
  record[fe::kAreaStorageOffset] = static_cast<char>(storage);
  record.replace(fe::kAreaPathOffset, path.size(), path);
  record.replace(fe::kAreaDescriptionOffset, 11, "Description");
  return record;
}

// Builds the header, then the extension and node records as filler, then six areas with differing
// storage bytes. The form byte goes to the start of the busy directory field, where the harness
// reads it: the low two bits pick the directory form and bit 4 asks for a flag that already
// exists.
std::string FastEchoFile(uint16_t nodes, uint16_t node_size, uint32_t extension, uint8_t form) {
  namespace fe = fastecho_format;
  std::string file(fe::kHeaderSize, '\0');
  file.replace(fe::kNodeCountOffset, 2, LE16(nodes));
  file[fe::kBusyDirOffset] = static_cast<char>(form);
  file.replace(fe::kNodeRecordSizeOffset, 2, LE16(node_size));
  file.replace(fe::kExtensionSizeOffset, 4, LE32(extension));
  // The areas begin right after this filler, so its size must match the header fields: for
  // nodes.cfg it is 64 + 3 * 100 = 364 bytes. Widening nodes first keeps the product of two 16-bit
  // values out of signed int arithmetic.
  file += std::string(extension + uint32_t{nodes} * node_size, '\x55');
  file += FastEchoArea("R50.SYSOP", 2, "C:\\SQUISH\\R50");
  file += FastEchoArea("su.general", 0x13, "C:\\JAM\\SUGENERAL");
  file += FastEchoArea("NETMAIL", 1, "C:\\MSG\\NETMAIL");
  file += FastEchoArea("HUDSON", 0, "1");
  file += FastEchoArea("PASS", 8, "");
  file += FastEchoArea("ODD", 5, "C:\\X");
  return file;
}

void FastEchoSeeds() {
  Seed("fastecho", "plain.cfg", FastEchoFile(0, 0, 0, 0));
  Seed("fastecho", "nodes.cfg", FastEchoFile(3, 100, 64, 3));
  // Losing the last 50 bytes makes the file end before the final area is complete.
  std::string cut = FastEchoFile(1, 10, 0, 2);
  cut.resize(cut.size() - 50);
  Seed("fastecho", "cut.cfg", cut);
  // Form 4 is directory form 0 with the busy bit set, so the importer meets a flag it did not
  // make.
  Seed("fastecho", "busy.cfg", FastEchoFile(0, 0, 0, 4));
}

// --- Message bases, through the program's own write side.

struct Message {
  const char* from;
  const char* to;
  const char* subject;
  MsgDateTime written;
  std::vector<std::string> lines;
};

// The texts mix control lines starting with byte 1, quotes, an origin line, a 300-character line
// and an empty message dated 29 February 2000. The FMPT literal is split after \x01 because F is a
// hex digit and would otherwise be taken into the escape.
const std::vector<Message>& Messages() {
  static const std::vector<Message> messages = {
      {"Ann Example", "All", "Hello", MsgDateTime{10, 20, 30, 0, 1, 12, 2003},
       {"\x01MSGID: 2:5020/1.2 12345678", "\x01PID: Zendra", "Hello, all!", "> quoted",
        "AE> quoted too", "---", " * Origin: Somewhere (2:5020/1.2)", "SEEN-BY: 5020/1 2",
        "\x01PATH: 5020/1"}},
      {"Bob", "Ann Example", "Re: Hello", MsgDateTime{23, 59, 59, 99, 31, 12, 2003},
       {"\x01INTL 2:5020/1 1:234/5", "\x01""FMPT 3", "\x01TOPT 4", "\x01REPLY: 2:5020/1.2 1",
        std::string(300, 'x'), "", "\x8D\xE0 cyrillic"}},
      {"", "", "", MsgDateTime{0, 0, 0, 0, 29, 2, 2000}, {}},
  };
  return messages;
}

// Writes the messages into a new base of the id's kind; false on failure.
bool WriteBase(const std::string& base_id, const std::vector<Message>& messages) {
  std::unique_ptr<MsgBase> base;
  if (!CreateMsgBase(base_id, base)) return false;
  std::string path;
  SplitBaseId(base_id, path);
  if (!base->Create(path)) return false;
  base->SetBaseKind(kBaseKindEchomail);
  for (const Message& message : messages) {
    if (!base->CreateNewMsg()) return false;
    base->SetFrom(message.from);
    base->SetTo(message.to);
    base->SetSubject(message.subject);
    base->SetWritten(message.written);
    // Only the hour moves, modulo 24, and the date stays: 10:20 arrives at 15:20, but 23:59
    // arrives at 04:59 of the same day, earlier than it was written.
    MsgDateTime arrived = message.written;
    arrived.hour = static_cast<uint16_t>((arrived.hour + 5) % 24);
    base->SetArrived(arrived);
    base->SetFromAddress(FidoAddress{2, 5020, 1, 2}, true);
    for (const std::string& line : message.lines) base->WriteLine(line);
    if (!base->WriteMsg()) return false;
    base->CloseMsg();
  }
  // Closed before returning, since the caller reads the files straight back from disk.
  base->Close();
  return true;
}

void MsgBaseSeeds(const fs::path& work) {
  const std::vector<Message>& all = Messages();
  // All three messages, the first alone, and the last two, so the bases differ in size and in
  // their first message.
  const std::vector<std::vector<Message>> sets = {
      all, {all[0]}, {all[1], all[2]}};

  for (size_t i = 0; i < sets.size(); ++i) {
    const std::string name = "set" + std::to_string(i);

    const fs::path squish = work / ("squish" + std::to_string(i)) / "r50";
    if (WriteBase("S" + squish.string(), sets[i])) {
      // The data file comes first, then the index; a chunk's position is what tells the files
      // apart. The append seed carries the same chunks behind the letter used in the base id.
      const std::string chunks = JoinChunks({Bytes(ResolvePath(squish.string() + ".sqd")),
                                             Bytes(ResolvePath(squish.string() + ".sqi"))});
      Seed("squish", name, chunks);
      Seed("append", "squish-" + name, "S" + chunks);
    } else {
      std::fprintf(stderr, "cannot write the Squish base %s\n", squish.c_str());
      failed = true;
    }

    const fs::path jam = work / ("jam" + std::to_string(i)) / "sugeneral";
    if (WriteBase("J" + jam.string(), sets[i])) {
      std::vector<std::string> files;
      // This order must match kExtensions in the JAM harness, which names the files by chunk
      // position.
      for (const char* extension : {".jhr", ".jdx", ".jdt", ".jlr"}) {
        files.push_back(Bytes(ResolvePath(jam.string() + extension)));
      }
      Seed("jam", name, JoinChunks(files));
      Seed("append", "jam-" + name, "J" + JoinChunks(files));
    } else {
      std::fprintf(stderr, "cannot write the JAM base %s\n", jam.c_str());
      failed = true;
    }

    const fs::path msg = work / ("msg" + std::to_string(i));
    if (WriteBase("F" + msg.string(), sets[i])) {
      std::vector<std::string> files;
      uint16_t number = 0;
      for (const auto& entry : fs::directory_iterator(msg)) {
        const std::string file_name = entry.path().filename().string();
        // Each file keeps its number; every second one is named the other way.
        const uint16_t selector =
            static_cast<uint16_t>(std::stoi(file_name) | (number++ % 2 == 1 ? 0x8000 : 0));
        // The selector leads each chunk: stoi takes the digits before the extension, so a file
        // numbered 2 gives 2, or 0x8002 when it falls on an odd turn. Directory order is
        // unspecified, so which files get the high bit may vary.
        files.push_back(LE16(selector) + Bytes(entry.path()));
      }
      Seed("msg", name, JoinChunks(files));
      Seed("append", "msg-" + name, "F" + JoinChunks(files));
    } else {
      std::fprintf(stderr, "cannot write the *.MSG base %s\n", msg.c_str());
      failed = true;
    }
  }
}

// The SMB harness: the bases Synchronet's library wrote for the tests
// (tests/data/smb/), plain and LZH-compressed texts among them.
void SmbSeeds() {
  // ZENDRA_SOURCE_DIR has to be defined by the build, as the bases are read from the source tree
  // and not generated.
  const fs::path data = fs::path(ZENDRA_SOURCE_DIR) / "tests" / "data" / "smb";
  for (const char* base : {"sbbs_echo", "sbbs_other", "fido_test", "linux_ger"}) {
    std::vector<std::string> files;
    for (const char* extension : {".shd", ".sid", ".sdt"}) {
      files.push_back(Bytes(data / (std::string(base) + extension)));
      // Reported, but the empty chunk is kept so that the later files hold their positions, and
      // the seed is still written.
      if (files.back().empty()) {
        std::fprintf(stderr, "cannot read the SMB base %s\n", base);
        failed = true;
      }
    }
    Seed("smb", base, JoinChunks(files));
  }
}

// The packet writer and serial file harness: the serial file, the numbers
// (clock, count, address), the password, then messages.
void PacketSeeds() {
  // Eight bytes: 4 for the clock, 2 for the count and 2 for the address. The serial text 6760a100
  // in the first seed is two above this clock value.
  const std::string numbers = LE32(0x6760a0fe) + LE16(3) + std::string("\x02\x32", 2);
  // The fields are separated by zero bytes, so the length 67 must be given and must follow any
  // change to the text.
  const std::string message =
      std::string("Zendra\0All\0Statistics\0A line.\0--- Zendra\0 * Origin: Zendra (2:50/2)", 67);
  Seed("packet", "two", JoinChunks({"6760a100\n", numbers, "SECRET", message, message}));
  // The empty serial file and password still take four zero bytes each, which keeps the message in
  // its place as fourth chunk.
  Seed("packet", "empty", JoinChunks({"", numbers, "", message}));
}

// Articles as FidoNet gateways write them: in memory (mode 0), as header
// fields alone (mode 1) and as the files of a spool group (mode 2).
void NewsSeeds() {
  // Has a subject of two adjacent encoded words, one in base64 and one in quoted-printable form,
  // and a date with both a numeric zone and a zone comment.
  const std::string ifmail =
      "Path: gate!not-for-mail\n"
      "From: Ivan Petrov <Ivan.Petrov@p1.f2.n5020.z2.fidonet.org>\n"
      "Newsgroups: fido7.su.linux\n"
      "Subject: =?koi8-r?B?8NLJ18XU?= =?koi8-r?Q?=F0=D2=C9_x?=\n"
      "Date: Sun, 03 Jan 2027 10:00:00 +0300 (MSK)\n"
      "X-Comment-To: All\n"
      "X-FTN-MSGID: 2:5020/2.1 1234abcd\n"
      "X-FTN-PID: GoldED+/LNX 1.1.5\n"
      "X-FTN-CHRS: CP866 2\n"
      "Content-Type: text/plain; charset=koi8-r\n"
      "\n"
      "Hello.\n> quoted\n--- GoldED+\n * Origin: here (2:5020/2.1)\n";
  // Differs from the first in its origin field folded onto a second line, its two-digit year, a
  // separate injection date two hours before the date, and a body with a soft line break.
  const std::string fidogate =
      "From: =?utf-8?B?0JjQstCw0L0=?= <ivan@gate.example.org>\n"
      "X-FTN-From: Ivan @ 2:5020/7.4\n"
      "Subject: Re: news\n"
      "Date: 3 Jan 27 10:00 GMT\n"
      "Injection-Date: Sun, 03 Jan 2027 08:00:00 +0000\n"
      "X-FTN-Kludge: MSGID: 2:5020/7.4 0000beef\n"
      "X-FTN-Tearline: hpt\n"
      "X-FTN-Origin: Home\n"
      " (2:5020/7.4)\n"
      "Content-Transfer-Encoding: quoted-printable\n"
      "\n"
      "Caf=C3=A9 =\nsoft\n";
  const std::string base64 =
      "From: a@f1.n2.z3.fidonet.org (A B)\n"
      "Content-Transfer-Encoding: base64\n"
      "\n"
      "SGVsbG8KPiBxdW90ZQo=\n";
  Seed("news_article", "ifmail", std::string(1, '\0') + ifmail);
  Seed("news_article", "fidogate", std::string(1, '\0') + fidogate);
  Seed("news_article", "base64", std::string(1, '\0') + base64);
  // Mode 1 takes header fields alone, so this seed has no blank line and no body.
  Seed("news_article", "overview",
       std::string(1, '\1') +
           "Subject: s\nFrom: A <A@f1.n2.z3.fidonet.org>\nDate: 3 Jan 2027 "
           "10:00 +0100\nX-Comment-To: B\n");
  // Mode 2 takes several files, so here the three articles are packed as chunks behind the mode
  // byte, where mode 0 has the bare article.
  Seed("news_article", "spool", std::string(1, '\2') + JoinChunks({ifmail, fidogate, base64}));
}

}  // namespace
}  // namespace zendra::fuzz

// Returns 2 for wrong usage, 1 when a base failed and 0 otherwise.
int main(int argc, char** argv) {
  using namespace zendra::fuzz;
  if (argc != 2) {
    std::fprintf(stderr, "Usage: zendra_fuzz_seeds <corpus directory>\n");
    return 2;
  }
  corpus_root = argv[1];
  TextSeeds();
  LangAndDataSeeds();
  FastEchoSeeds();
  // The bases are built in the scratch directory, which goes away at exit; just their packed
  // contents reach the corpus.
  MsgBaseSeeds(std::filesystem::path(ScratchDir()));
  PacketSeeds();
  SmbSeeds();
  NewsSeeds();
  return failed ? 1 : 0;
}
