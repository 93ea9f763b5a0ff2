/*
 * Writes *.MSG files byte by byte into a temporary directory, opens it through the MsgBase
 * interface and checks what comes back. MsgFixture lays out a file at the offsets of the fido_msg
 * constants, the fixture class stores it under a numbered name, and the read tests then seek,
 * open, compare and close. The write tests go the other way: they fill messages through the
 * setters, then look both at the raw bytes on disk and at a reopened base. Number lists are built
 * when a base is opened, so the files have to be in place before OpenBase().
 */
#include "msgbase/fido_msg_base.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "msgbase/fido_msg_format.h"
#include "tests/support/temp_dir.h"
#include "util/clock.h"
#include "util/coding.h"

namespace zendra {
namespace {

using namespace fido_msg;

// The fields of one stored message, made into file bytes by Bytes().
struct MsgFixture {
  std::string from = "Ivan Petrov";
  std::string to = "All";
  std::string subject = "Hello";
  std::string date = "01 Jan 99  12:34:56";
  int16_t orig_net = 345;
  int16_t orig_node = 6;
  int16_t dest_net = 0;
  int16_t dest_node = 0;
  uint16_t attributes = 0;
  uint16_t times_read = 0;
  // Two little-endian words in DOS packed form, date first. 0x2621 is year 19 from 1980, month 1,
  // day 1. 0x645C is hour 12, minute 34 and 28 two-second units, which is 56 seconds.
  unsigned char arrived[4] = {0x21, 0x26, 0x5C, 0x64};  // 1999-01-01 12:34:56
  std::string text = "Hi\r";
  // False leaves out the closing zero byte. The reader drops the last byte whatever it is, so the
  // last character of text is lost then.
  bool final_zero = true;

  // Starts from a header of zeros, so bytes that no field covers stay zero, then appends the text
  // directly behind it.
  std::string Bytes() const {
    std::string bytes(kHeaderSize, '\0');
    // Replaces as many bytes as it writes, so the header keeps its length and later offsets stay
    // right. A longer value is cut at the field width, a shorter one leaves zeros after it, and
    // one of exactly the width has no terminator.
    auto put_text = [&bytes](size_t offset, size_t size, const std::string& value) {
      bytes.replace(offset, std::min(size, value.size()), value.substr(0, size));
    };
    auto put_word = [&bytes](size_t offset, uint16_t value) { EncodeLE16(&bytes[offset], value); };
    put_text(kFromOffset, kFromSize, from);
    put_text(kToOffset, kToSize, to);
    put_text(kSubjectOffset, kSubjectSize, subject);
    put_text(kDateOffset, kDateSize, date);
    put_word(kTimesReadOffset, times_read);
    // The signed address parts are stored as their 16-bit pattern: -1 becomes 0xFFFF and has to
    // read back as -1.
    put_word(kOrigNetOffset, static_cast<uint16_t>(orig_net));
    put_word(kOrigNodeOffset, static_cast<uint16_t>(orig_node));
    put_word(kDestNetOffset, static_cast<uint16_t>(dest_net));
    put_word(kDestNodeOffset, static_cast<uint16_t>(dest_node));
    put_word(kAttributeOffset, attributes);
    bytes.replace(kArrivedStampOffset, 4, reinterpret_cast<const char*>(arrived), 4);
    bytes += text;
    if (final_zero) bytes.push_back('\0');
    return bytes;
  }
};

std::string Show(const FidoAddress& a) { return AddrToStr4D(a); }

// Prints the fields as they are, without checking them, so a month or day of zero shows as 00 and
// can be compared as text.
std::string Show(const MsgDateTime& dt) {
  char text[40];
  snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", dt.year, dt.month, dt.day, dt.hour,
           dt.min, dt.sec);
  return text;
}

// Rewinds first, so it works wherever earlier calls left the text position, and leaves the
// position at the end. Line ends are not part of the results, and an empty text gives no lines at
// all.
std::vector<std::string> ReadLines(MsgBase& base) {
  std::vector<std::string> lines;
  std::string line;
  base.SetTextPos(0);
  while (!base.EndOfText()) {
    base.ReadLine(line);
    lines.push_back(line);
  }
  return lines;
}

// Takes the text as one block of GetTextSize() bytes, so zero bytes and line ends inside it are
// kept, unlike in ReadLines().
std::string TextOf(MsgBase& base) {
  std::string text(base.GetTextSize(), '\0');
  base.SetTextPos(0);
  base.ReadBlock(text.data(), text.size());
  return text;
}

// GoogleTest builds a new fixture object for each test, so no test sees the files of another.
class FidoMsgBaseTest : public testing::Test {
 protected:
  void AddFile(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(test::WriteTestFile(dir_.PathOf(name), bytes)) << name;
  }
  // The file name is the plain decimal number with an upper-case extension, such as 5.MSG. Adding
  // the same number again replaces the file.
  void AddMessage(int number, const MsgFixture& msg = MsgFixture()) {
    AddFile(std::to_string(number) + ".MSG", msg.Bytes());
  }
  // The base opened on the directory; fails the test when it cannot be.
  std::unique_ptr<MsgBase> OpenBase() {
    std::unique_ptr<MsgBase> base;
    // An ASSERT cannot be used in a function that returns a value, so callers check the pointer
    // for null themselves before using it.
    EXPECT_TRUE(OpenMsgBase("F" + dir_.path(), base));
    return base;
  }
  // Seek() stops at the first existing number not below `from`, so the default of 0 visits the
  // whole base in ascending order.
  std::vector<int32_t> Walk(MsgBase& base, int32_t from = 0) {
    std::vector<int32_t> numbers;
    for (base.Seek(from); base.HasCurrent(); base.SeekNext()) numbers.push_back(base.GetCurrent());
    return numbers;
  }

