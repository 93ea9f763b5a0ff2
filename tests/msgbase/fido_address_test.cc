/*
 * Checks how FidoNet addresses are read from text, written as text and compared, and how kludge
 * lines and the Origin line use them. Parsing works in place: a caller hands in an address, and
 * just the parts found in the text are replaced, so many cases start from a filled address to show
 * what is kept. The parts are signed 16-bit numbers, which is why large node numbers come back
 * negative.
 */
#include "msgbase/fido_address.h"

#include <gtest/gtest.h>

#include "msgbase/kludge_line.h"

namespace zendra {
namespace {

// Casts the int arguments to the 16-bit parts, which a braced initializer would otherwise refuse
// as narrowing.
FidoAddress Addr(int zone, int net, int node, int point) {
  return FidoAddress{static_cast<int16_t>(zone), static_cast<int16_t>(net),
                     static_cast<int16_t>(node), static_cast<int16_t>(point)};
}

// The address in start supplies the parts that the text leaves out, so expected depends on both
// start and text.
struct ParseCase {
  FidoAddress start;
  const char* text;
  FidoAddress expected;
  bool ok;
};

// Reading a node also resets the point: from 3:1/2.9, "345/6" gives 3:345/6.0. "2:345" has no
// node, so the node and point stay and the result is 2:345/2.9. Node 65535 is stored as -1.
TEST(StrToAddrTest, Forms) {
  const FidoAddress kStart = Addr(3, 1, 2, 9);
  const ParseCase cases[] = {
      {FidoAddress(), "2:345/6", Addr(2, 345, 6, 0), true},
      {FidoAddress(), "2:345/6.7@fidonet", Addr(2, 345, 6, 7), true},
      {kStart, "345/6", Addr(3, 345, 6, 0), true},
      {kStart, "345/6.7", Addr(3, 345, 6, 7), true},
      {kStart, "6", Addr(3, 1, 6, 0), true},
      {kStart, "6.4", Addr(3, 1, 6, 4), true},
      {kStart, ".7", Addr(3, 1, 2, 7), true},
      {kStart, "2:345", Addr(2, 345, 2, 9), true},
      {kStart, "/345/6", Addr(3, 345, 6, 0), true},
      {kStart, "-2:-345/-6.-7", Addr(-2, -345, -6, -7), true},
      {kStart, "2:345/65535", Addr(2, 345, -1, 0), true},
      // A bad part becomes 0 and the parts behind it stay as they were.
      {kStart, "2:x/6", Addr(2, 0, 2, 9), false},
      {kStart, "2:345/6.x", Addr(2, 345, 6, 0), false},
      {kStart, "x.5", Addr(3, 1, 0, 9), false},
      {kStart, "2:99999999999/1", Addr(2, 0, 2, 9), false},
      // Nothing to read: no part changes.
      {kStart, "", kStart, false},
      {kStart, "@fidonet", kStart, false},
      {kStart, "/", kStart, false},
  };
  for (const ParseCase& c : cases) {
    // A fresh copy for each case, because StrToAddr may change the address even when it returns
    // false.
    FidoAddress address = c.start;
    EXPECT_EQ(c.ok, StrToAddr(address, c.text)) << c.text;
    EXPECT_EQ(AddrToStr4D(c.expected), AddrToStr4D(address)) << c.text;
  }
}

// AddrToStr leaves out a zero point, AddrToStr4D writes the point in any case and AddrToStr3D
// drops it. AddressText gives an empty string for zone 0.
TEST(AddressTextTest, Forms) {
  EXPECT_EQ("2:345/6", AddrToStr(Addr(2, 345, 6, 0)));
  EXPECT_EQ("2:345/6.7", AddrToStr(Addr(2, 345, 6, 7)));
  EXPECT_EQ("2:345/6.0", AddrToStr4D(Addr(2, 345, 6, 0)));
  EXPECT_EQ("2:345/6", AddrToStr3D(Addr(2, 345, 6, 7)));
  EXPECT_EQ("2:345/-1", AddrToStr(Addr(2, 345, -1, 0)));
  EXPECT_EQ("", AddressText(Addr(0, 345, 6, 7)));
  EXPECT_EQ("2:345/6.7", AddressText(Addr(2, 345, 6, 7)));
  EXPECT_EQ("1:2/3", AddressText(Addr(1, 2, 3, 0)));
}

// Zone, net, node and point are compared in that order, and the result is -1, 0 or 1. The
// comparison is signed, so point -1 sorts before point 0.
TEST(CompareAddrTest, FirstDifferenceDecides) {
  EXPECT_EQ(0, CompareAddr(Addr(2, 345, 6, 7), Addr(2, 345, 6, 7)));
  EXPECT_EQ(-1, CompareAddr(Addr(1, 999, 9, 9), Addr(2, 0, 0, 0)));
  EXPECT_EQ(1, CompareAddr(Addr(2, 345, 7, 0), Addr(2, 345, 6, 9)));
  EXPECT_EQ(-1, CompareAddr(Addr(2, 345, 6, -1), Addr(2, 345, 6, 0)));
}

// Leading blanks and a sign are accepted, but a trailing blank is an error. An empty word counts
// as a valid 0, and a number beyond 32 bits fails rather than wrapping.
TEST(ParseWordNumberTest, Words) {
  struct {
    const char* word;
    int32_t value;
    bool ok;
  } cases[] = {{"", 0, true},
               {"12", 12, true},
               {"  -7", -7, true},
               {"+3", 3, true},
               {"-", 0, false},
               {"1a", 0, false},
               {"$10", 0, false},
               {"5 ", 0, false},
               {"2147483647", 2147483647, true},
               {"2147483648", 0, false},
               {"-2147483648", -2147483647 - 1, true}};
  for (const auto& c : cases) {
    // Starting from 99 shows that the value is set to 0 on failure and not left alone.
    int32_t value = 99;
    EXPECT_EQ(c.ok, ParseWordNumber(c.word, value)) << c.word;
    EXPECT_EQ(c.value, value) << c.word;
  }
}

// One address passes through the lines in turn. INTL names the destination first, so the sender is
// its second address, 4:5/6, and the point 7 from the MSGID survives until FMPT replaces it. A
// line needs its \x01 byte and the upper-case keyword to count.
TEST(KludgeLineTest, FromLinesApplyInTextOrder) {
  FidoAddress a = Addr(0, 345, 6, 0);
  ParseFromKludgeLine("\x01MSGID: 2:345/6.7 12345678", a);
  EXPECT_EQ(Addr(2, 345, 6, 7), a);
  ParseFromKludgeLine("\x01INTL 1:1/1 4:5/6", a);
  EXPECT_EQ(Addr(4, 5, 6, 7), a);
  ParseFromKludgeLine("\001FMPT 3", a);
  EXPECT_EQ(Addr(4, 5, 6, 3), a);
  // Lines that are not address kludges change nothing.
  ParseFromKludgeLine("MSGID: 1:1/1 1", a);
  ParseFromKludgeLine("\x01PID: 1:1/1", a);
  ParseFromKludgeLine("\x01TOPT 9", a);
  ParseFromKludgeLine("\x01msgid: 1:1/1 1", a);
  EXPECT_EQ(Addr(4, 5, 6, 3), a);
}

TEST(KludgeLineTest, MsgIdWithoutBlankReadsTheSerialAsNode) {
  // A filled start, so that the kept zone 3 and net 1 can be told from the parts that the line
  // changes.
  FidoAddress a = Addr(3, 1, 2, 9);
  ParseFromKludgeLine("\x01MSGID:2:345/6 12345678", a);
  // Word 2 is the serial, read in the "node.point" form: 12345678 keeps its
  // low 16 bits, 0x614E.
  EXPECT_EQ(Addr(3, 1, 0x614E, 0), a);
}

// The receiver is the first address of INTL, and TOPT sets its point. MSGID and FMPT describe the
// sender and are ignored here.
TEST(KludgeLineTest, ToLines) {
  FidoAddress a = Addr(0, 0, 0, 5);
  ParseToKludgeLine("\x01INTL 1:2/3 4:5/6", a);
  EXPECT_EQ(Addr(1, 2, 3, 5), a);
  ParseToKludgeLine("\x01TOPT 8", a);
  EXPECT_EQ(Addr(1, 2, 3, 8), a);
  ParseToKludgeLine("\x01MSGID: 7:7/7 1", a);
  ParseToKludgeLine("\001FMPT 1", a);
  EXPECT_EQ(Addr(1, 2, 3, 8), a);
}

// The limit shortens the station text, never the address. " * Origin: " takes 11 characters and "
// (2:345/6.7)" takes 12, which leaves 56 of the 100 x's.
TEST(OriginLineTest, CutAt79) {
  EXPECT_EQ(" * Origin: My BBS (2:345/6)", OriginLine(Addr(2, 345, 6, 0), "My BBS"));
  std::string long_origin(100, 'x');
  std::string line = OriginLine(Addr(2, 345, 6, 7), long_origin);
  EXPECT_EQ(79u, line.size());
  EXPECT_EQ(" * Origin: " + std::string(79 - 11 - 12, 'x') + " (2:345/6.7)", line);
}

}  // namespace
}  // namespace zendra
