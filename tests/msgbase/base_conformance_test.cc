// Guarantees every message base format gives, checked once over all the
// formats: a scan changes no byte and no modification time, even of a base
// with damaged headers or of read-only files; a base another program writes
// is not opened, and one that is open keeps writers out; posting appends
// whole messages or none. Synchronet's SMB bases are only read: posting
// into one is refused, leaving it as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/fido_msg_format.h"
#include "msgbase/jam_format.h"
#include "msgbase/msg_base.h"
#include "msgbase/msg_reader.h"
#include "msgbase/msg_stream.h"
#include "msgbase/msg_writer.h"
#include "msgbase/smb_format.h"
#include "msgbase/squish_format.h"
#include "tests/support/jam_base_builder.h"
#include "tests/support/privileges.h"
#include "tests/support/smb_base_builder.h"
#include "tests/support/squish_fixture.h"
#include "tests/support/temp_dir.h"
#include "util/coding.h"
#include "util/file_system.h"

namespace zendra {
namespace {

using std::string_literals::operator""s;
using test::TempDir;

// A byte range of a file: offset and size.
using Range = std::pair<size_t, size_t>;

// One file of a test base: its name within the base's directory, its bytes
// and where its headers lie.
struct BaseFile {
  std::string name;
  std::string bytes;
  std::vector<Range> headers;
};

// A format under test: how its base id is spelt and the files of a base of
// two messages, from "First" and from "Second", each with an MSGID line.
struct Format {
  const char* name;
  std::string (*base_id)(const std::string& directory);
  std::vector<BaseFile> (*files)();
  // The files a reader holds with a shared lock, and the open error when
  // another program holds one of them write-locked (*.MSG has no locks).
  std::vector<std::pair<std::string, MsgError>> locked;
  // The error of a post into read-only files.
  MsgError read_only_error;
  // For a format the program only reads: the error of every post.
  MsgError refused = MsgError::kNone;
  // Whether an open reader keeps its shared locks (SMB's reader lets go
  // once it has read the index, so that the tosser is never kept waiting).
  bool keeps_locks = true;
};

std::string FidoMessage(std::string_view from, std::string_view text) {
  std::string bytes(fido_msg::kHeaderSize, '\0');
  bytes.replace(fido_msg::kFromOffset, from.size(), from);
  bytes.replace(fido_msg::kToOffset, 3, "All");
  bytes.replace(fido_msg::kSubjectOffset, 5, "Hello");
  bytes.replace(fido_msg::kDateOffset, 19, "01 Jan 99  12:34:56");
  EncodeLE16(&bytes[fido_msg::kOrigNetOffset], 5020);
  EncodeLE16(&bytes[fido_msg::kOrigNodeOffset], 1);
  bytes += text;
  bytes.push_back('\0');
  return bytes;
}

const Format kFormats[] = {
    {"Fido",
     [](const std::string& directory) { return "F" + directory; },
     [] {
       return std::vector<BaseFile>{
           {"1.MSG",
            FidoMessage("First", "\x01MSGID: 2:5020/1 1\rHello\r"),
            {{0, fido_msg::kHeaderSize}}},
           {"2.MSG",
            FidoMessage("Second", "\x01MSGID: 2:5020/2 2\rWorld\r"),
            {{0, fido_msg::kHeaderSize}}},
           {"4.MSG", "short", {}},  // shorter than a header: never opens
           {"lastread", "\x05\0"s, {}},
       };
     },
     {},
     MsgError::kFidoWrite},
    {"Squish",
     [](const std::string& directory) { return "S" + directory + "/area"; },
     [] {
       test::SquishFixture fixture;
       std::vector<Range> data_headers = {{0, squish::kBaseHeaderSize}};
       for (const char* from : {"First", "Second"}) {
         test::SquishTestMessage message;
         message.from = from;
         message.control = test::SquishControl({"MSGID: 2:5020/1 1"});
         message.text = "Hello\r\0"s;
         uint32_t offset = fixture.Add(message);
         data_headers.emplace_back(offset, squish::kFrameHeaderSize + squish::kMsgHeaderSize);
       }
       return std::vector<BaseFile>{
           {"area.SQD", fixture.DataImage(), data_headers},
           {"area.SQI", fixture.IndexImage(), {{0, fixture.IndexImage().size()}}},
           {"area.SQL", "\x05\0\0\0"s, {}},
       };
     },
     {{"area.SQD", MsgError::kSquishOpenDataFile}, {"area.SQI", MsgError::kSquishOpenIndexFile}},
     MsgError::kSquishLocked},
    {"Jam",
     [](const std::string& directory) { return "J" + directory + "/area"; },
     [] {
       test::JamBaseBuilder builder;
       std::vector<Range> header_headers = {{0, jam::kBlockSize}};
       for (const char* from : {"First", "Second"}) {
         test::JamTestMessage message;
         message.Add(jam::kSenderName, from).Add(jam::kReceiverName, "All");
         message.Add(jam::kMsgId, "2:5020/1 1").Add(jam::kSubject, "Hello");
         message.text = "Hello\r";
         size_t record = builder.Add(message);
         header_headers.emplace_back(builder.HeaderOffset(record), jam::kMsgHeaderSize);
       }
       return std::vector<BaseFile>{
           {"area.JHR", builder.header, header_headers},
           {"area.JDX", builder.index, {{0, builder.index.size()}}},
           {"area.JDT", builder.text, {}},
           {"area.JLR", "\x05\0\0\0\x05\0\0\0\x01\0\0\0\x01\0\0\0"s, {}},
       };
     },
     {{"area.JHR", MsgError::kJamOpenHeaderFile},
      {"area.JDX", MsgError::kJamOpenIndexFile},
      {"area.JDT", MsgError::kJamOpenTextFile}},
     MsgError::kJamWrite},
    {"Smb",
     [](const std::string& directory) { return "B" + directory + "/area"; },
     [] {
       test::SmbBaseBuilder builder;
       for (const char* from : {"First", "Second"}) {
         test::SmbTestMessage message;
         message.from = from;
         message.to = "All";
         message.subject = "Hello";
         message.Add(smb::kFidoMsgId, "2:5020/1 1");
         message.body = "Hello\r\n";
         builder.Add(message);
       }
       const test::SmbBaseBuilder::Images images = builder.Build();
       std::vector<Range> headers = {{0, smb::kStatusSize}};
       for (size_t at = 0; at < images.index.size(); at += smb::kIndexRecordSize) {
         const uint32_t offset = DecodeLE32(&images.index[at + smb::kIndexOffset]);
         headers.emplace_back(offset, DecodeLE16(&images.header[offset + smb::kHeaderLength]));
       }
       return std::vector<BaseFile>{
           {"area.shd", images.header, headers},
           {"area.sid", images.index, {{0, images.index.size()}}},
           {"area.sdt", images.text, {}},
           {"area.sha", images.header_map, {}},
           {"area.sda", images.text_map, {}},
       };
     },
     {{"area.shd", MsgError::kSmbOpenHeaderFile}},
     MsgError::kSmbNotWritable,
     MsgError::kSmbNotWritable,
     false},
};

void PrintTo(const Format& format, std::ostream* out) { *out << format.name; }

struct FileState {
  std::string bytes;
  int64_t mtime_ns = 0;
  bool operator==(const FileState&) const = default;
};

class BaseConformanceTest : public testing::TestWithParam<Format> {
 protected:
  std::string BaseId() const { return GetParam().base_id(dir_.path()); }

