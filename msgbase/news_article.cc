// News articles read as echomail messages (see news_article.h).
#include "msgbase/news_article.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zendra {

namespace {

// Turns a news article into an echomail message: names, subject, FidoNet addresses, dates, kludge
// lines, body, and a trail of tearline and origin. Parse and ParseHeader first collect the known
// header fields into a Fields object reused from article to article; Finish then derives the
// results from it in a fixed order. The charset is settled early because names and subject are
// converted into it, and kludge lines precede the body step, which may add a line to them. Free
// functions read dates, mailboxes, encoded words and multipart bodies. Text finally hands over
// kludges, body and trail, in that order.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds ASCII letters only and ignores the locale, so bytes above 0x7F must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool StartsNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Strips line ends as well as blanks from both ends. The result is a view into the same memory, so
// it must not outlive the text it came from.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (IsBlank(text.front()) || text.front() == '\r' || text.front() == '\n')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// --- Dates.

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // The year is counted from March, which puts the leap day at its very end: January and February
  // belong to the year before. For 1970-01-01 this gives year 1969, era 4, yoe 369, doy 306 and
  // doe 135080; 4 * 146097 + 135080 - 719468 is 0.
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Applies no zone: the result is Unix time only when `t` is in UTC. TakeDates subtracts the zone
// offset itself.
int64_t UnixOf(const MsgDateTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.min * 60 + t.sec;
}

// The civil date and time of Unix seconds; false outside the years 1 to 9999.
bool CivilOf(int64_t seconds, MsgDateTime& t) {
  constexpr int64_t kLowest = -62135596800;   // 0001-01-01
  constexpr int64_t kHighest = 253402300799;  // 9999-12-31 23:59:59
  // The range check keeps the year within four digits, so the narrowing casts to uint16_t below
  // lose nothing. `t` is left as it was on failure.
  if (seconds < kLowest || seconds > kHighest) return false;
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Division rounds toward zero, so times before 1970 leave a negative rest, which is moved into
  // the day before. -1 gives day 0 and rest -1, then day -1 and rest 86399: 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // The reverse of DaysFromCivil: days are counted from 0000-03-01, and mp is the month counted
  // from March (0) to February (11). The lowest second accepted gives day 306 here, so the day
  // count stays positive.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp + (mp < 10 ? 3 : -9);
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  t.year = static_cast<uint16_t>(year);
  t.month = static_cast<uint16_t>(month);
  t.day = static_cast<uint16_t>(day);
  t.hour = static_cast<uint16_t>(rest / 3600);
  t.min = static_cast<uint16_t>(rest / 60 % 60);
  t.sec = static_cast<uint16_t>(rest % 60);
  t.sec100 = 0;
  return true;
}

// `month` must be 1 to 12, as it indexes the table. ParseArticleDate has rejected month 0 before
// it calls this.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Compares the first three letters only, so "Sep", "Sept" and "September" all give 9. 0 means no
// month; the caller limits the word's length.
int MonthOfWord(std::string_view word) {
  static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  if (word.size() < 3) return 0;
  for (int i = 0; i < 12; ++i) {
    if (EqualNoCase(word.substr(0, 3), kMonths[i])) return i + 1;
  }
  return 0;
}

// The offset of a zone name in minutes: UT, GMT and the North American
// names of RFC 822; every other name (military letters included) counts as
// UTC, as RFC 5322 says of them.
int32_t ZoneNameMinutes(std::string_view name) {
  static constexpr struct {
    std::string_view name;
    int32_t hours;
  } kZones[] = {{"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5},
                {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
  for (const auto& zone : kZones) {
    if (EqualNoCase(name, zone.name)) return zone.hours * 60;
  }
  return 0;
}

}  // namespace

// Reads the fields in whatever order they come and checks them at the end, so both "Thu, 1 Jan
// 1970 00:00:00 GMT" and asctime's "Thu Jan  1 00:00:00 1970" pass. `local` keeps the clock of the
// text, and `zone_minutes` is how far that clock is ahead of UTC. Both outputs are written only on
// success; a missing zone gives 0.
bool ParseArticleDate(std::string_view text, MsgDateTime& local, int32_t& zone_minutes) {
  text = text.substr(0, 256);
  // Comments, nested, are passed over; the rest splits into words (letters),
  // numbers, a time (digits with colons) and a zone offset (a sign and four
  // digits behind the time).
  std::array<int64_t, 2> numbers{};
  // The digit counts are kept beside the values because they decide what a year means: "99" and
  // "0099" have the same value but are treated differently.
  std::array<size_t, 2> number_digits{};
  size_t number_count = 0;
  int month = 0;
  int time[3] = {0, 0, 0};
  bool has_time = false;
  bool has_zone = false;
  int32_t zone = 0;
  int depth = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '(') {
      ++depth;
      ++i;
      continue;
    }
    if (c == ')') {
      // A stray closing parenthesis is ignored; a negative depth would hide the comment that
      // follows it.
      if (depth > 0) --depth;
      ++i;
      continue;
    }
    if (depth > 0) {
      // A backslash takes the next character with it, so "\)" inside a comment does not close it.
      if (c == '\\') ++i;
      ++i;
      continue;
    }
    if (IsLetter(c)) {
      size_t end = i;
      while (end < text.size() && IsLetter(text[end])) ++end;
      const std::string_view word = text.substr(i, end - i);
      // A month counts only before the time and only once, and nine letters is the length of
      // "September". Weekday names match no month and are passed over. Words behind the time are
      // taken as a zone instead.
      if (month == 0 && !has_time && MonthOfWord(word) != 0 && word.size() <= 9) {
        // In either order (asctime's has the month first) the day is the
        // first number.
        month = MonthOfWord(word);
      } else if (has_time && !has_zone) {
        // The first zone wins, even when its name is unknown and counts as 0, so an offset written
        // behind a zone name is not read.
        zone = ZoneNameMinutes(word);
        has_zone = true;
      }
      i = end;
      continue;
    }
    // A sign counts as an offset only behind the time, which keeps the hyphens of "1-Jan-1970"
    // from being taken for one. Exactly four digits must follow.
    if ((c == '+' || c == '-') && has_time && !has_zone && i + 4 < text.size() &&
        IsDigit(text[i + 1]) && IsDigit(text[i + 2]) && IsDigit(text[i + 3]) &&
        IsDigit(text[i + 4]) && (i + 5 == text.size() || !IsDigit(text[i + 5]))) {
      const int32_t hours = (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
      const int32_t minutes = (text[i + 3] - '0') * 10 + (text[i + 4] - '0');
      if (minutes > 59) return false;
      // Hours and minutes share the sign: "-0330" gives -(3 * 60 + 30) = -210.
      zone = (hours * 60 + minutes) * (c == '-' ? -1 : 1);
      has_zone = true;
      i += 5;
      continue;
    }
    if (IsDigit(c)) {
      size_t end = i;
      while (end < text.size() && IsDigit(text[end])) ++end;
      if (end < text.size() && text[end] == ':' && !has_time) {
        // hh:mm[:ss]
        int parts = 0;
        size_t p = i;
        while (parts < 3) {
          size_t q = p;
          int value = 0;
          // At most two digits make a part. In "123:45" the part 12 is followed by a digit and not
          // a colon, so only one part is read and the date fails below.
          while (q < text.size() && IsDigit(text[q]) && q - p < 2)
            value = value * 10 + (text[q++] - '0');
          if (q == p) break;
          time[parts++] = value;
          p = q;
          // A colon is taken only with a digit behind it, so "12:30:" ends as 12:30 with 0
          // seconds.
          if (parts < 3 && p + 1 < text.size() && text[p] == ':' && IsDigit(text[p + 1])) {
            ++p;
          } else {
            break;
          }
        }
        if (parts < 2) return false;
        has_time = true;
        // Digits left over from the last part are skipped, otherwise they would be collected as
        // the day or year.
        i = p;
        while (i < text.size() && IsDigit(text[i])) ++i;
        continue;
      }
      // Only the first two numbers of at most four digits are kept, the day and then the year. The
      // length limit also keeps the value from overflowing.
      if (number_count < numbers.size() && end - i <= 4) {
        int64_t value = 0;
        for (size_t k = i; k < end; ++k) value = value * 10 + (text[k] - '0');
        numbers[number_count] = value;
        number_digits[number_count] = end - i;
        ++number_count;
      }
      i = end;
      continue;
    }
    ++i;
  }
  if (month == 0 || number_count < 2 || !has_time) return false;
  int64_t day = numbers[0];
  int64_t year = numbers[1];
  if (number_digits[0] > 2) return false;
  // Two digits are split at 50: 49 becomes 2049 and 50 becomes 1950. Three digits count from 1900,
  // so 100 becomes 2000. A year of a single digit is refused.
  if (number_digits[1] == 2) {
    year += year < 50 ? 2000 : 1900;
  } else if (number_digits[1] == 3) {
    year += 1900;
  } else if (number_digits[1] != 4) {
    return false;
  }
  // The day is checked against the real length of the month: 29 February passes in 2000 but not in
  // 1900.
  if (year < 1000 || day < 1 || day > DaysInMonth(static_cast<int>(year), month)) return false;
  if (time[0] > 23 || time[1] > 59 || time[2] > 60) return false;
  local = MsgDateTime();
  local.year = static_cast<uint16_t>(year);
  local.month = static_cast<uint16_t>(month);
  local.day = static_cast<uint16_t>(day);
  local.hour = static_cast<uint16_t>(time[0]);
  local.min = static_cast<uint16_t>(time[1]);
  // A leap second is accepted above but stored as 59, so the stored seconds stay within 0 to 59.
  local.sec = static_cast<uint16_t>(std::min(time[2], 59));
  zone_minutes = has_zone ? zone : 0;
  return true;
}

// Aliases are translated to the name FindCharset is asked for; a name outside the table is asked
// for as it stands. Callers must expect null for a name that is not known. Quotes around the name
// are removed first, as parameters and fields may carry them.
const Charset* MimeCharset(std::string_view name) {
  static constexpr struct {
    std::string_view mime;
    std::string_view program;
  } kNames[] = {
      {"us-ascii", "ASCII"},      {"ansi_x3.4-1968", "ASCII"}, {"utf8", "UTF-8"},
      {"koi8r", "KOI8-R"},        {"koi8u", "KOI8-U"},         {"windows-1250", "CP1250"},
      {"windows-1251", "CP1251"}, {"windows-1252", "CP1252"},  {"x-cp1250", "CP1250"},
      {"x-cp1251", "CP1251"},     {"x-cp1252", "CP1252"},      {"ibm866", "CP866"},
      {"x-cp866", "CP866"},       {"x-ibm866", "CP866"},       {"cp-866", "CP866"},
      {"866", "CP866"},           {"csibm866", "CP866"},       {"ibm437", "CP437"},
      {"ibm850", "CP850"},        {"ibm852", "CP852"},         {"iso-8859-1", "LATIN-1"},
      {"iso8859-1", "LATIN-1"},   {"iso_8859-1", "LATIN-1"},   {"latin1", "LATIN-1"},
      {"iso-8859-2", "LATIN-2"},  {"iso8859-2", "LATIN-2"},    {"latin2", "LATIN-2"},
      {"iso-8859-9", "LATIN-5"},  {"latin5", "LATIN-5"},       {"iso-8859-15", "LATIN-9"},
      {"latin9", "LATIN-9"},      {"macintosh", "MAC"},        {"x-mac-roman", "MAC"},
  };
  name = Trim(name);
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    name = name.substr(1, name.size() - 2);
  }
  for (const auto& row : kNames) {
    if (EqualNoCase(name, row.mime)) return FindCharset(row.program);
  }
  return FindCharset(name);
}

namespace {

// The value of a parameter ("charset", "boundary") of a Content-Type
// field; empty when it has none.
std::string_view ContentTypeParameter(std::string_view content_type, std::string_view name) {
  // Each semicolon starts a candidate. The name must be followed by "=", blanks allowed, so a
  // longer name that merely begins the same way is passed over and the search goes on.
  size_t pos = 0;
  while ((pos = content_type.find(';', pos)) != std::string_view::npos) {
    ++pos;
    std::string_view rest = content_type.substr(pos);
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    if (!StartsNoCase(rest, name)) continue;
    rest.remove_prefix(name.size());
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    if (rest.empty() || rest.front() != '=') continue;
    rest.remove_prefix(1);
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == '"') {
      rest.remove_prefix(1);
      // Without a closing quote, find gives npos and the rest of the field is taken.
      return rest.substr(0, rest.find('"'));
    }
    size_t end = 0;
    while (end < rest.size() && rest[end] != ';' && !IsBlank(rest[end])) ++end;
    return rest.substr(0, end);
  }
  return {};
}

// The offset of the first line at or behind `from` that begins with
// `delimiter`, or npos.
size_t FindDelimiterLine(std::string_view body, std::string_view delimiter, size_t from) {
  for (size_t pos = body.find(delimiter, from); pos != std::string_view::npos;
       pos = body.find(delimiter, pos + 1)) {
    // The text is a delimiter only at the start of a line; the same characters within a line
    // belong to the part.
    if (pos == 0 || body[pos - 1] == '\n') return pos;
  }
  return std::string_view::npos;
}

// The first text part of a multipart body (a part of type text/*, or of no
// type): its Content-Type and Content-Transfer-Encoding (unfolded, cut at
// NewsArticle::kMaxFieldSize) and its body. False when the body has none.
bool FirstTextPart(std::string_view body, std::string_view boundary, std::string& type,
                   std::string& encoding, std::string_view& part_body) {
  // Walks from delimiter to delimiter and stops at the first part that fits. `type` and `encoding`
  // are reused for each candidate, so after a false result they may hold the fields of a rejected
  // part. `part_body` is a view into `body`.
  if (boundary.empty() || boundary.size() > 200) return false;
  const std::string delimiter = "--" + std::string(boundary);
  size_t pos = FindDelimiterLine(body, delimiter, 0);
  while (pos != std::string_view::npos) {
    const size_t after = pos + delimiter.size();
    // A delimiter with "--" behind it closes the multipart, so no further part can follow.
    if (body.substr(after, 2) == "--") return false;  // the closing delimiter
    const size_t line_end = body.find('\n', after);
    if (line_end == std::string_view::npos) return false;
    const size_t start = line_end + 1;
    const size_t next = FindDelimiterLine(body, delimiter, start);
    // When no delimiter follows, the part runs to the end of the body, so an article cut short
    // still yields its text.
    std::string_view part =
        body.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
    // The line end before the next delimiter belongs to it.
    if (next != std::string_view::npos && part.ends_with('\n')) part.remove_suffix(1);
    // The LF has been removed before this, so a CR LF pair goes as a whole.
    if (next != std::string_view::npos && part.ends_with('\r')) part.remove_suffix(1);
    // The part's own fields, up to its blank line.
    type.clear();
    encoding.clear();
    std::string* current = nullptr;
    size_t at = 0;
    bool fields_end = false;
    while (at < part.size() && !fields_end) {
      size_t end = part.find('\n', at);
      if (end == std::string_view::npos) end = part.size();
      std::string_view line = part.substr(at, end - at);
      at = std::min(end + 1, part.size());
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.empty()) {
        fields_end = true;
      } else if (IsBlank(line.front())) {
        // A folded line continues the field before it. `current` is null behind a field that is
        // not wanted, and its continuation lines are dropped with it.
        if (current != nullptr && current->size() < NewsArticle::kMaxFieldSize)
          current->append(line);
      } else if (StartsNoCase(line, "content-type:")) {
        current = &type;
        type.assign(line.substr(13, NewsArticle::kMaxFieldSize));
      } else if (StartsNoCase(line, "content-transfer-encoding:")) {
        current = &encoding;
        encoding.assign(line.substr(26, NewsArticle::kMaxFieldSize));
      } else {
        current = nullptr;
      }
    }
    const std::string_view trimmed = Trim(type);
    // A part without a blank line behind its fields is passed over, as is a nested multipart,
    // whose type does not begin with "text/".
    if (fields_end && (trimmed.empty() || StartsNoCase(trimmed, "text/"))) {
      // The trimmed view points into `type` itself, so a new string is made before the old one is
      // replaced.
      type = std::string(trimmed);
      encoding = std::string(Trim(encoding));
      part_body = part.substr(at);
      return true;
    }
    pos = next;
  }
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Appends the bytes of base64 `text`; characters outside the alphabet are
// passed over, and "=" ends the data.
void AppendBase64(std::string_view text, std::string& out) {
  // `count` is the number of low bits in `bits` not yet written; bits already written are shifted
  // out or masked away. "TWFu" begins with 19 and 22: 12 bits, of which the upper 8 are 77, 'M',
  // and 4 remain. Bits left at the end, as in "TQ==", are dropped.
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '=') break;
    const int value = Base64Value(c);
    if (value < 0) continue;
    bits = bits << 6 | static_cast<uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>(bits >> count & 0xFF);
    }
  }
}