  test::TempDir dir_;
};

using Numbers = std::vector<int32_t>;

// A name counts when it is a positive decimal number with the message extension. Zero, a negative
// number, letters and another extension are passed over without making the open fail.
TEST_F(FidoMsgBaseTest, NumberingFromFileNames) {
  for (int n : {1, 2, 5}) AddMessage(n);
  AddFile("0.MSG", MsgFixture().Bytes());
  AddFile("abc.MSG", MsgFixture().Bytes());
  AddFile("readme.txt", "not a message");
  AddFile("-3.MSG", MsgFixture().Bytes());
  auto base = OpenBase();
  ASSERT_NE(nullptr, base);
  EXPECT_EQ(5, base->GetHighMsgNum());
  EXPECT_EQ(3u, base->GetMsgCount());
  for (int n : {1, 2, 5}) EXPECT_TRUE(base->MsgExists(n)) << n;
  for (int n : {-3, 0, 3, 4, 6}) EXPECT_FALSE(base->MsgExists(n)) << n;
  EXPECT_EQ((Numbers{1, 2, 5}), Walk(*base));
  // There is no message 3, so the seek goes on to 5. Past the highest number there is nothing to
  // land on, and the base has no current message.
  base->Seek(3);
  EXPECT_EQ(5, base->GetCurrent());
  base->Seek(6);
  EXPECT_FALSE(base->HasCurrent());
  base->Seek(5);
  base->SeekPrev();
  EXPECT_EQ(2, base->GetCurrent());
  // Positions count from 1 over the existing messages, so position 1 is the lowest number.
  base->SetPosition(1);
  EXPECT_EQ(1u, base->GetPosition());
  EXPECT_EQ(1, base->GetCurrent());
}

// 61439 is the highest number the base lists. Larger ones are not reported as existing and are
// skipped by seeks, yet they still raise the highest number, which keeps new messages from being
// numbered below them.
TEST_F(FidoMsgBaseTest, NumbersBeyondTheTrackedRange) {
  AddMessage(1);
  AddMessage(61439);
  AddMessage(61440);
  AddFile("2000000000.MSG", MsgFixture().Bytes());
  AddFile("99999999999.MSG", MsgFixture().Bytes());  // not a 32-bit number
  auto base = OpenBase();
  ASSERT_NE(nullptr, base);
  EXPECT_EQ(2000000000, base->GetHighMsgNum());
  EXPECT_TRUE(base->MsgExists(61439));
  EXPECT_FALSE(base->MsgExists(61440));
  EXPECT_EQ((Numbers{1, 61439}), Walk(*base));
  EXPECT_EQ((Numbers{61439}), Walk(*base, 2));
  // Puts the base on a number that seeking cannot reach. Going back from there must pass over the
  // unlisted 61440 and stop at 61439.
  base->SetCurrentForTest(2000000000);
  base->SeekPrev();
  EXPECT_EQ(61439, base->GetCurrent());
  // No message can be numbered after the highest one.
  EXPECT_FALSE(base->CreateNewMsg());
}

TEST_F(FidoMsgBaseTest, FileNamesOnDiskInAnyForm) {
  MsgFixture lower;
  lower.from = "lower";
  AddFile("3.msg", lower.Bytes());
  MsgFixture padded;
  padded.from = "padded";
  AddFile("0007.MSG", padded.Bytes());
  MsgFixture both;
  both.from = "canonical";
  AddFile("9.MSG", both.Bytes());
  both.from = "padded twin";
  AddFile("009.MSG", both.Bytes());
  // The directory is named in another case and with backslashes.
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("Fido/Area/1.MSG"), MsgFixture().Bytes()));

  auto base = OpenBase();
  ASSERT_NE(nullptr, base);
  // Four message files but three numbers: 9.MSG and 009.MSG are both 9 and count once.
  EXPECT_EQ(3u, base->GetMsgCount());
  std::map<int32_t, std::string> senders;
  // The sender shows which file was opened for a number. For 9 it has to be the unpadded name, not
  // its padded twin.
  for (base->Seek(0); base->HasCurrent(); base->SeekNext()) {
    ASSERT_TRUE(base->OpenMsg()) << base->GetCurrent();
    senders[base->GetCurrent()] = base->GetFrom();
    base->CloseMsg();
  }
  EXPECT_EQ((std::map<int32_t, std::string>{{3, "lower"}, {7, "padded"}, {9, "canonical"}}),
            senders);

  std::unique_ptr<MsgBase> area;
  ASSERT_TRUE(OpenMsgBase("M" + dir_.path() + "\\FIDO\\area", area));
  EXPECT_EQ((Numbers{1}), Walk(*area));
  area->Seek(0);
  EXPECT_TRUE(area->OpenMsg());
}

