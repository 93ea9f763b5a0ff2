/*
 * These tests run the JAM message base over real files in a temporary directory. Read tests lay
 * out header, index and text images with a builder, damage or cut them where a case asks for it,
 * and then open them through OpenMsgBase, OpenMsgReader or JamBase itself. Write tests go the
 * other way: JamBase stores messages, and the bytes on disk and a second opening are checked. A
 * walk is Seek(0), then SeekNext while HasCurrent, and a message has to be opened before its
 * names, text or addresses are read. The clock and the MSGID serial are global state, so they are
 * reset wherever two results have to match.
 */
#include "msgbase/jam_base.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "msgbase/jam_format.h"
#include "msgbase/msg_base.h"
#include "msgbase/msg_date_time.h"
#include "msgbase/msg_reader.h"
#include "msgbase/text_lines.h"
#include "tests/support/base_check.h"
#include "tests/support/jam_base_builder.h"
#include "tests/support/temp_dir.h"
#include "util/clock.h"
#include "util/file_system.h"

namespace zendra {
namespace {

using test::JamBaseBuilder;
using test::JamTestMessage;
using test::ReadTestFile;
using test::TempDir;

// The whole text of the open message.
std::string TextOf(MsgBase& base) {
  // The buffer is sized from GetTextSize and then cut to what ReadBlock really returned, so a
  // short read shows up as a shorter string and not as trailing zero bytes. The position is set to
  // 0 before the read, since earlier calls may have moved it, and again afterwards so that the
  // caller can start reading from the top.
  std::string text(base.GetTextSize(), '\0');
  base.SetTextPos(0);
  text.resize(base.ReadBlock(text.data(), text.size()));
  base.SetTextPos(0);
  return text;
}

// Collects the numbers a forward walk visits without opening any message. The walk ends with no
// current message, so a caller that wants to open one must call Seek again first.
std::vector<int32_t> WalkNumbers(MsgBase& base) {
  std::vector<int32_t> numbers;
  for (base.Seek(0); base.HasCurrent(); base.SeekNext()) numbers.push_back(base.GetCurrent());
  return numbers;
}

// Builds a message with names and a subject but no origin address. Without an origin no MSGID line
// is put into the text, so what is read back equals the text given here.
JamTestMessage Simple(std::string_view from, std::string_view text) {
  JamTestMessage message;
  message.Add(jam::kSenderName, from).Add(jam::kReceiverName, "All").Add(jam::kSubject, "Hi");
  message.text = std::string(text);
  return message;
}

// Fixture for the tests on disk. GoogleTest makes a new object for each test, so the tests do not
// share a directory, and file names such as "area" can be used again.
class JamBaseTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fixed time and a restarted serial make generated MSGID serials repeatable, so that the
    // expected texts can spell them out, as with ace7ac8a below.
    SetClockForTest(LocalTime{2024, 5, 6, 7, 8, 9, 10});
    ResetMsgIdSerialForTest();
  }
  // The test clock outlives the fixture object, so it is taken back here; otherwise later tests in
  // the same process would still see the fixed time.
  void TearDown() override { SetClockForTest(std::nullopt); }

  // Writes the builder's base as <dir>/area and opens it.
  std::unique_ptr<MsgBase> OpenBuilt(const JamBaseBuilder& builder) {
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns one. A failure therefore goes on to the return, and the caller has to
    // check the pointer before using it.
    EXPECT_TRUE(builder.Write(Area()));
    std::unique_ptr<MsgBase> base;
    MsgError error = MsgError::kNone;
    // The leading letter of the id selects the JAM format, and the rest is the path of the base
    // without an extension.
    EXPECT_TRUE(OpenMsgBase("J" + Area(), base, BaseAccess::kReadOnly, &error)) << error;
    return base;
  }
  // Opens a base with one message and that message.
  std::unique_ptr<MsgBase> OpenOne(const JamTestMessage& message) {
    JamBaseBuilder builder;
    builder.Add(message);
    std::unique_ptr<MsgBase> base = OpenBuilt(builder);
    // OpenBuilt may have failed and returned null. The failure is already recorded then, and the
    // null goes on to the caller's ASSERT_TRUE.
    if (base) {
      base->Seek(0);
      EXPECT_TRUE(base->OpenMsg()) << std::hex << base->GetError();
    }
    return base;
  }
  // The path has no extension: the base adds its own for the header, index and text files.
  std::string Area() const { return dir_.PathOf("area"); }

  // Belongs to the fixture, so the directory outlives the bases that a test body holds in local
  // variables.
  TempDir dir_;
};

TEST_F(JamBaseTest, NumberingSkipsDeletedRecords) {
  // A message's number is the base's first number plus the position of its index record. The
  // deleted record in the middle keeps its place: the records are 1, 2 and 3, and the walk gives 1
  // and 3.
  JamBaseBuilder builder(1);
  builder.Add(Simple("One", "1\r"));
  builder.AddDeleted();
  builder.Add(Simple("Three", "3\r"));
  std::unique_ptr<MsgBase> base = OpenBuilt(builder);
  ASSERT_TRUE(base);
  // The high number is one past the last record, 1 + 3 = 4, and counts the deleted one. The
  // message count leaves it out and is 2.
  EXPECT_EQ(base->GetHighMsgNum(), 4);
  EXPECT_EQ(base->GetMsgCount(), 2u);
  EXPECT_EQ(WalkNumbers(*base), (std::vector<int32_t>{1, 3}));
  EXPECT_TRUE(base->MsgExists(1));
  EXPECT_FALSE(base->MsgExists(2));
  EXPECT_TRUE(base->MsgExists(3));
  EXPECT_FALSE(base->MsgExists(4));
  EXPECT_FALSE(base->MsgExists(0));
  // Seeking a number that has no message lands on the next higher one, here 3.
  base->Seek(2);
  EXPECT_EQ(base->GetCurrent(), 3);
  ASSERT_TRUE(base->OpenMsg());
  EXPECT_EQ(base->GetFrom(), "Three");
  base->SeekPrev();
  EXPECT_EQ(base->GetCurrent(), 1);
  // Stepping back from the first message leaves no current message and does not stay on 1.
  base->SeekPrev();
  EXPECT_FALSE(base->HasCurrent());
  // Opening a deleted number fails alone.
  base->SetCurrentForTest(2);
  EXPECT_FALSE(base->OpenMsg());
  EXPECT_EQ(base->GetError(), MsgError::kJamBadHeaderOffset);
  // After a failed open there is nothing to close, although message 3 had been opened earlier.
  EXPECT_FALSE(base->CloseMsg());
}

TEST_F(JamBaseTest, NumberingFromBaseMsgNum) {
  // The high number follows from the numbers in use: two messages from 1000 take 1000 and 1001,
  // which makes it 1002. It is the number the next new message would get.
  struct {
    uint32_t base_msg_num;
    std::vector<int32_t> numbers;
    int32_t high;
  } cases[] = {
      {1000, {1000, 1001}, 1002},
      // Number 0 is "no message", so a base numbered from 0 reads from 1.
      {0, {1, 2}, 3},
  };
  for (const auto& c : cases) {
    JamBaseBuilder builder(c.base_msg_num);
    builder.Add(Simple("A", "a\r"));
    builder.Add(Simple("B", "b\r"));
    std::unique_ptr<MsgBase> base = OpenBuilt(builder);
    ASSERT_TRUE(base);
    EXPECT_EQ(WalkNumbers(*base), c.numbers) << c.base_msg_num;
    EXPECT_EQ(base->GetHighMsgNum(), c.high) << c.base_msg_num;
  }
}