// Quoted-printable: "=XX" is a byte, "=" at a line's end joins the lines.
void AppendQuotedPrintable(std::string_view text, bool underscore_is_space, std::string& out) {
  // Serves bodies and, with `underscore_is_space`, the Q encoding of header words, where "_" is a
  // blank and soft line breaks do not exist. An "=" that fits no rule is kept as text. "=41" gives
  // 4 * 16 + 1 = 65, 'A'.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else if (c == '=' && !underscore_is_space) {
      // A soft line break: blanks, then CR LF or LF.
      size_t k = i + 1;
      while (k < text.size() && IsBlank(text[k])) ++k;
      if (k < text.size() && text[k] == '\r') ++k;
      if (k < text.size() && text[k] == '\n') {
        i = k;
      } else if (k == text.size()) {
        // An "=" at the very end, with or without blanks behind it, counts as a soft break too;
        // the index is set so that the loop ends.
        i = k - 1;
      } else {
        out += c;
      }
    } else if (c == '_' && underscore_is_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
}

// An encoded word "=?charset?B?text?=" at the start of `text`.
struct EncodedWord {
  std::string_view charset;
  char encoding = 0;
  std::string_view payload;
  size_t size = 0;  // the bytes of the whole word
};

// Fills `word` only on success. The views point into `text`. In "=?utf-8?Q?a?=" the charset ends
// at 7, the payload is the byte at 10, and the size is 13.
bool ReadEncodedWord(std::string_view text, EncodedWord& word) {
  if (text.size() < 8 || text[0] != '=' || text[1] != '?') return false;
  const size_t charset_end = text.find('?', 2);
  // Limits the charset name to 1 to 64 bytes.
  if (charset_end == std::string_view::npos || charset_end == 2 || charset_end > 66) return false;
  if (charset_end + 2 >= text.size() || text[charset_end + 2] != '?') return false;
  const char encoding = static_cast<char>(AsciiLower(text[charset_end + 1]));
  if (encoding != 'b' && encoding != 'q') return false;
  const size_t start = charset_end + 3;
  size_t end = start;
  // A blank or line end inside the payload ends the search, so the text is not taken for an
  // encoded word.
  while (end < text.size() && text[end] != '?' && !IsBlank(text[end]) && text[end] != '\r' &&
         text[end] != '\n') {
    ++end;
  }
  if (end + 1 >= text.size() || text[end] != '?' || text[end + 1] != '=') return false;
  std::string_view charset = text.substr(2, charset_end - 2);
  for (const char c : charset) {
    if (IsBlank(c)) return false;
  }
  // RFC 2231: a language behind an asterisk.
  charset = charset.substr(0, charset.find('*'));
  word.charset = charset;
  word.encoding = encoding;
  word.payload = text.substr(start, end - start);
  word.size = end + 2;
  return true;
}