TEST_F(FidoMsgBaseTest, HeaderFields) {
  MsgFixture msg;
  // A name that fills its field has no zero to stop at, so reading must end at the field width or
  // it would run on into the bytes that follow.
  msg.from = std::string(36, 'F');  // full width, no zero byte
  msg.to = std::string(35, 'T');
  msg.subject = std::string(72, 'S');
  msg.dest_net = -1;
  msg.dest_node = 7;
  msg.attributes = 0x0001 | 0x0100 | 0x0800 | 0x8000;
  AddMessage(1, msg);
  auto base = OpenBase();
  ASSERT_NE(nullptr, base);
  base->Seek(0);
  ASSERT_TRUE(base->OpenMsg());
  EXPECT_EQ(std::string(36, 'F'), base->GetFrom());
  EXPECT_EQ(std::string(35, 'T'), base->GetTo());
  EXPECT_EQ(std::string(72, 'S'), base->GetSubject());

  MsgDateTime written;
  // The written date comes from the header's text, where year 99 means 1999. The arrival date
  // comes from the packed stamp, so the two are decoded separately and merely agree here.
  base->GetWritten(written);
  EXPECT_EQ("1999-01-01 12:34:56", Show(written));
  MsgDateTime arrived;
  base->GetArrived(arrived);
  EXPECT_EQ("1999-01-01 12:34:56", Show(arrived));

  FidoAddress from;
  base->GetFromAddress(from);
  EXPECT_EQ("2:345/6.0", Show(from));  // zone 2 when no zone is known
  // Kludge lines can override the header's address, so the lookup goes through the text and leaves
  // the position at its end. Code that wants the text afterwards must call SetTextPos(0).
  EXPECT_TRUE(base->EndOfText());
  FidoAddress to;
  base->GetToAddress(to);
  EXPECT_EQ("2:-1/7.0", Show(to));

  // Generic bit -> header bit.
  EXPECT_TRUE(base->TestAttr(kAttrPrivate));
  EXPECT_TRUE(base->TestAttr(kAttrLocal));
  EXPECT_TRUE(base->TestAttr(kAttrFileRequest));        // header 0x0800
  EXPECT_TRUE(base->TestAttr(kAttrFileUpdateRequest));  // header 0x8000
  EXPECT_FALSE(base->TestAttr(kAttrReturnReceiptRequest));
  EXPECT_FALSE(base->TestAttr(kAttrScanned));  // cannot be mapped
  // TestAttr() takes one attribute at a time: a combined mask gives false even though both bits
  // are set.
  EXPECT_FALSE(base->TestAttr(kAttrPrivate | kAttrLocal));
  EXPECT_FALSE(base->IsRead());
}