  // Writes the files and gives each the same old modification time, so a
  // change could not hide within the clock's resolution.
  void WriteFiles(const std::vector<BaseFile>& files) {
    for (const BaseFile& file : files) {
      ASSERT_TRUE(test::WriteTestFile(dir_.PathOf(file.name), file.bytes)) << file.name;
      SetOldTime(file.name);
    }
  }
  void SetOldTime(const std::string& name) {
    const timespec past[2] = {{1000000000, 123}, {1000000000, 456}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir_.PathOf(name).c_str(), past, 0), 0) << name;
  }
  // Overwrites one byte in place (rewriting whole files would make the file
  // system flush each one to the disk).
  void PutByte(const std::string& name, size_t at, char value) {
    int fd = open(dir_.PathOf(name).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << name;
    EXPECT_EQ(pwrite(fd, &value, 1, static_cast<off_t>(at)), 1) << name;
    close(fd);
    SetOldTime(name);
  }

  std::map<std::string, FileState> Snapshot(const std::vector<BaseFile>& files) const {
    std::map<std::string, FileState> state;
    for (const BaseFile& file : files) {
      const std::string path = dir_.PathOf(file.name);
      struct stat st {};
      stat(path.c_str(), &st);
      state[file.name] = {test::ReadTestFile(path),
                          int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
    }
    return state;
  }

  // Everything the statistics scan does with a base; the senders of the
  // messages that opened.
  std::vector<std::string> Scan() { return ScanBase(BaseId()); }
  // The senders of the messages that opened; empty when the base did not
  // open.
  static std::vector<std::string> ScanBase(const std::string& base_id) {
    std::vector<std::string> senders;
    MsgError error = MsgError::kNone;
    std::unique_ptr<MsgReader> reader = OpenMsgReader(base_id, error);
    if (reader == nullptr) return senders;
    reader->HighNumber();
    int steps = 0;
    for (reader->Seek(0); reader->Valid() && steps < 10; reader->Next(), ++steps) {
      if (!reader->Load()) continue;
      senders.emplace_back(reader->From());
      reader->Written();
      reader->Arrived();
      reader->To();
      reader->Subject();
      reader->TextSize();
      FidoAddress from;
      FidoAddress to;
      reader->Addresses(from, to);
      std::string line;
      while (reader->NextLine(line)) {
      }
    }
    return senders;
  }

  TempDir dir_;
};

TEST_P(BaseConformanceTest, ScanReadsEveryMessage) {
  WriteFiles(GetParam().files());
  EXPECT_EQ(Scan(), (std::vector<std::string>{"First", "Second"}));
}

// Any single byte of any header changed (damage, or a field another program
// uses): the scan reads what it can and leaves every byte and time alone.
TEST_P(BaseConformanceTest, ScanOfDamagedHeadersChangesNothing) {
  const std::vector<BaseFile> files = GetParam().files();
  WriteFiles(files);
  for (const BaseFile& file : files) {
    for (const auto& [offset, size] : file.headers) {
      for (size_t at = offset; at < offset + size; ++at) {
        PutByte(file.name, at, static_cast<char>(file.bytes[at] ^ 0xFF));
        const std::map<std::string, FileState> before = Snapshot(files);
        Scan();
        ASSERT_TRUE(Snapshot(files) == before) << file.name << " byte " << at;
        PutByte(file.name, at, file.bytes[at]);
      }
    }
  }
}

OutgoingMsg Posting(std::string_view from, std::string_view body) {
  OutgoingMsg message;
  message.from = std::string(from);
  message.to = "All";
  message.subject = "Statistics";
  message.orig = FidoAddress{2, 5020, 9, 1};
  message.dest = FidoAddress{2, 5020, 0, 0};
  message.written = MsgDateTime{10, 30, 20, 0, 1, 6, 2004};
  message.arrived = MsgDateTime{11, 0, 0, 0, 1, 6, 2004};
  message.attributes = kAttrLocal | kAttrPrivate;
  message.text = "\x01MSGID: 2:5020/9.1 12345678\r\x01PID: zendra\r" + std::string(body) +
                 "--- zendra\r * Origin: Here (2:5020/9.1)\r";
  return message;
}

// What a reader sees of the current message: fields, lines, addresses.
std::string Shown(MsgReader& reader) {
  // The dates read together are the dates read one by one.
  MsgDateTime written{1, 1, 1, 1, 1, 1, 1};
  MsgDateTime arrived{1, 1, 1, 1, 1, 1, 1};
  reader.Dates(written, arrived);
  EXPECT_TRUE(written == reader.Written()) << FormatFtsDate(written);
  EXPECT_TRUE(arrived == reader.Arrived()) << FormatFtsDate(arrived);
  std::string shown = std::string(reader.From()) + "|" + std::string(reader.To()) + "|" +
                      std::string(reader.Subject()) + "|" + FormatFtsDate(reader.Written()) + "|";
  FidoAddress from;
  FidoAddress to;
  reader.Addresses(from, to);
  shown += AddrToStr(from) + "|";
  std::string line;
  while (reader.NextLine(line)) shown += line + "/";
  return shown;
}

// Posting into a missing base creates it; into an existing one appends
// behind its messages, which stay as they were.
TEST_P(BaseConformanceTest, AppendedMessagesReadBack) {
  const std::vector<BaseFile> files = GetParam().files();
  const std::string fresh_id = GetParam().base_id(dir_.PathOf("new/dir"));
  WriteFiles(files);
  if (GetParam().refused != MsgError::kNone) {
    const std::map<std::string, FileState> before = Snapshot(files);
    for (const std::string& id : {fresh_id, BaseId()}) {
      MsgError error = MsgError::kNone;
      EXPECT_EQ(OpenMsgWriter(id, AreaKind::kEchomail, error), nullptr) << id;
      EXPECT_EQ(error, GetParam().refused) << id;
    }
    EXPECT_TRUE(Snapshot(files) == before);
    EXPECT_FALSE(std::filesystem::exists(dir_.PathOf("new")));
    return;
  }
  for (const std::string& id : {fresh_id, BaseId()}) {
    MsgError error = MsgError::kUnknownBaseKind;
    std::unique_ptr<MsgWriter> writer = OpenMsgWriter(id, AreaKind::kEchomail, error);
    ASSERT_NE(writer, nullptr) << id << " " << error;
    EXPECT_EQ(error, MsgError::kNone);
    ASSERT_TRUE(writer->Append(Posting("Zendra", "Line one\rLine two\r"))) << writer->error();
    const int32_t first = writer->LastNumber();
    ASSERT_TRUE(writer->Append(Posting("Zendra 2", "More\r"))) << writer->error();
    EXPECT_GT(writer->LastNumber(), first);
    writer.reset();

    std::unique_ptr<MsgReader> reader = OpenMsgReader(id, error);
    ASSERT_NE(reader, nullptr) << id << " " << error;
    std::vector<std::string> shown;
    for (reader->Seek(0); reader->Valid(); reader->Next()) {
      if (reader->Load()) shown.push_back(Shown(*reader));
    }
    ASSERT_GE(shown.size(), 2u);
    const std::string tail =
        "|All|Statistics|01 Jun 04  10:30:20|2:5020/9.1|\x01MSGID: 2:5020/9.1 12345678/"
        "\x01PID: zendra/";
    EXPECT_EQ(shown[shown.size() - 2],
              "Zendra" + tail + "Line one/Line two/--- zendra/ * Origin: Here (2:5020/9.1)/");
    EXPECT_EQ(shown.back(), "Zendra 2" + tail + "More/--- zendra/ * Origin: Here (2:5020/9.1)/");
    if (id == BaseId()) {
      EXPECT_EQ(shown.size(), 4u);
      EXPECT_EQ(shown[0].substr(0, 6), "First|");
      EXPECT_EQ(shown[1].substr(0, 7), "Second|");
    }
  }
}

// The scan reads texts in place where the format allows; what it reads is
// what the base's text stream holds: every line, the size, the fields. The
// texts include a large one (longer than any read window) with lines longer
// than a line holds, and one whose text behind its kludge line starts with
// an LF.
TEST_P(BaseConformanceTest, TextsReadInPlaceAreThoseOfTheStream) {
  if (GetParam().refused != MsgError::kNone) GTEST_SKIP() << "read only, through its reader alone";
  WriteFiles(GetParam().files());
  std::string large;
  for (int i = 0; i < 3000; ++i)
    large += std::string(40 + i % 400, static_cast<char>('a' + i % 26)) + "\r";
  MsgError error = MsgError::kNone;
  {
    std::unique_ptr<MsgWriter> writer = OpenMsgWriter(BaseId(), AreaKind::kEchomail, error);
    ASSERT_NE(writer, nullptr) << error;
    ASSERT_TRUE(writer->Append(Posting("Large", large)));
    OutgoingMsg odd = Posting("Odd", "");
    // Where the kludge lines are kept apart (Squish) the CR that ends them
    // and the LF that starts the text are one line end.
    odd.text = "\x01MSGID: 2:5020/9.1 abcd\r\nstarts with LF\r\n\rand \n ends without";
    ASSERT_TRUE(writer->Append(odd));
  }
  std::vector<std::string> in_place;
  std::unique_ptr<MsgReader> reader = OpenMsgReader(BaseId(), error);
  ASSERT_NE(reader, nullptr);
  for (reader->Seek(0); reader->Valid(); reader->Next()) {
    // (The *.MSG fixture holds a file too short for a message.)
    if (!reader->Load()) continue;
    in_place.push_back(Shown(*reader) + std::to_string(reader->TextSize()));
  }
  reader.reset();

  std::vector<std::string> streamed;
  std::unique_ptr<MsgBase> base;
  ASSERT_TRUE(OpenMsgBase(BaseId(), base, BaseAccess::kReadOnly));
  for (base->Seek(0); base->HasCurrent(); base->SeekNext()) {
    if (!base->OpenMsg()) continue;
    FidoAddress from;
    base->GetFromAddress(from);
    std::string shown = base->GetFrom() + "|" + base->GetTo() + "|" + base->GetSubject() + "|";
    MsgDateTime written;
    base->GetWritten(written);
    shown += FormatFtsDate(written) + "|" + AddrToStr(from) + "|";
    base->SetTextPos(0);
    std::string line;
    while (!base->EndOfText()) {
      base->ReadLine(line);
      shown += line + "/";
    }
    streamed.push_back(shown + std::to_string(base->GetTextSize()));
    base->CloseMsg();
  }
  CloseMsgBase(base);
  ASSERT_EQ(in_place.size(), 4u);
  EXPECT_EQ(in_place[2].substr(0, 6), "Large|");
  EXPECT_GT(in_place[2].size(), 128u * 1024);
  EXPECT_EQ(in_place[3].substr(0, 4), "Odd|");
  // Not EXPECT_EQ: the large text would fill the log.
  EXPECT_TRUE(in_place == streamed);
  for (size_t i = 0; i < std::min(in_place.size(), streamed.size()); ++i) {
    if (in_place[i] == streamed[i]) continue;
    const size_t at = static_cast<size_t>(
        std::mismatch(in_place[i].begin(), in_place[i].end(), streamed[i].begin()).first -
        in_place[i].begin());
    ADD_FAILURE() << "message " << i << " differs at " << at << ": "
                  << testing::PrintToString(in_place[i].substr(at, 60)) << " against "
                  << testing::PrintToString(streamed[i].substr(at, 60));
  }
}

// A read-only base (files and directory) is read whole by an unprivileged
// user, and a post into it fails with an error, leaving every byte and time
// and no file behind.
TEST_P(BaseConformanceTest, ReadOnlyBaseIsReadButNotWritten) {
  const std::vector<BaseFile> files = GetParam().files();
  WriteFiles(files);
  for (const BaseFile& file : files) chmod(dir_.PathOf(file.name).c_str(), 0444);
  chmod(dir_.path().c_str(), 0555);
  const std::map<std::string, FileState> before = Snapshot(files);
  const std::string base_id = BaseId();
  const MsgError expected = GetParam().read_only_error;
  const bool refused = GetParam().refused != MsgError::kNone;
  EXPECT_EXIT(
      {
        if (!test::DropRootForTest()) std::exit(2);
        if (ScanBase(base_id) != std::vector<std::string>{"First", "Second"}) std::exit(3);
        MsgError error = MsgError::kNone;
        std::unique_ptr<MsgWriter> writer = OpenMsgWriter(base_id, AreaKind::kEchomail, error);
        if (writer == nullptr) std::exit(refused && error == expected ? 0 : 4);
        if (writer->Append(Posting("Zendra", "Hello\r"))) std::exit(5);
        std::exit(writer->error() == expected ? 0 : 6);
      },
      testing::ExitedWithCode(0), "");
  chmod(dir_.path().c_str(), 0755);
  EXPECT_TRUE(Snapshot(files) == before);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    ++entries;
  }
  EXPECT_EQ(entries, files.size());
}

// A walk changes no byte and no time of any file, nor the directory.
TEST_P(BaseConformanceTest, ScanChangesNoByteNorTime) {
  const std::vector<BaseFile> files = GetParam().files();
  WriteFiles(files);
  const std::map<std::string, FileState> before = Snapshot(files);
  struct stat dir_before {};
  ASSERT_EQ(stat(dir_.path().c_str(), &dir_before), 0);
  EXPECT_EQ(Scan().size(), 2u);
  EXPECT_TRUE(Snapshot(files) == before);
  struct stat dir_after {};
  ASSERT_EQ(stat(dir_.path().c_str(), &dir_after), 0);
  EXPECT_EQ(dir_after.st_mtim.tv_sec, dir_before.st_mtim.tv_sec);
  EXPECT_EQ(dir_after.st_mtim.tv_nsec, dir_before.st_mtim.tv_nsec);
  EXPECT_EQ(dir_after.st_nlink, dir_before.st_nlink);
}

// A base another program holds write-locked is not opened; while a reader
// holds it, no other program can lock it for writing, but others can read.
TEST_P(BaseConformanceTest, LockFights) {
  WriteFiles(GetParam().files());
  for (const auto& [name, error] : GetParam().locked) {
    std::unique_ptr<File> tosser =
        DiskFileSystem().Open(dir_.PathOf(name), FileAccess::kReadWrite, FileSharing::kExclusive);
    ASSERT_NE(tosser, nullptr) << name;
    MsgError opened_error = MsgError::kNone;
    EXPECT_EQ(OpenMsgReader(BaseId(), opened_error), nullptr) << name;
    EXPECT_EQ(opened_error, error) << name;
    EXPECT_EQ(OpenMsgWriter(BaseId(), AreaKind::kEchomail, opened_error), nullptr) << name;
  }
  MsgError error = MsgError::kNone;
  std::unique_ptr<MsgReader> reader = OpenMsgReader(BaseId(), error);
  ASSERT_NE(reader, nullptr) << error;
  for (const auto& [name, ignored] :
       GetParam().keeps_locks ? GetParam().locked : decltype(GetParam().locked){}) {
    FileStatus status = FileStatus::kOk;
    EXPECT_EQ(DiskFileSystem().Open(dir_.PathOf(name), FileAccess::kReadWrite,
                                    FileSharing::kExclusive, &status),
              nullptr)
        << name;
    EXPECT_EQ(status, FileStatus::kLocked) << name;
    EXPECT_NE(
        DiskFileSystem().Open(dir_.PathOf(name), FileAccess::kReadOnly, FileSharing::kDenyWrite),
        nullptr)
        << name;
  }
  EXPECT_EQ(ScanBase(BaseId()), (std::vector<std::string>{"First", "Second"}));
}

INSTANTIATE_TEST_SUITE_P(Formats, BaseConformanceTest, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<Format>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace zendra