TEST_F(JamBaseTest, SubfieldsBecomeLinesAroundTheText) {
  // The subfields are stored in mixed order on purpose. Kludge lines come before the text in
  // stored order. Via, SEEN-BY and PATH lines follow the text, grouped by kind, so the second
  // SEEN-BY stands before PATH although it is stored after it. Names, subject, origin address and
  // the time zone subfield make no lines of their own.
  JamTestMessage message;
  message.Add(jam::kFlags, "DIR")
      .Add(jam::kSenderName, "Joe Sender")
      .Add(jam::kMsgId, "2:345/6 1a2b3c4d")
      .Add(jam::kTrace, "2:345/6 @20240506.070809 tosser")
      .Add(jam::kSeenBy, "345/6 7")
      .Add(jam::kFtsKludge, "TZUTC: 0100")
      .Add(jam::kReceiverName, "All")
      .Add(jam::kPath, "345/6")
      .Add(jam::kSeenBy, "346/1")
      .Add(jam::kSubject, "Greetings")
      .Add(jam::kReplyId, "2:345/1 00000001")
      .Add(jam::kPid, "x")
      .Add(jam::kOrigAddress, "2:345/6")
      .Add(jam::kTzUtcInfo, "0100");
  message.text = "Hello\rWorld\r";
  std::unique_ptr<MsgBase> base = OpenOne(message);
  ASSERT_TRUE(base);
  // FLAGS is written with the octal \001 because a hex escape takes in all hex digits that follow:
  // "\x01F" would be the single byte 0x1F. Octal escapes end after three digits. The other names
  // start with a letter that is no hex digit, so \x01 works there.
  const std::string expected =
      "\001FLAGS: DIR\r"
      "\x01MSGID: 2:345/6 1a2b3c4d\r"
      "\x01TZUTC: 0100\r"
      "\x01REPLY: 2:345/1 00000001\r"
      "\x01PID: x\r"
      "Hello\rWorld\r"
      "\x01Via 2:345/6 @20240506.070809 tosser\r"
      "SEEN-BY: 345/6 7\r"
      "SEEN-BY: 346/1\r"
      "\x01PATH: 345/6\r";
  EXPECT_EQ(TextOf(*base), expected);
  EXPECT_EQ(base->GetTextSize(), expected.size());
  EXPECT_EQ(base->GetTextPos(), 0u);
  EXPECT_EQ(base->GetFrom(), "Joe Sender");
  EXPECT_EQ(base->GetTo(), "All");
  EXPECT_EQ(base->GetSubject(), "Greetings");
  FidoAddress from;
  base->GetFromAddress(from);
  EXPECT_EQ(from, (FidoAddress{2, 345, 6, 0}));
  EXPECT_TRUE(base->EndOfText());

  // The header alone: the leading lines, no text and no trailing lines.
  ASSERT_TRUE(base->OpenMsgHeader());
  EXPECT_EQ(TextOf(*base),
            "\001FLAGS: DIR\r\x01MSGID: 2:345/6 1a2b3c4d\r\x01TZUTC: 0100\r"
            "\x01REPLY: 2:345/1 00000001\r\x01PID: x\r");
  EXPECT_EQ(base->GetFrom(), "Joe Sender");
}

TEST_F(JamBaseTest, MsgIdCarriesTheOriginAddress) {
  // An origin address with a zone replaces the address in the MSGID line and keeps its serial:
  // 2:345/7 with "2:345/6 1a2b3c4d" gives "2:345/7 1a2b3c4d". If there is no MSGID line, one is
  // made with a generated serial, and its place depends on the lines around it. An origin without
  // a zone changes nothing.
  struct {
    const char* name;
    std::vector<std::pair<uint16_t, std::string>> subfields;
    const char* text;
    const char* expected;
    FidoAddress from;
  } cases[] = {
      {"rewritten from the origin subfield",
       {{jam::kOrigAddress, "2:345/7"},
        {jam::kMsgId, "2:345/6 1a2b3c4d"},
        {jam::kPid, "x"},
        {jam::kSeenBy, "345/6"},
        {jam::kPath, "345/6"}},
       "Hello\r",
       "\x01MSGID: 2:345/7 1a2b3c4d\r\x01PID: x\rHello\rSEEN-BY: 345/6\r\x01PATH: 345/6\r",
       {2, 345, 7, 0}},
      {"inserted before the text behind other kludges",
       {{jam::kOrigAddress, "2:345/6.1"}, {jam::kPid, "x"}},
       "Hello\r",
       "\x01PID: x\r\x01MSGID: 2:345/6.1 ace7ac8a\rHello\r",
       {2, 345, 6, 1}},
      {"inserted before the first SEEN-BY behind the Via lines",
       {{jam::kOrigAddress, "2:345/6"}, {jam::kTrace, "v"}, {jam::kSeenBy, "345/6"}},
       "Hello\r",
       "Hello\r\x01Via v\r\x01MSGID: 2:345/6 ace7ac8a\rSEEN-BY: 345/6\r",
       {2, 345, 6, 0}},
      {"appended when no kludge line comes first",
       {{jam::kOrigAddress, "2:345/6"}},
       "Hello\r",
       "Hello\r\x01MSGID: 2:345/6 ace7ac8a\r",
       {2, 345, 6, 0}},
      {"left alone without an origin zone",
       {{jam::kOrigAddress, "345/6"}, {jam::kMsgId, "2:345/9 1a2b3c4d"}},
       "Hello\r",
       "\x01MSGID: 2:345/9 1a2b3c4d\rHello\r",
       {2, 345, 9, 0}},
  };
  for (const auto& c : cases) {
    // SetUp resets the serial just once per test. Without a reset for each case the second and
    // third generated lines would get later serials than ace7ac8a.
    ResetMsgIdSerialForTest();
    JamTestMessage message;
    message.subfields = c.subfields;
    message.text = c.text;
    std::unique_ptr<MsgBase> base = OpenOne(message);
    ASSERT_TRUE(base) << c.name;
    EXPECT_EQ(TextOf(*base), c.expected) << c.name;
    FidoAddress from;
    base->GetFromAddress(from);
    EXPECT_EQ(from, c.from) << c.name;
    // Filled with nines so that the check proves GetToAddress clears its argument. A default
    // address would pass even if the call left it untouched.
    FidoAddress to{9, 9, 9, 9};
    base->GetToAddress(to);
    EXPECT_EQ(to, FidoAddress{}) << c.name;
  }
}

