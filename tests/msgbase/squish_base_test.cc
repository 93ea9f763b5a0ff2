/*
 * Exercises the Squish message base through real files in a temporary directory. Fixtures lay down
 * a .SQD data file and .SQI index byte by byte, sometimes patched or cut short, and the base is
 * then opened, walked and compared with expected messages. The write tests go the other way: they
 * store, rewrite and delete through the base or the message writer, then read the raw files back
 * and check frame chains, index and header on their own. Data is mostly re-read after the writing
 * object has been closed, so that the files and not its memory are judged.
 */
#include "msgbase/squish_base.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "msgbase/msg_reader.h"
#include "msgbase/msg_stream.h"
#include "msgbase/msg_writer.h"
#include "msgbase/squish_format.h"
#include "tests/support/base_check.h"
#include "tests/support/squish_fixture.h"
#include "tests/support/temp_dir.h"
#include "util/coding.h"
#include "util/file_system.h"

namespace zendra {
namespace {

using test::SquishControl;
using test::SquishFixture;
using test::SquishTestMessage;
using test::TempDir;
using std::string_literals::operator""s;

// 1999-01-01 12:34:56 as a date stamp.
constexpr std::array<unsigned char, 4> kStamp1999 = {0x21, 0x26, 0x5C, 0x64};

// One step of Walk. The defaults describe a message that did not open: text stays empty unless
// opened is true, so a damaged message is expected as {2, false, code, ""}.
struct WalkedMessage {
  int32_t umsgid = 0;
  bool opened = false;
  MsgError error = MsgError::kNone;
  std::string text;

  // Lets a test compare a whole walk with a list of expected messages in one EXPECT_EQ, which also
  // catches missing, extra or reordered messages.
  friend bool operator==(const WalkedMessage&, const WalkedMessage&) = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of WalkedMessage. The stream is set back to decimal after the error code, or the
// UMSGIDs printed after it would come out in hexadecimal.
std::ostream& operator<<(std::ostream& out, const WalkedMessage& m) {
  return out << "{" << m.umsgid << ", " << m.opened << ", 0x" << std::hex << m.error << std::dec
             << ", \"" << m.text << "\"}";
}

// Reads the text of the opened message in one block. The string is shrunk to what ReadBlock
// delivered, so a short read shows up as a shorter text and not as trailing zero bytes. The text
// position is 0 again on return, and callers rely on that.
std::string WholeText(MsgBase& base) {
  std::string text(base.GetTextSize(), '\0');
  base.SetTextPos(0);
  text.resize(base.ReadBlock(text.data(), text.size()));
  base.SetTextPos(0);
  return text;
}

// Walks the base as the statistics scan does, noting for every message
// whether it opened, the error code and the text.
std::vector<WalkedMessage> Walk(MsgBase& base) {
  std::vector<WalkedMessage> walked;
  // Seek(0) goes to the first message, since no UMSGID lies below it.
  base.Seek(0);
  // The limit of 1000 ends the walk if SeekNext ever failed to move on. A test then fails on the
  // size or the contents instead of hanging.
  while (base.HasCurrent() && walked.size() < 1000) {
    WalkedMessage m;
    m.umsgid = base.GetCurrent();
    // Without this the code left by a damaged message would also be noted for the good message
    // after it.
    base.ClearError();
    m.opened = base.OpenMsg();
    m.error = base.GetError();
    if (m.opened) m.text = WholeText(base);
    base.CloseMsg();
    walked.push_back(m);
    base.SeekNext();
  }
  return walked;
}

// Builds a message with the given raw control bytes and stored text. A UMSGID of 0 leaves the
// numbering to the fixture, which then counts 1, 2, 3 in the order the messages are added. The
// stored text normally ends in a zero byte, because the base leaves out the last stored byte.
SquishTestMessage Message(uint32_t umsgid, std::string control, std::string text) {
  SquishTestMessage m;
  m.umsgid = umsgid;
  m.control = std::move(control);
  m.text = std::move(text);
  return m;
}

// Checks a .SQD/.SQI pair as another Squish program would rely on it: the
// message chain runs from the first to the last frame through the index's
// frames in index order, linked both ways; the free chain holds only free
// frames; every frame lies inside the end of the data, which is the file
// size; the index hashes are those of the receivers. The free frames are
// returned in chain order.
::testing::AssertionResult ChainsValid(const std::string& sqd, const std::string& sqi,
                                       std::vector<uint32_t>* free_frames = nullptr) {
  using namespace squish;
  // The size is checked before decoding, since the decoder is given a bare pointer and no length.
  if (sqd.size() < kBaseHeaderSize) return ::testing::AssertionFailure() << "short .SQD";
  BaseHeader h;
  DecodeBaseHeader(sqd.data(), h);
  if (h.length != kBaseHeaderSize) return ::testing::AssertionFailure() << "header length";
  // The end of the data must equal the file size exactly, so unused bytes behind the last frame
  // count as an error too.
  if (h.end_frame != sqd.size()) {
    return ::testing::AssertionFailure() << "end " << h.end_frame << " size " << sqd.size();
  }
  if (sqi.size() % kIndexRecordSize != 0) return ::testing::AssertionFailure() << "index size";
  const size_t count = sqi.size() / kIndexRecordSize;
  // high_msg is compared with the number of index records and not with the highest UMSGID. A base
  // holding the UMSGIDs 1, 2 and 4 has 3 in both fields.
  if (h.num_msg != count || h.high_msg != count) {
    return ::testing::AssertionFailure() << "count " << h.num_msg << " index " << count;
  }
  // Decodes the frame at an offset and tells whether it can be used. The bounds are tested before
  // the header is read, so a wild offset in a link gives false instead of a read outside the
  // string.
  auto frame_at = [&](uint32_t offset, FrameHeader& f) {
    if (offset < kBaseHeaderSize || offset + kFrameHeaderSize > sqd.size()) return false;
    DecodeFrameHeader(sqd.data() + offset, f);
    // The message may be shorter than its frame, because a message that shrinks or takes over a
    // free frame leaves room at the end. It may never be longer.
    return f.id == kFrameSignature && offset + kFrameHeaderSize + f.frame_length <= h.end_frame &&
           f.msg_length <= f.frame_length;
  };
  // The first frame must have 0 as its back link, so the walk starts with prev at 0. From then on,
  // prev is the offset of the frame just left.
  uint32_t prev = 0;
  uint32_t at = h.begin_frame;
  for (size_t i = 0; i < count; ++i) {
    IndexRecord r;
    DecodeIndexRecord(sqi.data() + i * kIndexRecordSize, r);
    FrameHeader f;
    // The record's offset is compared with the offset the chain led to. This ties the index order
    // to the chain order: two swapped index records fail here even if both point to good frames.
    if (r.frame_offset != at || !frame_at(at, f) || f.type != kFrameTypeMessage || f.prev != prev) {
      return ::testing::AssertionFailure() << "message chain at record " << i;
    }
    MsgHeader m;
    DecodeMsgHeader(sqd.data() + at + kFrameHeaderSize, m);
    // The expected hash is worked out from the receiver's name in the message header. For "All"
    // that is 0x682C, with kHashReceivedBit set as well once the message is marked received.
    uint32_t hash =
        SquishHash(FieldText(m.to)) | ((m.attr & squish::kAttrReceived) ? kHashReceivedBit : 0);
    if (r.hash != hash || r.umsgid != m.umsgid) {
      return ::testing::AssertionFailure() << "index record " << i;
    }
    prev = at;
    at = f.next;
  }
  // The last frame must have no successor and must be the one the header names. With an empty
  // index the loop does not run, so begin_frame and last_frame must both be 0.
  if (at != 0 || h.last_frame != prev) return ::testing::AssertionFailure() << "chain end";
  prev = 0;
  at = h.free_frame;
  std::vector<uint32_t> frees;
  // No more frames can exist than frame headers fit into the file, which bounds the walk whatever
  // the links say.
  while (at != 0 && frees.size() <= sqd.size() / kFrameHeaderSize) {
    FrameHeader f;
    if (!frame_at(at, f) || f.type != kFrameTypeFree || f.prev != prev) {
      return ::testing::AssertionFailure() << "free chain at " << at;
    }
    frees.push_back(at);
    prev = at;
    at = f.next;
  }
  // For an empty free chain prev is still 0, so last_free_frame must be 0 as well.
  if (h.last_free_frame != prev) return ::testing::AssertionFailure() << "free chain end";
  if (free_frames != nullptr) *free_frames = frees;
  return ::testing::AssertionSuccess();
}

class SquishBaseTest : public ::testing::Test {
 protected:
  std::string PathOf(std::string_view name) const { return dir_.PathOf(name); }