// The first encoded word's charset in `text`; empty when it has none.
std::string_view FirstEncodedCharset(std::string_view text) {
  // A "=?" that starts no valid word is skipped and the search continues at the next byte.
  for (size_t pos = text.find("=?"); pos != std::string_view::npos;
       pos = text.find("=?", pos + 1)) {
    EncodedWord word;
    if (ReadEncodedWord(text.substr(pos), word)) return word.charset;
  }
  return {};
}

// A kludge line's value keeps no line end or NUL: they become blanks.
void AppendClean(std::string_view text, std::string& out) {
  for (const char c : text) out += c == '\r' || c == '\n' || c == '\0' ? ' ' : c;
}

// The FidoNet address of a host such as p2.f1.n5020.z2.fidonet.org (any
// domain, point optional); false for other hosts.
bool FtnHostAddress(std::string_view host, FidoAddress& address) {
  FidoAddress found;
  size_t pos = 0;
  // Reads one letter with 1 to 5 digits and moves `pos` past the dot behind them. It changes `pos`
  // and `value` only on success, so a host without a point is tried again for its node at the same
  // place.
  auto label = [&](char letter, int16_t& value) {
    if (pos >= host.size() || AsciiLower(host[pos]) != letter) return false;
    size_t end = pos + 1;
    int32_t number = 0;
    while (end < host.size() && IsDigit(host[end]) && end - pos <= 5) {
      number = number * 10 + (host[end++] - '0');
    }
    // A sixth digit fails here, since the character behind the number must be a dot or the end of
    // the host.
    if (end == pos + 1 || number > 65535 || (end < host.size() && host[end] != '.')) return false;
    // The cast through uint16_t keeps the bit pattern, so numbers above 32767 are stored as
    // negative values.
    value = static_cast<int16_t>(static_cast<uint16_t>(number));
    pos = end + 1;
    return true;
  };
  const size_t start = pos;
  if (!label('p', found.point)) pos = start;
  if (!label('f', found.node) || !label('n', found.net) || !label('z', found.zone)) return false;
  if (found.zone == 0) return false;
  // Written only now, so a refused host leaves the caller's address as it was; TakeFrom relies on
  // that.
  address = found;
  return true;
}