// The addresses and MSGID line starts a base's messages share are kept
// from message to message: each message still gets its own, also where two
// are kept in the same place.
TEST_F(JamBaseTest, MessagesOfAlternatingOriginsKeepTheirOwn) {
  // The order of the messages matters. 2:345/7 comes back after other origins have been read, once
  // directly after 2:345/301 has pushed it out of its slot, so a stale entry would show as a wrong
  // address or MSGID line. A MSGID such as "x 2" has no valid address, yet its first word is
  // replaced and the serial kept, giving "2:345/8 2".
  const struct {
    std::vector<std::pair<uint16_t, std::string>> subfields;
    const char* first_line;
    FidoAddress from;
    FidoAddress to;
  } messages[] = {
      {{{jam::kOrigAddress, "2:345/7"}, {jam::kMsgId, "2:345/6 1"}}, "\x01MSGID: 2:345/7 1",
       {2, 345, 7, 0}, {}},
      {{{jam::kOrigAddress, "2:345/8"}, {jam::kDestAddress, "2:5020/1"}, {jam::kMsgId, "x 2"}},
       "\x01MSGID: 2:345/8 2", {2, 345, 8, 0}, {}},
      {{{jam::kOrigAddress, "2:345/7"}, {jam::kMsgId, "2:345/7 3"}}, "\x01MSGID: 2:345/7 3",
       {2, 345, 7, 0}, {}},
      // A second address subfield reads onto the first.
      {{{jam::kOrigAddress, "2:345/7"}, {jam::kOrigAddress, ".5"}, {jam::kMsgId, "x 4"}},
       "\x01MSGID: 2:345/7.5 4", {2, 345, 7, 5}, {}},
      // Without a zone the origin leaves the MSGID line alone.
      {{{jam::kOrigAddress, ".5"}, {jam::kMsgId, "2:345/9 5"}}, "\x01MSGID: 2:345/9 5",
       {2, 345, 9, 0}, {}},
      {{{jam::kOrigAddress, "2:345/8"}, {jam::kDestAddress, "2:5020/1.1"}, {jam::kMsgId, "x 6"}},
       "\x01MSGID: 2:345/8 6", {2, 345, 8, 0}, {}},
      // 2:345/301 takes the address text slot of 2:345/7, 2:345/1891 the
      // MSGID line slot of 2:345/7.
      {{{jam::kOrigAddress, "2:345/301"}, {jam::kMsgId, "x 7"}}, "\x01MSGID: 2:345/301 7",
       {2, 345, 301, 0}, {}},
      {{{jam::kOrigAddress, "2:345/7"}, {jam::kMsgId, "x 8"}}, "\x01MSGID: 2:345/7 8",
       {2, 345, 7, 0}, {}},
      {{{jam::kOrigAddress, "2:345/1891"}, {jam::kMsgId, "x 9"}}, "\x01MSGID: 2:345/1891 9",
       {2, 345, 1891, 0}, {}},
  };
  JamBaseBuilder builder;
  for (const auto& m : messages) {
    JamTestMessage message = Simple("Sender", "Hello\r");
    for (const auto& [id, data] : m.subfields) message.Add(id, data);
    builder.Add(message);
  }
  std::unique_ptr<MsgBase> base = OpenBuilt(builder);
  ASSERT_TRUE(base);
  size_t i = 0;
  for (base->Seek(0); base->HasCurrent(); base->SeekNext(), ++i) {
    // Checked before messages[i] is read, so a walk that returns too many messages fails here and
    // does not index past the table.
    ASSERT_LT(i, std::size(messages));
    ASSERT_TRUE(base->OpenMsg()) << i;
    const std::string text = TextOf(*base);
    // Only the first line is compared. If the text had no line end, find would return npos and
    // substr would take the whole text, so the comparison is still well defined.
    EXPECT_EQ(text.substr(0, text.find('\r')), messages[i].first_line) << i;
    FidoAddress from;
    FidoAddress to;
    base->GetFromAddress(from);
    base->GetToAddress(to);  // echomail: no receiver's address
    EXPECT_EQ(from, messages[i].from) << i;
    EXPECT_EQ(to, messages[i].to) << i;
  }
  // Catches a walk that stops early, which the checks inside the loop cannot notice.
  EXPECT_EQ(i, std::size(messages));
}

// The scan reads the trail lines (Via, SEEN-BY, PATH) in place; its lines
// and sizes are those of the text stream, also where a subfield text holds
// a line end, where the stored text has no end of its own, and beyond 255
// bytes.
TEST_F(JamBaseTest, TrailLinesReadInPlaceAreThoseOfTheStream) {
  // 6 + 300 + 6 = 312 bytes, so the data alone is already longer than 255 bytes before the
  // "SEEN-BY: " prefix is added.
  const std::string long_seen_by = "5020/1" + std::string(300, ' ') + "5020/2";
  // The rows cover a plain trail, stored text without a final line end, no stored text at all, a
  // subfield whose text holds a line end and so makes two lines, overlong and empty subfields, and
  // line feeds next to carriage returns.
  const struct {
    const char* text;
    std::vector<std::pair<uint16_t, std::string>> trail;
  } messages[] = {
      {"Hello\r", {{jam::kSeenBy, "5020/1 2"}, {jam::kPath, "5020/1"}, {jam::kTrace, "v 1"}}},
      {"No end", {{jam::kSeenBy, "5020/1"}, {jam::kPath, "5020/1"}}},
      {"", {{jam::kSeenBy, "5020/1"}}},
      {"Two\r", {{jam::kSeenBy, "5020/1\r> quoted"}, {jam::kPath, "5020/1"}}},
      {"Long\r", {{jam::kSeenBy, long_seen_by}, {jam::kSeenBy, ">"}, {jam::kPath, ""}}},
      {"CR LF\r\n", {{jam::kPath, "5020/1\n"}}},
  };
  JamBaseBuilder builder;
  for (const auto& m : messages) {
    JamTestMessage message = Simple("Sender", m.text);
    // The MSGID already names the origin and has a serial, so none has to be generated. That keeps
    // both passes below equal without resetting the serial counter.
    message.Add(jam::kOrigAddress, "2:5020/1").Add(jam::kMsgId, "2:5020/1 1");
    for (const auto& [id, data] : m.trail) message.Add(id, data);
    builder.Add(message);
  }
  std::unique_ptr<MsgBase> base = OpenBuilt(builder);
  ASSERT_TRUE(base);
  // One string for each message from the stream pass: its lines, each followed by "/", and then
  // the text size. The reader pass builds the same form, so a line split, joined or lost changes
  // the string.
  std::vector<std::string> streamed;
  for (base->Seek(0); base->HasCurrent(); base->SeekNext()) {
    ASSERT_TRUE(base->OpenMsg());
    std::string shown;
    std::string line;
    base->SetTextPos(0);
    while (!base->EndOfText()) {
      base->ReadLine(line);
      shown += line + "/";
    }
    streamed.push_back(shown + std::to_string(base->GetTextSize()));
  }
  // The base is closed before the reader opens the same files, so the second pass starts from what
  // is on disk.
  base.reset();
  MsgError error = MsgError::kNone;
  std::unique_ptr<MsgReader> reader = OpenMsgReader("J" + Area(), error);
  ASSERT_NE(reader, nullptr);
  size_t i = 0;
  for (reader->Seek(0); reader->Valid(); reader->Next(), ++i) {
    ASSERT_TRUE(reader->Load());
    ASSERT_LT(i, streamed.size());
    std::string walked;
    reader->ForEachLine([&walked](std::string_view line) { walked += std::string(line) + "/"; });
    EXPECT_EQ(walked + std::to_string(reader->TextSize()), streamed[i]) << "ForEachLine " << i;
    // NextLine runs after ForEachLine on the same loaded message and still has to give all lines
    // from the first one: the walk above must not move NextLine's position.
    std::string shown;
    std::string line;
    while (reader->NextLine(line)) shown += line + "/";
    EXPECT_EQ(shown + std::to_string(reader->TextSize()), streamed[i]) << "NextLine " << i;
  }
  EXPECT_EQ(i, std::size(messages));
}

