// The SMB reader over the bases Synchronet's own library wrote
// (tests/data/smb/, each with a listing of its messages as an independent
// reader saw them), and over damaged, cut, locked and read-only copies.
#include "msgbase/smb_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/lzh_decoder.h"
#include "msgbase/msg_base.h"
#include "msgbase/msg_reader.h"
#include "msgbase/msg_writer.h"
#include "msgbase/smb_format.h"
#include "tests/support/base_check.h"
#include "tests/support/temp_dir.h"
#include "util/coding.h"

namespace zendra {
namespace {

const std::string kData = ZENDRA_SOURCE_DIR "/tests/data/smb/";
const char* const kBases[] = {"sbbs_echo", "sbbs_other", "fido_test", "linux_ger", "deleted_area"};
const char* const kExtensions[] = {".shd", ".sid", ".sdt"};

// --- The listings: a small JSON reader for their objects, arrays, strings,
// numbers and truth values.
struct Json {
  std::string text;  // a string, or a number or truth value as written
  std::vector<Json> items;
  std::map<std::string, Json> fields;
  bool Has(const std::string& key) const { return fields.count(key) != 0; }
  // Throws when the key is not there, so keys that some messages lack are asked for with Has
  // first.
  const Json& operator[](const std::string& key) const { return fields.at(key); }
};

// Reads one value by recursive descent, moving pos_ forward over the text. It expects the
// well-formed listings of the test data: commas and colons are stepped over where they stand, and
// nothing reports a missing one.
class JsonReader {
 public:
  // Keeps a view, so the text must live as long as the reader. The Json values it returns hold
  // copies and do not depend on it.
  explicit JsonReader(std::string_view text) : text_(text) {}
  Json Value() {
    Json value;
    Blanks();
    if (Take('{')) {
      // The blanks are skipped before the test for the closing brace, so an empty object ends at
      // once. Before the first field there is no comma, and Take(',') then does nothing.
      while (Blanks(), !Take('}')) {
        Take(',');
        Blanks();
        const std::string key = String();
        Blanks();
        Take(':');
        value.fields[key] = Value();
        Blanks();
      }
    } else if (Take('[')) {
      while (Blanks(), !Take(']')) {
        Take(',');
        value.items.push_back(Value());
        Blanks();
      }
    } else if (pos_ < text_.size() && text_[pos_] == '"') {
      value.text = String();
    } else {
      // A number or a truth value runs up to the next comma, bracket, brace, blank or line end,
      // and is kept as written: callers compare with "true" or convert it with stoi.
      while (pos_ < text_.size() &&
             std::string_view(",]} \n").find(text_[pos_]) == std::string_view::npos) {
        value.text.push_back(text_[pos_++]);
      }
    }
    return value;
  }

