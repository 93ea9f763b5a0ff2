// The SMB writer of the tests and the sample system (tests/support/
// smb_base_builder), checked against the bases Synchronet's own library
// wrote from the same messages (tests/data/smb/sbbs_echo, sbbs_other): the
// same bytes where the library stored the texts plainly, and the same
// messages read back where it compressed them.
#include "tests/support/smb_base_builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "msgbase/msg_base.h"
#include "msgbase/msg_reader.h"
#include "msgbase/smb_format.h"
#include "msgbase/smb_reader.h"
#include "tests/support/temp_dir.h"

namespace zendra {
namespace {

const std::string kData = ZENDRA_SOURCE_DIR "/tests/data/smb/";

// One message as it was given to the library. A null pointer means that the message has no such
// field; a null body stands for the long repeated text that Build makes. The zone is in minutes
// east of UTC, so -300 is five hours west.
struct Fido {
  const char* base;
  const char* from;
  const char* to;
  const char* subject;
  uint16_t year, month, day, hour, min, sec;
  int16_t zone;
  FidoAddress sender;
  const char *msgid, *reply, *pid, *tid, *chrs, *seen_by, *path, *body, *tail;
  bool deleted;
};

// The messages the recorded bases were made of, as the tosser imported
// them; the body of sbbs_other's one (stored LZH-compressed) is filled in
// below.
const Fido kMessages[] = {
    {"sbbs_echo",
     "Alice Able",
     "All",
     "Hello SMB",
     2024,
     3,
     1,
     10,
     15,
     30,
     60,
     {2, 5020, 1, 7},
     "2:5020/1.7 0000abcd",
     nullptr,
     "GoldED+ 1.1.5",
     nullptr,
     "CP437 2",
     "5020/1 2",
     "5020/1",
     "First line.\r\nSecond line.",
     "--- GoldED+/LNX 1.1.5\r\n * Origin: Alice's point (2:5020/1.7)",
     false},
    {"sbbs_echo",
     "Bob Baker",
     "Alice Able",
     "Re: Hello SMB",
     2024,
     3,
     2,
     23,
     59,
     59,
     -300,
     {1, 234, 5, 0},
     "1:234/5 12345678",
     "2:5020/1.7 0000abcd",
     nullptr,
     "SBBSecho 3.20",
     "UTF-8 4",
     "234/5 5020/1",
     "234/5",
     "AA> First line.\r\n\r\nGr\xc3\xbc\xc3\x9f"
     "e.",
     "--- SBBSecho\r\n * Origin: Bob's BBS (1:234/5)",
     false},
    {"sbbs_echo",
     "Carl Cyr",
     "All",
     "deleted one",
     2024,
     3,
     3,
     1,
     2,
     3,
     0,
     {3, 633, 1, 0},
     "3:633/1 11111111",
     nullptr,
     nullptr,
     nullptr,
     "ASCII 1",
     nullptr,
     nullptr,
     "Spam.",
     " * Origin: Carl (3:633/1)",
     true},
    {"sbbs_other",
     "Dora Dee",
     "All",
     "Long LZH text",
     2023,
     12,
     31,
     23,
     30,
     0,
     120,
     {2, 240, 2, 0},
     "2:240/2 00000001",
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     "---\r\n * Origin: Dee (2:240/2)",
     false},
};

// Turns the table's messages of one base into a builder, in the order of the table. The caller
// decides whether to take the images in memory or write the files.
test::SmbBaseBuilder Build(std::string_view base) {
  std::string repeated;
  // Forty lines of 43 bytes, 1720 in all, for the message whose body is null.
  for (int i = 0; i < 40; ++i) repeated += "repeated line repeated line repeated line\r\n";
  test::SmbBaseBuilder builder;
  for (size_t n = 0; n < std::size(kMessages); ++n) {
    const Fido& f = kMessages[n];
    // Compares the characters, not the pointers, because base is a string_view.
    if (f.base != base) continue;
    test::SmbTestMessage m;
    m.from = f.from;
    m.to = f.to;
    m.subject = f.subject;
    // The area comes first, then the fields in the order of the list below. Keep that order: the
    // first test compares the bytes with those the library wrote.
    m.Add(smb::kFidoArea, f.base);
    const std::pair<uint16_t, const char*> fields[] = {
        {smb::kFidoMsgId, f.msgid}, {smb::kFidoReplyId, f.reply}, {smb::kFidoPid, f.pid},
        {smb::kFidoTid, f.tid},     {smb::kFidoCharset, f.chrs},  {smb::kFidoSeenBy, f.seen_by},
        {smb::kFidoPath, f.path}};
    for (const auto& [type, value] : fields) {
      // An absent field is left out altogether, which is not the same as a field with an empty
      // value.
      if (value != nullptr) m.Add(type, value);
    }
    m.sender = f.sender;
    m.body = f.body != nullptr ? f.body : repeated;
    m.tail = f.tail;
    m.year = f.year;
    m.month = f.month;
    m.day = f.day;
    m.hour = f.hour;
    m.min = f.min;
    m.sec = f.sec;
    m.zone = f.zone;
    // The import time follows from the place in the whole table, skipped messages included. The
    // three messages of sbbs_echo get 1710000000 to 1710000002 and the one of sbbs_other
    // 1710000003.
    m.imported = 1710000000 + static_cast<uint32_t>(n);
    // UTF-8 messages carry a flag in the header besides their charset field. Of the four only Bob
    // Baker's has it.
    if (f.chrs != nullptr && std::string_view(f.chrs).starts_with("UTF-8")) {
      m.aux_attr = smb::kAuxHeaderFieldsUtf8;
    }
    if (f.deleted) m.attr = smb::kAttrDeleted;
    builder.Add(m);
  }
  return builder;
}

TEST(SmbBaseBuilderTest, WritesTheBytesOfTheLibrary) {
  const test::SmbBaseBuilder::Images images = Build("sbbs_echo").Build();
  EXPECT_EQ(images.header, test::ReadTestFile(kData + "sbbs_echo.shd"));
  EXPECT_EQ(images.index, test::ReadTestFile(kData + "sbbs_echo.sid"));
  EXPECT_EQ(images.text, test::ReadTestFile(kData + "sbbs_echo.sdt"));
  // The allocation maps as the library keeps them: the second header takes
  // two blocks.
  EXPECT_EQ(images.header_map, std::string("\1\1\1\1"));
  // The length 6 has to be given. Made from the literal alone, the string would end at the first
  // zero byte and hold one byte.
  EXPECT_EQ(images.text_map, std::string("\1\0\1\0\1\0", 6));
}

// Everything the reader gives of every message, one text per message.
std::vector<std::string> ReadAll(const std::string& path) {
  MsgError error = MsgError::kNone;
  std::unique_ptr<MsgReader> reader = OpenMsgReader(std::string(1, kSmbLetter) + path, error);
  // An ASSERT cannot be used in a function that returns a value, so the failure is noted here and
  // the null reader is handled by the return below.
  EXPECT_NE(reader, nullptr) << MsgErrorReason(error);
  std::vector<std::string> messages;
  if (reader == nullptr) return messages;
  for (reader->Seek(0); reader->Valid(); reader->Next()) {
    EXPECT_TRUE(reader->Load());
    MsgDateTime written;
    MsgDateTime arrived;
    reader->Dates(written, arrived);
    FidoAddress from;
    FidoAddress to;
    reader->Addresses(from, to);
    // The first line holds number, from, to, subject, both dates in seconds and the sender's
    // address, with bars between them; the lines of the text follow. The recipient's address is
    // read but not compared.
    std::string text = std::to_string(reader->Number()) + "|" + std::string(reader->From()) + "|" +
                       std::string(reader->To()) + "|" + std::string(reader->Subject()) + "|" +
                       std::to_string(DateTimeToUnix(written)) + "|" +
                       std::to_string(DateTimeToUnix(arrived)) + "|" + AddressText(from) + "\n";
    std::string line;
    while (reader->NextLine(line)) text += line + "\n";
    messages.push_back(text);
  }
  // A damaged message would leave its error behind even if the walk went on after it.
  EXPECT_EQ(reader->error(), MsgError::kNone);
  return messages;
}

TEST(SmbBaseBuilderTest, BasesReadBackLikeTheLibrarys) {
  test::TempDir dir;
  for (const char* base : {"sbbs_echo", "sbbs_other"}) {
    SCOPED_TRACE(base);
    // Here the messages are compared and not the files, since the library compressed the text of
    // sbbs_other and the bytes need not agree.
    ASSERT_TRUE(Build(base).Write(dir.PathOf(std::string("subs/") + base)));
    const std::vector<std::string> recorded = ReadAll(kData + base);
    // Two readers that both fail would give equal, empty lists; this keeps such a pair from
    // passing.
    EXPECT_FALSE(recorded.empty());
    EXPECT_EQ(ReadAll(dir.PathOf(std::string("subs/") + base)), recorded);
  }
}

TEST(SmbBaseBuilderTest, OlderWrittenDatesAreUnixSeconds) {
  test::TempDir dir;
  test::SmbBaseBuilder builder;
  test::SmbTestMessage m;
  m.from = "Old Timer";
  // Set instead of the separate date fields, this makes the builder store the date as seconds
  // since 1970.
  m.legacy_written = 1709288130;  // 2024-03-01 10:15:30 UTC
  m.zone = 60;
  m.body = "Text.";
  builder.Add(m);
  ASSERT_TRUE(builder.Write(dir.PathOf("old")));
  // The zone is a setting outside the reader and has to be there before the base is read. It is
  // taken back right after the reading, ahead of the ASSERT that could leave the test early.
  SetSmbLegacyZone(60);
  const std::vector<std::string> messages = ReadAll(dir.PathOf("old"));
  SetSmbLegacyZone(std::nullopt);
  ASSERT_EQ(messages.size(), 1u);
  MsgDateTime written;
  // The seconds are UTC, and the date shown is the local one: 10:15:30 plus the 60 minutes of the
  // zone is 11:15:30.
  UnixToDateTime(1709288130 + 3600, written);
  // Only the first line is compared. Recipient, subject and address were never set and stay empty,
  // and the arrival without an import time is 0: "1|Old Timer|||", the date, then "|0|".
  EXPECT_EQ(messages[0].substr(0, messages[0].find('\n')),
            "1|Old Timer|||" + std::to_string(DateTimeToUnix(written)) + "|0|");
}

}  // namespace
}  // namespace zendra