// What the scan reads of messages made of every kind of subfield, in any
// order, with texts that hold line ends, zero bytes, quote marks and more
// than 255 bytes, is what the text stream shows: the same lines, size,
// names, subject and addresses.
TEST_F(JamBaseTest, ReadingInPlaceShowsWhatTheStreamShows) {
  // Kinds are drawn evenly and may repeat, so a message can hold two subjects or several origins,
  // or lack them altogether.
  const uint16_t kinds[] = {
      jam::kOrigAddress, jam::kDestAddress, jam::kSenderName, jam::kReceiverName, jam::kSubject,
      jam::kMsgId,       jam::kReplyId,     jam::kPid,        jam::kTrace,        jam::kFtsKludge,
      jam::kSeenBy,      jam::kPath,        jam::kFlags,      jam::kEnclosedFile, 77};
  const std::vector<std::string> addresses = {"2:5020/1", "2:5020/1.5",       ".5",        "345/6",
                                              "",         "2:5020/1@fidonet", "2:5020/1.0"};
  const std::vector<std::string> msgids = {"2:5020/1 abcd",
                                           "2:5020/1.5 abcd",
                                           "2:5020/1.0 abcd",
                                           "2:5020/10 abcd",
                                           "2:5020/1 ab cd",
                                           "2:5020/1  ab",
                                           "2:5020/1\tab",
                                           "x 1",
                                           "",
                                           "2:5020/1"};
  const std::vector<std::string> kludges = {"TZUTC: 0300",      "MSGID: 2:5020/1 77",
                                            "MSGID:2:5020/1 x", "MSGID: 2:5020/1.5 78",
                                            "CHRS: CP866 2",    "INTL 2:1/2 2:3/4"};
  const std::vector<std::string> atoms = {"word",
                                          " ",
                                          ">",
                                          "\r",
                                          "\n",
                                          "\r\n",
                                          std::string(1, '\0'),
                                          " > quoted",
                                          std::string(120, 'x'),
                                          "\t"};
  // The fixed seed makes a failing message number come back on the next run. Each draw moves the
  // generator on, so adding, removing or reordering a draw changes all messages after it. The
  // distributions may give other values with another standard library.
  std::mt19937 random(20261216);
  auto pick = [&random](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
  };
  // Draws 0 to 99 and compares, so chance(20) holds for the values 0 to 19.
  auto chance = [&random](int percent) {
    return std::uniform_int_distribution<int>(0, 99)(random) < percent;
  };
  // Mostly plain texts; some of the odd atoms in some.
  auto text_of = [&](size_t most_atoms) {
    std::string text;
    const size_t atoms_in = std::uniform_int_distribution<size_t>(0, most_atoms)(random);
    for (size_t i = 0; i < atoms_in; ++i) {
      // About seven in ten pieces get a "5020/" in front, which makes the text look like the
      // address lists of SEEN-BY and PATH lines. The others are bare atoms, so a text can start
      // with a line end, a zero byte or a quote mark.
      text += chance(70) ? std::string("5020/") + pick(atoms) : pick(atoms);
    }
    return text;
  };
  JamBaseBuilder builder;
  constexpr int kMessages = 3000;
  for (int m = 0; m < kMessages; ++m) {
    JamTestMessage message;
    // Zero is possible, so messages without any subfield, and thus without names or subject, are
    // covered too.
    const size_t count = std::uniform_int_distribution<size_t>(0, 14)(random);
    for (size_t i = 0; i < count; ++i) {
      const uint16_t kind =
          kinds[std::uniform_int_distribution<size_t>(0, std::size(kinds) - 1)(random)];
      std::string data;
      // Addresses come from their list in all cases, MSGIDs in 80 of 100 and kludges in 60. When
      // the chance fails, the branch falls through to the random text, so these kinds also meet
      // data that does not parse.
      if (kind == jam::kOrigAddress || kind == jam::kDestAddress) {
        data = pick(addresses);
      } else if (kind == jam::kMsgId && chance(80)) {
        data = pick(msgids);
      } else if (kind == jam::kFtsKludge && chance(60)) {
        data = pick(kludges);
      } else {
        // Three atoms can already pass 255 bytes: three times "5020/" and 120 letters is 375. The
        // rarer limit of eight gives longer texts with more line ends.
        data = text_of(chance(90) ? 3 : 8);
      }
      message.Add(kind, data);
    }
    message.attribute = chance(20) ? jam::kAttrFileAttach : 0;
    // One message gets a text of more than 65535 bytes, so sizes and positions that do not fit in
    // 16 bits are tested as well.
    message.text = m == 7 ? std::string(70000, 'b') + "\r" : text_of(20);
    // chance stands first so that a number is drawn for empty texts too. An empty text stays
    // empty.
    if (chance(80) && !message.text.empty()) message.text += "\r";
    builder.Add(message);
  }
  std::unique_ptr<MsgBase> base = OpenBuilt(builder);
  ASSERT_TRUE(base);
  std::vector<std::string> streamed;
  // Messages with an origin but no MSGID get a generated serial when they are opened. Both passes
  // start from the same counter and visit the messages in the same order, so the serials agree;
  // the reset before the reader pass is needed for the same reason.
  ResetMsgIdSerialForTest();
  for (base->Seek(0); base->HasCurrent(); base->SeekNext()) {
    ASSERT_TRUE(base->OpenMsg());
    // The fields and separators here must stay the same as in the reader pass, as the two strings
    // are compared whole.
    std::string shown = base->GetFrom() + "|" + base->GetTo() + "|" + base->GetSubject() + "|";
    FidoAddress from;
    FidoAddress to;
    base->GetAddresses(from, to);
    shown +=
        AddrToStr(from) + "|" + AddrToStr(to) + "|" + std::to_string(base->GetTextSize()) + "|";
    std::string line;
    base->SetTextPos(0);
    while (!base->EndOfText()) {
      base->ReadLine(line);
      shown += line + "/";
    }
    streamed.push_back(shown);
  }
  base.reset();
  // The reader pass indexes streamed by message, so a short first pass has to end the test before
  // it starts.
  ASSERT_EQ(streamed.size(), static_cast<size_t>(kMessages));
  MsgError error = MsgError::kNone;
  std::unique_ptr<MsgReader> reader = OpenMsgReader("J" + Area(), error);
  ASSERT_NE(reader, nullptr);
  ResetMsgIdSerialForTest();
  size_t i = 0;
  // Counts the pieces for which the reader reports line ends. CheckKnownLineEnds can also pass
  // when nothing is reported, so the test demands more than 3000 / 4 = 750 such pieces at the end
  // to prove that the check had something to compare.
  size_t pieces_with_known_ends = 0;
  for (reader->Seek(0); reader->Valid(); reader->Next(), ++i) {
    ASSERT_TRUE(reader->Load());
    ASSERT_LT(i, streamed.size());
    std::string shown = std::string(reader->From()) + "|" + std::string(reader->To()) + "|" +
                        std::string(reader->Subject()) + "|";
    FidoAddress from;
    FidoAddress to;
    reader->Addresses(from, to);
    shown += AddrToStr(from) + "|" + AddrToStr(to) + "|" + std::to_string(reader->TextSize()) + "|";
    reader->ForEachLine([&shown](std::string_view line) { shown += std::string(line) + "/"; });
    EXPECT_EQ(shown, streamed[i]) << "message " << i;
    // Line ends the reader tells are where a walk finds them.
    const TextLines& text = reader->text_lines();
    EXPECT_EQ(test::CheckKnownLineEnds(text), "") << "message " << i;
    for (size_t piece = 0; piece < TextLines::kMaxPieces; ++piece) {
      if (!text.known_line_ends(piece).empty()) ++pieces_with_known_ends;
    }
  }
  EXPECT_EQ(i, static_cast<size_t>(kMessages));
  EXPECT_GT(pieces_with_known_ends, static_cast<size_t>(kMessages / 4));
}

// Names read in place stay the message's own when one of them is set.
TEST_F(JamBaseTest, NamesReadInPlaceKeepWhenOneIsSet) {
  std::unique_ptr<MsgBase> base = OpenOne(Simple("Sender", "Hello\r"));
  ASSERT_TRUE(base);
  // OpenOne has already opened the message in the default mode. The second OpenMsg reads it again
  // with the names left in place.
  base->KeepTextInPlace(true);
  ASSERT_TRUE(base->OpenMsg());
  EXPECT_EQ(base->FromView(), "Sender");
  // Setting one name must not disturb the others: the sender, already looked at as a view, and the
  // subject, not yet asked for, both have to keep their values from the file.
  base->SetTo("Other");
  EXPECT_EQ(base->GetFrom(), "Sender");
  EXPECT_EQ(base->GetTo(), "Other");
  EXPECT_EQ(base->GetSubject(), "Hi");
}