// "Name @ 2:5020/1.2" (FidoGate's X-FTN-From and X-FTN-To) or an address
// alone: the name and the address; false when no address is read.
bool ReadFtnNameAddress(std::string_view text, std::string_view& name, FidoAddress& address) {
  text = Trim(text);
  auto read_address = [&address](std::string_view part) {
    part = Trim(part);
    // Both signs are demanded before StrToAddr is asked, so a mail address, a domain or a short
    // form without a zone is not taken.
    if (part.find(':') == std::string_view::npos || part.find('/') == std::string_view::npos) {
      return false;
    }
    FidoAddress found;
    if (!StrToAddr(found, part) || found.zone == 0) return false;
    address = found;
    return true;
  };
  // FidoGate's " @ " first: the address may carry a domain ("@fidonet").
  for (const std::string_view separator : {" @ ", "@"}) {
    const size_t at = text.rfind(separator);
    if (at != std::string_view::npos && read_address(text.substr(at + separator.size()))) {
      name = Trim(text.substr(0, at));
      return true;
    }
  }
  // No separator led to an address, so the whole text is tried as one, as in "2:5020/1@fidonet".
  // The name is empty on every path that does not set it, which lets TakeTo use it unchecked.
  name = {};
  return read_address(text);
}

// A mailbox: "Name <addr>", "\"Name\" <addr>", "addr (Name)" or "addr".
struct Mailbox {
  std::string display;  // unquoted, still encoded
  std::string_view address;
};

