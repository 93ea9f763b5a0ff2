/*
 * Checks what message bases share whatever their file format: splitting base ids, walking message
 * numbers, reading and writing text lines, editing kludge lines and working out addresses from
 * them. Most tests use TextBase, which puts a MemoryStream under MsgBaseCommon and answers for
 * message numbers from a set, so they need no files. A typical test sets a text, calls one method
 * and compares the whole text, the lines or the text position afterwards. The position is shared
 * state: reading, searching and Text itself move it, so tests set it again before calls that work
 * at the position. Line reading is also run on an OpaqueStream, to hold the chunked way against
 * the in-place one.
 */
#include "msgbase/msg_base.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "msgbase/kludge_line.h"
#include "util/clock.h"

namespace zendra {
namespace {

// A base whose message text is set by the test and whose numbering is a
// plain set.
class TextBase : public MsgBaseCommon {
 public:
  TextBase() = default;

  // Replaces the whole text and hands the stream to the base. The stream is rewound first, because
  // the write leaves its position behind the last byte and reading would start at the end.
  void SetText(std::string_view text) {
    auto stream = std::make_unique<MemoryStream>();
    stream->Write(text.data(), text.size());
    stream->Seek(0);
    SetTextStream(std::move(stream));
  }
  // Reads the whole text from the start and leaves the position at its end, so a test that needs
  // another position must set it after this call.
  std::string Text() {
    std::string text(GetTextSize(), '\0');
    SetTextPos(0);
    ReadBlock(text.data(), text.size());
    return text;
  }
  // Splits the text from its start with ReadLine at its default size. The end is tested before
  // each read, so an empty text gives no lines instead of one empty line.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    std::string line;
    SetTextPos(0);
    while (!EndOfText()) {
      ReadLine(line);
      lines.push_back(line);
    }
    return lines;
  }

  std::set<int32_t> numbers;
  // Not derived from numbers: a test that fills the set must also set this to its highest number.
  int32_t high = 0;

