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
// The same for the day whose JulianDay is `day_number`.
int DayOfWeekOf(int32_t day_number);
// JulianDay of the last date asked for, remembered: a scan meets the same
// date message after message.
class DayNumberMemo {
 public:
  int32_t Of(int32_t day, int32_t month, int32_t year) {
    if (!known_ || day != day_ || month != month_ || year != year_) {
      known_ = true;
      day_ = day;
      month_ = month;
      year_ = year;
      number_ = JulianDay(day, month, year);
    }
    return number_;
  }

 private:
  bool known_ = false;
  int32_t day_ = 0;
  int32_t month_ = 0;
  int32_t year_ = 0;
  int32_t number_ = 0;
};

// The name the reports give a DayOfWeek: "Sun" for 0 up to "Sat" for 6;
// empty for any other number.
std::string_view DayOfWeekName(int32_t day_of_week);

}  // namespace zendra

#endif  // ZENDRA_UTIL_DAY_NUMBER_H_