 private:
  void Blanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n')) ++pos_;
  }
  bool Take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // A string; \uXXXX escapes are of ASCII control characters only.
  std::string String() {
    std::string out;
    Take('"');
    while (pos_ < text_.size() && text_[pos_] != '"') {
      char c = text_[pos_++];
      if (c == '\\') {
        c = text_[pos_++];
        switch (c) {
          case 'r':
            c = '\r';
            break;
          case 'n':
            c = '\n';
            break;
          case 't':
            c = '\t';
            break;
          case 'u':
            c = static_cast<char>(std::stoi(std::string(text_.substr(pos_, 4)), nullptr, 16));
            pos_ += 4;
            break;
          // An escaped quote or backslash stands for itself, and the loop's test for the closing
          // quote never sees it.
          default:
            break;
        }
      }
      out.push_back(c);
    }
    Take('"');
    return out;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

Json Listing(const std::string& base) {
  // The text is held in a variable until Value() returns, because the reader only looks at it.
  const std::string text = test::ReadTestFile(kData + base + ".json");
  return JsonReader(text).Value();
}

std::string DateText(const MsgDateTime& d) {
  char text[64];
  snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour,
           d.min, d.sec);
  return text;
}

MsgDateTime ParseDate(const std::string& text) {
  MsgDateTime d;
  // sscanf writes whole ints for %d, while the date has 16-bit fields, hence the detour. The
  // result is not checked: the text must hold all six numbers.
  int year, month, day, hour, min, sec;
  sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &min, &sec);
  d.year = static_cast<uint16_t>(year);
  d.month = static_cast<uint16_t>(month);
  d.day = static_cast<uint16_t>(day);
  d.hour = static_cast<uint16_t>(hour);
  d.min = static_cast<uint16_t>(min);
  d.sec = static_cast<uint16_t>(sec);
  return d;
}

// Minutes east of UTC of the import zone of index record `record`.
int ImportedZone(const std::string& base, int record) {
  const std::string index = test::ReadTestFile(kData + base + ".sid");
  const std::string headers = test::ReadTestFile(kData + base + ".shd");
  // The index record, counted from 0, holds the place of the message's header in the .shd file.
  // The import zone is read from that header.
  const uint32_t offset =
      DecodeLE32(index.data() + record * smb::kIndexRecordSize + smb::kIndexOffset);
  // The cast to a signed number keeps zones west of UTC negative.
  return smb::ZoneMinutes(
      static_cast<int16_t>(DecodeLE16(headers.data() + offset + smb::kHeaderImportedZone)));
}

// The lines of a text (CR LF ends), without the colour codes.
std::vector<std::string> PlainLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x01') {
      // A colour code is ^A and one character, and both are dropped. When a CR comes next, only
      // the ^A goes, so that the line still ends there.
      if (i + 1 < text.size() && text[i + 1] != '\r') ++i;
    } else if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      lines.push_back(line);
      line.clear();
      ++i;
    } else {
      line.push_back(text[i]);
    }
  }
  // A last line without CR LF counts too, but a text that ends in CR LF gives no empty line behind
  // it.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Writes hours and minutes with a minus for zones west of UTC and no plus for the others: 60 is
// "0100", -300 is "-0500". The sign is written apart, so the two numbers are taken without it.
std::string ZoneText(int minutes) {
  char text[16];
  snprintf(text, sizeof text, "%s%02d%02d", minutes < 0 ? "-" : "", std::abs(minutes) / 60,
           std::abs(minutes) % 60);
  return text;
}

// The system's error number behind the last Open's failure.
int last_system_error = 0;

// The error number of the system goes to last_system_error, where a test finds it beside the
// MsgError.
std::unique_ptr<MsgReader> Open(const std::string& path, MsgError& error) {
  return OpenMsgReader(SplitBaseId(std::string(1, kSmbLetter) + path), error, last_system_error);
}

// Copies the base into `dir`, its files writable.
std::string CopyBase(const test::TempDir& dir, const std::string& base) {
  // The three files are written anew each time, so a second call puts a damaged or incomplete copy
  // right again.
  for (const char* extension : kExtensions) {
    test::WriteTestFile(dir.PathOf(base + extension), test::ReadTestFile(kData + base + extension));
  }
  return dir.PathOf(base);
}

// Walks the whole base, loading every message; the numbers of those that
// load.
std::vector<int32_t> Walk(MsgReader& reader) {
  std::vector<int32_t> loaded;
  for (reader.Seek(0); reader.Valid(); reader.Next()) {
    // A message that does not load is passed over, and the walk goes on with the next.
    if (!reader.Load()) continue;
    std::string_view line;
    // The lines and the addresses are thrown away. They are read so that the walk over a damaged
    // base goes through the decoding of texts and header fields as well.
    while (reader.NextLine(line)) {
    }
    FidoAddress from;
    FidoAddress to;
    reader.Addresses(from, to);
    loaded.push_back(reader.Number());
  }
  return loaded;
}