  bool MsgExists(int32_t n) override { return numbers.count(n) != 0; }
  int32_t GetHighMsgNum() override { return high; }
};

using Lines = std::vector<std::string>;

// The first character picks the kind in either case, and F, M and * all mean the Fido kind. An
// unknown letter is not taken off: "Xc:\fido\area" comes back whole as the path.
TEST(BaseIdTest, Split) {
  struct {
    const char* id;
    BaseKind kind;
    const char* path;
  } cases[] = {
      {"Sc:\\fido\\area", BaseKind::kSquish, "c:\\fido\\area"},
      {"sc:\\fido\\area", BaseKind::kSquish, "c:\\fido\\area"},
      {"Jc:\\fido\\area", BaseKind::kJam, "c:\\fido\\area"},
      {"jarea", BaseKind::kJam, "area"},
      {"Fc:\\fido\\netmail", BaseKind::kFidoMsg, "c:\\fido\\netmail"},
      {"fnet", BaseKind::kFidoMsg, "net"},
      {"Mnet", BaseKind::kFidoMsg, "net"},
      {"mnet", BaseKind::kFidoMsg, "net"},
      {"*c:\\fido\\netmail", BaseKind::kFidoMsg, "c:\\fido\\netmail"},
      {"Xc:\\fido\\area", BaseKind::kOther, "Xc:\\fido\\area"},
      {"", BaseKind::kOther, ""},
  };
  for (const auto& c : cases) {
    // Filled beforehand so that the empty id shows the path is overwritten and not just left
    // alone.
    std::string path = "junk";
    EXPECT_EQ(c.kind, SplitBaseId(c.id, path)) << c.id;
    EXPECT_EQ(c.path, path) << c.id;
  }
}

TEST(BaseIdTest, ModuleFunctions) {
  // The pointer starts with an object in it, so the null check after the failed open shows that
  // the old object is dropped.
  std::unique_ptr<MsgBase> base = NewFidoMsgBase();
  MsgError error = MsgError::kNone;
  EXPECT_FALSE(OpenMsgBase("Xc:\\fido\\area", base, BaseAccess::kReadOnly, &error));
  EXPECT_EQ(nullptr, base);
  EXPECT_EQ(MsgError::kUnknownBaseKind, error);
  // Cleared so that the next check cannot pass on the code left by the call before.
  error = MsgError::kNone;
  EXPECT_FALSE(OpenMsgBase("", base, BaseAccess::kReadOnly, &error));
  EXPECT_EQ(MsgError::kUnknownBaseKind, error);
  EXPECT_FALSE(CreateMsgBase("X", base));
  EXPECT_EQ(nullptr, base);

  // A base whose files are missing: the class's code, nothing left behind.
  EXPECT_FALSE(OpenMsgBase("F/nonexistent/zendra/area", base, BaseAccess::kReadOnly, &error));
  EXPECT_EQ(nullptr, base);
  EXPECT_EQ(MsgError::kFidoNoDirectory, error);

  // Creating makes the object without opening it, so a path that does not exist is no failure. The
  // base has no current message, no text and an empty path until it is opened.
  EXPECT_TRUE(CreateMsgBase("F/somewhere", base));
  ASSERT_NE(nullptr, base);
  EXPECT_FALSE(base->IsOpen());
  EXPECT_EQ(0, base->GetCurrent());
  EXPECT_EQ(nullptr, base->GetTextStream());
  EXPECT_EQ("", base->GetPath());
  EXPECT_TRUE(DisposeMsgBase(base));
  EXPECT_EQ(nullptr, base);
  // Disposing or closing an empty pointer returns false and does no harm.
  EXPECT_FALSE(DisposeMsgBase(base));
  EXPECT_FALSE(CloseMsgBase(base));

  // The path is ".", the current directory, which exists. A Fido area is a directory, so this
  // opens whether or not it holds messages.
  EXPECT_TRUE(OpenMsgBase("F.", base));
  ASSERT_NE(nullptr, base);
  EXPECT_TRUE(base->IsOpen());
  EXPECT_TRUE(CloseMsgBase(base));
  EXPECT_EQ(nullptr, base);
}

TEST(NavigationTest, WalksExistingNumbers) {
  TextBase base;
  // Numbers with gaps, so that the walk has to skip 1, 3, 4 and 6 to 8.
  base.numbers = {2, 5, 9};
  base.high = 9;
  std::vector<int32_t> visited;
  for (base.Seek(0); base.HasCurrent(); base.SeekNext()) visited.push_back(base.GetCurrent());
  EXPECT_EQ((std::vector<int32_t>{2, 5, 9}), visited);

  // Seek takes the number itself or the next higher one that exists: 3 and 5 both give 5, and 10
  // lies above the highest and gives no message.
  base.Seek(3);
  EXPECT_EQ(5, base.GetCurrent());
  base.Seek(5);
  EXPECT_EQ(5, base.GetCurrent());
  base.SeekPrev();
  EXPECT_EQ(2, base.GetCurrent());
  // Stepping back from 2, the lowest number, leaves no current message instead of staying on 2.
  base.SeekPrev();
  EXPECT_FALSE(base.HasCurrent());
  base.Seek(10);
  EXPECT_FALSE(base.HasCurrent());
  // The lowest int32_t, written as a difference because 2147483648 does not fit an int. Seeking
  // from there still finds 2.
  base.Seek(-2147483647 - 1);
  EXPECT_EQ(2, base.GetCurrent());
  // From far above the highest number a step back must land on 9.
  base.SetCurrentForTest(2147483647);
  base.SeekPrev();
  EXPECT_EQ(9, base.GetCurrent());
  // The largest int32_t has no successor, so stepping forward must end the walk and not overflow
  // into negative numbers.
  base.SetCurrentForTest(2147483647);
  base.SeekNext();
  EXPECT_FALSE(base.HasCurrent());

  TextBase empty;
  empty.Seek(0);
  EXPECT_FALSE(empty.HasCurrent());
}

TEST(ReadLineTest, LineEnds) {
  TextBase base;
  // The length is given because the literal holds a NUL. CR LF is one line end, but LF CR is two,
  // which gives the empty line after "b". The NUL ends "c", and "d" needs no end at all.
  base.SetText(std::string("a\r\nb\n\rc\0d", 9));
  EXPECT_EQ((Lines{"a", "b", "", "c", "d"}), base.Lines());
  EXPECT_TRUE(base.EndOfText());
  std::string line = "x";
  // Reading at the end of the text empties the line, so a caller does not see the old content
  // again.
  base.ReadLine(line);
  EXPECT_EQ("", line);

  struct {
    std::string text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"\r", {""}},
      {"\r\r", {"", ""}},
      {"\n\n", {"", ""}},
      {"\r\n\r\n", {"", ""}},
      {"x\n\r\ny", {"x", "", "y"}},
      {std::string("\0\0", 2), {"", ""}},
      {"last without end", {"last without end"}},
      {"\x01PID: x\rbody\r", {"\x01PID: x", "body"}},
  };
  for (const auto& c : cases) {
    base.SetText(c.text);
    EXPECT_EQ(c.lines, base.Lines()) << c.text;
  }
}