// The address is a view into `text`, which must outlive the box; the display name is a copy,
// because removing quotes changes it. The name still needs DecodeText.
void ReadMailbox(std::string_view text, Mailbox& box) {
  box.display.clear();
  box.address = {};
  text = Trim(text);
  std::string_view display;
  const size_t open = text.find('<');
  if (open != std::string_view::npos) {
    // Without the closing bracket, the rest of the text is the address.
    const size_t close = text.find('>', open);
    box.address = Trim(text.substr(
        open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
    display = Trim(text.substr(0, open));
  } else {
    const size_t paren = text.find('(');
    if (paren != std::string_view::npos) {
      // The last closing parenthesis is used, so a name with nested parentheses stays whole.
      const size_t close = text.rfind(')');
      display = Trim(text.substr(paren + 1, close == std::string_view::npos || close < paren
                                                ? std::string_view::npos
                                                : close - paren - 1));
      box.address = Trim(text.substr(0, paren));
    } else {
      box.address = text;
    }
  }
  // Quotes and their backslashes go; what they held stays.
  for (size_t i = 0; i < display.size(); ++i) {
    const char c = display[i];
    // A backslash gives the next character unchanged, so an escaped quote survives while bare
    // quotes are dropped.
    if (c == '\\' && i + 1 < display.size()) {
      box.display += display[++i];
    } else if (c != '"') {
      box.display += c;
    }
  }
  const std::string_view trimmed = Trim(box.display);
  // Copied before the assignment, as the trimmed view points into the string being replaced.
  box.display = std::string(trimmed);
}

// The lines of `body` from its end, at most `count` of them that are not
// empty, each given to `take`.
template <typename Take>
void ForLastLines(std::string_view body, int count, Take&& take) {
  // Works backwards, so the last line is given first. Runs of line ends are skipped without being
  // counted, and CR, LF and CR LF all end a line. Lines are given without their ends.
  size_t end = body.size();
  while (count > 0 && end > 0) {
    while (end > 0 && (body[end - 1] == '\n' || body[end - 1] == '\r')) --end;
    if (end == 0) break;
    size_t start = end;
    while (start > 0 && body[start - 1] != '\n' && body[start - 1] != '\r') --start;
    take(body.substr(start, end - start));
    end = start;
    --count;
  }
}

}  // namespace

// The header fields the article is read by, in one place so that a parse
// reuses their memory.
struct NewsArticle::Fields {
  enum Slot {
    kFrom,
    kSubject,
    kDate,
    kXCommentTo,
    kCommentTo,
    kFtnTo,
    kFtnFrom,
    kFtnSender,
    kInjectionDate,
    kPostingDate,
    kContentType,
    kTransferEncoding,
    kTearline,
    kOrigin,
    kSlots
  };
  // Clear leaves the old strings in place to keep their memory, so a slot must be read through
  // Value, or a field of an earlier article could show up.
  std::array<std::string, kSlots> values;
  // One bit per slot, so there may be at most 32 slots.
  uint32_t seen = 0;
  // The FidoNet kludge lines, "\x01NAME: value", in header order.
  std::vector<std::string> kludges;
  // The lines in use. The vector does not shrink, so entries from this index on are leftovers and
  // must not be read.
  size_t kludge_count = 0;
  // A view into the bytes given to Parse or into the part found there; it is not a copy.
  std::string_view body;
  // The Content-Type and Content-Transfer-Encoding of the body read: the
  // article's, or those of the first text part of a multipart body.
  std::string_view content_type;
  std::string_view transfer_encoding;
  std::string part_type;
  std::string part_encoding;

  bool Has(Slot slot) const { return (seen >> slot & 1) != 0; }
  std::string_view Value(Slot slot) const {
    return Has(slot) ? std::string_view(values[slot]) : std::string_view();
  }
  void Clear() {
    seen = 0;
    kludge_count = 0;
    body = {};
  }
};

// The conversions of encoded words into the article's charset, kept from
// article to article.
class NewsArticle::Converters {
 public:
  // Looks up by name, whatever its case, and by the address of the target. The result is a
  // reference into the cache, so it should be used before the next call, which may evict it.
  CharsetConverter& For(std::string_view source_name, const Charset* source,
                        const Charset& target) {
    for (const std::unique_ptr<Entry>& entry : entries_) {
      if (entry->target == &target && EqualNoCase(entry->name, source_name))
        return entry->converter;
    }
    // The oldest entry goes, whether or not it was used lately.
    if (entries_.size() == kMaxEntries) entries_.erase(entries_.begin());
    entries_.push_back(std::make_unique<Entry>());
    Entry& entry = *entries_.back();
    // Copied because the name given is a view into a field that the next article overwrites.
    entry.name.assign(source_name);
    // A charset the program has no name for is handed to iconv as MIME
    // names it (ISO-8859-5, ...); one iconv does not know is not converted.
    entry.upper.assign(source_name);
    for (char& c : entry.upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    entry.source = source != nullptr ? *source : Charset{entry.upper, entry.upper, 0};
    entry.target = &target;
    entry.converter.Open(entry.source, target);
    return entry.converter;
  }

 private:
  static constexpr size_t kMaxEntries = 8;
  struct Entry {
    std::string name;
    std::string upper;
    Charset source{};
    const Charset* target = nullptr;
    CharsetConverter converter;
  };
  // Entries are held by pointer so that they keep their address when the vector grows or drops its
  // first one.
  std::vector<std::unique_ptr<Entry>> entries_;
};

NewsArticle::NewsArticle()
    : fields_(std::make_unique<Fields>()), converters_(std::make_unique<Converters>()) {}

// Defined here, where Fields and Converters are complete types, as unique_ptr needs that to delete
// them.
NewsArticle::~NewsArticle() = default;

// `bytes` must stay in place while this runs, as the fields hold a view of the body and Finish
// reads it. `fallback_arrival` is Unix time, or kNoTime when the arrival is not known.
void NewsArticle::Parse(std::string_view bytes, int64_t fallback_arrival) {
  ParseFields(bytes, true);
  Finish(fallback_arrival);
}

// With no body, a multipart Content-Type finds no part to read and stays the article's own, and
// the charset rests on the header alone.
void NewsArticle::ParseHeader(std::string_view header, int64_t fallback_arrival) {
  ParseFields(header, false);
  fields_->body = {};
  Finish(fallback_arrival);
}

// A single pass over the lines, which fills Fields with raw values; trimming and decoding are left
// to Finish. Line ends may be LF or CR LF.
void NewsArticle::ParseFields(std::string_view text, bool whole_article) {
  Fields& f = *fields_;
  f.Clear();
  static constexpr struct {
    std::string_view name;
    int slot;  // a Fields::Slot, or -1 for a kludge
    std::string_view kludge;
  } kNames[] = {
      {"from", Fields::kFrom, {}},
      {"subject", Fields::kSubject, {}},
      {"date", Fields::kDate, {}},
      {"x-comment-to", Fields::kXCommentTo, {}},
      {"comment-to", Fields::kCommentTo, {}},
      {"x-ftn-to", Fields::kFtnTo, {}},
      {"x-ftn-from", Fields::kFtnFrom, {}},
      {"x-ftn-sender", Fields::kFtnSender, {}},
      {"injection-date", Fields::kInjectionDate, {}},
      {"nntp-posting-date", Fields::kPostingDate, {}},
      {"content-type", Fields::kContentType, {}},
      {"content-transfer-encoding", Fields::kTransferEncoding, {}},
      {"x-ftn-tearline", Fields::kTearline, {}},
      {"x-ftn-origin", Fields::kOrigin, {}},
      {"x-ftn-msgid", -1, "MSGID: "},
      {"x-ftn-reply", -1, "REPLY: "},
      {"x-ftn-pid", -1, "PID: "},
      {"x-ftn-tid", -1, "TID: "},
      {"x-ftn-chrs", -1, "CHRS: "},
      {"x-ftn-charset", -1, "CHARSET: "},
      {"x-ftn-codepage", -1, "CODEPAGE: "},
      {"x-ftn-tzutc", -1, "TZUTC: "},
      {"x-ftn-kludge", -1, ""},
  };
  std::string* current = nullptr;  // the value a folded line continues
  size_t pos = 0;
  bool body_found = false;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      pos = next;
      body_found = true;
      break;
    }
    if (IsBlank(line.front())) {
      if (current != nullptr) {
        // The append is cut so that the value never grows beyond kMaxFieldSize. When it is full,
        // the length comes to 0 and nothing is added.
        current->append(line.substr(0, kMaxFieldSize - std::min(kMaxFieldSize, current->size())));
      }
      pos = next;
      continue;
    }
    size_t colon = 0;
    // The comparison is unsigned, so bytes above 0x7F may be part of a name. A blank ends it:
    // "From someone" has no colon directly behind the name and is no field.
    while (colon < line.size() && line[colon] != ':' &&
           static_cast<unsigned char>(line[colon]) > ' ' && line[colon] != '\x7F') {
      ++colon;
    }
    if (colon == 0 || colon == line.size() || line[colon] != ':') {
      // No field: in an article the body begins here (its blank line is
      // missing); in header fields alone the line is passed over.
      current = nullptr;
      if (whole_article) {
        // `pos` still points at this line, so it becomes the first line of the body and is not
        // lost.
        body_found = true;
        break;
      }
      pos = next;
      continue;
    }
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 1, kMaxFieldSize);
    current = nullptr;
    for (const auto& row : kNames) {
      if (!EqualNoCase(name, row.name)) continue;
      if (row.slot >= 0) {
        // The first field of a name counts. A repeated one is ignored, and since `current` stays
        // null, so are its folded lines.
        if (!f.Has(static_cast<Fields::Slot>(row.slot))) {
          f.seen |= 1u << row.slot;
          current = &f.values[static_cast<size_t>(row.slot)];
          current->assign(value);
        }
      } else if (f.kludge_count < kMaxKludgeLines) {
        if (f.kludge_count == f.kludges.size()) f.kludges.emplace_back();
        current = &f.kludges[f.kludge_count++];
        current->assign("\x01");
        current->append(row.kludge);
        current->append(value);
      }
      break;
    }
    pos = next;
  }
  // When the header ends without a blank line or a line that is no field, no body was found and it
  // stays empty.
  if (whole_article && body_found) f.body = text.substr(std::min(pos, text.size()));
}