// Opening a message edits the MSGID line in the text before it goes into
// the stream; the result must be what SetFromAddress makes of the stream.
TEST_F(JamBaseTest, MsgIdEditMatchesSetFromAddress) {
  // The word after the address is 300 bytes long, so the MSGID line is longer than 255 bytes.
  const std::string long_kludge = "\x01MSGID: 1:2/3 " + std::string(300, 'a') + " b\r";
  // The texts vary what the edit depends on: whether a MSGID line exists, which lines stand before
  // the body, how lines end, and where zero bytes lie. The two entries with explicit lengths need
  // them because a string built from a plain literal stops at the first zero byte. Their counts,
  // 17 and 10, also take in the zero byte that closes the literal.
  const std::string texts[] = {
      "",
      "Hello",
      "Hello\r",
      "\x01MSGID: 2:1/1 abc\rHello\r",
      "\x01MSGID:2:1/1 abc\r",
      "\x01MSGID: 2:1/1\r",
      "\x01PID: x\r\rHello",
      "\x01PID: x\r\n\x01MSGID: 1:2/3 44\r\nBody\r\n",
      "\x01PID: x\n\rBody",
      std::string("a\0\x01MSGID: x y z\r", 17),
      std::string("\x01PID\0Body", 10),
      "Hello\r\x01Via v\rSEEN-BY: 1\r",
      "Hello\r\x01Via v",
      "\x01PID: x",
      "\x01PID: x\rBody\r\x01MSGID: 1:1/1 late\r",
      long_kludge + "Body\r",
      "\x01" + std::string(20000, 'k') + "\rBody\r",
      "\x01MSGID: 1:1/1 \t tab\r",
      // Lines that name the origin already, as read or not quite.
      "\x01MSGID: 2:345/7.1 abcd\rBody\r",
      "\x01MSGID: 2:345/7.1 abcd\r\nBody\r",
      "\x01MSGID: 2:345/7.1 abcd efg\r",
      "\x01MSGID: 2:345/7.1  abcd\r",
      "\x01MSGID: 2:345/7.1 abcd",
      "\x01MSGID: 2:345/7.1 abcd\0",
      "\x01MSGID: 2:345/7.1 " + std::string(300, 's') + "\r",
  };
  const FidoAddress origin{2, 345, 7, 1};
  for (const std::string& text : texts) {
    // Both ways may generate a serial, so the counter is reset before each of them. Otherwise the
    // second would get the next serial and the texts would differ.
    ResetMsgIdSerialForTest();
    std::string edited = text;
    JamBase::PutMsgIdLine(edited, origin);

    ResetMsgIdSerialForTest();
    // The base is not opened on any files. Giving it a text stream is enough for SetFromAddress
    // and TextOf.
    JamBase base;
    std::unique_ptr<MsgStream> stream = std::make_unique<MemoryStream>();
    // Written with its length, so texts with zero bytes reach the stream whole.
    stream->Write(text.data(), text.size());
    // The stream now belongs to the base and the local pointer is null.
    base.SetTextStream(std::move(stream));
    base.SetFromAddress(origin, false);
    // PrintToString escapes control bytes, so the failing text can be read in the test output.
    EXPECT_EQ(edited, TextOf(base)) << testing::PrintToString(text);
  }
}

TEST_F(JamBaseTest, SubjectFromEnclosedFilesOnlyWithTheirAttribute) {
  // A file name replaces the subject only when its subfield and the message attribute belong
  // together: an enclosed file needs the attach bit, a requested file the request bit. The third
  // row has the request bit with an enclosed file, so the subject stays.
  struct {
    uint32_t attribute;
    uint16_t file_id;
    const char* subject;
  } cases[] = {
      {0, jam::kEnclosedFile, "Subject"},
      {jam::kAttrFileAttach, jam::kEnclosedFile, "FILE.ZIP"},
      {jam::kAttrFileRequest, jam::kEnclosedFile, "Subject"},
      {0, jam::kEnclosedFileRequest, "Subject"},
      {jam::kAttrFileRequest, jam::kEnclosedFileRequest, "FILE.ZIP"},
  };
  for (const auto& c : cases) {
    JamTestMessage message;
    message.Add(jam::kSubject, "Subject").Add(c.file_id, "FILE.ZIP");
    message.attribute = c.attribute;
    std::unique_ptr<MsgBase> base = OpenOne(message);
    ASSERT_TRUE(base);
    EXPECT_EQ(base->GetSubject(), c.subject) << c.attribute << " " << c.file_id;
  }
}

TEST_F(JamBaseTest, LongAndOddSubfieldData) {
  // The x at position 260 lies behind the 255 bytes that are kept, so it must not appear in the
  // subject read back.
  std::string long_subject(300, 's');
  long_subject[260] = 'x';
  std::string long_msgid = "2:345/6 " + std::string(300, 'f');
  JamTestMessage message;
  // The explicit lengths keep zero bytes inside the data. On reading, text subfields end at the
  // first zero byte: "Joe\0junk" gives "Joe" and "a\0b" gives "a".
  message.Add(jam::kSubject, long_subject)
      .Add(jam::kMsgId, long_msgid)
      .Add(jam::kSenderName, std::string("Joe\0junk", 8))
      .Add(jam::kOrigAddress, std::string("2:345/6\0", 8))
      .Add(jam::kPid, std::string("a\0b", 3));
  std::unique_ptr<MsgBase> base = OpenOne(message);
  ASSERT_TRUE(base);
  EXPECT_EQ(base->GetSubject(), std::string(255, 's'));
  EXPECT_EQ(base->GetFrom(), "Joe");
  // The limit of 255 bytes applies to the whole line, prefix included. "\x01MSGID: " takes 8 of
  // them, which leaves 247 for the data. The line end comes on top.
  std::string msgid_line = ("\x01MSGID: " + long_msgid).substr(0, 255);
  EXPECT_EQ(TextOf(*base), msgid_line + "\r\x01PID: a\r");
  FidoAddress from;
  base->GetFromAddress(from);
  EXPECT_EQ(from, (FidoAddress{2, 345, 6, 0}));
}

TEST_F(JamBaseTest, DatesAreUnixSeconds) {
  JamTestMessage message = Simple("A", "a\r");
  // 946684800 is midnight on 1 January 2000 in UTC, and it is expected back as that hour whatever
  // the machine's time zone is.
  message.date_written = 946684800;
  // One day and 3661 seconds later, 3661 being 1 hour, 1 minute and 1 second: 01:01:01 on 2
  // January.
  message.date_processed = 946684800 + 86400 + 3661;
  std::unique_ptr<MsgBase> base = OpenOne(message);
  ASSERT_TRUE(base);
  MsgDateTime written;
  written.sec100 = 42;  // conversions without hundredths keep them
  base->GetWritten(written);
  EXPECT_EQ(written, (MsgDateTime{0, 0, 0, 42, 1, 1, 2000}));
  MsgDateTime arrived;
  base->GetArrived(arrived);
  EXPECT_EQ(arrived, (MsgDateTime{1, 1, 1, 0, 2, 1, 2000}));
}

TEST_F(JamBaseTest, OpenNeedsHeaderIndexAndText) {
  struct {
    const char* missing;
    MsgError error;
  } cases[] = {
      {"area.JHR", MsgError::kJamNoHeaderFile},
      {"area.JDX", MsgError::kJamNoIndexFile},
      {"area.JDT", MsgError::kJamNoTextFile},
  };
  for (const auto& c : cases) {
    // All three files are written again for each case, so just the one named in the row is
    // missing.
    JamBaseBuilder builder;
    builder.Add(Simple("A", "a\r"));
    ASSERT_TRUE(builder.Write(Area()));
    ASSERT_TRUE(DeleteFile(dir_.PathOf(c.missing)));
    std::unique_ptr<MsgBase> base;
    MsgError error = MsgError::kNone;
    EXPECT_FALSE(OpenMsgBase("J" + Area(), base, BaseAccess::kReadOnly, &error)) << c.missing;
    EXPECT_FALSE(base);
    EXPECT_EQ(error, c.error) << c.missing;
    // The same failure through the class itself: a failed Open must leave the object closed and
    // without a path.
    JamBase jam;
    EXPECT_FALSE(jam.Exists(Area()));
    EXPECT_FALSE(jam.Open(Area()));
    EXPECT_EQ(jam.GetPath(), "");
    EXPECT_FALSE(jam.IsOpen());
  }
}