TEST(ReadLineTest, LongLinesAreCut) {
  TextBase base;
  std::string long_line(300, 'x');
  // Marks the cut: 'y' is the 255th character and the last one kept, 'z' the first one dropped.
  long_line[254] = 'y';
  long_line[255] = 'z';
  base.SetText(long_line + "\r\nnext\r");
  // The dropped rest is passed over up to its line end, so the next read gives "next" and not the
  // tail of the long line.
  EXPECT_EQ((Lines{std::string(254, 'x') + "y", "next"}), base.Lines());

  // A line of more than one chunk without any line end.
  base.SetText(std::string(600, 'q'));
  EXPECT_EQ((Lines{std::string(255, 'q')}), base.Lines());

  // A smaller buffer.
  base.SetText("abcdef\rgh");
  std::string line;
  base.SetTextPos(0);
  // A size of 4 keeps 3 characters, one less than the size, just as the default keeps 255. The
  // rest of "abcdef" is lost, and the second call starts at "gh".
  base.ReadLineBuf(line, 4);
  EXPECT_EQ("abc", line);
  base.ReadLineBuf(line, 4);
  EXPECT_EQ("gh", line);
}

TEST(ReadLineTest, CrLfAcrossChunks) {
  TextBase base;
  // The CR is the last byte of a 256-byte chunk, the LF the first of the
  // next: one line end.
  std::string first(255, 'a');
  // 255 letters and the CR fill the first 256 bytes. If the reader did not look into the next
  // chunk, the LF would come out as an extra empty line.
  base.SetText(first + "\r\nb\r");
  EXPECT_EQ((Lines{first, "b"}), base.Lines());
  // The same with a longer line that is cut: its end still counts once.
  std::string longer(511, 'c');
  // 511 letters and the CR make 512 bytes, two whole chunks, so the LF is again the first byte of
  // the next one. Here the line was already cut in the first chunk.
  base.SetText(longer + "\r\nd");
  EXPECT_EQ((Lines{std::string(255, 'c'), "d"}), base.Lines());
  // A lone CR at a chunk end is one line end.
  base.SetText(first + "\rb");
  EXPECT_EQ((Lines{first, "b"}), base.Lines());
}

// A stream that keeps its bytes in a MemoryStream but does not show them in
// place, so ReadTextLine takes its chunked way through Read.
class OpaqueStream : public MsgStream {
 public:
  // Rewinds after filling, so that reading starts at the first byte.
  explicit OpaqueStream(std::string_view text) {
    inner_.Write(text.data(), text.size());
    inner_.Seek(0);
  }
  size_t Read(void* buffer, size_t count) override { return inner_.Read(buffer, count); }
  size_t Write(const void* buffer, size_t count) override { return inner_.Write(buffer, count); }
  bool Seek(uint64_t position) override { return inner_.Seek(position); }
  uint64_t GetPos() override { return inner_.GetPos(); }
  uint64_t GetSize() override { return inner_.GetSize(); }
  bool Truncate() override { return inner_.Truncate(); }
  bool Flush() override { return true; }

 private:
  MemoryStream inner_;
};

// Lines and the position behind each, read up to `end`.
std::vector<std::pair<std::string, uint64_t>> ReadAll(MsgStream& stream, uint64_t end,
                                                      size_t size) {
  std::vector<std::pair<std::string, uint64_t>> lines;
  std::string line;
  // The limit of 100 lines ends the loop even if a read does not move the position; the texts used
  // here have far fewer lines.
  while (stream.GetPos() < end && lines.size() < 100) {
    ReadTextLine(stream, end, line, size);
    // The position is kept with the line because two readers could return the same text and still
    // stop at different bytes.
    lines.emplace_back(line, stream.GetPos());
  }
  return lines;
}