// A zero stamp is not treated as an error: the year is the DOS base of 1980 and the rest stays
// zero. An empty written date likewise gives year 2000 with zeros.
TEST_F(FidoMsgBaseTest, ArrivalStampOfZeros) {
  MsgFixture msg;
  std::fill(std::begin(msg.arrived), std::end(msg.arrived), 0);
  msg.date = "";
  AddMessage(1, msg);
  auto base = OpenBase();
  ASSERT_NE(nullptr, base);
  base->Seek(0);
  ASSERT_TRUE(base->OpenMsg());
  MsgDateTime arrived;
  base->GetArrived(arrived);
  EXPECT_EQ("1980-00-00 00:00:00", Show(arrived));
  MsgDateTime written;
  base->GetWritten(written);
  EXPECT_EQ("2000-00-00 00:00:00", Show(written));
}

TEST_F(FidoMsgBaseTest, KludgesOverrideTheHeaderAddress) {
  MsgFixture msg;
  // The header says 345/6 to 0/0, so a result taken from it would show. MSGID supplies the sender
  // with its point. INTL names the destination first, 3:4/5, and TOPT adds point 2, giving
  // 3:4/5.2.
  msg.text = "\x01MSGID: 1:23/45.6 1a2b3c4d\r\x01INTL 3:4/5 1:23/45\r\x01TOPT 2\rText\r";
  AddMessage(1, msg);
  auto base = OpenBase();
  ASSERT_NE(nullptr, base);
  base->Seek(0);
  ASSERT_TRUE(base->OpenMsg());
  FidoAddress from;
  FidoAddress to;
  base->GetAddresses(from, to);
  EXPECT_EQ("1:23/45.6", Show(from));
  EXPECT_EQ("3:4/5.2", Show(to));
  base->GetFromAddress(from);
  EXPECT_EQ("1:23/45.6", Show(from));
}

TEST_F(FidoMsgBaseTest, TextIsEverythingButTheLastByte) {
  // The last stored byte is dropped even when it is not zero: "Hi\r" without the closing zero
  // reads as "Hi", and a lone "X" as nothing. A file with no byte after the header must give size
  // 0, not wrap below it. Lines end at CR, LF, CR LF or an inner zero byte, while 0x8D is an
  // ordinary character.
  struct {
    std::string stored;
    bool final_zero;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"Hi\r", true, "Hi\r", {"Hi"}},
      {"Hi\r", false, "Hi", {"Hi"}},
      {"", true, "", {}},
      {"", false, "", {}},
      {"X", false, "", {}},
      {std::string("one\0two\r", 8), true, std::string("one\0two\r", 8), {"one", "two"}},
      {"a\r\nb\n\x8D\xE0\r", true, "a\r\nb\n\x8D\xE0\r", {"a", "b", "\x8D\xE0"}},
  };
  int number = 1;
  for (const auto& c : cases) {
    MsgFixture msg;
    msg.text = c.stored;
    msg.final_zero = c.final_zero;
    AddMessage(number++, msg);
  }
  auto base = OpenBase();
  ASSERT_NE(nullptr, base);
  number = 1;
  for (const auto& c : cases) {
    base->Seek(number++);
    ASSERT_TRUE(base->OpenMsg());
    EXPECT_EQ(c.text.size(), base->GetTextSize()) << c.stored;
    EXPECT_EQ(c.text, TextOf(*base)) << c.stored;
    EXPECT_EQ(c.lines, ReadLines(*base)) << c.stored;
    EXPECT_TRUE(base->CloseMsg());
  }
}