TEST_F(JamBaseTest, NamesFoundWithoutRegardToCase) {
  JamBaseBuilder builder;
  builder.Add(Simple("Lower", "a\r"));
  // The files get lower case names in a directory of mixed case, while the ids below use other
  // cases, backslashes, a small format letter and a trailing dot. All of them have to find the
  // same base.
  ASSERT_TRUE(builder.Write(dir_.PathOf("Echo/area"), /*lower_case=*/true));
  for (std::string id : {"J" + dir_.path() + "/ECHO/AREA", "j" + dir_.path() + "\\echo\\Area",
                         "J" + dir_.path() + "/echo/area."}) {
    std::unique_ptr<MsgBase> base;
    MsgError error = MsgError::kNone;
    ASSERT_TRUE(OpenMsgBase(id, base, BaseAccess::kReadOnly, &error)) << id << " " << error;
    // The stored path ends in a dot whether the id had one or not.
    EXPECT_EQ(base->GetPath().back(), '.');
    base->Seek(0);
    ASSERT_TRUE(base->OpenMsg()) << id;
    EXPECT_EQ(base->GetFrom(), "Lower");
    EXPECT_TRUE(CloseMsgBase(base));
  }
}

// Each damaged message fails alone (or keeps what was decoded before the
// damage) and the walk reaches the sound message behind it.
TEST_F(JamBaseTest, DamagedMessagesFailAlone) {
  // A row's error is compared only when opens is false, and its names only when opens is true, so
  // the pointers may be null in the rows that fail.
  struct Damage {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*apply)(JamBaseBuilder& builder);
    bool opens;
    MsgError error;
    const char* from;
    const char* to;
  };
  const Damage cases[] = {
      {"header offset beyond .JHR",
       [](JamBaseBuilder& b) { b.PutLE32(b.index, jam::kIndexHdrOffset, 0x10000000); }, false,
       MsgError::kJamBadHeaderOffset, nullptr, nullptr},
      {"header offset negative",
       [](JamBaseBuilder& b) { b.PutLE32(b.index, jam::kIndexHdrOffset, 0x80000000); }, false,
       MsgError::kJamBadHeaderOffset, nullptr, nullptr},
      {"fixed header cut by the end of .JHR",
       [](JamBaseBuilder& b) {
         // Leaves 40 bytes between the offset and the end of the file, fewer than a fixed header
         // needs. The offset itself is inside the file, so checking the start alone would not
         // catch this.
         b.PutLE32(b.index, jam::kIndexHdrOffset, static_cast<uint32_t>(b.header.size() - 40));
       },
       false, MsgError::kJamBadHeaderOffset, nullptr, nullptr},
      {"text offset beyond .JDT",
       [](JamBaseBuilder& b) { b.PutLE32(b.header, b.HeaderOffset(0) + jam::kMsgTextOffset, 999); },
       false, MsgError::kJamBadTextOffset, nullptr, nullptr},
      {"text length beyond .JDT",
       [](JamBaseBuilder& b) {
         // Read as a signed number this length is -16, and it must still count as too long.
         b.PutLE32(b.header, b.HeaderOffset(0) + jam::kMsgTextLen, 0xFFFFFFF0);
       },
       false, MsgError::kJamBadTextOffset, nullptr, nullptr},
      {"subfield length beyond the header",
       [](JamBaseBuilder& b) {
         // The length is cut to what the header file holds, so both names are still read.
         b.PutLE32(b.header, b.HeaderOffset(0) + jam::kMsgSubfieldLen, 0xFFFFFFFF);
       },
       true, MsgError::kNone, "Sender", "Receiver"},
      {"subfield data beyond the subfields",
       [](JamBaseBuilder& b) {
         // The receiver subfield (the second) claims more than there is.
         size_t second = b.HeaderOffset(0) + jam::kMsgHeaderSize + jam::kSubfieldHeaderSize + 6;
         // The 6 in the offset is the length of "Sender", the data of the first subfield. If that
         // name is changed, the offset has to change with it. The sender is decoded before the
         // damage and stays; the receiver is dropped whole.
         b.PutLE32(b.header, second + jam::kSubfieldDataLen, 5000);
       },
       true, MsgError::kNone, "Sender", ""},
      {"subfield length wrapping the next start",
       [](JamBaseBuilder& b) {
         size_t second = b.HeaderOffset(0) + jam::kMsgHeaderSize + jam::kSubfieldHeaderSize + 6;
         // A subfield has 8 bytes in front of its data, and 8 + 0xFFFFFFFA is 2 in 32 bits. A sum
         // done that way would put the next subfield 2 bytes behind this one's start, which looks
         // valid. The reader has to refuse the length instead.
         b.PutLE32(b.header, second + jam::kSubfieldDataLen, 0xFFFFFFFA);
       },
       true, MsgError::kNone, "Sender", ""},
  };
  for (const Damage& c : cases) {
    JamBaseBuilder builder;
    JamTestMessage first;
    first.Add(jam::kSenderName, "Sender").Add(jam::kReceiverName, "Receiver");
    first.Add(jam::kSubject, "Subject");
    first.text = "Hello\r";
    builder.Add(first);
    builder.Add(Simple("Sound", "ok\r"));
    // Applied after both messages are added, since some rows depend on the final size of the
    // header image.
    c.apply(builder);
    std::unique_ptr<MsgBase> base = OpenBuilt(builder);
    ASSERT_TRUE(base) << c.name;
    // The walk takes its numbers from the index records, so a message that cannot be opened is
    // still visited.
    ASSERT_EQ(WalkNumbers(*base), (std::vector<int32_t>{1, 2})) << c.name;
    base->Seek(1);
    EXPECT_EQ(base->OpenMsg(), c.opens) << c.name;
    if (c.opens) {
      EXPECT_EQ(base->GetFrom(), c.from) << c.name;
      EXPECT_EQ(base->GetTo(), c.to) << c.name;
      EXPECT_EQ(TextOf(*base), "Hello\r") << c.name;
    } else {
      EXPECT_EQ(base->GetError(), c.error) << c.name;
    }
    // The result is ignored: in rows where OpenMsg failed there is no message to close.
    base->CloseMsg();
    base->SeekNext();
    ASSERT_TRUE(base->OpenMsg()) << c.name;
    EXPECT_EQ(base->GetFrom(), "Sound") << c.name;
    EXPECT_EQ(TextOf(*base), "ok\r") << c.name;
  }
}