TEST(SmbReaderTest, RecordedBasesReadAsListed) {
  for (const char* base : kBases) {
    SCOPED_TRACE(base);
    const Json listing = Listing(base);
    MsgError error = MsgError::kNone;
    std::unique_ptr<MsgReader> reader = Open(kData + base, error);
    ASSERT_NE(reader, nullptr) << MsgErrorReason(error);
    reader->Seek(0);
    for (const Json& msg : listing["msgs"].items) {
      // The listing names deleted messages too, but the reader passes them over, so they must not
      // use up a step of the walk.
      if (msg["deleted"].text == "true") continue;
      ASSERT_TRUE(reader->Valid());
      SCOPED_TRACE(msg["number"].text);
      EXPECT_EQ(reader->Number(), std::stoi(msg["number"].text));
      ASSERT_TRUE(reader->Load()) << MsgErrorReason(reader->error());
      // The kludge and trail lines the reader writes come with their ends.
      EXPECT_EQ(test::CheckKnownLineEnds(reader->text_lines()), "");
      EXPECT_EQ(reader->From(), msg["from"].text);
      EXPECT_EQ(reader->To(), msg["to"].text);
      EXPECT_EQ(reader->Subject(), msg["subject"].text);
      MsgDateTime written;
      MsgDateTime arrived;
      reader->Dates(written, arrived);
      EXPECT_EQ(DateText(written), msg["written"].text);
      // The arrival in the importing system's zone, as its header has it.
      MsgDateTime imported;
      // The listing gives the arrival in UTC, and the reader shows it in the importing system's
      // zone. The minutes are turned into seconds and added; the listing's index counts from 1,
      // the records from 0.
      UnixToDateTime(DateTimeToUnix(ParseDate(msg["imported_utc"].text)) +
                         60 * ImportedZone(base, std::stoi(msg["index"].text) - 1),
                     imported);
      EXPECT_EQ(DateText(arrived), DateText(imported));

      // The kludge lines come from the header fields; the stored lines
      // follow, without their colour codes.
      std::vector<std::string> kludges;
      // Adds a kludge line when the listing has the field. The order of the calls is the order in
      // which the reader must give the lines: MSGID, REPLY, PID, CHRS, then TZUTC.
      auto expect_kludge = [&](const char* key, const std::string& prefix) {
        if (msg.Has(key)) kludges.push_back("\x01" + prefix + msg[key].text);
      };
      expect_kludge("ftn_msgid", "MSGID: ");
      expect_kludge("ftn_reply", "REPLY: ");
      expect_kludge("ftn_pid", "PID: ");
      // With this flag the header fields are UTF-8, and the reader names that charset whatever the
      // message's own charset field says.
      if ((std::stoul(msg["auxattr"].text) & smb::kAuxHeaderFieldsUtf8) != 0) {
        // The literal is in two parts because a hex escape takes in all hex digits that follow:
        // "\x01CHRS" would be read as \x01C and then "HRS".
        kludges.push_back(
            "\x01"
            "CHRS: UTF-8 4");
      } else {
        expect_kludge("ftn_chrs", "CHRS: ");
      }
      // This line is expected for every message, also for a zone of 0, which gives "0000".
      kludges.push_back("\x01TZUTC: " + ZoneText(std::stoi(msg["tz_minutes"].text)));
      std::vector<std::string> expected = kludges;
      for (const std::string& line : PlainLines(msg["text"].text)) expected.push_back(line);
      // Behind the text, the SEEN-BY and PATH lines of their header fields.
      for (const auto& [key, prefix] :
           {std::pair{"ftn_seenby", "SEEN-BY: "}, std::pair{"ftn_path", "\x01PATH: "}}) {
        if (!msg.Has(key)) continue;
        // One line for each stored field, so a message with several SEEN-BY fields gets several
        // lines.
        for (const Json& line : msg[key].items) expected.push_back(prefix + line.text);
      }
      std::vector<std::string> lines;
      std::string line;
      while (reader->NextLine(line)) lines.push_back(line);
      EXPECT_EQ(lines, expected);

      FidoAddress from;
      FidoAddress to;
      reader->Addresses(from, to);
      // The sender's address is the one in the header's address field. Without it the first word
      // of the MSGID serves, so "2:5020/1.7 0000abcd" gives 2:5020/1.7; without either the address
      // is empty.
      std::string address = msg.Has("from_netaddr") ? msg["from_netaddr"].text
                            : msg.Has("ftn_msgid")
                                ? msg["ftn_msgid"].text.substr(0, msg["ftn_msgid"].text.find(' '))
                                : "";
      EXPECT_EQ(AddressText(from), address);
      reader->Next();
    }
    // The walk must end together with the listing: a message left over here would be one the
    // listing does not have or calls deleted.
    EXPECT_FALSE(reader->Valid());
    EXPECT_EQ(reader->error(), MsgError::kNone);
    // One past the last number in the status block, which counts deleted messages too.
    EXPECT_EQ(reader->HighNumber(), std::stoi(listing["status"]["last_msg"].text) + 1);
  }
}

