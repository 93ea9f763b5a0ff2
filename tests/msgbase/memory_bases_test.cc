// Each format read from bytes in memory through the file system seam: the
// bases are built into a MemoryFileSystem, under names in another case than
// the base ids say, and walked with OpenMsgReader as the scan walks them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "msgbase/fido_msg_format.h"
#include "msgbase/jam_format.h"
#include "msgbase/msg_reader.h"
#include "msgbase/msg_writer.h"
#include "msgbase/smb_format.h"
#include "tests/support/jam_base_builder.h"
#include "tests/support/smb_base_builder.h"
#include "tests/support/squish_fixture.h"
#include "tests/support/temp_dir.h"
#include "util/coding.h"
#include "util/memory_file_system.h"

namespace zendra {
namespace {

using std::string_literals::operator""s;

// One message as the builders and the checks both see it. The Fido, Squish and Jam builders store
// these same values in their own layouts, and Expected gives what has to come back.
struct Message {
  std::string from;
  std::string to;
  std::string subject;
  std::string msgid;              // the MSGID line's value
  std::vector<std::string> body;  // body lines, each stored with a CR
};

// The blank second line of the first message must survive reading, and the third message has no
// body, so its text is the MSGID line alone.
const std::vector<Message> kMessages = {
    {"Ann Smith", "All", "Greetings", "2:5020/1 1", {"Hello there,", "", "a second line."}},
    {"Bob", "Ann Smith", "Re: Greetings", "2:5020/2 2", {"Fine."}},
    {"Carl", "All", "Empty", "2:5020/3 3", {}},
};

// Every body line ends with a CR, the last one too: the first message gives "Hello there,\r\ra
// second line.\r", and an empty body gives an empty string.
std::string Body(const Message& message) {
  std::string text;
  for (const std::string& line : message.body) text += line + '\r';
  return text;
}

// What a reader gives of a message: the fields and every line of its text.
std::vector<std::string> Expected(const Message& message) {
  // The MSGID is expected as a line with its 0x01 in front, right behind the subject, whichever
  // place the format keeps it in.
  std::vector<std::string> shown = {message.from, message.to, message.subject,
                                    "\x01MSGID: " + message.msgid};
  shown.insert(shown.end(), message.body.begin(), message.body.end());
  return shown;
}

void BuildFido(MemoryFileSystem& fs) {
  int number = 1;
  for (const Message& message : kMessages) {
    // The header starts as zero bytes, so a field is ended by the zeros behind its text. Each
    // replace below puts in as many bytes as it takes out, which keeps the header size and the
    // later offsets right.
    std::string bytes(fido_msg::kHeaderSize, '\0');
    bytes.replace(fido_msg::kFromOffset, message.from.size(), message.from);
    bytes.replace(fido_msg::kToOffset, message.to.size(), message.to);
    bytes.replace(fido_msg::kSubjectOffset, message.subject.size(), message.subject);
    // The count 19 is the exact length of the date text; another count would shift the rest of the
    // header.
    bytes.replace(fido_msg::kDateOffset, 19, "01 Jan 99  12:34:56");
    // Low byte first: 5020 is 0x139C and is stored as 9C 13.
    EncodeLE16(&bytes[fido_msg::kOrigNetOffset], 5020);
    EncodeLE16(&bytes[fido_msg::kOrigNodeOffset], 1);
    // This format has no separate place for the MSGID, so it is stored as the first line of the
    // text.
    bytes += "\x01MSGID: " + message.msgid + '\r' + Body(message);
    bytes.push_back('\0');
    // Numbers start at 1 and follow the order of kMessages, the order in which the walk is
    // expected to return them.
    fs.AddFile("/fido/echo/" + std::to_string(number++) + ".msg", bytes);
  }
  // A file in the area that is not a message. The walk must pass over it, or the list read would
  // not match the expected one.
  fs.AddFile("/fido/echo/readme.txt", "no message");
}

void BuildSquish(MemoryFileSystem& fs) {
  test::SquishFixture fixture;
  for (const Message& message : kMessages) {
    test::SquishTestMessage frame;
    frame.from = message.from;
    frame.to = message.to;
    frame.subject = message.subject;
    // The MSGID goes into the frame's control part and not into its text, so the reader has to put
    // it in front of the body lines itself.
    frame.control = test::SquishControl({"MSGID: " + message.msgid});
    // The text is closed with a NUL, also when the body is empty.
    frame.text = Body(message) + '\0';
    fixture.Add(frame);
  }
  // Both images are taken after the last Add, so that data and index describe the same three
  // messages.
  fs.AddFile("/fido/squish/area.sqd", fixture.DataImage());
  fs.AddFile("/fido/squish/area.sqi", fixture.IndexImage());
}

void BuildJam(MemoryFileSystem& fs) {
  test::JamBaseBuilder builder;
  for (const Message& message : kMessages) {
    test::JamTestMessage record;
    record.Add(jam::kSenderName, message.from).Add(jam::kReceiverName, message.to);
    // Jam gets the bare MSGID value, without the 0x01 and the name. Expected still asks for the
    // full line, so the reader must rebuild it.
    record.Add(jam::kMsgId, message.msgid).Add(jam::kSubject, message.subject);
    record.text = Body(message);
    builder.Add(record);
  }
  fs.AddFile("/fido/jam/area.jhr", builder.header);
  fs.AddFile("/fido/jam/area.jdx", builder.index);
  fs.AddFile("/fido/jam/area.jdt", builder.text);
}

// One row of the parameter table: how to build the base, how to name it when opening, and which
// lock must keep a reader out.
struct Format {
  const char* name;
  void (*build)(MemoryFileSystem& fs);
  const char* base_id;      // in another case than the names in memory
  // Null for a format without locks; WriteLockedBaseDoesNotOpen skips such a row and never looks
  // at its locked_error.
  const char* locked_file;  // a file the reader takes a shared lock on
  MsgError locked_error;
};

// The first letter of a base id picks the format and the rest is the path. The Jam id also uses
// backslashes, so "\FIDO\JAM\AREA" has to find "/fido/jam/area.jhr".
const Format kFormats[] = {
    {"Fido", BuildFido, "F/FIDO/ECHO", nullptr, MsgError::kNone},
    {"Squish", BuildSquish, "S/FIDO/SQUISH/AREA", "/fido/squish/area.sqi",
     MsgError::kSquishOpenIndexFile},
    {"Jam", BuildJam, "J\\FIDO\\JAM\\AREA", "/fido/jam/area.jhr", MsgError::kJamOpenHeaderFile},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Format.
// Failure messages then show the name in place of the raw bytes of the struct.
void PrintTo(const Format& format, std::ostream* out) { *out << format.name; }

// The fields and lines of every message that loads.
std::vector<std::vector<std::string>> ReadAll(MsgReader& reader) {
  std::vector<std::vector<std::string>> messages;
  for (reader.Seek(0); reader.Valid(); reader.Next()) {
    // A message that does not load is left out without a failure here; the callers notice it
    // because they compare the whole list or its size.
    if (!reader.Load()) continue;
    std::vector<std::string> shown = {std::string(reader.From()), std::string(reader.To()),
                                      std::string(reader.Subject())};
    std::string line;
    while (reader.NextLine(line)) shown.push_back(line);
    messages.push_back(shown);
  }
  return messages;
}

class MemoryBaseTest : public testing::TestWithParam<Format> {
 protected:
  // The members exist before this body runs, so fs_ is ready to be filled. GoogleTest makes a new
  // fixture for each test, so an appended message is not seen by another test.
  MemoryBaseTest() { GetParam().build(fs_); }
  MemoryFileSystem fs_;
};

TEST_P(MemoryBaseTest, ReaderWalksWhatWasPut) {
  // Starts as an error, so the kNone check below shows that a successful open sets the code
  // itself.
  MsgError error = MsgError::kUnknownBaseKind;
  std::unique_ptr<MsgReader> reader = OpenMsgReader(GetParam().base_id, error, fs_);
  ASSERT_NE(reader, nullptr) << static_cast<int>(error);
  EXPECT_EQ(error, MsgError::kNone);
  std::vector<std::vector<std::string>> expected;
  for (const Message& message : kMessages) expected.push_back(Expected(message));
  EXPECT_EQ(ReadAll(*reader), expected);
  EXPECT_EQ(reader->error(), MsgError::kNone);
  // The disk holds no such base: every byte came through the seam.
  EXPECT_EQ(OpenMsgReader(GetParam().base_id, error), nullptr);
}

TEST_P(MemoryBaseTest, AppendedMessageReadsBack) {
  MsgError error = MsgError::kNone;
  std::unique_ptr<MsgWriter> writer =
      OpenMsgWriter(GetParam().base_id, AreaKind::kEchomail, error, fs_);
  ASSERT_NE(writer, nullptr) << static_cast<int>(error);
  OutgoingMsg message;
  message.from = "Zendra";
  message.to = "All";
  message.subject = "Statistics";
  // The caller passes the MSGID inside the text. It must come back as a line of its own whatever
  // the format does with it in between.
  message.text = "\x01MSGID: 2:5020/9 9\rTop ten\r";
  ASSERT_TRUE(writer->Append(message)) << static_cast<int>(writer->error());
  // The writer is destroyed before the reader opens the base, so the reader meets nothing the
  // writer still holds.
  writer.reset();
  std::unique_ptr<MsgReader> reader = OpenMsgReader(GetParam().base_id, error, fs_);
  ASSERT_NE(reader, nullptr);
  std::vector<std::vector<std::string>> messages = ReadAll(*reader);
  // An assertion and not an expectation, because back() below needs a list that is not empty. The
  // count is 3 built messages plus 1.
  ASSERT_EQ(messages.size(), kMessages.size() + 1);
  EXPECT_EQ(messages.back(), (std::vector<std::string>{"Zendra", "All", "Statistics",
                                                       "\x01MSGID: 2:5020/9 9", "Top ten"}));
}

INSTANTIATE_TEST_SUITE_P(Formats, MemoryBaseTest, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<Format>& info) {
                           // The suffix of the test name. GoogleTest takes letters, digits and
                           // underscores here, so a format name must keep to them.
                           return std::string(info.param.name);
                         });

// The readers that are no MsgBase (Synchronet's SMB, a news spool's group)
// read from memory what they read from the disk.
TEST(MemoryReaderTest, SmbAndNewsSpoolFromMemoryAsFromTheDisk) {
  test::SmbBaseBuilder smb;
  test::SmbTestMessage message;
  message.from = "Ann Smith";
  message.to = "All";
  message.subject = "Greetings";
  message.Add(smb::kFidoMsgId, "2:5020/1 1").Add(smb::kFidoPid, "GED 1.1");
  message.body = "Hello there,\r\na second line.\r\n";
  message.tail = "--- GED\r\n * Origin: home (2:5020/1)\r\n";
  smb.Add(message);
  // The second message repeats the first with another sender, which is enough to tell the two
  // apart.
  message.from = "Bob";
  smb.Add(message);
  const test::SmbBaseBuilder::Images images = smb.Build();
  const std::string article =
      "From: Ivan Petrov <Ivan_Petrov@p1.f2.n5020.z2.fidonet.org>\n"
      "Subject: Kernel\nDate: Sun, 03 Jan 2027 10:00:00 +0300\nX-Comment-To: All\n"
      "X-FTN-MSGID: 2:5020/2.1 1234abcd\n\nHello.\n> quoted\n";

  test::TempDir dir;
  MemoryFileSystem fs;
  // The cast gives both entries the type FileSystem*, which the braced list needs to deduce its
  // element type. The same bytes are then written to memory and to disk.
  for (FileSystem* target : {static_cast<FileSystem*>(&fs), &DiskFileSystem()}) {
    const std::string root = target == &fs ? "/fido" : dir.path();
    target->CreateDirectories(root + "/sbbs");
    target->CreateDirectories(root + "/spool/su/linux");
    // The pairs point at the bytes instead of copying them, so images and article must outlive the
    // loop. Both are const, which gives all pairs one type.
    for (const auto& [name, bytes] :
         {std::pair{"/sbbs/fido_r50.shd", &images.header},
          std::pair{"/sbbs/fido_r50.sid", &images.index},
          std::pair{"/sbbs/fido_r50.sdt", &images.text}, std::pair{"/spool/su/linux/1", &article},
          std::pair{"/spool/su/linux/2", &article}}) {
      std::unique_ptr<File> file = target->Open(root + name, FileAccess::kCreate);
      ASSERT_NE(file, nullptr) << name;
      ASSERT_EQ(file->Write(bytes->data(), bytes->size()), bytes->size());
    }
  }
  // The memory id of the SMB base is in upper case while its files are in lower case. The disk ids
  // keep the case the files were created with, since a disk may tell the two apart.
  for (const auto& [memory_id, disk_id] :
       {std::pair{"B/FIDO/SBBS/FIDO_R50"s, "B" + dir.PathOf("sbbs/fido_r50")},
        std::pair{"N/fido/spool/su/linux"s, "N" + dir.PathOf("spool/su/linux")}}) {
    SCOPED_TRACE(memory_id);
    MsgError error = MsgError::kUnknownBaseKind;
    std::unique_ptr<MsgReader> from_memory = OpenMsgReader(memory_id, error, fs);
    ASSERT_NE(from_memory, nullptr) << static_cast<int>(error);
    std::unique_ptr<MsgReader> from_disk = OpenMsgReader(disk_id, error);
    ASSERT_NE(from_disk, nullptr) << static_cast<int>(error);
    const std::vector<std::vector<std::string>> messages = ReadAll(*from_memory);
    // Without this count two empty lists would pass as equal.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages, ReadAll(*from_disk));
  }
}

// Another holder's write lock on a file of the base keeps the reader out
// (*.MSG areas have no locks).
TEST(MemoryBaseLockTest, WriteLockedBaseDoesNotOpen) {
  for (const Format& format : kFormats) {
    if (format.locked_file == nullptr) continue;
    // A new file system for each format, so no lock or file carries over from the row before.
    MemoryFileSystem fs;
    format.build(fs);
    // This handle stands for another program at work on the base. It must stay open across the
    // first OpenMsgReader call, since the lock lasts as long as the handle.
    std::unique_ptr<File> tosser =
        fs.Open(format.locked_file, FileAccess::kReadWrite, FileSharing::kExclusive);
    ASSERT_NE(tosser, nullptr) << format.name;
    MsgError error = MsgError::kNone;
    EXPECT_EQ(OpenMsgReader(format.base_id, error, fs), nullptr) << format.name;
    EXPECT_EQ(error, format.locked_error) << format.name;
    tosser.reset();
    // With the handle gone the same id opens, which shows that the lock alone was the cause of the
    // refusal.
    EXPECT_NE(OpenMsgReader(format.base_id, error, fs), nullptr) << format.name;
  }
}

}  // namespace
}  // namespace zendra
