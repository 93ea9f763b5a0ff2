/*
 * Converts a broken-down message date to and from its other forms: the FTS text, two-digit years,
 * a packed four-byte stamp and 32-bit Unix seconds, and derives message serials from the clock.
 * Dates are mostly compared through one text rendering, so a mismatch prints as a readable date.
 * The clock tests put a fixed local time in place of the process-wide clock, and their fixture
 * removes it after each test. Serial generation remembers what it handed out, so a test that
 * expects an exact serial has to reset that memory first.
 */
#include "msgbase/msg_date_time.h"

#include <gtest/gtest.h>

#include <set>

#include "util/clock.h"

namespace zendra {
namespace {

// Narrows each value unchecked, so a test can build impossible dates such as month 13 or day 123.
// The hundredths are not a parameter and keep the struct's default.
MsgDateTime Date(int year, int month, int day, int hour, int min, int sec) {
  MsgDateTime dt;
  dt.year = static_cast<uint16_t>(year);
  dt.month = static_cast<uint16_t>(month);
  dt.day = static_cast<uint16_t>(day);
  dt.hour = static_cast<uint16_t>(hour);
  dt.min = static_cast<uint16_t>(min);
  dt.sec = static_cast<uint16_t>(sec);
  return dt;
}

// Includes the hundredths, so comparing two rendered dates also shows whether a conversion touched
// sec100.
std::string Show(const MsgDateTime& dt) {
  char text[64];
  snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%02u", dt.year, dt.month, dt.day,
           dt.hour, dt.min, dt.sec, dt.sec100);
  return text;
}

// Parsing reports no error: a part that can't be read becomes 0 while the rest still counts. "xx
// Jan 99  1x:34:56" loses its day and hour but keeps month, year, minutes and seconds. With no
// year at all the result is 2000, the year ExpandYear gives for 0.
TEST(ParseFtsDateTest, Forms) {
  struct {
    const char* text;
    MsgDateTime expected;
  } cases[] = {
      {"01 Jan 99  12:34:56", Date(1999, 1, 1, 12, 34, 56)},
      {"01 Jan 99 12:34:56", Date(1999, 1, 1, 12, 34, 56)},
      {"31 dec 05  23:59:58", Date(2005, 12, 31, 23, 59, 58)},
      {"Fri 01 Jan 99 12:34", Date(1999, 1, 1, 12, 34, 0)},
      {"Sun  3 Feb 02 01:02", Date(2002, 2, 3, 1, 2, 0)},
      {"01-01-99 12:34:56", Date(1999, 1, 1, 12, 34, 56)},
      {"01 Foo 99  12:34:56", Date(1999, 0, 1, 12, 34, 56)},
      {"01 Jan 70  00:00:00", Date(2070, 1, 1, 0, 0, 0)},
      {"01 Jan 71  00:00:00", Date(1971, 1, 1, 0, 0, 0)},
      {"", Date(2000, 0, 0, 0, 0, 0)},
      {"garbage", Date(2000, 0, 0, 0, 0, 0)},
      {"01 Jan 99", Date(1999, 1, 1, 0, 0, 0)},
      {"xx Jan 99  1x:34:56", Date(1999, 1, 0, 0, 34, 56)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Show(c.expected), Show(ParseFtsDate(c.text))) << c.text;
  }
}

TEST(FormatFtsDateTest, TwoDigitFields) {
  EXPECT_EQ("01 Jan 99  02:03:04", FormatFtsDate(Date(1999, 1, 1, 2, 3, 4)));
  EXPECT_EQ("31 Dec 05  23:59:58", FormatFtsDate(Date(2005, 12, 31, 23, 59, 58)));
  EXPECT_EQ("00 ??? 00  00:00:00", FormatFtsDate(Date(2000, 0, 0, 0, 0, 0)));
  // Of a longer number only the first two digits remain.
  EXPECT_EQ("12 Jan 99  00:00:00", FormatFtsDate(Date(1999, 1, 123, 0, 0, 0)));
  // Round trip through the text.
  MsgDateTime dt = Date(2024, 2, 29, 13, 5, 9);
  // The round trip works because 2024 is written as 24 and 24 expands to 2024 again. A year
  // outside 1971 to 2070 would come back changed.
  EXPECT_EQ(Show(dt), Show(ParseFtsDate(FormatFtsDate(dt))));
}

TEST(MonthNameTest, BothWays) {
  EXPECT_EQ(1, MonthNameToNum("JAN"));
  EXPECT_EQ(12, MonthNameToNum("dec"));
  EXPECT_EQ(5, MonthNameToNum("mAy"));
  EXPECT_EQ(0, MonthNameToNum("Janu"));
  EXPECT_EQ(0, MonthNameToNum(""));
  EXPECT_EQ("Jan", MonthNumToName(1));
  EXPECT_EQ("Dec", MonthNumToName(12));
  EXPECT_EQ("???", MonthNumToName(0));
  EXPECT_EQ("???", MonthNumToName(13));
}

TEST(YearTest, ExpandAndShorten) {
  EXPECT_EQ(2000, ExpandYear(0));
  // The century turns between 70 and 71: 70 still belongs to 2070, 71 already to 1971.
  EXPECT_EQ(2070, ExpandYear(70));
  EXPECT_EQ(1971, ExpandYear(71));
  EXPECT_EQ(1999, ExpandYear(99));
  // A full year is not recognised as such. Being above 70 it gets 1900 added, hence 3899.
  EXPECT_EQ(3899, ExpandYear(1999));
  EXPECT_EQ(99, ShortYear(1999));
  EXPECT_EQ(5, ShortYear(2005));
  EXPECT_EQ(0, ShortYear(2000));
}

TEST(DateStampTest, PackAndUnpack) {
  unsigned char stamp[kDateStampSize];
  DateTimeToStamp(Date(1999, 1, 1, 12, 34, 56), stamp);
  // The date word comes first, low byte first: (1999 - 1980) << 9 | 1 << 5 | 1 is 0x2621. The time
  // word is 12 << 11 | 34 << 5 | 56 / 2, which is 0x645C.
  EXPECT_EQ(0x21, stamp[0]);
  EXPECT_EQ(0x26, stamp[1]);
  EXPECT_EQ(0x5C, stamp[2]);
  EXPECT_EQ(0x64, stamp[3]);

  MsgDateTime dt;
  dt.sec100 = 42;  // stamps carry no hundredths: left alone
  StampToDateTime(stamp, dt);
  EXPECT_EQ("1999-01-01 12:34:56.42", Show(dt));

  const unsigned char zero[kDateStampSize] = {0, 0, 0, 0};
  StampToDateTime(zero, dt);
  EXPECT_EQ("1980-00-00 00:00:00.42", Show(dt));

  // Odd seconds lose their last bit; fields are masked to their widths.
  DateTimeToStamp(Date(2108, 13, 33, 33, 61, 59), stamp);
  // 2108 is 128 years after 1980 and wraps to 0 in seven bits; day 33 and hour 33 each keep five
  // bits and become 1. Month 13 and minute 61 fit their fields and pass unchecked, and 59 seconds
  // are stored as 29 pairs, giving 58.
  StampToDateTime(stamp, dt);
  EXPECT_EQ("1980-13-01 01:61:58.42", Show(dt));
}

TEST(UnixTimeTest, BothWays) {
  MsgDateTime dt;
  dt.sec100 = 7;
  UnixToDateTime(0, dt);
  EXPECT_EQ("1970-01-01 00:00:00.07", Show(dt));
  UnixToDateTime(86399, dt);
  EXPECT_EQ("1970-01-01 23:59:59.07", Show(dt));
  UnixToDateTime(946684800, dt);
  EXPECT_EQ("2000-01-01 00:00:00.07", Show(dt));
  UnixToDateTime(951782400, dt);  // leap day
  EXPECT_EQ("2000-02-29 00:00:00.07", Show(dt));
  // Values with the top bit set lie after 2038, not before 1970.
  UnixToDateTime(0x80000000u, dt);
  EXPECT_EQ("2038-01-19 03:14:08.07", Show(dt));
  UnixToDateTime(0xFFFFFFFFu, dt);
  EXPECT_EQ("2106-02-07 06:28:15.07", Show(dt));

  EXPECT_EQ(946684800u, DateTimeToUnix(Date(2000, 1, 1, 0, 0, 0)));
  EXPECT_EQ(0u, DateTimeToUnix(Date(1970, 1, 1, 0, 0, 0)));
  EXPECT_EQ(0x80000000u, DateTimeToUnix(Date(2038, 1, 19, 3, 14, 8)));
  MsgDateTime back;
  UnixToDateTime(DateTimeToUnix(Date(2024, 12, 31, 23, 59, 59)), back);
  EXPECT_EQ("2024-12-31 23:59:59.00", Show(back));
}

class ClockTest : public testing::Test {
 protected:
  // The fixed clock would otherwise stay in force for later tests in the same process.
  void TearDown() override { SetClockForTest(std::nullopt); }
};

TEST_F(ClockTest, NowDateTimeReadsTheClock) {
  SetClockForTest(LocalTime{2024, 5, 6, 7, 8, 9, 10});
  EXPECT_EQ("2024-05-06 07:08:09.10", Show(NowDateTime()));
}

TEST_F(ClockTest, MsgIdSerialFromTheClock) {
  ResetMsgIdSerialForTest();
  // ((2034 * 355 + 5 * 30 + 6) * 86400 + 7 * 3600 + 8 * 60 + 9) << 7 | 10 in
  // 32 bits.
  SetClockForTest(LocalTime{2024, 5, 6, 7, 8, 9, 10});
  // The hundredths fill the low seven bits: 10 is 0x0a, which gives the ending 8a under the bit
  // above it.
  EXPECT_EQ("ace7ac8a", MsgIdSerial());
  // The same hundredth again: the next number rather than a wait.
  EXPECT_EQ("ace7ac8b", MsgIdSerial());
  // Hundredths count modulo 128.
  ResetMsgIdSerialForTest();
  SetClockForTest(LocalTime{2024, 5, 6, 7, 8, 9, 99});
  EXPECT_EQ("ace7ace3", MsgIdSerial());
}

TEST_F(ClockTest, MsgIdSerialNeverRepeats) {
  SetClockForTest(LocalTime{2030, 1, 2, 3, 4, 5, 6});
  std::set<std::string> seen;
  // A thousand serials in one frozen hundredth are more than seven bits can number, so counting
  // has to carry into the bits that hold the time.
  for (int i = 0; i < 1000; ++i) {
    std::string serial = MsgIdSerial();
    ASSERT_EQ(8u, serial.size());
    ASSERT_EQ(std::string::npos, serial.find_first_not_of("0123456789abcdef")) << serial;
    ASSERT_TRUE(seen.insert(serial).second) << serial;
  }
  // A clock that goes back does not bring old serials back either.
  SetClockForTest(LocalTime{2030, 1, 2, 3, 4, 5, 0});
  EXPECT_TRUE(seen.insert(MsgIdSerial()).second);
  SetClockForTest(std::nullopt);
  std::string a = MsgIdSerial();
  std::string b = MsgIdSerial();
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace zendra