TEST_F(FidoMsgBaseTest, LargeAndSmallTextsInTurn) {
  // Texts around the sizes the reading keeps memory for, large before small,
  // so bytes left from one message would show in the next.
  std::vector<std::string> texts;
  for (size_t size : {size_t{100000}, size_t{3}, size_t{8193}, size_t{65536}, size_t{0}}) {
    std::string text(size, '\0');
    // The pattern repeats after 23 letters, which does not divide a power of two, so a block read
    // from the wrong place shows: 8192 bytes off is 4 letters off.
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 23);
    texts.push_back(text);
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    MsgFixture msg;
    msg.text = texts[i];
    msg.subject = "Subject " + std::to_string(i);
    AddMessage(static_cast<int>(i) + 1, msg);
  }
  auto base = OpenBase();
  ASSERT_NE(nullptr, base);
  // The second round reopens messages already read and starts with the largest text straight after
  // the empty one.
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < texts.size(); ++i) {
      base->Seek(static_cast<int32_t>(i) + 1);
      ASSERT_TRUE(base->OpenMsg());
      EXPECT_EQ("Subject " + std::to_string(i), base->GetSubject());
      EXPECT_EQ(0u, base->GetTextPos());
      EXPECT_EQ(texts[i], TextOf(*base)) << i;
      // Closing drops the text stream, so a second close has nothing to close and reports failure.
      EXPECT_TRUE(base->CloseMsg());
      EXPECT_EQ(nullptr, base->GetTextStream());
      EXPECT_FALSE(base->CloseMsg());
    }
  }
}

TEST_F(FidoMsgBaseTest, ShortFilesFailAlone) {
  std::string bytes = MsgFixture().Bytes();
  // A file cut inside the header still has its number in the list but fails to open, and its
  // neighbours must stay readable. From kHeaderSize bytes on the message opens, even with no text
  // left.
  for (size_t length : {0, 1, 2, 36, 95, 176, 188, 189, 190, 191}) {
    AddMessage(1, MsgFixture());
    AddFile("2.MSG", bytes.substr(0, length));
    AddMessage(3, MsgFixture());
    auto base = OpenBase();
    ASSERT_NE(nullptr, base);
    std::vector<int32_t> opened;
    for (base->Seek(0); base->HasCurrent(); base->SeekNext()) {
      if (base->OpenMsg()) {
        opened.push_back(base->GetCurrent());
        EXPECT_EQ("Ivan Petrov", base->GetFrom());
        EXPECT_TRUE(base->CloseMsg());
      } else {
        EXPECT_EQ(MsgError::kFidoOpenFile, base->GetError());
        EXPECT_EQ(nullptr, base->GetTextStream());
      }
    }
    if (length < kHeaderSize) {
      EXPECT_EQ((Numbers{1, 3}), opened) << length;
    } else {
      EXPECT_EQ((Numbers{1, 2, 3}), opened) << length;
    }
  }
}