// Cutting any of the files at every length never reads outside them: each
// message opens or fails, and a subfield cut short is not taken at all.
TEST_F(JamBaseTest, FilesCutAtEveryLength) {
  JamBaseBuilder builder;
  builder.Add(Simple("First", "Hello\r").Add(jam::kMsgId, "2:5/1 1").Add(jam::kSeenBy, "5/1"));
  builder.Add(Simple("Second", "World\r").Add(jam::kOrigAddress, "2:5/2"));
  ASSERT_TRUE(builder.Write(Area()));
  const std::pair<const char*, const std::string*> files[] = {
      {"area.JHR", &builder.header}, {"area.JDX", &builder.index}, {"area.JDT", &builder.text}};
  for (const auto& [name, image] : files) {
    const std::string file = dir_.PathOf(name);
    for (size_t cut = 0; cut < image->size(); ++cut) {
      // Within the header block a few cuts stand for all.
      if (image == &builder.header && cut < jam::kBlockSize - 8 && cut % 256 != 24) continue;
      ASSERT_EQ(truncate(file.c_str(), static_cast<off_t>(cut)), 0);
      JamBase base;
      ASSERT_TRUE(base.Open(Area())) << name << " " << cut;
      for (base.Seek(0); base.HasCurrent(); base.SeekNext()) {
        if (!base.OpenMsg()) continue;
        std::string from = base.GetFrom();
        EXPECT_TRUE(from.empty() || from == "First" || from == "Second") << cut << from;
        FidoAddress address;
        base.GetFromAddress(address);
      }
    }
    // The full image goes back before the next file's turn, so that file is tested beside two
    // whole ones.
    ASSERT_TRUE(test::WriteTestFile(file, *image));
  }
}

// Any byte of the message headers or the index set to 0xFF or 0x7F: the
// walk reads nothing outside the files and goes on.
TEST_F(JamBaseTest, EveryHeaderByteDamaged) {
  JamBaseBuilder builder;
  builder.Add(Simple("First", "Hello\r").Add(jam::kMsgId, "2:5/1 1").Add(jam::kSeenBy, "5/1"));
  builder.Add(Simple("Second", "World\r").Add(jam::kOrigAddress, "2:5/2"));
  ASSERT_TRUE(builder.Write(Area()));
  const std::pair<const char*, const std::string*> files[] = {{"area.JHR", &builder.header},
                                                              {"area.JDX", &builder.index}};
  for (const auto& [name, image] : files) {
    const std::string file = dir_.PathOf(name);
    // In the header file the test starts at the first message number and leaves out the fields
    // before it. The index is tested from its first byte.
    size_t first = image == &builder.header ? jam::kBlockBaseMsgNum : 0;
    for (size_t at = first; at < image->size(); ++at) {
      // After the four bytes of the first message number the loop jumps to the end of the header
      // block, where the first message header starts.
      if (at == jam::kBlockBaseMsgNum + 4) at = jam::kBlockSize;
      for (char value : {'\xFF', '\x7F'}) {
        // Starts from the whole image each time, so exactly one byte differs from the sound file.
        std::string damaged = *image;
        damaged[at] = value;
        ASSERT_TRUE(test::WriteTestFile(file, damaged));
        JamBase base;
        // Open is tried here only while the first message number is being damaged. If it succeeds,
        // the condition is false and the base stays open, which is why the check below asks IsOpen
        // before opening.
        if (image == &builder.header && at < jam::kBlockBaseMsgNum + 4 && !base.Open(Area())) {
          // A first number the program cannot hold is a damaged header.
          EXPECT_EQ(base.GetError(), MsgError::kJamDamagedHeader) << at;
          // The number is 1 and must fit in a signed 32-bit value. Only 0xFF in its highest byte
          // breaks that: 0xFF000001 is too large, while 0x7F000001 and damage to the lower bytes
          // still fit.
          EXPECT_EQ(at, jam::kBlockBaseMsgNum + 3);
          EXPECT_EQ(value, '\xFF');
          continue;
        }
        ASSERT_TRUE(base.IsOpen() || base.Open(Area())) << name << " " << at;
        int walked = 0;
        // The base holds two messages. The limit of three ends a walk that would never stop, so
        // the check after the loop reports it and the test does not hang.
        for (base.Seek(0); base.HasCurrent() && walked < 3; base.SeekNext(), ++walked) {
          if (!base.OpenMsg()) continue;
          FidoAddress address;
          base.GetFromAddress(address);
        }
        EXPECT_LE(walked, 2) << name << " " << at;
      }
    }
    ASSERT_TRUE(test::WriteTestFile(file, *image));
  }
}

