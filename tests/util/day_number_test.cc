/*
 * Checks the day number of a date, the way back from number to date, the weekday, and a memo that
 * must agree with the direct calculation. JulianDay takes day, month, year, but DayOfWeek takes
 * year, month, day, so the arguments are easily swapped.
 */
#include "util/day_number.h"

#include <gtest/gtest.h>

namespace zendra {
namespace {

TEST(DayNumberTest, KnownDays) {
  EXPECT_EQ(JulianDay(1, 1, 2000), 2451545);
  EXPECT_EQ(JulianDay(1, 1, 1970), 2440588);
  EXPECT_EQ(DayOfWeek(2000, 1, 1), 6);  // Saturday
  EXPECT_EQ(DayOfWeek(2026, 12, 16), 3);  // Wednesday
  // 2000 is divisible by 400 and has a 29 February, so the distance is 2; 1900 is divisible by 100
  // only and has none.
  EXPECT_EQ(JulianDay(1, 3, 2000) - JulianDay(28, 2, 2000), 2);  // leap year
  EXPECT_EQ(JulianDay(1, 3, 1900) - JulianDay(28, 2, 1900), 1);
}

TEST(DayNumberTest, DayNamesFromSundayToSaturday) {
  EXPECT_EQ(DayOfWeekName(0), "Sun");
  EXPECT_EQ(DayOfWeekName(DayOfWeek(2000, 1, 1)), "Sat");
  for (int32_t outside : {-1, 7, 255}) EXPECT_EQ(DayOfWeekName(outside), "") << outside;
}

TEST(DayNumberTest, DaysToDateInvertsJulianDay) {
  // The 800 years are two full Gregorian cycles of 146097 days. That is no multiple of 13, so the
  // second cycle is tested on other days than the first.
  for (int32_t d = JulianDay(1, 1, 1601); d < JulianDay(1, 1, 2401); d += 13) {
    CalendarDate date = DaysToDate(d);
    ASSERT_EQ(JulianDay(date.day, date.month, date.year), d);
    ASSERT_GE(date.month, 1);
    ASSERT_LE(date.month, 12);
    ASSERT_GE(date.day, 1);
    ASSERT_LE(date.day, 31);
  }
  CalendarDate d = DaysToDate(2451545);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.year, 2000);
}

TEST(DayNumberTest, DamagedDatesStillGiveANumberAndAWeekday) {
  // Out-of-range values from damaged headers are computed, not rejected.
  for (int m : {0, 13, 255}) {
    int w = DayOfWeek(0, m, 0);
    EXPECT_GE(w, 0);
    EXPECT_LE(w, 6);
  }
}

}  // namespace
TEST(DayNumberTest, MemoGivesTheNumberOfEachDateAskedFor) {
  // Repeats, changes of one part only, and a damaged date.
  const CalendarDate dates[] = {{1, 1, 2000},  {1, 1, 2000}, {2, 1, 2000}, {2, 2, 2000},
                                {2, 2, 2001},  {2, 2, 2001}, {0, 13, 2001}, {1, 1, 2000}};
  // One memo takes all dates in turn, so a stale answer from the date before would show.
  DayNumberMemo memo;
  for (const CalendarDate& d : dates) {
    EXPECT_EQ(memo.Of(d.day, d.month, d.year), JulianDay(d.day, d.month, d.year))
        << d.day << "." << d.month << "." << d.year;
  }
}

}  // namespace zendra