TEST_F(FidoMsgBaseTest, Errors) {
  std::unique_ptr<MsgBase> base;
  MsgError error = MsgError::kNone;
  EXPECT_FALSE(OpenMsgBase("F" + dir_.PathOf("missing"), base, BaseAccess::kReadOnly, &error));
  EXPECT_EQ(MsgError::kFidoNoDirectory, error);
  error = MsgError::kNone;
  // A type letter with no path after it is reported like a missing directory.
  EXPECT_FALSE(OpenMsgBase("F", base, BaseAccess::kReadOnly, &error));
  EXPECT_EQ(MsgError::kFidoNoDirectory, error);
  AddFile("file", "x");
  EXPECT_FALSE(OpenMsgBase("F" + dir_.PathOf("file"), base));

  AddMessage(1);
  AddMessage(2);
  base = OpenBase();
  ASSERT_NE(nullptr, base);
  EXPECT_FALSE(base->CloseMsg());
  EXPECT_EQ(MsgError::kFidoNotOpen, base->GetError());
  base->Seek(0);
  ASSERT_TRUE(base->OpenMsg());
  // A number that does not exist leaves the open message open.
  base->SetCurrentForTest(7);
  EXPECT_FALSE(base->OpenMsg());
  // The two errors differ: kFidoNoMessage is for a number not in the base's list, kFidoOpenFile
  // for a listed one whose file cannot be opened or read.
  EXPECT_EQ(MsgError::kFidoNoMessage, base->GetError());
  EXPECT_NE(nullptr, base->GetTextStream());
  // A file gone since Open: the previous message is closed.
  ASSERT_EQ(0, remove(dir_.PathOf("2.MSG").c_str()));
  base->SetCurrentForTest(2);
  EXPECT_FALSE(base->OpenMsg());
  EXPECT_EQ(MsgError::kFidoOpenFile, base->GetError());
  EXPECT_EQ(nullptr, base->GetTextStream());
  EXPECT_FALSE(base->OpenMsgHeader());
}

TEST_F(FidoMsgBaseTest, OpenMsgHeaderTakesLeadingKludges) {
  MsgFixture msg;
  // The leading kludges end at the body, so the Via line after it must not appear. The CR LF after
  // MSGID comes back as a single CR.
  msg.text = "\x01MSGID: 2:345/6 1\r\n\x01PID: x\rbody\r\x01Via y\r";
  AddMessage(1, msg);
  // A plain line ahead of the kludges is skipped rather than ending the search.
  msg.text = "first\r\x01PID: y\rbody\r";
  AddMessage(2, msg);
  msg.text = "\x01PID: z";  // no line end, no final zero
  msg.final_zero = false;
  AddMessage(3, msg);
  auto base = OpenBase();
  ASSERT_NE(nullptr, base);
  base->Seek(1);
  ASSERT_TRUE(base->OpenMsgHeader());
  EXPECT_EQ("\x01MSGID: 2:345/6 1\r\x01PID: x\r", TextOf(*base));
  base->Seek(2);
  ASSERT_TRUE(base->OpenMsgHeader());
  EXPECT_EQ("\x01PID: y\r", TextOf(*base));
  base->Seek(3);
  ASSERT_TRUE(base->OpenMsgHeader());
  // The z was the last byte of the file and is dropped as such. The unfinished line still gets a
  // CR.
  EXPECT_EQ("\x01PID: \r", TextOf(*base));
}