TEST(SmbReaderTest, SeekFindsTheFirstMessageFromANumber) {
  MsgError error;
  std::unique_ptr<MsgReader> reader = Open(kData + "fido_test", error);
  ASSERT_NE(reader, nullptr);
  reader->Seek(2);
  ASSERT_TRUE(reader->Valid());
  EXPECT_EQ(reader->Number(), 2);
  // The base ends at message 3, so there is nothing from 4 on.
  reader->Seek(4);
  EXPECT_FALSE(reader->Valid());
  // The deleted last message of sbbs_echo is passed over.
  reader = Open(kData + "sbbs_echo", error);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(Walk(*reader), (std::vector<int32_t>{1, 2}));
  // Message 3 exists in the index but is deleted, and no message follows it.
  reader->Seek(3);
  EXPECT_FALSE(reader->Valid());
}

TEST(SmbReaderTest, MissingAndDamagedBasesDoNotOpen) {
  test::TempDir dir;
  MsgError error;
  EXPECT_EQ(Open(dir.PathOf("none"), error), nullptr);
  EXPECT_EQ(error, MsgError::kSmbNoHeaderFile);
  // Whether a base is missing is told from both values, so a base that is there but cannot be
  // opened is not taken for an absent one.
  EXPECT_TRUE(IsMissingBase(error, last_system_error));

  const std::string path = CopyBase(dir, "fido_test");
  std::string status = test::ReadTestFile(path + ".shd");
  // Changes the second byte of the status block, which is enough for the whole base to be refused.
  status[1] = 'X';
  test::WriteTestFile(path + ".shd", status);
  EXPECT_EQ(Open(path, error), nullptr);
  EXPECT_EQ(error, MsgError::kSmbBadStatus);
  EXPECT_FALSE(IsMissingBase(error, last_system_error));
  EXPECT_EQ(MsgErrorReason(error), "SMB status block damaged");

  // Puts the sound files back, so that the missing .sdt is the only thing wrong in the next step.
  CopyBase(dir, "fido_test");
  std::filesystem::remove(path + ".sdt");
  EXPECT_EQ(Open(path, error), nullptr);
  EXPECT_EQ(error, MsgError::kSmbNoTextFile);
}