TEST_F(JamBaseTest, WriteSideRoundTrip) {
  // The directories do not exist yet and the path uses backslashes. Create has to make them, and
  // the files are read back below under forward slashes.
  std::string path = dir_.path() + "\\new\\dir\\echo";
  {
    JamBase base;
    ASSERT_TRUE(base.Create(path)) << std::hex << base.GetError();
    EXPECT_TRUE(base.Exists(path));
    // In an empty base the high number is 1, the number the first message will get.
    EXPECT_EQ(base.GetHighMsgNum(), 1);
    for (int i = 1; i <= 2; ++i) {
      ASSERT_TRUE(base.CreateNewMsg());
      // The number is given by CreateNewMsg already, before WriteMsg stores anything.
      EXPECT_EQ(base.GetCurrent(), i);
      base.SetFrom("Joe " + std::to_string(i));
      base.SetTo("Mary Receiver");
      base.SetSubject("Subject " + std::to_string(i));
      base.SetWritten(MsgDateTime{1, 2, 3, 0, 4, 5, 2006});
      base.SetAttr(kAttrPrivate, true);
      base.WriteLine("\x01MSGID: 2:345/6 1a2b3c4d");
      base.WriteLine("\x01REPLY: 2:345/1 00000001");
      base.WriteLine("\x01PID: zendra");
      base.WriteLine("\x01TZUTC: 0100");
      // The INTL line does not come back: the text read below goes from TZUTC straight to the
      // body.
      base.WriteLine("\x01INTL 2:345/1 2:345/6");
      base.WriteLine("Hello " + std::to_string(i));
      base.WriteLine("\x01Via v");
      base.WriteLine("SEEN-BY: 345/6");
      base.WriteLine("\x01PATH: 345/6");
      ASSERT_TRUE(base.WriteMsg()) << std::hex << base.GetError();
    }
    EXPECT_EQ(base.GetMsgCount(), 2u);
    EXPECT_EQ(base.GetHighMsgNum(), 3);
    EXPECT_EQ(WalkNumbers(base), (std::vector<int32_t>{1, 2}));
    base.SetLastRead(7, 2);
    base.SetLastRead(8, 1);
    // The second value for user 7 replaces the first, even though it is lower. A user without an
    // entry, such as 9 below, reads as 0.
    base.SetLastRead(7, 1);
    // Closed before the files are read as bytes and before the next JamBase opens them.
    base.Close();
  }
  // The stored index and header, read as bytes.
  std::string index = ReadTestFile(dir_.PathOf("new/dir/echo.jdx"));
  std::string header = ReadTestFile(dir_.PathOf("new/dir/echo.jhr"));
  // Two index records of 8 bytes: the CRC of the receiver's name and the offset of the message
  // header.
  ASSERT_EQ(index.size(), 16u);
  // The builder is used only for its HeaderOffset, which looks up the header position in the index
  // it is given.
  JamBaseBuilder probe;
  probe.index = index;
  uint32_t first = probe.HeaderOffset(0);
  // The bytes go through unsigned char first. Where char is signed, a byte of 0x80 or more would
  // otherwise be extended to 32 bits and spoil the higher bytes.
  auto le32 = [](const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
  };
  // The receiver was set as "Mary Receiver"; the CRC is taken of the name in lower case.
  EXPECT_EQ(le32(index, 0), jam::JamCrc("mary receiver"));
  EXPECT_EQ(first, jam::kBlockSize);
  EXPECT_EQ(header.substr(0, 4), std::string("JAM\0", 4));
  EXPECT_EQ(le32(header, jam::kBlockBaseMsgNum), 1u);
  // Two, for the two messages written. Creating the base and setting the last read numbers did not
  // raise the counter.
  EXPECT_EQ(le32(header, jam::kBlockModCounter), 2u);
  // The CRC covers the id alone, without the "MSGID: " in front.
  EXPECT_EQ(le32(header, first + jam::kMsgIdCrc), jam::JamCrc("2:345/6 1a2b3c4d"));
  EXPECT_EQ(le32(header, first + jam::kMsgReplyCrc), jam::JamCrc("2:345/1 00000001"));
  EXPECT_EQ(le32(header, first + jam::kMsgNumber), 1u);

  {
    JamBase base;
    ASSERT_TRUE(base.Open(path, BaseAccess::kReadWrite));
    EXPECT_EQ(base.GetLastRead(7), 1u);
    EXPECT_EQ(base.GetLastRead(8), 1u);
    EXPECT_EQ(base.GetLastRead(9), 0u);
    base.Seek(2);
    ASSERT_TRUE(base.OpenMsg());
    EXPECT_EQ(base.GetFrom(), "Joe 2");
    EXPECT_EQ(base.GetTo(), "Mary Receiver");
    EXPECT_EQ(base.GetSubject(), "Subject 2");
    EXPECT_TRUE(base.TestAttr(kAttrPrivate));
    EXPECT_FALSE(base.TestAttr(kAttrCrash));
    MsgDateTime written;
    base.GetWritten(written);
    EXPECT_EQ(written, (MsgDateTime{1, 2, 3, 0, 4, 5, 2006}));
    EXPECT_EQ(TextOf(base),
              "\x01MSGID: 2:345/6 1a2b3c4d\r\x01REPLY: 2:345/1 00000001\r\x01PID: zendra\r"
              "\x01TZUTC: 0100\rHello 2\r\x01Via v\rSEEN-BY: 345/6\r\x01PATH: 345/6\r");
    // Marked read and stored, then message 1 deleted.
    base.SetRead(true);
    ASSERT_TRUE(base.WriteHeader());
    base.Seek(1);
    ASSERT_TRUE(base.DeleteMsg());
    // Deleting leaves no current message, so the second DeleteMsg has nothing to work on and
    // fails. It does not go on to message 2.
    EXPECT_EQ(base.GetCurrent(), 0);
    EXPECT_EQ(base.GetMsgCount(), 1u);
    EXPECT_FALSE(base.DeleteMsg());
    base.Close();
  }
  // A third opening proves that the read mark and the deletion reached the disk and did not live
  // only in the object.
  JamBase base;
  ASSERT_TRUE(base.Open(path, BaseAccess::kReadWrite));
  EXPECT_EQ(base.GetMsgCount(), 1u);
  EXPECT_EQ(WalkNumbers(base), (std::vector<int32_t>{2}));
  // Record 1 is deleted, so this lands on message 2, the one marked read before.
  base.Seek(0);
  ASSERT_TRUE(base.OpenMsg());
  EXPECT_TRUE(base.IsRead());
  // A new message after a deleted one takes the next index record.
  ASSERT_TRUE(base.CreateNewMsg());
  EXPECT_EQ(base.GetCurrent(), 3);
  base.SetFrom("Late");
  base.WriteLine("Body");
  ASSERT_TRUE(base.WriteMsg());
  EXPECT_EQ(WalkNumbers(base), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(base.GetMsgCount(), 2u);
}

TEST_F(JamBaseTest, StoringKeepsSubfieldsItDoesNotShow) {
  JamTestMessage message = Simple("A", "a\r");
  message.Add(jam::kTzUtcInfo, "0100").Add(jam::kEnclosedFile, "F.ZIP");
  JamBaseBuilder builder;
  builder.Add(message);
  ASSERT_TRUE(builder.Write(Area()));
  // Storing the message again adds its new header behind the old one. Searching from this offset
  // skips the old copy, which holds the same subfields and would make the checks pass in any case.
  const size_t stored_end = builder.header.size();
  {
    JamBase base;
    ASSERT_TRUE(base.Open(Area(), BaseAccess::kReadWrite));
    base.Seek(0);
    ASSERT_TRUE(base.OpenMsgHeader());
    EXPECT_FALSE(base.WriteMsg());  // the text was not loaded
    ASSERT_TRUE(base.OpenMsg());
    base.SetSubject("Changed");
    ASSERT_TRUE(base.WriteMsg());
  }
  std::string header = ReadTestFile(Area() + ".JHR");
  // The stored form of a subfield: four bytes of id, four bytes of data length, then the data. The
  // escape \000 ends after three digits, so "\0000100" is one zero byte and the text "0100", which
  // makes 4 + 4 + 4 = 12 bytes.
  EXPECT_NE(header.find(std::string("\xD4\x07\0\0\x04\0\0\0000100", 12), stored_end),
            std::string::npos);
  EXPECT_NE(header.find(std::string("\x09\0\0\0\x05\0\0\0F.ZIP", 13), stored_end),
            std::string::npos);
  JamBase base;
  ASSERT_TRUE(base.Open(Area(), BaseAccess::kReadWrite));
  // The message keeps its number, and storing it again did not add a second one.
  EXPECT_EQ(WalkNumbers(base), (std::vector<int32_t>{1}));
  base.Seek(0);
  ASSERT_TRUE(base.OpenMsg());
  EXPECT_EQ(base.GetSubject(), "Changed");
  EXPECT_EQ(TextOf(base), "a\r");
}

TEST_F(JamBaseTest, StoringNeedsTheWriteLock) {
  JamBase base;
  ASSERT_TRUE(base.Create(Area()));
  // Another reader holding the base keeps this one from writing.
  std::unique_ptr<File> reader =
      DiskFileSystem().Open(Area() + ".jdx", FileAccess::kReadOnly, FileSharing::kDenyWrite);
  ASSERT_TRUE(reader);
  // Starting and filling a message works while the reader holds the base. The lock matters only
  // once WriteMsg touches the files.
  ASSERT_TRUE(base.CreateNewMsg());
  base.WriteLine("Body");
  EXPECT_FALSE(base.WriteMsg());
  EXPECT_EQ(base.GetError(), MsgError::kJamWrite);
  reader.reset();
  // A failed write leaves the message open and complete, so it can be stored by calling WriteMsg
  // again.
  EXPECT_TRUE(base.WriteMsg());
}

TEST(JamFormatTest, CrcOfLowerCasedText) {
  // CRC-32 of "123456789" is 0xCBF43926 with the final inversion.
  EXPECT_EQ(jam::JamCrc("123456789"), ~0xCBF43926u);
  EXPECT_EQ(jam::JamCrc("Mary RECEIVER"), jam::JamCrc("mary receiver"));
  // With no input the starting value comes back unchanged, as no inversion follows.
  EXPECT_EQ(jam::JamCrc(""), 0xFFFFFFFFu);
}

TEST(JamAttrTest, GenericBitsMapToJamBits) {
  // Each row gives one generic bit and the JAM bit it becomes. Three high bits have the same value
  // on both sides, and bits without a JAM counterpart give 0. The last row has two bits set at
  // once and also gives 0, so a caller has to map a set of attributes bit by bit.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {kAttrPrivate, 0x4},
      {kAttrCrash, 0x100},
      {kAttrReceived, 0x8},
      {kAttrSent, 0x10},
      {kAttrFileAttached, 0x2000},
      {kAttrInTransit, 0x2},
      {kAttrOrphan, 0x40000},
      {kAttrKillSent, 0x20},
      {kAttrLocal, 0x1},
      {kAttrHold, 0x80},
      {kAttrFileRequest, 0x1000},
      {kAttrReturnReceiptRequest, 0x10000},
      {kAttrAuditRequest, 0x20000},
      {0x800000, 0x800000},
      {0x1000000, 0x1000000},
      {0x2000000, 0x2000000},
      {kAttrIsReturnReceipt, 0},
      {kAttrFileUpdateRequest, 0},
      {kAttrScanned, 0},
      {0x3, 0},
  };
  for (const auto& [generic, jam_bit] : cases) {
    EXPECT_EQ(JamBase::MapAttr(generic), jam_bit) << std::hex << generic;
  }
}

}  // namespace
}  // namespace zendra
