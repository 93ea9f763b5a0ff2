/*
 * Reads the system clocks in local, UTC and steady form, and lets a test pin the local one. A
 * pinned `fixed_clock` reaches NowLocal and, through it, TodayJulian; the other readings ask the
 * system directly. So with the clock pinned, UnixTimeNow and TodayJulian can name different days.
 */
#include "util/clock.h"

#include <sys/time.h>

#include <chrono>
#include <ctime>

#include "util/day_number.h"

namespace zendra {

namespace {
std::optional<LocalTime> fixed_clock;
}  // namespace

LocalTime NowLocal() {
  if (fixed_clock) return *fixed_clock;
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  time_t seconds = tv.tv_sec;
  struct tm local;
  localtime_r(&seconds, &local);
  LocalTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  // Rounds down, so 987654 microseconds give 98 and the result stays within 0 to 99.
  t.hundredths = static_cast<int>(tv.tv_usec / 10000);
  return t;
}

int64_t UnixTimeNow() { return static_cast<int64_t>(time(nullptr)); }

int32_t LocalUtcOffsetMinutes() {
  time_t seconds = time(nullptr);
  struct tm local;
  localtime_r(&seconds, &local);
  return static_cast<int32_t>(local.tm_gmtoff / 60);
}

int32_t TodayJulian() {
  LocalTime now = NowLocal();
  return JulianDay(now.day, now.month, now.year);
}

int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SetClockForTest(std::optional<LocalTime> fixed) { fixed_clock = fixed; }

}  // namespace zendra
