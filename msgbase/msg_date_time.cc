// Date encodings of the message bases and MSGID serials.
#include "msgbase/msg_date_time.h"

#include <cstdint>
#include <optional>

#include "msgbase/fido_address.h"
#include "util/clock.h"
#include "util/coding.h"
#include "util/day_number.h"
#include "util/text.h"

namespace zendra {

namespace {

// Converts MsgDateTime to and from packed date and time words, Unix seconds and message date
// texts, and builds MSGID serials from the clock. MsgDateTime is the common form: one encoding
// becomes another by decoding into it and encoding again. Text dates carry two-digit years, which
// ExpandYear widens after parsing and ShortYear reduces before formatting. No conversion applies a
// time zone. State that outlives a call is the per-thread day cache of UnixToDateTime and the last
// serial handed out.
constexpr uint32_t kSecondsPerDay = 86400;
// Julian day number of 1970-01-01.
constexpr int32_t kUnixEpochDay = 2440588;

// A date field read from a word: its low 16 bits, 0 when unreadable.
uint16_t FieldOf(std::string_view word) {
  int32_t number = 0;
  ParseWordNumber(word, number);
  return static_cast<uint16_t>(number);
}

// Decimal text with a leading 0 when it has one digit; of a longer one only
// the first two characters.
std::string TwoDigits(int number) {
  std::string text = IntText(number);
  if (text.size() == 1) return "0" + text;
  return text.substr(0, 2);
}

// Position `p` (from 1) of `text` is the byte `c`.
bool CharAt(std::string_view text, size_t p, char c) {
  // The length is tested first, so a short or empty text answers false without being indexed.
  return p <= text.size() && text[p - 1] == c;
}

// A text no longer than `count` gives an empty view; substr alone would throw for a start beyond
// the end.
std::string_view DropFirst(std::string_view text, size_t count) {
  return count < text.size() ? text.substr(count) : std::string_view();
}

}  // namespace

// Takes local time, and is the one function here that fills sec100; the stamp and Unix decoders
// leave it untouched.
MsgDateTime NowDateTime() {
  LocalTime now = NowLocal();
  MsgDateTime date_time;
  date_time.hour = static_cast<uint16_t>(now.hour);
  date_time.min = static_cast<uint16_t>(now.minute);
  date_time.sec = static_cast<uint16_t>(now.second);
  date_time.sec100 = static_cast<uint16_t>(now.hundredths);
  date_time.day = static_cast<uint16_t>(now.day);
  date_time.month = static_cast<uint16_t>(now.month);
  date_time.year = static_cast<uint16_t>(now.year);
  return date_time;
}

// The stamp is two little-endian words, date first. Date word 0x5921 splits into day 1, month 9
// and 44 years after 1980, so 1 September 2024. An all-zero stamp decodes to day 0, month 0 of
// 1980, which is no calendar date.
void StampToDateTime(const void* stamp, MsgDateTime& date_time) {
  const unsigned char* bytes = static_cast<const unsigned char*>(stamp);
  uint16_t date = DecodeLE16(bytes);
  uint16_t time = DecodeLE16(bytes + 2);
  date_time.day = date & 0x1F;
  date_time.month = (date >> 5) & 0x0F;
  date_time.year = static_cast<uint16_t>((date >> 9) + 1980);
  date_time.sec = static_cast<uint16_t>((time & 0x1F) * 2);
  date_time.min = (time >> 5) & 0x3F;
  date_time.hour = time >> 11;
}

// Seconds are stored halved to fit five bits, so 13:45:59 becomes time word 0x6DBD and reads back
// as 13:45:58. The seven year bits cover 1980 to 2107. The masks keep an oversized field from
// spilling into its neighbour.
void DateTimeToStamp(const MsgDateTime& date_time, void* stamp) {
  unsigned char* bytes = static_cast<unsigned char*>(stamp);
  uint16_t date = static_cast<uint16_t>((((date_time.year - 1980) & 0x7F) << 9) |
                                        ((date_time.month & 0x0F) << 5) | (date_time.day & 0x1F));
  uint16_t time =
      static_cast<uint16_t>(((date_time.hour & 0x1F) << 11) | ((date_time.min & 0x3F) << 5) |
                            ((date_time.sec / 2) & 0x1F));
  EncodeLE16(bytes, date);
  EncodeLE16(bytes + 2, time);
}

void UnixToDateTime(uint32_t seconds, MsgDateTime& date_time) {
  uint32_t days = seconds / kSecondsPerDay;
  uint32_t rest = seconds % kSecondsPerDay;
  // The messages of a base come mostly day by day, each written and
  // arrived on the same day or the next: the dates of the last two days
  // asked for are kept.
  struct Kept {
    // No real day matches this marker: the largest 32-bit second count is only day 49710.
    uint32_t days = UINT32_MAX;
    CalendarDate date;
  };
  thread_local Kept kept[2];
  // Index of the slot to overwrite next. It flips only on a miss, so the slots are replaced in
  // turn whatever hits come between.
  thread_local int older = 0;
  CalendarDate date;
  if (kept[0].days == days) {
    date = kept[0].date;
  } else if (kept[1].days == days) {
    date = kept[1].date;
  } else {
    // DaysToDate counts Julian days, hence the shift. For 90061 seconds, days is 1 and rest is
    // 3661, giving 2 January 1970, 01:01:01.
    date = DaysToDate(static_cast<int32_t>(days) + kUnixEpochDay);
    kept[older] = {days, date};
    older = 1 - older;
  }
  date_time.day = static_cast<uint16_t>(date.day);
  date_time.month = static_cast<uint16_t>(date.month);
  date_time.year = static_cast<uint16_t>(date.year);
  date_time.hour = static_cast<uint16_t>(rest / 3600);
  date_time.min = static_cast<uint16_t>(rest % 3600 / 60);
  date_time.sec = static_cast<uint16_t>(rest % 60);
}

uint32_t DateTimeToUnix(const MsgDateTime& date_time) {
  // The sum is formed in 64 bits, since the day product can exceed 32 bits before the final cast.
  // The result represents dates from 1970 to early 2106; sec100 is dropped.
  int64_t day = JulianDay(date_time.day, date_time.month, date_time.year);
  int64_t seconds = (day - kUnixEpochDay) * kSecondsPerDay + date_time.hour * 3600 +
                    date_time.min * 60 + date_time.sec;
  return static_cast<uint32_t>(seconds);
}

MsgDateTime ParseFtsDate(std::string_view text) {
  MsgDateTime date_time;
  static const CharSet kColon(":");
  static const CharSet kColonBlank(": \t");
  // The position of the first separator picks the layout. In "01 Jan 86  02:34:56" it is a blank
  // at 3, in "Mon  1 Jan 86 02:34" a blank at 4, and in "01-02-86 02:34:56" a dash at 3.
  if (CharAt(text, 3, ' ')) {
    // DD Mon YY  HH:MM:SS
    date_time.day = FieldOf(ExtractWordView(1, text, kBlanks));
    date_time.month = static_cast<uint16_t>(MonthNameToNum(ExtractWordView(2, text, kBlanks)));
    date_time.year = FieldOf(ExtractWordView(3, text, kBlanks));
    // The time starts at position 12 after two blanks, or at 11 when only one separates it from
    // the year.
    std::string_view time = DropFirst(text, CharAt(text, 11, ' ') ? 11 : 10);
    date_time.hour = FieldOf(ExtractWordView(1, time, kColon));
    date_time.min = FieldOf(ExtractWordView(2, time, kColon));
    // Blanks also end the seconds, so text following the time does not become part of the number.
    date_time.sec = FieldOf(ExtractWordView(3, time, kColonBlank));
  } else if (CharAt(text, 4, ' ')) {
    // Www DD Mon YY HH:MM
    std::string_view rest = DropFirst(text, 4);
    date_time.day = FieldOf(ExtractWordView(1, rest, kBlanks));
    date_time.month = static_cast<uint16_t>(MonthNameToNum(ExtractWordView(2, rest, kBlanks)));
    date_time.year = FieldOf(ExtractWordView(3, rest, kBlanks));
    // With the weekday and its blank gone, the date takes nine characters and one blank. This
    // layout has no seconds to read.
    std::string_view time = DropFirst(rest, 10);
    date_time.hour = FieldOf(ExtractWordView(1, time, kColon));
    date_time.min = FieldOf(ExtractWordView(2, time, kColon));
  } else if (CharAt(text, 3, '-')) {
    // DD-MM-YY HH:MM:SS
    std::string fields(text);
    // With dashes and colons turned into blanks, all six fields are plain words in day, month,
    // year order; the month is a number here.
    for (char& c : fields) {
      if (c == '-' || c == ':') c = ' ';
    }
    uint16_t* parts[] = {&date_time.day,  &date_time.month, &date_time.year,
                         &date_time.hour, &date_time.min,   &date_time.sec};
    for (int i = 0; i < 6; ++i) *parts[i] = FieldOf(ExtractWordView(i + 1, fields, kBlanks));
  }
  date_time.year = ExpandYear(date_time.year);
  return date_time;
}

// Gives the first layout ParseFtsDate reads: 5 March 2024, 07:08:09 becomes "05 Mar 24  07:08:09".
// The two blanks before the time are part of the format.
std::string FormatFtsDate(const MsgDateTime& date_time) {
  return TwoDigits(date_time.day) + " " + MonthNumToName(date_time.month) + " " +
         TwoDigits(ShortYear(date_time.year)) + "  " + TwoDigits(date_time.hour) + ":" +
         TwoDigits(date_time.min) + ":" + TwoDigits(date_time.sec);
}

namespace {
constexpr std::string_view kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

int MonthNameToNum(std::string_view name) {
  if (name.size() != 3) return 0;
  for (int i = 0; i < 12; ++i) {
    bool equal = true;
    for (size_t k = 0; k < 3; ++k) {
      char c = name[k];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      char m = kMonthNames[i][k];
      if (m >= 'a' && m <= 'z') m = static_cast<char>(m - 'a' + 'A');
      if (c != m) equal = false;
    }
    if (equal) return i + 1;
  }
  return 0;
}

std::string MonthNumToName(int month) {
  if (month < 1 || month > 12) return "???";
  return std::string(kMonthNames[month - 1]);
}

// The pivot is 70: 70 becomes 2070 and 71 becomes 1971.
uint16_t ExpandYear(uint16_t year) {
  return static_cast<uint16_t>(year <= 70 ? year + 2000 : year + 1900);
}

int ShortYear(int year) { return year >= 2000 ? year - 2000 : year - 1900; }

namespace {
std::optional<uint32_t> last_serial;
}  // namespace

void ResetMsgIdSerialForTest() { last_serial.reset(); }

std::string MsgIdSerial() {
  std::optional<uint32_t>& last = last_serial;
  LocalTime now = NowLocal();
  // Not a true time count: a year counts as 355 days and a month as 30, and the sum wraps at 32
  // bits. It only has to vary with the clock.
  uint32_t seconds = (static_cast<uint32_t>(now.year) + 10) * 355 * kSecondsPerDay +
                     static_cast<uint32_t>(now.month) * 30 * kSecondsPerDay +
                     static_cast<uint32_t>(now.day) * kSecondsPerDay +
                     static_cast<uint32_t>(now.hour) * 3600 +
                     static_cast<uint32_t>(now.minute) * 60 + static_cast<uint32_t>(now.second);
  // The shift makes room for hundredths, 0 to 99, in the low seven bits and pushes the top seven
  // bits of the seconds out.
  uint32_t serial = (seconds << 7) | (static_cast<uint32_t>(now.hundredths) & 127);
  // A clock that has not moved on (or went back) must not repeat a serial:
  // continue counting from the last one instead of waiting.
  if (last && static_cast<int32_t>(serial - *last) <= 0) serial = *last + 1;
  last = serial;
  static const char kHex[] = "0123456789abcdef";
  std::string text(8, '0');
  // Digits are filled from the right, lowest four bits first, so small serials keep their leading
  // zeros and the text always has eight characters.
  for (int i = 7; i >= 0; --i) {
    text[i] = kHex[serial & 15];
    serial >>= 4;
  }
  return text;
}

}  // namespace zendra