TEST(ReadLineTest, InPlaceMatchesChunkedReading) {
  constexpr size_t kBlock = MemoryStream::kBlockSize;
  // One byte short of a block, so a CR put behind it is the last byte of that block and whatever
  // follows starts the next one.
  const std::string block_less_one(kBlock - 1, 'b');
  const std::string texts[] = {
      std::string("a\r\nb\n\rc\0d\r\r\n\n", 14),
      // CR LF split over two memory blocks, and a lone CR at a block end.
      block_less_one + "\r\nnext\r",
      block_less_one + "\rnext",
      // A line across blocks, cut, and ending in the next block.
      std::string(kBlock + 300, 'l') + "\nz",
      std::string(3 * kBlock + 5, 'm'),
      // Control and high bytes that are no line ends, in and around words.
      "\x01PID: tab\there\x0E\x0C\xFF\x8D\x8A\x80\x0B\r\x01" + std::string(19, '\xE0') + "\n\t\t",
  };
  for (const std::string& text : texts) {
    // Small sizes force the cut, where the text kept and the position reached come apart; both
    // ways must still agree on each.
    for (size_t size : {size_t{256}, size_t{4}, size_t{1}, size_t{20000}}) {
      // Reading may also have to stop inside the text. With an end of kBlock, the text of
      // block_less_one and CR LF is divided between its CR and its LF.
      for (uint64_t end : {uint64_t{text.size()}, uint64_t{kBlock}, uint64_t{3}}) {
        if (end > text.size()) continue;
        MemoryStream memory;
        memory.Write(text.data(), text.size());
        memory.Seek(0);
        // Both streams are made anew for each combination, so each starts at position 0.
        OpaqueStream opaque(text);
        EXPECT_EQ(ReadAll(opaque, end, size), ReadAll(memory, end, size))
            << text.size() << " " << size << " " << end;
        EXPECT_TRUE(memory.ok());
      }
    }
  }
  // At the end the line is empty and the position stays.
  MemoryStream memory;
  memory.Write("ab", 2);
  std::string line = "x";
  // The write left the position at 2, which is also the end given here, so there is nothing to
  // read.
  ReadTextLine(memory, 2, line, 256);
  EXPECT_EQ("", line);
  EXPECT_EQ(2u, memory.GetPos());
}

TEST(MsgBaseTest, StartTextReusesTheLastTextEmptied) {
  TextBase base;
  MsgStream* first = base.StartText();
  base.WriteLine(std::string(20000, 'x'));
  // Takes the text away from the base, yet the stream made by StartText is kept: the next
  // StartText returns the same object.
  base.SetTextStream(nullptr);
  EXPECT_EQ(nullptr, base.GetTextStream());
  MsgStream* second = base.StartText();
  EXPECT_EQ(first, second);
  // The reused stream must not show its 20000 old characters, or the short line below would be
  // followed by their remains.
  EXPECT_EQ(0u, base.GetTextSize());
  EXPECT_EQ(0u, base.GetTextPos());
  base.WriteLine("short");
  EXPECT_EQ((Lines{"short"}), base.Lines());
  // A stream set from outside is not taken over for reuse.
  base.SetText("given");
  EXPECT_EQ((Lines{"given"}), base.Lines());
  MsgStream* given = base.GetTextStream();
  MsgStream* third = base.StartText();
  EXPECT_NE(given, third);
  // The base's own stream was kept while the given one was in place, and it is emptied and used
  // again.
  EXPECT_EQ(first, third);
  EXPECT_EQ(0u, base.GetTextSize());
}

TEST(WriteLineTest, OverwritesAndExtends) {
  TextBase base;
  base.SetText("0123456789");
  base.SetTextPos(2);
  // WriteLine overwrites and does not insert: "ab" and its CR replace the bytes 2, 3 and 4.
  base.WriteLine("ab");
  EXPECT_EQ("01ab\r56789", base.Text());
  base.SetTextPos(8);
  // Four bytes from position 8 of a text of 10: two replace old ones and two make it longer, to
  // 12.
  base.WriteLine("xyz");
  EXPECT_EQ("01ab\r567xyz\r", base.Text());
  base.SetTextPos(base.GetTextSize());
  base.WriteLine("c");
  // The line is written up to its first NUL, so "d\0e" becomes "d" and a CR.
  base.WriteLine(std::string_view("d\0e", 3));
  EXPECT_EQ("01ab\r567xyz\rc\rd\r", base.Text());
  base.SetTextPos(4);
  // Cuts at the current position: the four bytes before it stay, and the CR at 4 goes with the
  // rest.
  base.TruncateText();
  EXPECT_EQ("01ab", base.Text());
  EXPECT_EQ(4u, base.GetTextSize());
}