TEST_F(FidoMsgBaseTest, WriteSideRoundTrip) {
  SetClockForTest(LocalTime{2024, 3, 4, 5, 6, 7, 8});
  std::unique_ptr<MsgBase> base;
  // CreateMsgBase() takes the type letter and path and gives the object; Create() then takes the
  // bare path. The backslash has to become a directory level, new/area.
  ASSERT_TRUE(CreateMsgBase("F" + dir_.PathOf("new\\area"), base));
  ASSERT_TRUE(base->Create(dir_.PathOf("new\\area")));
  EXPECT_TRUE(test::TestFileExists(dir_.PathOf("new/area")) ||
              base->Exists(dir_.PathOf("new/area")));
  EXPECT_EQ(0, base->GetHighMsgNum());

  struct Written {
    std::string from, to, subject, body;
    FidoAddress orig, dest;
    MsgDateTime date;
  };
  std::vector<Written> messages;
  for (int i = 1; i <= 3; ++i) {
    Written w;
    // Longer than the field on purpose: "Sender 1" and 40 more make 48 characters, of which 35 are
    // kept to leave room for a zero. The subject goes from 89 to 71 in the same way.
    w.from = "Sender " + std::to_string(i) + std::string(40, 'x');
    w.to = "Receiver " + std::to_string(i);
    w.subject = "Subject " + std::to_string(i) + std::string(80, 'y');
    w.body = "Line one of " + std::to_string(i);
    // Points run 0, 1, 2, so addresses both without and with a point are written and read back.
    w.orig = FidoAddress{2, 5020, static_cast<int16_t>(100 + i), static_cast<int16_t>(i - 1)};
    w.dest = FidoAddress{2, 5020, 1, 0};
    w.date.year = 2023;
    w.date.month = static_cast<uint16_t>(i);
    w.date.day = 15;
    w.date.hour = 10;
    w.date.min = 20;
    w.date.sec = 30;
    messages.push_back(w);

    ASSERT_TRUE(base->CreateNewMsg());
    EXPECT_EQ(i, base->GetCurrent());
    base->SetFrom(w.from);
    base->SetTo(w.to);
    base->SetSubject(w.subject);
    base->SetWritten(w.date);
    base->SetArrived(w.date);
    base->SetAttr(kAttrLocal, true);
    base->SetAttr(kAttrAuditRequest, true);
    // The order of these calls shows in the stored text: the read-back below expects PID, then
    // MSGID, the body and the origin line.
    base->AddKludge("\x01PID: Zendra");
    base->SetFromAddress(w.orig, true);
    base->SetToAddress(w.dest);
    // Moves behind the kludges already added, so that the body follows them instead of landing on
    // top of them.
    base->SetTextPos(base->GetTextSize());
    base->WriteLine(w.body);
    base->WriteOrigin(w.orig, "Test station");
    ASSERT_TRUE(base->WriteMsg());
  }
  EXPECT_EQ(3, base->GetHighMsgNum());
  EXPECT_EQ(3u, base->GetMsgCount());
  EXPECT_TRUE(CloseMsgBase(base));
  SetClockForTest(std::nullopt);

  // The stored file: header, text, one zero byte.
  std::string stored = test::ReadTestFile(dir_.PathOf("new/area/1.msg"));
  // Stops here if the file is too short, since the header offsets below are read from it directly.
  ASSERT_GT(stored.size(), kHeaderSize);
  EXPECT_EQ('\0', stored.back());
  EXPECT_EQ("15 Jan 23  10:20:30", stored.substr(kDateOffset, 19));
  EXPECT_EQ(0x0100 | 0x4000, DecodeLE16(&stored[kAttributeOffset]));

  // A lower-case type letter and a path in another case must open the same area.
  ASSERT_TRUE(OpenMsgBase("f" + dir_.PathOf("NEW/AREA"), base, BaseAccess::kReadWrite));
  std::vector<int32_t> numbers;
  size_t i = 0;
  for (base->Seek(0); base->HasCurrent(); base->SeekNext(), ++i) {
    ASSERT_LT(i, messages.size());
    const Written& w = messages[i];
    ASSERT_TRUE(base->OpenMsg());
    EXPECT_EQ(w.from.substr(0, 35), base->GetFrom());
    EXPECT_EQ(w.to, base->GetTo());
    EXPECT_EQ(w.subject.substr(0, 71), base->GetSubject());
    MsgDateTime written;
    base->GetWritten(written);
    EXPECT_EQ(Show(w.date), Show(written));
    MsgDateTime arrived;
    base->GetArrived(arrived);
    EXPECT_EQ(Show(w.date), Show(arrived));
    EXPECT_TRUE(base->TestAttr(kAttrLocal));
    EXPECT_TRUE(base->TestAttr(kAttrAuditRequest));
    EXPECT_FALSE(base->TestAttr(kAttrPrivate));
    FidoAddress from;
    FidoAddress to;
    base->GetAddresses(from, to);
    EXPECT_EQ(Show(w.orig), Show(from));
    EXPECT_EQ("2:5020/1.0", Show(to));
    std::vector<std::string> lines = ReadLines(*base);
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("\x01PID: Zendra", lines[0]);
    std::string msgid = "\x01MSGID: " + AddrToStr(w.orig) + " ";
    EXPECT_EQ(msgid, lines[1].substr(0, msgid.size()));
    // Eight characters follow the address. Their value is left unchecked, just their number.
    EXPECT_EQ(msgid.size() + 8, lines[1].size());
    EXPECT_EQ(w.body, lines[2]);
    EXPECT_EQ(" * Origin: Test station (" + AddrToStr(w.orig) + ")", lines[3]);
    EXPECT_TRUE(base->CloseMsg());
  }
  EXPECT_EQ(3u, i);

  // Read marks and the header alone.
  base->Seek(2);
  ASSERT_TRUE(base->OpenMsg());
  // Marking as read counts up, so two calls store 2 in the times-read word. The change reaches the
  // file through WriteHeader(), and the message is reopened to see the stored state.
  base->SetRead(true);
  base->SetRead(true);
  base->SetAttr(kAttrLocal, false);
  ASSERT_TRUE(base->WriteHeader());
  base->CloseMsg();
  ASSERT_TRUE(base->OpenMsg());
  EXPECT_TRUE(base->IsRead());
  EXPECT_FALSE(base->TestAttr(kAttrLocal));
  EXPECT_EQ(2, DecodeLE16(&test::ReadTestFile(dir_.PathOf("new/area/2.msg"))[kTimesReadOffset]));
  // One call clears the mark, although the count stood at 2.
  base->SetRead(false);
  EXPECT_FALSE(base->IsRead());
  base->CloseMsg();

  // Deleting.
  EXPECT_TRUE(base->DeleteMsg());
  EXPECT_FALSE(base->MsgExists(2));
  EXPECT_FALSE(test::TestFileExists(dir_.PathOf("new/area/2.msg")));
  EXPECT_FALSE(base->DeleteMsg());
  EXPECT_EQ(2u, base->GetMsgCount());
  EXPECT_EQ((Numbers{1, 3}), Walk(*base));
  // New messages follow the highest number.
  ASSERT_TRUE(base->CreateNewMsg());
  // The gap left by message 2 is not reused: the highest number is still 3, so the new one is 4.
  EXPECT_EQ(4, base->GetCurrent());
  ASSERT_TRUE(base->WriteMsg());
  // A message written without any text is the header and the closing zero byte.
  EXPECT_EQ(std::string(kHeaderSize, '\0').size() + 1,
            test::ReadTestFile(dir_.PathOf("new/area/4.msg")).size());
  EXPECT_TRUE(CloseMsgBase(base));
}