// The order matters. The multipart choice sets the Content-Type that DecideCharset reads;
// DecodeText needs the charset; DecodeBody looks at the finished kludge lines and may add one; and
// MakeTrail looks at the decoded body.
void NewsArticle::Finish(int64_t fallback_arrival) {
  Fields& f = *fields_;
  for (std::string& value : f.values) {
    const std::string_view trimmed = Trim(value);
    if (trimmed.size() != value.size()) value = std::string(trimmed);
  }
  // A kludge line: "\x01", its name and its value, cleaned and trimmed.
  for (size_t i = 0; i < f.kludge_count; ++i) {
    std::string& line = f.kludges[i];
    std::string cleaned = "\x01";
    const std::string_view rest = std::string_view(line).substr(1);
    const size_t colon = rest.find(':');
    // Turns "MSGID:  x" into "MSGID: x". A blank in front comes from an X-FTN-Kludge value, which
    // brings its own name; that text is only cleaned and trimmed.
    if (colon != std::string_view::npos && !rest.starts_with(" ") && !rest.starts_with("\t")) {
      // "NAME: value" (X-FTN-MSGID and the like, or X-FTN-Kludge's own).
      AppendClean(Trim(rest.substr(0, colon)), cleaned);
      cleaned += ": ";
      AppendClean(Trim(rest.substr(colon + 1)), cleaned);
    } else {
      AppendClean(Trim(rest), cleaned);
    }
    line.swap(cleaned);
  }
  f.content_type = f.Value(Fields::kContentType);
  f.transfer_encoding = f.Value(Fields::kTransferEncoding);
  std::string_view part_body;
  // If no text part is found, the whole body is kept with the article's own fields.
  if (StartsNoCase(f.content_type, "multipart/") &&
      FirstTextPart(f.body, ContentTypeParameter(f.content_type, "boundary"), f.part_type,
                    f.part_encoding, part_body)) {
    f.body = part_body;
    f.content_type = f.part_type;
    f.transfer_encoding = f.part_encoding;
  }
  DecideCharset();
  TakeFrom();
  TakeTo();
  DecodeText(f.Value(Fields::kSubject), subject_);
  TakeDates(fallback_arrival);
  MakeKludges();
  DecodeBody(f.body);
  MakeTrail();
}

namespace {

bool IsCharsetKludge(std::string_view line) {
  return line.starts_with(
             "\x01"
             "CHRS:") ||
         line.starts_with(
             "\x01"
             "CHARSET:") ||
         line.starts_with(
             "\x01"
             "CODEPAGE:");
}

}  // namespace