TEST(KludgeTest, FindAndGet) {
  TextBase base;
  base.SetText("\x01MSGID: 2:345/6 1a2b3c4d\r\x01PID: x\rHello\r\x01PIDX\r");
  std::string line;
  // The name is compared as a prefix and the first match in the text is taken, so the later PIDX
  // line is not returned although it begins the same way.
  EXPECT_TRUE(base.GetKludge("\x01PID", line));
  EXPECT_EQ("\x01PID: x", line);
  // The position is left behind the line found: 25 bytes of MSGID line and 8 of PID line, with
  // their CRs.
  EXPECT_EQ(33u, base.GetTextPos());
  // The MSGID line lies before the current position, so the search must start again from the
  // beginning of the text.
  EXPECT_TRUE(base.GetKludge("\x01MSGID:", line));
  EXPECT_EQ("\x01MSGID: 2:345/6 1a2b3c4d", line);
  // Upper and lower case differ in a search, and a search that fails leaves the position at the
  // end.
  EXPECT_FALSE(base.GetKludge("\x01msgid:", line));
  EXPECT_TRUE(base.EndOfText());
  EXPECT_TRUE(base.GetKludge("Hel", line));
  EXPECT_EQ("Hello", line);
  // The line is cut to the buffer before it is compared.
  EXPECT_FALSE(base.FindKludge("\x01PID", line, 3));
  EXPECT_TRUE(base.FindKludge("\x01P", line, 3));
  EXPECT_EQ("\x01P", line);
}

TEST(KludgeTest, InsertPos) {
  TextBase base;
  base.SetText("Hello\rWorld\r");
  // Without kludges the place is the end of the text, here 12 bytes.
  EXPECT_EQ(12u, base.KludgeInsertPos());
  base.SetText("\x01MSGID: 2:345/6 1a2b3c4d\r\x01PID: x\rHello\r");
  EXPECT_EQ(33u, base.KludgeInsertPos());
  base.SetText("\x01PID: x\r");
  EXPECT_EQ(8u, base.KludgeInsertPos());
  // Lines before the first kludge are passed over.
  base.SetText("body\r\x01Via x\rSEEN-BY: 1/1\r");
  // The place is behind the first run of kludges: 5 bytes of body and 7 of the Via line. SEEN-BY
  // has no 0x01 in front and ends the run.
  EXPECT_EQ(12u, base.KludgeInsertPos());
  base.SetText("");
  EXPECT_EQ(0u, base.KludgeInsertPos());
}

TEST(KludgeTest, AddSetDelete) {
  TextBase base;
  base.SetText("\x01MSGID: 2:345/6 1a2b3c4d\r\x01PID: x\rHello\rWorld\r");
  // The octal escape is needed here: in "\x01FLAGS" the F is a hex digit and would become part of
  // the escape.
  base.AddKludge("\001FLAGS: DIR");
  EXPECT_EQ("\x01MSGID: 2:345/6 1a2b3c4d\r\x01PID: x\r\001FLAGS: DIR\rHello\rWorld\r", base.Text());
  // A line that is found is replaced where it stands, and the text behind it moves to fit the new
  // length, longer here and shorter in the MSGID call below.
  base.SetKludge("\x01PID", "\x01PID: Zendra");
  EXPECT_EQ("\x01MSGID: 2:345/6 1a2b3c4d\r\x01PID: Zendra\r\001FLAGS: DIR\rHello\rWorld\r",
            base.Text());
  base.SetKludge("\x01MSGID:", "\x01MSGID: 1:1/1 0");
  EXPECT_EQ("\x01MSGID: 1:1/1 0\r\x01PID: Zendra\r\001FLAGS: DIR\rHello\rWorld\r", base.Text());
  base.DeleteKludge("\x01PID");
  EXPECT_EQ("\x01MSGID: 1:1/1 0\r\001FLAGS: DIR\rHello\rWorld\r", base.Text());
  // Deleting a kludge that is not there leaves the text as it was.
  base.DeleteKludge("\x01PID");
  EXPECT_EQ("\x01MSGID: 1:1/1 0\r\001FLAGS: DIR\rHello\rWorld\r", base.Text());
  // Not there: SetKludge adds.
  base.SetKludge("\x01TZUTC:", "\x01TZUTC: 0300");
  EXPECT_EQ("\x01MSGID: 1:1/1 0\r\001FLAGS: DIR\r\x01TZUTC: 0300\rHello\rWorld\r", base.Text());

  // A text without kludges gets the line appended.
  base.SetText("Hello\r");
  base.AddKludge("\x01PID: x");
  EXPECT_EQ("Hello\r\x01PID: x\r", base.Text());
  // A last line without its line end keeps its own line.
  base.SetText("\x01PID: x");
  base.AddKludge("\001CHRS: CP866 2");
  EXPECT_EQ("\x01PID: x\r\001CHRS: CP866 2\r", base.Text());
  base.SetText("");
  base.AddKludge("\x01PID: x");
  EXPECT_EQ("\x01PID: x\r", base.Text());
}