  // A base with the UMSGIDs 3, 7 and 9 and the next UMSGID 10.
  SquishFixture ThreeMessages() {
    SquishFixture f;
    f.Add(Message(3, SquishControl({"MSGID: 2:5020/3 00000003"}), "three\r\0"s));
    f.Add(Message(7, "", "seven\r\0"s));
    f.Add(Message(9, SquishControl({"PID: x"}), "nine\r\0"s));
    return f;
  }

  // GoogleTest builds a new fixture object for each test, so each one gets its own directory and
  // the name "area" can be used again and again.
  TempDir dir_;
};

// The expected values follow from shifting the hash left by four bits and adding the lower-cased
// character. "All" runs 0x61, then 0x610 + 0x6C = 0x67C, then 0x67C0 + 0x6C = 0x682C. The two code
// page 866 bytes become 0xA0 and 0xAF, which gives 0xA00 + 0xAF = 0xAAF.
TEST(SquishHashTest, KnownNames) {
  struct {
    std::string name;
    uint32_t hash;
  } cases[] = {
      {"", 0},
      {"a", 0x61},
      {"All", 0x682C},
      {"Sysop", 0x7B0A60},
      {"SYSOP", 0x7B0A60},
      {"Bartholomew Kuznetsov", 0x7CEFFCF6},  // folds the top bits more than once
      {"\x80\x8F", 0xAAF},                    // code page 866 capitals are lower-cased
  };
  for (const auto& c : cases) EXPECT_EQ(squish::SquishHash(c.name), c.hash) << c.name;
}

TEST_F(SquishBaseTest, NavigatesByUmsgid) {
  ASSERT_TRUE(ThreeMessages().Write(PathOf("area")));
  SquishBase base;
  ASSERT_TRUE(base.Open(PathOf("area")));
  EXPECT_EQ(base.GetHighMsgNum(), 9);
  EXPECT_EQ(base.GetMsgCount(), 3u);
  EXPECT_TRUE(base.MsgExists(7));
  EXPECT_FALSE(base.MsgExists(8));

  // Seek goes to the message with the given UMSGID or, failing that, to the next higher one: 4
  // finds 7. Beyond the last message there is no current one, and number and position are 0. The
  // position is a byte offset into the index at 12 bytes a record, so message 7 in the second
  // record is at 12 and message 9 at 24.
  struct {
    int32_t seek;
    int32_t current;
    uint32_t position;
  } seeks[] = {{0, 3, 0}, {3, 3, 0}, {4, 7, 12}, {9, 9, 24}, {10, 0, 0}, {-5, 3, 0}};
  for (const auto& s : seeks) {
    base.Seek(s.seek);
    EXPECT_EQ(base.GetCurrent(), s.current) << "Seek " << s.seek;
    EXPECT_EQ(base.HasCurrent(), s.current != 0) << "Seek " << s.seek;
    EXPECT_EQ(base.GetPosition(), s.position) << "Seek " << s.seek;
  }

  std::vector<int32_t> forward, backward;
  for (base.Seek(0); base.HasCurrent(); base.SeekNext()) forward.push_back(base.GetCurrent());
  EXPECT_EQ(forward, (std::vector<int32_t>{3, 7, 9}));
  for (base.Seek(9); base.HasCurrent(); base.SeekPrev()) backward.push_back(base.GetCurrent());
  EXPECT_EQ(backward, (std::vector<int32_t>{9, 7, 3}));

  // A position is taken as the start of an index record, so 12 selects the second one, message 7.
  // With three records the index ends at 36, and that offset selects nothing.
  base.SetPosition(12);
  EXPECT_EQ(base.GetCurrent(), 7);
  base.SetPosition(36);  // beyond the index
  EXPECT_EQ(base.GetCurrent(), 0);
  EXPECT_EQ(base.GetPosition(), 0u);
}

TEST_F(SquishBaseTest, EmptyBaseHasNoCurrentMessage) {
  // A fixture without messages writes only the base header and an empty index. Opening such a base
  // succeeds; it is OpenMsg that fails, for want of a current message.
  ASSERT_TRUE(SquishFixture().Write(PathOf("empty")));
  SquishBase base;
  ASSERT_TRUE(base.Open(PathOf("empty")));
  base.Seek(0);
  EXPECT_FALSE(base.HasCurrent());
  EXPECT_EQ(base.GetHighMsgNum(), 0);
  EXPECT_FALSE(base.OpenMsg());
}

// A current number of 0 stands for no message, so stopping on such a record would end a walk
// early. Here the middle record, once message 7, gets UMSGID 0, and the walk must still reach 9.
TEST_F(SquishBaseTest, IndexRecordsWithoutUmsgidAreSteppedOver) {
  SquishFixture f = ThreeMessages();
  f.PatchIndex32(1, squish::kIndexUmsgid, 0);
  ASSERT_TRUE(f.Write(PathOf("area")));
  SquishBase base;
  ASSERT_TRUE(base.Open(PathOf("area")));
  std::vector<int32_t> walked;
  for (base.Seek(0); base.HasCurrent(); base.SeekNext()) walked.push_back(base.GetCurrent());
  EXPECT_EQ(walked, (std::vector<int32_t>{3, 9}));
  // A record with the number 0 does exist in the index, but 0 must never count as a message.
  EXPECT_FALSE(base.MsgExists(0));
}

// In the text handed out, each control line ends in a carriage return and comes before the body,
// while the zero byte that ends the stored text is gone. OpenMsgHeader delivers the control lines
// alone.
TEST_F(SquishBaseTest, OpenMsgPlacesKludgeLinesBeforeTheText) {
  SquishFixture f;
  SquishTestMessage m =
      Message(1, SquishControl({"MSGID: 2:345/6 1a2b3c4d", "PID: x"}), "Hello\r\0"s);
  m.from = "Max Mustermann";
  m.to = "All";
  m.subject = "Greetings";
  m.written = kStamp1999;
  // The first two bytes are the date word 0x2622, low byte first: day 2, month 1, and 19 years
  // after 1980. The time word is 0, which is midnight.
  m.arrived = {0x22, 0x26, 0x00, 0x00};  // 1999-01-02 00:00:00
  f.Add(m);
  ASSERT_TRUE(f.Write(PathOf("area")));

  SquishBase base;
  ASSERT_TRUE(base.Open(PathOf("area")));
  base.Seek(0);
  ASSERT_TRUE(base.OpenMsg());
  EXPECT_EQ(WholeText(base), "\x01MSGID: 2:345/6 1a2b3c4d\r\x01PID: x\rHello\r");
  EXPECT_EQ(base.GetTextPos(), 0u);
  EXPECT_EQ(base.GetFrom(), "Max Mustermann");
  EXPECT_EQ(base.GetTo(), "All");
  EXPECT_EQ(base.GetSubject(), "Greetings");
  MsgDateTime written, arrived;
  base.GetWritten(written);
  base.GetArrived(arrived);
  EXPECT_EQ(written, (MsgDateTime{12, 34, 56, 0, 1, 1, 1999}));
  EXPECT_EQ(arrived, (MsgDateTime{0, 0, 0, 0, 2, 1, 1999}));
  // Preset to an address the message does not hold, so that a call that leaves its argument alone
  // is noticed. The point must change from 4 to 0, since the MSGID line names none.
  FidoAddress from{1, 2, 3, 4};
  base.GetFromAddress(from);
  EXPECT_EQ(AddrToStr4D(from), "2:345/6.0");
  EXPECT_TRUE(base.EndOfText());

  ASSERT_TRUE(base.OpenMsgHeader());
  EXPECT_EQ(WholeText(base), "\x01MSGID: 2:345/6 1a2b3c4d\r\x01PID: x\r");
  // The first call closes the message opened above. The second has nothing to close and reports
  // that with false.
  EXPECT_TRUE(base.CloseMsg());
  EXPECT_FALSE(base.CloseMsg());
}

TEST_F(SquishBaseTest, ControlInformationAndStoredText) {
  struct {
    std::string control;
    std::string stored_text;
    std::string text;
  } cases[] = {
      {"", "", ""},
      {"", "Hello\r\0"s, "Hello\r"},
      {"", "X", ""},  // the last stored byte is always left out
      {"", "AB", "A"},
      {"\x01MSGID: 1:2/3 4\x01PID: x\0"s, "", "\x01MSGID: 1:2/3 4\r\x01PID: x\r"},
      {"\x01K\x01L", "", "\x01K\r\x01L\r"},   // no terminating zero
      {"junk\x01K\0"s, "", "junk\r\x01K\r"},  // bytes before the first 0x01
      {"\0\0\x01K\0\0"s, "", "\x01K\r"},      // zero bytes are dropped
      {"\0"s, "Text\0"s, "Text"},             // nothing but a zero byte: no line
      {"\x01\x01X\0"s, "", "\x01\r\x01X\r"},
      {"\x01K\0L\0"s, "", "\x01KL\r"},
      // Long runs between the marks.
      {"\x01" + std::string(20, 'A') + '\0' + std::string(20, 'B') + "\x01" + std::string(33, 'C'),
       "", "\x01" + std::string(20, 'A') + std::string(20, 'B') + "\r\x01" + std::string(33, 'C') + "\r"},
  };
  SquishFixture f;
  // All cases share one base and get their UMSGIDs from the fixture, so case i is message i + 1 in
  // the comparison below.
  for (const auto& c : cases) f.Add(Message(0, c.control, c.stored_text));
  ASSERT_TRUE(f.Write(PathOf("area")));
  SquishBase base;
  ASSERT_TRUE(base.Open(PathOf("area")));
  std::vector<WalkedMessage> walked = Walk(base);
  ASSERT_EQ(walked.size(), std::size(cases));
  for (size_t i = 0; i < walked.size(); ++i) {
    EXPECT_EQ(walked[i], (WalkedMessage{static_cast<int32_t>(i + 1), true, MsgError::kNone, cases[i].text}))
        << "case " << i;
  }
}

// The limit counts the leading 0x01 but not the closing carriage return, so kSquishMaxControlLine
// - 1 characters of the line itself remain. What is cut off is dropped and does not turn into a
// further line, and the line after it is whole.
TEST_F(SquishBaseTest, LongControlLinesAreCut) {
  const std::string long_line = "PATH: " + std::string(20000, '9');
  SquishFixture f;
  f.Add(Message(1, SquishControl({long_line, "PID: x"}), "Body\0"s));
  ASSERT_TRUE(f.Write(PathOf("area")));
  SquishBase base;
  ASSERT_TRUE(base.Open(PathOf("area")));
  base.Seek(0);
  ASSERT_TRUE(base.OpenMsg());
  EXPECT_EQ(WholeText(base),
            "\x01" + long_line.substr(0, kSquishMaxControlLine - 1) + "\r\x01PID: x\rBody");
}

// The first message has an origin address in its header but no control line with an address, and
// still both addresses come out as the default. The values passed in are overwritten, so a caller
// can't use them as a fallback.
TEST_F(SquishBaseTest, AddressesComeOnlyFromKludgeLines) {
  SquishFixture f;
  SquishTestMessage m = Message(1, SquishControl({"PID: x"}), "Text\r\0"s);
  m.orig = FidoAddress{2, 345, 6, 0};
  f.Add(m);
  f.Add(Message(2, SquishControl({"INTL 1:1/1 4:5/6", "TOPT 3"}), "Text\r\0"s));
  ASSERT_TRUE(f.Write(PathOf("area")));
  SquishBase base;
  ASSERT_TRUE(base.Open(PathOf("area")));
  base.Seek(1);
  ASSERT_TRUE(base.OpenMsg());
  FidoAddress from{1, 2, 3, 4}, to{1, 2, 3, 4};
  base.GetFromAddress(from);
  base.GetToAddress(to);
  EXPECT_EQ(from, FidoAddress());
  EXPECT_EQ(to, FidoAddress());
  base.Seek(2);
  ASSERT_TRUE(base.OpenMsg());
  // An INTL line names the destination first and the origin second, so 4:5/6 is the sender. TOPT
  // adds its point 3 to the destination.
  base.GetAddresses(from, to);
  EXPECT_EQ(AddrToStr4D(from), "4:5/6.0");
  EXPECT_EQ(AddrToStr4D(to), "1:1/1.3");
}

// One damaged message among good ones fails on its own; the walk goes on.
TEST_F(SquishBaseTest, DamagedMessageFailsAlone) {
  // One way to damage the second of three messages, either by a field of its frame header or by
  // the offset in its index record. The error is the code that OpenMsg must leave behind.
  struct Damage {
    const char* name;
    size_t field;    // frame header field, or SIZE_MAX for the index record's frame offset
    uint32_t value;  // absolute value; kFromEnd: the .SQD size minus `extra`
    MsgError error;  // 0: fails without an error code
  };
  // The marker is looked at only when the index offset is patched. The two cases with a huge
  // length patch a frame field, so there the same number 0xFFFFFFFF is stored as it is.
  constexpr uint32_t kFromEnd = 0xFFFFFFFF;
  struct {
    Damage d;
    uint32_t extra;
  } cases[] = {
      {{"wrong frame id", squish::kFrameId, 0x12345678, MsgError::kSquishBadFrame}, 0},
      {{"free frame", squish::kFrameType, squish::kFrameTypeFree, MsgError::kSquishBadFrame}, 0},
      {{"frame offset 0", SIZE_MAX, 0, MsgError::kNone}, 0},
      {{"frame offset beyond the file", SIZE_MAX, 0x7FFFFF00, MsgError::kSquishFrameIo}, 0},
      {{"frame header cut by the end", SIZE_MAX, kFromEnd, MsgError::kSquishFrameIo}, 10},
      {{"frame offset inside the base header", SIZE_MAX, 8, MsgError::kSquishBadFrame}, 0},
      {{"message length beyond the file", squish::kFrameMsgLength, 0x10000, MsgError::kSquishBadFrame}, 0},
      {{"huge message length", squish::kFrameMsgLength, 0xFFFFFFFF, MsgError::kSquishBadFrame}, 0},
      {{"message length below the header", squish::kFrameMsgLength, 100, MsgError::kSquishBadFrame}, 0},
      {{"control beyond the message", squish::kFrameControlLength, 40, MsgError::kSquishBadFrame}, 0},
      {{"control of 65520 bytes", squish::kFrameControlLength, 65520, MsgError::kSquishBadFrame}, 0},
      {{"huge control length", squish::kFrameControlLength, 0xFFFFFFFF, MsgError::kSquishBadFrame}, 0},
  };
  for (const auto& c : cases) {
    SquishFixture f;
    f.Add(Message(1, "", "one\0"s));
    // Add returns the offset of the frame in the data file, which is what PatchFrame32 needs to
    // find it again.
    uint32_t second = f.Add(Message(2, SquishControl({"PID: x"}), "two\0"s));
    f.Add(Message(3, "", "three\0"s));
    if (c.d.field == SIZE_MAX) {
      // The size is taken after all three messages have been added. An offset 10 bytes before the
      // end lies inside the file, but the frame header that should start there does not fit.
      uint32_t value =
          c.d.value == kFromEnd ? static_cast<uint32_t>(f.DataImage().size()) - c.extra : c.d.value;
      // Index records are counted from 0, so record 1 belongs to message 2.
      f.PatchIndex32(1, squish::kIndexFrameOffset, value);
    } else {
      f.PatchFrame32(second, c.d.field, c.d.value);
    }
    ASSERT_TRUE(f.Write(PathOf("area")));
    SquishBase base;
    ASSERT_TRUE(base.Open(PathOf("area"))) << c.d.name;
    // Message 2 still appears in the walk, because its UMSGID comes from the index record, which
    // is there in all these cases. Only opening it fails.
    std::vector<WalkedMessage> expected = {
        {1, true, MsgError::kNone, "one"}, {2, false, c.d.error, ""}, {3, true, MsgError::kNone, "three"}};
    EXPECT_EQ(Walk(base), expected) << c.d.name;
  }
}

TEST_F(SquishBaseTest, LargestControlInformationOpens) {
  // The 0x01, kMaxControlLength - 3 letters and the zero byte make kMaxControlLength - 1 bytes, as
  // the next line confirms.
  std::string control = "\x01" + std::string(squish::kMaxControlLength - 3, 'K') + '\0';
  ASSERT_EQ(control.size() + 1, squish::kMaxControlLength);
  SquishFixture f;
  f.Add(Message(1, control, "Body\0"s));
  ASSERT_TRUE(f.Write(PathOf("area")));
  SquishBase base;
  ASSERT_TRUE(base.Open(PathOf("area")));
  base.Seek(0);
  ASSERT_TRUE(base.OpenMsg());
  // The control information is one single line, which is cut to kSquishMaxControlLine bytes. The
  // carriage return adds 1 and "Body" adds 4.
  EXPECT_EQ(base.GetTextSize(), kSquishMaxControlLine + 1 + 4);
}

// A data file cut at every length: nothing is read beyond the cut, and
// exactly the messages that lie wholly before it open.
TEST_F(SquishBaseTest, DataFileCutAtEveryLength) {
  SquishFixture f;
  std::vector<std::pair<uint32_t, uint32_t>> frames;  // offset, end
  for (uint32_t i = 1; i <= 3; ++i) {
    std::string text = std::string(i * 7, 't') + '\0';
    std::string control = SquishControl({"PID: x"});
    uint32_t offset = f.Add(Message(i, control, text));
    // The end is the offset just behind the last byte of the message, so a file of exactly that
    // length still holds it whole. The texts have different lengths so that the three frames
    // differ in size.
    frames.emplace_back(offset, offset + squish::kFrameHeaderSize + squish::kMsgHeaderSize +
                                    control.size() + text.size());
  }
  const std::string image = f.DataImage();
  ASSERT_TRUE(f.Write(PathOf("area")));
  // The condition lowers the length before the body sees it, so the loop runs from the full image
  // size down to 0 and the unsigned counter never wraps inside it. Going downwards lets the same
  // file be shortened step by step without writing it anew.
  for (size_t length = image.size() + 1; length-- > 0;) {
    std::filesystem::resize_file(PathOf("area.SQD"), length);
    SquishBase base;
    // Without a whole base header the base itself can't be opened. From that length on, Open
    // succeeds even if no message is left.
    if (length < squish::kBaseHeaderSize) {
      EXPECT_FALSE(base.Open(PathOf("area"))) << length;
      EXPECT_EQ(base.GetError(), MsgError::kSquishOpenDataFile) << length;
      continue;
    }
    ASSERT_TRUE(base.Open(PathOf("area"))) << length;
    std::vector<WalkedMessage> walked = Walk(base);
    // The index file is never cut, so the walk meets three messages at every length, whether they
    // open or not.
    ASSERT_EQ(walked.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(walked[i].opened, frames[i].second <= length) << length << " message " << i;
    }
  }
}

TEST_F(SquishBaseTest, OpenErrors) {
  SquishBase base;
  EXPECT_FALSE(base.Open(PathOf("missing")));
  EXPECT_EQ(base.GetError(), MsgError::kSquishNoDataFile);
  // With only the data file present the error names the index, and the failed Open must not leave
  // the base half open.
  ASSERT_TRUE(test::WriteTestFile(PathOf("half.SQD"), SquishFixture().DataImage()));
  EXPECT_FALSE(base.Open(PathOf("half")));
  EXPECT_EQ(base.GetError(), MsgError::kSquishNoIndexFile);
  EXPECT_FALSE(base.IsOpen());

  std::unique_ptr<MsgBase> opened;
  MsgError error = MsgError::kNone;
  // The leading S selects the Squish format and is not part of the path. On failure the pointer
  // stays null and the reason comes back through the last argument.
  EXPECT_FALSE(OpenMsgBase("S" + PathOf("missing"), opened, BaseAccess::kReadOnly, &error));
  EXPECT_EQ(opened, nullptr);
  EXPECT_EQ(error, MsgError::kSquishNoDataFile);
}

TEST_F(SquishBaseTest, FileNamesAreFoundWithoutRegardToCase) {
  ASSERT_TRUE(ThreeMessages().Write(PathOf("echo/r50"), /*lower_case=*/true));
  // The files are stored in lower case. The paths differ from them in the case of the file name,
  // in the case of the directory together with a trailing dot, and in using backslashes as
  // separators.
  for (std::string path : {PathOf("echo/R50"), PathOf("ECHO/r50."), dir_.path() + "\\Echo\\R50"}) {
    std::unique_ptr<MsgBase> base;
    ASSERT_TRUE(OpenMsgBase("s" + path, base)) << path;
    EXPECT_EQ(base->GetHighMsgNum(), 9) << path;
    EXPECT_EQ(Walk(*base).size(), 3u) << path;
    EXPECT_TRUE(CloseMsgBase(base));
    EXPECT_TRUE(SquishBase().Exists(path)) << path;
  }
  EXPECT_FALSE(SquishBase().Exists(PathOf("echo/r51")));
}

// Each generic attribute must turn into exactly one bit of the stored attribute word. The word is
// compared as a whole, so a bit that strayed into the wrong place would be noticed as well.
TEST_F(SquishBaseTest, AttributeBits) {
  struct {
    uint32_t generic;
    uint32_t stored;
  } cases[] = {
      {kAttrPrivate, 0x0001},
      {kAttrReceived, 0x0004},
      {kAttrHold, 0x0200},
      {kAttrFileRequest, 0x0800},
      {kAttrReturnReceiptRequest, 0x1000},
      {kAttrIsReturnReceipt, 0x2000},
      {kAttrAuditRequest, 0x4000},
      {kAttrFileUpdateRequest, 0x8000},
      {kAttrScanned, 0x10000},
  };
  SquishFixture f;
  uint32_t frame = f.Add(Message(1, "", "x\0"s));
  ASSERT_TRUE(f.Write(PathOf("area")));
  SquishBase base;
  ASSERT_TRUE(base.Open(PathOf("area"), BaseAccess::kReadWrite));
  base.Seek(0);
  ASSERT_TRUE(base.OpenMsg());
  // Reads the attribute word from the file while the base is still open, so it sees what
  // WriteHeader has really written and not what the base holds in memory.
  auto stored_attr = [&]() {
    std::string sqd = test::ReadTestFile(PathOf("area.SQD"));
    return DecodeLE32(sqd.data() + frame + squish::kFrameHeaderSize + squish::kMsgAttr);
  };
  for (const auto& c : cases) {
    base.SetAttr(c.generic, true);
    EXPECT_TRUE(base.TestAttr(c.generic)) << c.generic;
    ASSERT_TRUE(base.WriteHeader());
    EXPECT_EQ(stored_attr(), c.stored) << c.generic;
    // Cleared in memory only. The next round's WriteHeader writes the whole word again, so its
    // comparison also shows that this bit is gone.
    base.SetAttr(c.generic, false);
    EXPECT_FALSE(base.TestAttr(c.generic)) << c.generic;
  }
  // Neither no bit at all, nor two bits together, nor a value without a counterpart may change
  // anything. 0x10000 is the stored form of kAttrScanned but not a generic attribute. The
  // comparison at the end of the test would show a bit that had slipped through.
  for (uint32_t unmapped : {0u, 0x0003u, 0x10000u}) {
    base.SetAttr(unmapped, true);
    EXPECT_FALSE(base.TestAttr(unmapped)) << unmapped;
  }
  EXPECT_FALSE(base.IsRead());
  base.SetRead(true);
  EXPECT_TRUE(base.IsRead());
  ASSERT_TRUE(base.WriteHeader());
  EXPECT_EQ(stored_attr(), squish::kAttrRead);
}

TEST_F(SquishBaseTest, LastReadPointers) {
  ASSERT_TRUE(ThreeMessages().Write(PathOf("r50"), /*lower_case=*/true));
  SquishBase base;
  ASSERT_TRUE(base.Open(PathOf("R50"), BaseAccess::kReadWrite));
  EXPECT_EQ(base.GetLastRead(0), 0u);  // no lastread file yet
  // The file is an array of 32-bit numbers, low byte first, indexed by the user number. User 2 is
  // at offset 2 * 4 = 8, the entries before it are filled with zeros, and 77 is stored as 0x4D.
  // The new file takes the lower case of the base it belongs to.
  base.SetLastRead(2, 77);
  EXPECT_EQ(test::ReadTestFile(PathOf("r50.sql")), "\0\0\0\0\0\0\0\0\x4D\0\0\0"s);
  EXPECT_EQ(base.GetLastRead(2), 77u);
  EXPECT_EQ(base.GetLastRead(0), 0u);
  EXPECT_EQ(base.GetLastRead(3), 0u);  // beyond the file
}

// A date in June 2004 with fixed minutes and seconds. The seconds are even because a date stamp
// stores them in steps of two; an odd value would not read back the same.
MsgDateTime Date(uint16_t day, uint16_t hour) { return MsgDateTime{hour, 30, 20, 0, day, 6, 2004}; }

// Holds for single-digit n only, as the MSGID serial is padded to eight digits by hand. The
// address in that line makes 2:5020/n the sender of message n.
std::string TextOf(int n) {
  return "\x01MSGID: 2:5020/" + std::to_string(n) + " 0000000" + std::to_string(n) +
         "\r\x01PID: zendra\rBody of message " + std::to_string(n) + "\rSecond line\r";
}

// Writes messages 1 to 4 with the writer, then deletes message 3.
void WriteFourDeleteThird(SquishBase& base) {
  // Returns nothing because the ASSERT macros leave the function with a plain return. A failure in
  // here therefore doesn't stop the calling test by itself.
  for (int n = 1; n <= 4; ++n) {
    ASSERT_TRUE(base.CreateNewMsg());
    EXPECT_EQ(base.GetCurrent(), n);
    base.SetFrom("From " + std::to_string(n));
    base.SetTo(n == 2 ? "A receiver whose name is much too long for the field" : "All");
    base.SetSubject("Subject " + std::to_string(n));
    base.SetWritten(Date(n, 10));
    base.SetArrived(Date(n, 11));
    base.SetAttr(kAttrPrivate, n % 2 == 1);
    std::string text = TextOf(n);
    base.WriteBlock(text.data(), text.size());
    ASSERT_TRUE(base.WriteMsg()) << n;
  }
  base.Seek(3);
  ASSERT_EQ(base.GetCurrent(), 3);
  ASSERT_TRUE(base.DeleteMsg());
  // After the delete the walk must go on with message 4 and not step past it, as a scan that
  // deletes on its way relies on this.
  base.SeekNext();
  EXPECT_EQ(base.GetCurrent(), 4);
}

TEST_F(SquishBaseTest, WrittenBaseReadsBackMessageForMessage) {
  // Neither directory exists yet, so Create has to make both.
  const std::string path = PathOf("new/deeper/Echo");
  {
    SquishBase base;
    ASSERT_TRUE(base.Create(path));
    WriteFourDeleteThird(base);
  }
  ASSERT_TRUE(test::TestFileExists(PathOf("new/deeper/Echo.sqd")));
  ASSERT_TRUE(test::TestFileExists(PathOf("new/deeper/Echo.sqi")));

  std::unique_ptr<MsgBase> base;
  ASSERT_TRUE(OpenMsgBase("S" + path, base));
  EXPECT_EQ(base->GetMsgCount(), 3u);
  // Deleting lowers the count to 3 but leaves the highest number at 4.
  EXPECT_EQ(base->GetHighMsgNum(), 4);
  std::vector<WalkedMessage> expected;
  for (int n : {1, 2, 4}) expected.push_back({n, true, MsgError::kNone, TextOf(n)});
  EXPECT_EQ(Walk(*base), expected);
  for (int n : {1, 2, 4}) {
    base->Seek(n);
    ASSERT_TRUE(base->OpenMsg());
    EXPECT_EQ(base->GetFrom(), "From " + std::to_string(n));
    // The receiver's name is cut to 35 characters.
    EXPECT_EQ(base->GetTo(), n == 2 ? "A receiver whose name is much too l" : "All");
    EXPECT_EQ(base->GetSubject(), "Subject " + std::to_string(n));
    MsgDateTime written, arrived;
    base->GetWritten(written);
    base->GetArrived(arrived);
    EXPECT_EQ(written, Date(n, 10));
    EXPECT_EQ(arrived, Date(n, 11));
    EXPECT_EQ(base->TestAttr(kAttrPrivate), n % 2 == 1);
    FidoAddress from;
    base->GetFromAddress(from);
    EXPECT_EQ(AddrToStr(from), "2:5020/" + std::to_string(n));
  }
  EXPECT_TRUE(CloseMsgBase(base));

  const std::string sqd = test::ReadTestFile(PathOf("new/deeper/Echo.sqd"));
  const std::string sqi = test::ReadTestFile(PathOf("new/deeper/Echo.sqi"));
  std::vector<uint32_t> free_frames;
  EXPECT_TRUE(ChainsValid(sqd, sqi, &free_frames));
  EXPECT_EQ(free_frames.size(), 1u);
  squish::BaseHeader header;
  squish::DecodeBaseHeader(sqd.data(), header);
  EXPECT_EQ(squish::FieldText(header.name), path);
  // The number of the deleted message 3 is not given out again: the next message gets 5.
  EXPECT_EQ(header.next_umsgid, 5u);
  EXPECT_EQ(header.frame_header_size, squish::kFrameHeaderSize);
  // The message header carries the origin address and the date as text.
  squish::MsgHeader first;
  squish::DecodeMsgHeader(sqd.data() + header.begin_frame + squish::kFrameHeaderSize, first);
  // The sender's address was never set by a call, so it can only come from the MSGID line of the
  // text.
  EXPECT_EQ(first.orig, (FidoAddress{2, 5020, 1, 0}));
  EXPECT_EQ(squish::FieldText(first.fts_date), "01 Jun 04  10:30:20");
  EXPECT_EQ(first.attr, squish::kAttrUmsgid | squish::kAttrPrivate);
}

// Covers the three places a stored message can go: a new frame, its old frame, or a free one.
// After each of them the chains have to be linked both ways and the index has to agree.
TEST_F(SquishBaseTest, RewrittenMessagesKeepTheChainsValid) {
  const std::string path = PathOf("area");
  {
    SquishBase base;
    ASSERT_TRUE(base.Create(path));
    WriteFourDeleteThird(base);
  }
  std::vector<uint32_t> freed_by_delete;
  ASSERT_TRUE(ChainsValid(test::ReadTestFile(path + ".sqd"), test::ReadTestFile(path + ".sqi"),
                          &freed_by_delete));
  ASSERT_EQ(freed_by_delete.size(), 1u);

  // At over 3000 bytes this fits neither the frame of message 2 nor the one freed by the delete,
  // so the message has to move.
  const std::string longer = "\x01PID: zendra\r" + std::string(3000, 'L') + "\r";
  const std::string shorter = "Short\r";
  const std::string fresh = "\x01MSGID: 2:5020/9 00000009\rNew\r";
  SquishBase base;
  ASSERT_TRUE(base.Open(path, BaseAccess::kReadWrite));
  base.Seek(2);  // grows: moves to a new frame at the same place in the chain
  ASSERT_TRUE(base.OpenMsg());
  base.SetTextPos(0);
  base.WriteBlock(longer.data(), longer.size());
  base.TruncateText();
  ASSERT_TRUE(base.WriteMsg());
  base.Seek(1);  // shrinks: stays in its frame
  ASSERT_TRUE(base.OpenMsg());
  base.SetTextPos(0);
  base.WriteBlock(shorter.data(), shorter.size());
  // Writing from position 0 replaces only as many bytes as are written. Without the cut, the rest
  // of the old, longer text would stay behind "Short".
  base.TruncateText();
  ASSERT_TRUE(base.WriteMsg());
  ASSERT_TRUE(base.CreateNewMsg());  // small: takes the frame freed by the delete
  base.WriteBlock(fresh.data(), fresh.size());
  ASSERT_TRUE(base.WriteMsg());
  EXPECT_EQ(base.GetCurrent(), 5);
  // Closed before the files are read, and the same object is opened again further down.
  base.Close();

  const std::string sqd = test::ReadTestFile(path + ".sqd");
  const std::string sqi = test::ReadTestFile(path + ".sqi");
  std::vector<uint32_t> free_frames;
  EXPECT_TRUE(ChainsValid(sqd, sqi, &free_frames));
  squish::IndexRecord newest;
  // The index now holds 1, 2, 4 and 5, so record 3 is the new message. Its offset must be that of
  // the frame the deleted message had.
  squish::DecodeIndexRecord(sqi.data() + 3 * squish::kIndexRecordSize, newest);
  EXPECT_EQ(newest.frame_offset, freed_by_delete[0]);
  EXPECT_EQ(free_frames.size(), 1u);  // the frame message 2 left

  ASSERT_TRUE(base.Open(path, BaseAccess::kReadWrite));
  std::vector<WalkedMessage> expected = {
      {1, true, MsgError::kNone, shorter}, {2, true, MsgError::kNone, longer}, {4, true, MsgError::kNone, TextOf(4)}, {5, true, MsgError::kNone, fresh}};
  EXPECT_EQ(Walk(base), expected);
}

// A store stopped at any step (the process killed) leaves a base whose
// index shows the old messages whole, and the next store appends behind
// them: the frame behind the data, then the chain link, then the base
// header, and the index record last. A store stopped before only its index
// record has the message whole in the chain and counted by the header: the
// next store writes that record first.
TEST_F(SquishBaseTest, StoreStoppedAtAnyStepLeavesTheOldMessagesWhole) {
  SquishFixture fixture = ThreeMessages();
  // The images from before the store are kept as the source for undoing single steps of it later.
  const std::string sqd0 = fixture.DataImage();
  const std::string sqi0 = fixture.IndexImage();
  squish::BaseHeader header0;
  squish::DecodeBaseHeader(sqd0.data(), header0);
  ASSERT_TRUE(fixture.Write(PathOf("area")));
  OutgoingMsg message;
  message.from = "Zendra";
  message.to = "All";
  message.subject = "Statistics";
  message.text = "New\r";
  MsgError error = MsgError::kNone;
  // The writer is a temporary and is gone at the end of this statement, so both files are finished
  // when they are read below.
  ASSERT_TRUE(OpenMsgWriter("S" + PathOf("area"), AreaKind::kEchomail, error)->Append(message));
  const std::string sqd1 = test::ReadTestFile(PathOf("area.SQD"));
  const std::string sqi1 = test::ReadTestFile(PathOf("area.SQI"));
  // Growth shows that the new message went behind the old data. Only then can the earlier steps be
  // rebuilt by putting back old headers at the same offsets.
  ASSERT_GT(sqd1.size(), sqd0.size());
  ASSERT_GT(sqi1.size(), sqi0.size());

  // The data file after each step but the last, with the index as before.
  std::string frame_only = sqd1;
  // Puts back the old base header and the old frame header of message 9. The new frame is then in
  // the file, but neither the chain nor the header leads to it.
  frame_only.replace(0, squish::kBaseHeaderSize, sqd0, 0, squish::kBaseHeaderSize);
  frame_only.replace(header0.last_frame, squish::kFrameHeaderSize, sqd0, header0.last_frame,
                     squish::kFrameHeaderSize);
  std::string linked = sqd1;
  // Only the base header is put back, so message 9 already links to the new frame while the header
  // still counts three messages.
  linked.replace(0, squish::kBaseHeaderSize, sqd0, 0, squish::kBaseHeaderSize);
  const struct {
    const char* step;
    std::string sqd;
    // With the frame merely written, the next store gives 3 + 1 = 4 messages. Once it is linked,
    // the stopped message is taken in as well, even if the header doesn't count it yet: 3 + 1 + 1
    // = 5.
    size_t messages_after_next_store;
  } steps[] = {{"frame written", frame_only, 4},
               {"frame linked", linked, 5},
               {"base header written", sqd1, 5}};
  for (const auto& [step, sqd, messages_after] : steps) {
    // Both files are written anew for each step, as the store at the end of the round before has
    // changed them.
    ASSERT_TRUE(test::WriteTestFile(PathOf("area.SQD"), sqd));
    ASSERT_TRUE(test::WriteTestFile(PathOf("area.SQI"), sqi0));
    EXPECT_EQ(test::CheckSquishBase(PathOf("area"), true), "") << step;
    std::unique_ptr<MsgReader> reader = OpenMsgReader("S" + PathOf("area"), error);
    ASSERT_NE(reader, nullptr) << step;
    std::vector<std::string> texts;
    for (reader->Seek(0); reader->Valid(); reader->Next()) {
      ASSERT_TRUE(reader->Load()) << step;
      std::string line;
      while (reader->NextLine(line)) texts.push_back(line);
    }
    // A reader goes by the index, so "New" does not show up at any of the steps, even where the
    // chain already contains it.
    EXPECT_EQ(texts, (std::vector<std::string>{"\x01MSGID: 2:5020/3 00000003", "three", "seven",
                                               "\x01PID: x", "nine"}))
        << step;
    // Lets go of the files before the writer opens them.
    reader.reset();

    message.text = "Again\r";
    ASSERT_TRUE(OpenMsgWriter("S" + PathOf("area"), AreaKind::kEchomail, error)->Append(message))
        << step;
    std::vector<int32_t> numbers;
    std::vector<std::string> firsts;
    reader = OpenMsgReader("S" + PathOf("area"), error);
    // Holds the first line of the message read most recently, so after the loop it is that of the
    // last message in the base.
    std::string last;
    for (reader->Seek(0); reader->Valid(); reader->Next()) {
      ASSERT_TRUE(reader->Load()) << step;
      numbers.push_back(reader->Number());
      reader->NextLine(last);
      firsts.push_back(last);
    }
    EXPECT_EQ(numbers.size(), messages_after) << step;
    // Only a number above the old highest one, 9, is asked for, since the stopped message may have
    // taken a number of its own before it.
    EXPECT_GT(numbers.back(), 9) << step;
    EXPECT_EQ(last, "Again") << step;
    if (messages_after == 5) {
      EXPECT_EQ(firsts[3], "New") << step;
      EXPECT_EQ(test::CheckSquishBase(PathOf("area")), "") << step;
    }
  }
}

// The base header bytes the program has no field for (reserved, or used by
// another program) stay as they were when a message is stored.
TEST_F(SquishBaseTest, StoringKeepsTheBaseHeaderBytesItDoesNotOwn) {
  SquishFixture fixture = ThreeMessages();
  std::string image = fixture.DataImage();
  image[2] = '\x12';
  image[3] = '\x34';
  // Each byte gets its own offset as its value, so bytes that were moved or zeroed by the store
  // would be noticed.
  for (size_t at = squish::kBaseFrameHeaderSize + 2; at < squish::kBaseHeaderSize; ++at) {
    image[at] = static_cast<char>(at);
  }
  ASSERT_TRUE(test::WriteTestFile(PathOf("area.SQD"), image));
  ASSERT_TRUE(test::WriteTestFile(PathOf("area.SQI"), fixture.IndexImage()));
  {
    SquishBase base;
    ASSERT_TRUE(base.Open(PathOf("area"), BaseAccess::kReadWrite));
    ASSERT_TRUE(base.CreateNewMsg());
    base.WriteLine("Hello");
    ASSERT_TRUE(base.WriteMsg());
  }
  const std::string after = test::ReadTestFile(PathOf("area.SQD"));
  ASSERT_GE(after.size(), squish::kBaseHeaderSize);
  squish::BaseHeader header;
  squish::DecodeBaseHeader(after.data(), header);
  // The new count proves that the header was really written again. Otherwise the bytes compared
  // below would be unchanged for the wrong reason.
  EXPECT_EQ(header.num_msg, 4u);
  EXPECT_EQ(after.substr(2, 2), "\x12\x34");
  EXPECT_EQ(after.substr(squish::kBaseFrameHeaderSize + 2, 122),
            image.substr(squish::kBaseFrameHeaderSize + 2, 122));
}

TEST_F(SquishBaseTest, UnstoredNewMessageLeavesTheBaseUnchanged) {
  ASSERT_TRUE(ThreeMessages().Write(PathOf("area")));
  const std::string before = test::ReadTestFile(PathOf("area.SQD"));
  {
    SquishBase base;
    ASSERT_TRUE(base.Open(PathOf("area"), BaseAccess::kReadWrite));
    ASSERT_TRUE(base.CreateNewMsg());
    // The number 10 is given out in memory only. The base goes out of scope without WriteMsg, and
    // the data file must be the same byte for byte.
    EXPECT_EQ(base.GetCurrent(), 10);
    EXPECT_FALSE(base.WriteHeader());  // not stored yet
  }
  EXPECT_EQ(test::ReadTestFile(PathOf("area.SQD")), before);
}

TEST_F(SquishBaseTest, WritingWaitsForNoOtherReader) {
  ASSERT_TRUE(ThreeMessages().Write(PathOf("area")));
  const std::string before = test::ReadTestFile(PathOf("area.SQD"));
  SquishBase base;
  ASSERT_TRUE(base.Open(PathOf("area"), BaseAccess::kReadWrite));
  {
    std::unique_ptr<File> reader =
        DiskFileSystem().Open(PathOf("area.SQD"), FileAccess::kReadOnly, FileSharing::kDenyWrite);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(base.CreateNewMsg());
    EXPECT_FALSE(base.WriteMsg());
    EXPECT_EQ(base.GetError(), MsgError::kSquishLocked);
    EXPECT_EQ(test::ReadTestFile(PathOf("area.SQD")), before);
  }
  // The new message outlived the failed attempt, so the same call succeeds once the reader is
  // gone, with no need to create the message again.
  EXPECT_TRUE(base.WriteMsg());
  base.Seek(9);
  EXPECT_TRUE(base.DeleteMsg());
  base.Close();
  EXPECT_TRUE(
      ChainsValid(test::ReadTestFile(PathOf("area.SQD")), test::ReadTestFile(PathOf("area.SQI"))));
}

// The existing files are emptied under the names they have, here in upper case. What remains is a
// base header and an index of no bytes.
TEST_F(SquishBaseTest, CreateEmptiesAnExistingBase) {
  ASSERT_TRUE(ThreeMessages().Write(PathOf("AREA")));
  SquishBase base;
  ASSERT_TRUE(base.Create(PathOf("AREA")));
  EXPECT_EQ(base.GetMsgCount(), 0u);
  EXPECT_EQ(base.GetHighMsgNum(), 0);
  base.Close();
  EXPECT_EQ(test::ReadTestFile(PathOf("AREA.SQD")).size(), squish::kBaseHeaderSize);
  EXPECT_EQ(test::ReadTestFile(PathOf("AREA.SQI")), "");
}

}  // namespace
}  // namespace zendra
