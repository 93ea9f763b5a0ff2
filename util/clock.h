// The local clock, with hundredths of a second.
#ifndef ZENDRA_UTIL_CLOCK_H_
#define ZENDRA_UTIL_CLOCK_H_

#include <cstdint>
#include <optional>

namespace zendra {

struct LocalTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

LocalTime NowLocal();
// Seconds since 1970-01-01 UTC (the real clock, never the test clock).
int64_t UnixTimeNow();
// Minutes the local time is ahead of UTC now (negative west of UTC).
int32_t LocalUtcOffsetMinutes();

// Day number (JulianDay) of the current local date.
int32_t TodayJulian();

// Milliseconds of a steady clock (never set back), for measuring intervals.
int64_t SteadyMilliseconds();

// Pins the clock to a fixed time for tests; nullopt restores the real clock.
void SetClockForTest(std::optional<LocalTime> fixed);

}  // namespace zendra

#endif  // ZENDRA_UTIL_CLOCK_H_