TEST(SmbReaderTest, DamagedHeaderFailsAlone) {
  test::TempDir dir;
  const std::string path = CopyBase(dir, "fido_test");
  const std::string index = test::ReadTestFile(path + ".sid");
  std::string headers = test::ReadTestFile(path + ".shd");
  // Message 2: a wrong signature; message 3: its text beyond the .sdt.
  const uint32_t second = DecodeLE32(index.data() + smb::kIndexRecordSize + smb::kIndexOffset);
  const uint32_t third = DecodeLE32(index.data() + 2 * smb::kIndexRecordSize + smb::kIndexOffset);
  headers[second] = 'X';
  EncodeLE32(&headers[third + smb::kHeaderDataOffset], 1u << 30);
  test::WriteTestFile(path + ".shd", headers);
  MsgError error;
  std::unique_ptr<MsgReader> reader = Open(path, error);
  ASSERT_NE(reader, nullptr);
  // Both damaged messages are still steps of the walk, but neither loads. The error stays readable
  // after the end.
  EXPECT_EQ(Walk(*reader), (std::vector<int32_t>{1}));
  EXPECT_EQ(reader->error(), MsgError::kSmbBadHeader);

  // An index record pointing into the status block or past the file.
  std::string bad_index = index;
  // Offset 4 lies within the 32 bytes of the status block, where no header can be; the other
  // offset, 2 GB, is far behind the end of the file.
  EncodeLE32(&bad_index[smb::kIndexOffset], 4);
  EncodeLE32(&bad_index[smb::kIndexRecordSize + smb::kIndexOffset], 1u << 31);
  test::WriteTestFile(path + ".sid", bad_index);
  // The headers are whole again, so message 3, whose index record was not touched, has to load.
  test::WriteTestFile(path + ".shd", test::ReadTestFile(kData + "fido_test.shd"));
  reader = Open(path, error);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(Walk(*reader), (std::vector<int32_t>{3}));
}

TEST(SmbReaderTest, EveryFileCutAtEveryLength) {
  for (const char* base : {"fido_test", "sbbs_other", "linux_ger"}) {
    for (const char* extension : kExtensions) {
      SCOPED_TRACE(std::string(base) + extension);
      test::TempDir dir;
      const std::string path = CopyBase(dir, base);
      const std::string whole = test::ReadTestFile(kData + base + extension);
      // The base is cut to each length from 0 to one byte short of whole, while its two other
      // files stay complete.
      for (size_t size = 0; size < whole.size(); ++size) {
        test::WriteTestFile(path + extension, whole.substr(0, size));
        MsgError error;
        std::unique_ptr<MsgReader> reader = Open(path, error);
        // No result is expected, since a cut may leave some messages readable. The test is that
        // opening and walking come to an end without a crash, wherever a file stops.
        if (reader != nullptr) Walk(*reader);
      }
    }
  }
}

TEST(SmbReaderTest, DamagedLzhTextsFailOrStayBounded) {
  // The LZH stream of sbbs_other's body, cut and with every byte changed.
  const std::string data = test::ReadTestFile(kData + "sbbs_other.sdt");
  ASSERT_EQ(DecodeLE16(data.data()), smb::kXlatLzh);
  // The text starts with the two-byte code of its encoding, and at byte 4 the LZH stream begins
  // with the length of the unpacked text in four bytes.
  const size_t length = DecodeLE32(data.data() + 4);
  std::string whole;
  ASSERT_TRUE(LzhDecode(std::string_view(data).substr(4, 4 + 400), 1 << 20, whole));
  EXPECT_EQ(whole.size(), length);
  std::string stream = data.substr(4);
  for (size_t cut = 0; cut < 400; ++cut) {
    std::string out;
    // A cut stream may be refused, or give the full length if what was cut off was not needed. It
    // must not report success with a shorter text.
    EXPECT_FALSE(LzhDecode(std::string_view(stream).substr(0, cut), 1 << 20, out) &&
                 out.size() != length);
  }
  for (size_t i = 0; i < 200; ++i) {
    std::string changed = stream.substr(0, 300);
    // An exclusive or with a number other than 0 changes the byte every time. The first four bytes
    // are the length itself, so false lengths are tried too.
    changed[i] = static_cast<char>(changed[i] ^ 0x5a);
    std::string out = "kept";
    if (LzhDecode(changed, 1 << 20, out)) {
      // A changed stream may still decode to something else, but never to more than the limit
      // allows.
      EXPECT_LE(out.size(), 4 + (size_t{1} << 20));
    } else {
      // On failure the caller's string stays as it was.
      EXPECT_EQ(out, "kept");
    }
  }
  // A size above the limit, or above what the stream can hold.
  std::string out;
  EXPECT_FALSE(LzhDecode(std::string_view(stream).substr(0, 400), length - 1, out));
  std::string huge = stream.substr(0, 40);
  // Claims 1 GB from a stream of 36 bytes. With no limit given, the decoder has to see for itself
  // that so few bytes cannot hold that much, before it makes room for them.
  EncodeLE32(huge.data(), 1u << 30);
  EXPECT_FALSE(LzhDecode(huge, SIZE_MAX, out));
  EXPECT_TRUE(out.empty());
}