// Takes the first source that names a usable charset: Content-Type, then the kludge lines, then an
// encoded word in the header. With none, charset_ stays null and DecodeText passes bytes on
// unconverted. charset_from_mime_ tells MakeKludges whether it has to write a CHRS line of its
// own.
void NewsArticle::DecideCharset() {
  const Fields& f = *fields_;
  charset_ = nullptr;
  charset_from_mime_ = false;
  auto usable = [](const Charset* charset) {
    // ASCII is treated as no answer, so the sources behind it still get a chance to name the
    // charset of bytes above 0x7F.
    return charset != nullptr && charset->name != "ASCII" ? charset : nullptr;
  };
  // The bytes as the article holds them: Content-Type says it.
  if (const Charset* mime = usable(MimeCharset(ContentTypeParameter(f.content_type, "charset")))) {
    charset_ = mime;
    charset_from_mime_ = true;
    return;
  }
  CharsetKludges kludges;
  for (size_t i = 0; i < f.kludge_count; ++i) kludges.Add(f.kludges[i]);
  if (const Charset* named = kludges.Found()) {
    charset_ = named;
    return;
  }
  for (const Fields::Slot slot : {Fields::kFrom, Fields::kXCommentTo, Fields::kSubject}) {
    const std::string_view name = FirstEncodedCharset(f.Value(slot));
    if (name.empty()) continue;
    if (const Charset* word = usable(MimeCharset(name))) {
      charset_ = word;
      charset_from_mime_ = true;
    }
    // The first field with an encoded word decides, even when its charset is not usable; later
    // fields are not looked at.
    return;
  }
}

// Plain characters are copied as they are and encoded words are converted into charset_. `out` is
// cleared first, so `raw` must not be a view into it.
void NewsArticle::DecodeText(std::string_view raw, std::string& out) {
  out.clear();
  // Words are joined before conversion because a multibyte character may be split between two of
  // them: the UTF-8 bytes C3 and A9 converted apart would not give the one character they form.
  std::string run;  // the bytes of adjacent words in one charset
  std::string_view run_charset;
  std::string converted;
  auto flush = [&] {
    if (run_charset.empty()) return;
    const Charset* source = MimeCharset(run_charset);
    // Bytes are copied unchanged when there is no target, or when source and target are the same
    // charset, be it a known one or one matched by its iconv name alone.
    if (charset_ == nullptr || (source != nullptr && SameCharset(*source, *charset_)) ||
        (source == nullptr && EqualNoCase(run_charset, charset_->iconv))) {
      out += run;
    } else {
      converters_->For(run_charset, source, *charset_).Convert(run, converted);
      out += converted;
    }
    run.clear();
    run_charset = {};
  };
  size_t i = 0;
  bool after_word = false;
  while (i < raw.size()) {
    EncodedWord word;
    if (raw[i] == '=' && ReadEncodedWord(raw.substr(i), word)) {
      // A change of charset ends the run, as its bytes need another converter.
      if (!EqualNoCase(word.charset, run_charset)) flush();
      run_charset = word.charset;
      if (word.encoding == 'b') {
        AppendBase64(word.payload, run);
      } else {
        AppendQuotedPrintable(word.payload, true, run);
      }
      i += word.size;
      after_word = true;
      continue;
    }
    if (after_word && IsBlank(raw[i])) {
      // Blanks between two encoded words are no part of the text.
      size_t k = i;
      while (k < raw.size() && IsBlank(raw[k])) ++k;
      // Only a valid word behind the blanks removes them: two words holding "a" and "b" give "ab",
      // while a word followed by plain text keeps its blank.
      if (k < raw.size() && raw[k] == '=' && ReadEncodedWord(raw.substr(k), word)) {
        i = k;
        continue;
      }
    }
    flush();
    after_word = false;
    out += raw[i++];
  }
  flush();
}

// Name and address are chosen separately. The name comes from the From field's display name, then
// X-FTN-From, then the part before "@" of a FidoNet host, then the whole address. The FidoNet
// address comes from X-FTN-From, then the From host, then X-FTN-Sender's host, and otherwise stays
// cleared.
void NewsArticle::TakeFrom() {
  const Fields& f = *fields_;
  ClearAddress(from_address_);
  Mailbox box;
  ReadMailbox(f.Value(Fields::kFrom), box);
  std::string_view ftn_name;
  FidoAddress ftn_address;
  const bool has_ftn_from = ReadFtnNameAddress(f.Value(Fields::kFtnFrom), ftn_name, ftn_address);
  const size_t at = box.address.rfind('@');
  const std::string_view local =
      at == std::string_view::npos ? std::string_view() : box.address.substr(0, at);
  FidoAddress host_address;
  const bool ftn_host =
      at != std::string_view::npos && FtnHostAddress(box.address.substr(at + 1), host_address);
  if (!box.display.empty()) {
    DecodeText(box.display, from_);
  } else if (has_ftn_from && !ftn_name.empty()) {
    DecodeText(ftn_name, from_);
  } else if (ftn_host && !local.empty()) {
    from_.clear();
    for (const char c : local) from_ += c == '.' || c == '_' ? ' ' : c;
  } else {
    DecodeText(box.address, from_);
  }
  if (has_ftn_from) {
    from_address_ = ftn_address;
  } else if (ftn_host) {
    from_address_ = host_address;
  } else {
    Mailbox sender;
    ReadMailbox(f.Value(Fields::kFtnSender), sender);
    const size_t sender_at = sender.address.rfind('@');
    if (sender_at != std::string_view::npos) {
      FtnHostAddress(sender.address.substr(sender_at + 1), from_address_);
    }
  }
}

void NewsArticle::TakeTo() {
  const Fields& f = *fields_;
  ClearAddress(to_address_);
  std::string_view ftn_name;
  FidoAddress ftn_address;
  if (ReadFtnNameAddress(f.Value(Fields::kFtnTo), ftn_name, ftn_address)) {
    to_address_ = ftn_address;
  }
  // The name in X-FTN-To is the last choice, but the address is taken from that field alone,
  // whichever field gives the name.
  std::string_view raw = f.Value(Fields::kXCommentTo);
  if (raw.empty()) raw = f.Value(Fields::kCommentTo);
  if (raw.empty()) raw = ftn_name;
  if (raw.find('<') != std::string_view::npos) {
    Mailbox box;
    ReadMailbox(raw, box);
    DecodeText(box.display.empty() ? std::string(box.address) : box.display, to_);
  } else {
    DecodeText(raw, to_);
  }
  // A message without a known receiver is addressed to everyone, so the name is never empty.
  if (to_.empty()) to_ = "All";
}

