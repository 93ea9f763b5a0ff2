// Message dates: the date-time record shared by the message bases and the
// encodings stored in them: the FTS-0001 date text (*.MSG, Squish), the DOS
// date stamp (*.MSG, Squish) and Unix seconds (JAM). Also the serials of new
// MSGID lines.
#ifndef ZENDRA_MSGBASE_MSG_DATE_TIME_H_
#define ZENDRA_MSGBASE_MSG_DATE_TIME_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace zendra {

// Local date and time; year has four digits. Conversions without hundredths
// leave sec100 as it was.
struct MsgDateTime {
  uint16_t hour = 0;
  uint16_t min = 0;
  uint16_t sec = 0;
  uint16_t sec100 = 0;
  uint16_t day = 0;
  uint16_t month = 0;
  uint16_t year = 0;

  friend bool operator==(const MsgDateTime&, const MsgDateTime&) = default;
};

// The local date and time from the program's clock, hundredths included.
MsgDateTime NowDateTime();

// A date stamp is 4 bytes: the DOS date word (day 0-4, month 5-8, year-1980
// 9-15) followed by the DOS time word (seconds/2 0-4, minutes 5-10, hours
// 11-15), both little-endian.
inline constexpr int kDateStampSize = 4;
void StampToDateTime(const void* stamp, MsgDateTime& date_time);
// Each value is masked to its field width before packing.
void DateTimeToStamp(const MsgDateTime& date_time, void* stamp);

// Seconds since 1970-01-01 00:00:00, taken as local time (no time zone).
// The stored value is unsigned, so it covers 1970 to 2106.
void UnixToDateTime(uint32_t seconds, MsgDateTime& date_time);
uint32_t DateTimeToUnix(const MsgDateTime& date_time);

// Reads "DD Mon YY  HH:MM:SS", "Www DD Mon YY HH:MM" and "DD-MM-YY HH:MM:SS".
// Unreadable parts are 0; the year is always expanded, so an unreadable text
// gives year 2000 and all else 0.
MsgDateTime ParseFtsDate(std::string_view text);
// "DD Mon YY  HH:MM:SS" (19 characters for a valid date).
std::string FormatFtsDate(const MsgDateTime& date_time);

// 1 to 12 for JAN to DEC compared without regard to case, else 0.
int MonthNameToNum(std::string_view name);
// "Jan" to "Dec" for 1 to 12, else "???".
std::string MonthNumToName(int month);

// Two-digit year to four digits: up to 70 is 20yy, else 19yy (no check that
// the year has two digits).
uint16_t ExpandYear(uint16_t year);
// Four-digit year to two: Y - 2000 from 2000 on, else Y - 1900.
int ShortYear(int year);

// A new MSGID serial: 8 lower-case hexadecimal digits made from the clock.
// Never returns the same value twice in a run: when the clock gives the value
// returned last time (or an earlier one), the result is the last one plus 1.
std::string MsgIdSerial();
// Forgets the last serial, so the next one comes from the clock alone.
void ResetMsgIdSerialForTest();

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_MSG_DATE_TIME_H_