TEST(SmbReaderTest, ScanChangesNoByteOrTimeAndReadsReadOnlyFiles) {
  test::TempDir dir;
  const std::string path = CopyBase(dir, "sbbs_echo");
  struct stat before[3];
  std::string bytes[3];
  for (int i = 0; i < 3; ++i) {
    const std::string name = path + kExtensions[i];
    // Without write permission an attempt to open a file for writing would fail, unless the tests
    // run as root.
    ASSERT_EQ(chmod(name.c_str(), 0444), 0);
    ASSERT_EQ(stat(name.c_str(), &before[i]), 0);
    bytes[i] = test::ReadTestFile(name);
  }
  MsgError error;
  std::unique_ptr<MsgReader> reader = Open(path, error);
  ASSERT_NE(reader, nullptr) << MsgErrorReason(error);
  EXPECT_EQ(Walk(*reader), (std::vector<int32_t>{1, 2}));
  // The reader is closed before the files are looked at again, so that a change made on closing
  // would be seen as well.
  reader.reset();
  for (int i = 0; i < 3; ++i) {
    const std::string name = path + kExtensions[i];
    struct stat after;
    ASSERT_EQ(stat(name.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before[i].st_mtim.tv_sec);
    // The nanoseconds are compared too: a write within the same second would not show otherwise.
    EXPECT_EQ(after.st_mtim.tv_nsec, before[i].st_mtim.tv_nsec);
    EXPECT_EQ(test::ReadTestFile(name), bytes[i]);
  }
  EXPECT_FALSE(std::filesystem::exists(path + ".lock"));
}

TEST(SmbReaderTest, BaseBeingWrittenOrPackedDoesNotOpen) {
  test::TempDir dir;
  const std::string path = CopyBase(dir, "fido_test");
  // Another process holds the status block as Synchronet's library does
  // while it adds a message: a write lock on its 32 bytes.
  int ready[2];
  // Two pipes keep the processes in step. Through ready the child tells that it holds the lock,
  // and through done the parent lets it go.
  int done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = open((path + ".shd").c_str(), O_RDWR);
    // Zeroed because these locks, which belong to the open file and not to the process, demand
    // that l_pid is 0.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = smb::kStatusSize;
    const char ok = fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    // Waits for the parent. The lock lasts as long as the child keeps the file open.
    char c;
    (void)!read(done[0], &c, 1);
    // Leaves without running destructors or exit handlers. The child has a copy of the parent's
    // state, and a normal exit could remove the temporary directory under the parent.
    _exit(0);
  }
  char ok = 0;
  // Blocks until the child has tried the lock; opening the base earlier could come before it.
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  MsgError error;
  EXPECT_EQ(Open(path, error), nullptr);
  EXPECT_EQ(error, MsgError::kSmbOpenHeaderFile);
  EXPECT_EQ(last_system_error, EAGAIN);  // named "locked by another program"
  (void)!write(done[1], "x", 1);
  int status = 0;
  // The end of the child closes its file and with it drops the lock, so the next Open cannot run
  // into it.
  waitpid(child, &status, 0);
  std::unique_ptr<MsgReader> reader = Open(path, error);
  ASSERT_NE(reader, nullptr);

  // Having read the index, the reader holds no lock: the tosser may add.
  const int fd = open((path + ".shd").c_str(), O_RDWR);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_len = smb::kStatusSize;
  // A lock of this kind also conflicts with one held through another open file in the same
  // process. If the reader still held its own, this call would fail.
  EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  close(fd);
  // The walk works on after the lock came and went, with the index read at opening.
  EXPECT_EQ(Walk(*reader).size(), 3u);
  reader.reset();

  // The mere presence of this file, empty as it is, marks the base as being worked on.
  test::WriteTestFile(path + ".lock", "");
  EXPECT_EQ(Open(path, error), nullptr);
  EXPECT_EQ(error, MsgError::kSmbLocked);
  for (int fd_end : {ready[0], ready[1], done[0], done[1]}) close(fd_end);
}