TEST_F(FidoMsgBaseTest, LastRead) {
  AddMessage(1);
  std::unique_ptr<MsgBase> base;
  ASSERT_TRUE(OpenMsgBase("F" + dir_.path(), base, BaseAccess::kReadWrite));
  EXPECT_EQ(0u, base->GetLastRead(0));
  base->SetLastRead(3, 0x12345);
  // Entries are 16-bit little-endian words indexed from 0, so entry 3 sits at byte 6 and the ones
  // before it are filled with zeros. 0x12345 does not fit and keeps its low word, 0x2345.
  EXPECT_EQ(std::string("\0\0\0\0\0\0\x45\x23", 8), test::ReadTestFile(dir_.PathOf("lastread")));
  EXPECT_EQ(0x2345u, base->GetLastRead(3));
  EXPECT_EQ(0u, base->GetLastRead(2));
  // An entry past the end of the file reads as 0, as does one when nothing has been stored yet.
  EXPECT_EQ(0u, base->GetLastRead(4));
  // Writing a lower entry changes it in place and must not shorten the file, or entry 3 would be
  // lost.
  base->SetLastRead(0, 9);
  EXPECT_EQ(9u, base->GetLastRead(0));
  EXPECT_EQ(0x2345u, base->GetLastRead(3));
}

}  // namespace
}  // namespace zendra