TEST(KludgeTest, LongKludgeReplacedWhole) {
  TextBase base;
  // 1007 characters, far more than the 255 a default line read keeps.
  std::string long_path = "\x01PATH: " + std::string(1000, '1');
  base.SetText("\x01PID: x\r" + long_path + "\rbody\r");
  // The whole stored line must go. If only the part that fits the line buffer were removed, the
  // remaining digits would stay in the text.
  base.SetKludge("\x01PATH:", "\x01PATH: 2");
  EXPECT_EQ("\x01PID: x\r\x01PATH: 2\rbody\r", base.Text());
}

TEST(AddressScanTest, KludgesInTextOrder) {
  TextBase base;
  base.SetText(
      "\x01MSGID: 2:345/6.7 12345678\r\x01INTL 1:2/3 4:5/6\r\001FMPT 3\r\x01TOPT 9\rbody\r");
  FidoAddress from{0, 345, 6, 0};
  // INTL names the destination first and the origin second. The sender is therefore 4:5/6 with
  // point 3 from FMPT, although the MSGID line before them gives another address.
  base.GetFromAddress(from);
  EXPECT_EQ((FidoAddress{4, 5, 6, 3}), from);
  EXPECT_TRUE(base.EndOfText());

  FidoAddress to;
  // The receiver is the first INTL address with the point from TOPT, which gives 1:2/3.9.
  base.GetToAddress(to);
  EXPECT_EQ((FidoAddress{1, 2, 3, 9}), to);
  EXPECT_TRUE(base.EndOfText());

  FidoAddress both_from;
  FidoAddress both_to;
  // One call for both sides must agree with the two single calls, also when it starts from empty
  // addresses.
  base.GetAddresses(both_from, both_to);
  EXPECT_EQ(from, both_from);
  EXPECT_EQ(to, both_to);
}

TEST(AddressScanTest, SetFromAddressKeepsTheSerial) {
  TextBase base;
  base.SetText("\x01MSGID: 2:345/6 1a2b3c4d\r\x01PID: x\rHello\r");
  // With false the MSGID gets the new address and keeps its serial 1a2b3c4d.
  base.SetFromAddress(FidoAddress{2, 345, 7, 0}, false);
  EXPECT_EQ("\x01MSGID: 2:345/7 1a2b3c4d\r\x01PID: x\rHello\r", base.Text());
  // Not a netmail base: no INTL, no FMPT, SetToAddress does nothing.
  base.SetFromAddress(FidoAddress{2, 345, 7, 1}, false);
  base.SetToAddress(FidoAddress{1, 2, 3, 4});
  EXPECT_EQ("\x01MSGID: 2:345/7.1 1a2b3c4d\r\x01PID: x\rHello\r", base.Text());
}

TEST(AddressScanTest, SetFromAddressNewSerial) {
  // The new serial depends on the clock and on a counter kept between calls. Both are set to a
  // known state first, or the expected values below would not repeat.
  SetClockForTest(LocalTime{2024, 5, 6, 7, 8, 9, 10});
  ResetMsgIdSerialForTest();
  TextBase base;
  base.SetText("\x01PID: x\rHello\r");
  // There is no MSGID to take a serial from, so a new one is made even though false is passed.
  base.SetFromAddress(FidoAddress{2, 345, 6, 0}, false);
  EXPECT_EQ("\x01PID: x\r\x01MSGID: 2:345/6 ace7ac8a\rHello\r", base.Text());
  // With true the existing serial is replaced. The clock stands still, so the next serial is one
  // higher, ac8a to ac8b in its last digits, and not the same again.
  base.SetFromAddress(FidoAddress{2, 345, 6, 0}, true);
  EXPECT_EQ("\x01PID: x\r\x01MSGID: 2:345/6 ace7ac8b\rHello\r", base.Text());
  // Takes the fixed time away again, so that it does not reach tests that run later.
  SetClockForTest(std::nullopt);
}