TEST(SmbReaderTest, OlderWrittenDatesAreUnixSecondsInTheBbsZone) {
  test::TempDir dir;
  const std::string path = CopyBase(dir, "fido_test");
  const std::string index = test::ReadTestFile(path + ".sid");
  std::string headers = test::ReadTestFile(path + ".shd");
  const uint32_t first = DecodeLE32(index.data() + smb::kIndexOffset);
  // Overwrites the packed date of message 1 with plain seconds, the way older versions stored it.
  EncodeLE32(&headers[first + smb::kHeaderWrittenTime], 1709288130);  // 2024-03-01 10:15:30 UTC
  test::WriteTestFile(path + ".shd", headers);
  const char* old_tz = getenv("TZ");
  // Copied, because the pointer from getenv may no longer be good once setenv has changed the
  // variable. Afterwards old_tz only tells whether TZ was set at all.
  const std::string saved = old_tz != nullptr ? old_tz : "";
  // A zone that was set decides, whatever TZ says: 10:15:30 UTC becomes 11:15:30 with 60 and
  // 05:15:30 with -300. Without one the system's zone counts, and EST5 is five hours west of UTC.
  struct Case {
    std::optional<int> zone;
    const char* tz;
    const char* written;
  } cases[] = {{60, "UTC0", "2024-03-01 11:15:30"},
               {-300, "UTC0", "2024-03-01 05:15:30"},
               {std::nullopt, "UTC0", "2024-03-01 10:15:30"},
               {std::nullopt, "EST5", "2024-03-01 05:15:30"}};
  for (const Case& c : cases) {
    setenv("TZ", c.tz, 1);
    // Makes the C library take over the new TZ at once.
    tzset();
    SetSmbLegacyZone(c.zone);
    MsgError error;
    std::unique_ptr<MsgReader> reader = Open(path, error);
    ASSERT_NE(reader, nullptr);
    reader->Seek(0);
    ASSERT_TRUE(reader->Load());
    EXPECT_EQ(DateText(reader->Written()), c.written) << c.tz;
  }
  // The zone setting and TZ hold for the whole process, so both are put back for the tests that
  // follow.
  SetSmbLegacyZone(std::nullopt);
  if (old_tz != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(SmbReaderTest, ColourCodesAreNoKludgeLinesAndPostingIsRefused) {
  // smbutil keeps the text as it was given: its ^A lines are colour codes.
  MsgError error;
  std::unique_ptr<MsgReader> reader = Open(kData + "fido_test", error);
  ASSERT_NE(reader, nullptr);
  reader->Seek(0);
  ASSERT_TRUE(reader->Load());
  std::vector<std::string> kludges;
  std::string line;
  while (reader->NextLine(line)) {
    // The key is what stands between the ^A and the colon: in "\x01PID: x" the colon is at 4,
    // which leaves 3 characters from position 1. An empty line does no harm, as its line[0] is the
    // zero byte.
    if (line[0] == '\x01') kludges.push_back(line.substr(1, line.find(':') - 1));
  }
  // Just the lines the reader makes from header fields. A stored line with ^A at its start would
  // show up here if it were given out unchanged.
  EXPECT_EQ(kludges, (std::vector<std::string>{"PID", "CHRS", "TZUTC"}));

  // SMB bases are for reading alone: asking for a writer gives none, and an error that says so.
  EXPECT_EQ(
      OpenMsgWriter(std::string(1, kSmbLetter) + kData + "fido_test", AreaKind::kEchomail, error),
      nullptr);
  EXPECT_EQ(error, MsgError::kSmbNotWritable);
}

}  // namespace
}  // namespace zendra
