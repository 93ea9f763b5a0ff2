/*
 * Converts between calendar dates and day numbers with integer arithmetic alone, and derives the
 * day of the week from the number. Both directions count years from 1 March, which puts the leap
 * day at the end of the year, and rely on FloorDiv so that the formulas also hold for negative
 * years.
 */
#include "util/day_number.h"

namespace zendra {

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  // C++ division truncates toward zero: -1 / 4 is 0 and becomes -1 here, which makes FloorMod(-1,
  // 4) 3.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

int32_t JulianDay(int32_t day, int32_t month, int32_t year) {
  int64_t y = year;
  int64_t m = month;
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  // March is now 0 and February 11, so January 2000 counts as month 10 of 1999.
  m -= 3;
  int64_t c = FloorDiv(y, 100);
  int64_t ya = FloorMod(y, 100);
  int64_t j = FloorDiv(146097 * c, 4) + FloorDiv(1461 * ya, 4) + FloorDiv(153 * m + 2, 5) + day +
              1721119;
  return static_cast<int32_t>(j);
}

CalendarDate DaysToDate(int32_t day_number) {
  // Inverse of JulianDay.
  int64_t j = static_cast<int64_t>(day_number) - 1721119;
  int64_t y = FloorDiv(4 * j - 1, 146097);
  j = 4 * j - 1 - 146097 * y;
  int64_t d = FloorDiv(j, 4);
  j = FloorDiv(4 * d + 3, 1461);
  d = 4 * d + 3 - 1461 * j;
  d = FloorDiv(d + 4, 4);
  int64_t m = FloorDiv(5 * d - 3, 153);
  d = 5 * d - 3 - 153 * m;
  d = FloorDiv(d + 5, 5);
  y = 100 * y + j;
  if (m < 10) {
    m += 3;
  } else {
    m -= 9;
    y += 1;
  }
  return CalendarDate{static_cast<int32_t>(d), static_cast<int32_t>(m), static_cast<int32_t>(y)};
}

int DayOfWeek(int32_t year, int32_t month, int32_t day) {
  return DayOfWeekOf(JulianDay(day, month, year));
}

int DayOfWeekOf(int32_t day_number) {
  return static_cast<int>(FloorMod(static_cast<int64_t>(day_number) + 1, 7));
}

std::string_view DayOfWeekName(int32_t day_of_week) {
  static constexpr std::string_view kNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  if (day_of_week < 0 || day_of_week >= 7) return std::string_view();
  return kNames[day_of_week];
}

}  // namespace zendra