TEST(AddressScanTest, NetmailKludges) {
  TextBase base;
  base.SetBaseKind(kBaseKindNetmail);
  EXPECT_TRUE(base.TestKindFlag(kKindNetmail));
  EXPECT_FALSE(base.TestKindFlag(kKindEchomail));
  base.SetText("\x01MSGID: 2:345/6 1a2b3c4d\rHello\r");
  // In a netmail base the receiver goes into INTL, with the sender's 2:345/6 taken from the MSGID.
  // INTL carries no points, so point 4 gets a TOPT line.
  base.SetToAddress(FidoAddress{1, 2, 3, 4});
  EXPECT_EQ("\x01MSGID: 2:345/6 1a2b3c4d\r\x01INTL 1:2/3 2:345/6\r\x01TOPT 4\rHello\r",
            base.Text());
  // The new sender changes the MSGID and the second INTL address, and its point 5 adds an FMPT
  // line. The receiver's half of INTL and TOPT stay as they are.
  base.SetFromAddress(FidoAddress{2, 345, 8, 5}, false);
  EXPECT_EQ(
      "\x01MSGID: 2:345/8.5 1a2b3c4d\r\x01INTL 1:2/3 2:345/8\r\x01TOPT 4\r\001FMPT 5\rHello\r",
      base.Text());
  // Points of 0 remove the TOPT and FMPT lines; left behind, they would give the new addresses the
  // old points.
  base.SetAddresses(FidoAddress{2, 345, 8, 0}, FidoAddress{1, 2, 3, 0}, false);
  EXPECT_EQ("\x01MSGID: 2:345/8 1a2b3c4d\r\x01INTL 1:2/3 2:345/8\rHello\r", base.Text());

  // Setting the kind replaces the earlier one, so the netmail flag goes, while SetKindFlag below
  // changes a single flag and leaves the others.
  base.SetBaseKind(kBaseKindLocal);
  EXPECT_TRUE(base.TestKindFlag(kKindLocal));
  EXPECT_FALSE(base.TestKindFlag(kKindNetmail));
  base.SetKindFlag(kKindEchomail, true);
  EXPECT_TRUE(base.TestKindFlag(kKindLocal | kKindEchomail));
  base.SetKindFlag(kKindLocal, false);
  // A test for two flags needs both: echomail is still set here, but local is not.
  EXPECT_FALSE(base.TestKindFlag(kKindLocal | kKindEchomail));
}

TEST(WriteOriginTest, AtTheTextPosition) {
  TextBase base;
  base.SetText("Hello\r");
  // The origin line is written at the current position, so that is put at the end first, behind
  // the 6 bytes of "Hello\r"; at 0 the line would overwrite the text.
  base.SetTextPos(6);
  base.WriteOrigin(FidoAddress{2, 345, 6, 0}, "My BBS");
  EXPECT_EQ("Hello\r * Origin: My BBS (2:345/6)\r", base.Text());
}

TEST(MsgBaseTest, NoOpenMessageIsHarmless) {
  // No text is set, so the base has no stream at all. Reads must give an empty line, and writes
  // and kludge edits must do nothing.
  TextBase base;
  std::string line = "x";
  base.ReadLine(line);
  EXPECT_EQ("", line);
  EXPECT_TRUE(base.EndOfText());
  EXPECT_EQ(0u, base.GetTextSize());
  base.WriteLine("x");
  base.AddKludge("\x01PID: x");
  base.SetKludge("\x01PID", "\x01PID: y");
  base.DeleteKludge("\x01PID");
  FidoAddress a;
  base.GetFromAddress(a);
  // With no text to scan, the address stays as the caller passed it.
  EXPECT_EQ(FidoAddress(), a);
  EXPECT_FALSE(base.GetKludge("\x01", line));
  EXPECT_FALSE(base.IsRead());
}

}  // namespace
}  // namespace zendra
