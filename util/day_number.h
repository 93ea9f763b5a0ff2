// Calendar arithmetic on day numbers (1 January 2000 is day 2451545).
#ifndef ZENDRA_UTIL_DAY_NUMBER_H_
#define ZENDRA_UTIL_DAY_NUMBER_H_

#include <cstdint>
#include <string_view>

namespace zendra {

struct CalendarDate {
  int32_t day = 0;
  int32_t month = 0;
  int32_t year = 0;
};

// Division and remainder rounded toward minus infinity (for dates before
// year 0 and month arithmetic across years).
int64_t FloorDiv(int64_t a, int64_t b);
int64_t FloorMod(int64_t a, int64_t b);

// Day number of a date; applied unchanged to out-of-range days and months.
int32_t JulianDay(int32_t day, int32_t month, int32_t year);
// The date whose JulianDay is `day_number`.
CalendarDate DaysToDate(int32_t day_number);
// 0 for Sunday up to 6 for Saturday.
int DayOfWeek(int32_t year, int32_t month, int32_t day);
// The name the reports give a DayOfWeek: "Sun" for 0 up to "Sat" for 6;
// empty for any other number.
std::string_view DayOfWeekName(int32_t day_of_week);

}  // namespace zendra

#endif  // ZENDRA_UTIL_DAY_NUMBER_H_