void NewsArticle::TakeDates(int64_t fallback_arrival) {
  const Fields& f = *fields_;
  zone_minutes_ = 0;
  has_date_ = ParseArticleDate(f.Value(Fields::kDate), written_, zone_minutes_);
  // Arrival is held in UTC seconds until the end. Injection-Date is tried before
  // NNTP-Posting-Date, and the caller's time is used when neither can be read.
  int64_t arrival = kNoTime;
  for (const Fields::Slot slot : {Fields::kInjectionDate, Fields::kPostingDate}) {
    MsgDateTime at;
    int32_t zone = 0;
    if (ParseArticleDate(f.Value(slot), at, zone)) {
      // The offset is subtracted to reach UTC: 12:00 with +0300 is 09:00.
      arrival = UnixOf(at) - static_cast<int64_t>(zone) * 60;
      break;
    }
  }
  if (arrival == kNoTime) arrival = fallback_arrival;
  // ParseArticleDate leaves its outputs alone on failure, so written_ would still hold an earlier
  // article's date without this.
  if (!has_date_) {
    // Without a date the article was written when it arrived, or at the
    // start of Unix time.
    zone_minutes_ = 0;
    written_ = MsgDateTime();
    if (arrival == kNoTime || !CivilOf(arrival, written_)) CivilOf(0, written_);
  }
  arrived_ = MsgDateTime();
  // Arrival is shown on the writer's clock, so the two dates can be compared: written at 12:00
  // +0300 and arrived at 09:05 UTC gives 12:05. An unknown or unrepresentable arrival leaves an
  // empty date.
  if (arrival != kNoTime &&
      !CivilOf(arrival + static_cast<int64_t>(zone_minutes_) * 60, arrived_)) {
    arrived_ = MsgDateTime();
  }
}

void NewsArticle::MakeKludges() {
  const Fields& f = *fields_;
  kludges_.clear();
  kludge_ends_.clear();
  // Each recorded end is the offset of the line's CR, taken before it is appended. A first line of
  // 10 bytes has its end at 10, and the next line starts at 11.
  auto add = [this](std::string_view line) {
    kludges_ += line;
    kludge_ends_.push_back(static_cast<uint32_t>(kludges_.size()));
    kludges_ += '\r';
  };
  if (charset_from_mime_)
    add("\x01"
        "CHRS: " +
        ChrsValue(*charset_));
  for (size_t i = 0; i < f.kludge_count; ++i) {
    // The CHRS line made from the MIME charset replaces the article's own charset kludges, so the
    // message does not name two charsets. When the charset came from a kludge, those lines are
    // kept.
    if (charset_from_mime_ && IsCharsetKludge(f.kludges[i])) continue;
    add(f.kludges[i]);
  }
}

// Only quoted-printable and base64 are decoded; under every other encoding the body is taken as it
// stands. The charset of the body is not converted here, only announced by the kludge lines.
void NewsArticle::DecodeBody(std::string_view body) {
  const std::string_view encoding = fields_->transfer_encoding;
  if (EqualNoCase(encoding, "quoted-printable")) {
    decoded_body_.clear();
    AppendQuotedPrintable(body, false, decoded_body_);
    body_ = decoded_body_;
  } else if (EqualNoCase(encoding, "base64")) {
    decoded_body_.clear();
    AppendBase64(body, decoded_body_);
    body_ = decoded_body_;
  } else {
    body_ = body;
  }
  // A CR ending the kludge lines and an LF opening the body would be read as
  // one line end: an empty line of their own keeps the body's first line.
  if (!kludges_.empty() && !body_.empty() && body_.front() == '\n') {
    // The added CR is recorded like the others, since Text passes these offsets on and they have
    // to match kludges_.
    kludge_ends_.push_back(static_cast<uint32_t>(kludges_.size()));
    kludges_ += '\r';
  }
}

void NewsArticle::MakeTrail() {
  const Fields& f = *fields_;
  trail_.clear();
  // Without either field, the body is left to speak for itself and no trail is made.
  if (!f.Has(Fields::kTearline) && !f.Has(Fields::kOrigin)) return;
  bool has_tearline = false;
  bool has_origin = false;
  // Looks only at the last four lines that are not empty, so a "---" further up in the text does
  // not count as a tearline.
  ForLastLines(body_, 4, [&](std::string_view line) {
    if (line.starts_with("---")) has_tearline = true;
    if (line.starts_with(" * Origin")) has_origin = true;
  });
  // A tearline belongs above the origin. When the body already ends with an origin, one added in
  // the trail would come below it, so it is left out.
  const bool tearline = f.Has(Fields::kTearline) && !has_tearline && !has_origin;
  const bool origin = f.Has(Fields::kOrigin) && !has_origin;
  if (!tearline && !origin) return;
  // The trail has to start on a line of its own, so a body without a final line end gets one
  // first.
  if (!body_.empty() && body_.back() != '\n' && body_.back() != '\r' && body_.back() != '\0') {
    trail_ += '\r';
  }
  if (tearline) {
    const std::string_view text = f.Value(Fields::kTearline);
    trail_ += "---";
    // An empty value or "(none)" gives a bare "---".
    if (!text.empty() && text != "(none)") {
      trail_ += ' ';
      AppendClean(text, trail_);
    }
    trail_ += '\r';
  }
  if (origin) {
    trail_ += " * Origin: ";
    AppendClean(f.Value(Fields::kOrigin), trail_);
    trail_ += '\r';
  }
}

// The recorded ends are handed over along with the kludges, and only when there are any.
void NewsArticle::Text(TextLines& lines) const {
  lines.Set(kludges_, body_, trail_);
  if (!kludges_.empty()) lines.KnowLineEnds(kludges_, kludge_ends_);
}

}  // namespace zendra
