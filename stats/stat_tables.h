// The statistic tables of one group: users (senders and receivers, in
// stats/user_table.h), subjects, calendar days, hours of the day and days
// of the week.
//
// The message scan fills them through the find-or-add lookups, the report
// re-sorts and reads them. A scan on several threads fills one set of tables
// per area and merges them into the group's in configuration order
// (GroupStats::MergeArea); every table has a merge that gives exactly the
// table one scan over both areas in a row would have made.
//
// Each table owns its entries; user and subject entries live on the heap,
// so a reference returned by a lookup stays valid while other entries are
// added or the table is re-sorted.
//
// Texts are compared byte by byte as unsigned values, the shorter text being
// the smaller when all common bytes are equal; there is no case folding
// ("Ann" and "ANN" are two users).
#ifndef ZENDRA_STATS_STAT_TABLES_H_
#define ZENDRA_STATS_STAT_TABLES_H_

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/msg_date_time.h"
#include "stats/count_table.h"
#include "stats/hash_index.h"
#include "stats/net_table.h"
#include "stats/pair_table.h"
#include "stats/user_table.h"
#include "util/day_number.h"

namespace zendra {

// One distinct (normalised) subject.
struct SubjectEntry {
  std::string subject;  // " " for an empty subject
  int32_t count = 0;
};

// One calendar day with counted messages.
struct DayEntry {
  int32_t day = 0;
  int32_t month = 0;
  int32_t year = 0;
  // Counted messages written that day. 32 bits: a busy day never wraps.
  uint32_t count = 0;
};

// Subjects in the order of their first appearance, with a hash index beside
// them so a lookup costs no pass over the table.
class SubjectTable {
 public:
  // The entry whose `subject` equals the text exactly; a new entry with `count`
  // 0 is appended when there is none.
  SubjectEntry& FindOrAdd(std::string_view subject);
  // The entries by `count` descending, equal counts by `subject` descending
  // (byte order); the table's order stays as it is.
  std::vector<const SubjectEntry*> Ranked() const;
  // Adds the counts of a table filled after this one, whose new subjects
  // follow in their order of first appearance; `later` is left empty.
  void MergeFrom(SubjectTable&& later);

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  SubjectEntry& at(size_t index) { return *entries_.at(index); }
  const SubjectEntry& at(size_t index) const { return *entries_.at(index); }

 private:
  // The number of the entry of `subject` (cut already) with hash `hash`,
  // or HashIndex::kNone.
  uint32_t Find(std::string_view subject, size_t hash) const {
    return index_.Find(
        hash, [&](uint32_t number) { return SameKey(entries_[number]->subject, subject); });
  }
  void Append(std::unique_ptr<SubjectEntry> entry, size_t hash);

  std::vector<std::unique_ptr<SubjectEntry>> entries_;
  HashIndex index_;  // of `entries_`, by subject
};

// Days in ascending date order, looked up by their JulianDay.
class DayTable {
 public:
  // The entry whose JulianDay equals that of the date; a new entry with that
  // date and `count` 0 is inserted at its place when there is none. The
  // reference is valid until the next FindOrAdd.
  DayEntry& FindOrAdd(int32_t day, int32_t month, int32_t year);
  DayEntry& FindOrAdd(const MsgDateTime& written) {
    return FindOrAdd(written.day, written.month, written.year);
  }
  // The entry of that day number, or nullptr; never adds.
  const DayEntry* Find(int32_t julian_day) const;
  // Adds the counts of a table filled after this one. A day both tables
  // hold keeps this table's date (a damaged date can name a day twice).
  void MergeFrom(const DayTable& later);

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const DayEntry& at(size_t index) const { return entries_.at(index); }
  const DayEntry& front() const { return entries_.front(); }
  const DayEntry& back() const { return entries_.back(); }

 private:
  size_t Search(int32_t julian_day, bool& found) const;

  std::vector<DayEntry> entries_;
  // The day number of each entry, so a search computes only the one it
  // looks for.
  std::vector<int32_t> julian_days_;
  // The date last looked up and its position: the messages of an area come
  // mostly day by day.
  bool has_last_ = false;
  int32_t last_day_ = 0;
  int32_t last_month_ = 0;
  int32_t last_year_ = 0;
  size_t last_pos_ = 0;
};

// The run totals of a group's scan, kept up to date by the message scan
// after every area and shown in the report's main part.
struct RunTotals {
  int32_t messages = 0;                 // counted messages
  int32_t total_users = 0;              // entries of the user table
  int32_t days = 0;                     // days from the first to the last counted day
  int32_t average_messages = 0;         // messages per day
  int32_t average_delivering_time = 0;  // hours from writing to arrival
  // First and last day with a counted message; none while nothing was
  // counted.
  std::optional<CalendarDate> stat_from;
  std::optional<CalendarDate> stat_to;
};

// The tables and totals of the group being processed; created empty for
// each group. A scan on several threads fills one GroupStats per area.
struct GroupStats {
  // Adds the tables of the area scanned after the ones already here, as if
  // the scan had gone on into that area; `area` is left empty. Of the
  // totals only `messages` adds up: the others are derived from the tables
  // once the areas are in (the message scan does that).
  //
  // A table added to GroupStats needs its line here, with a merge that
  // keeps what a scan over the areas one after the other gives: order of
  // first appearance, ties, first-seen values.
  void MergeArea(GroupStats&& area);

  RunTotals totals;
  UserTable users;
  SubjectTable subjects;
  DayTable days;
  std::array<int32_t, 24> hours{};    // index: hour of writing
  std::array<int32_t, 7> weekdays{};  // index: DayOfWeek, 0 = Sunday
  // Counted only for the groups that report them.
  CountTable programs;  // key: the program; empty when the message names none
  NetTable nets;        // senders by their numbers in `users`
  PairTable pairs;      // senders by their numbers in `users`, receivers by name
};

// The share of quoted lines: "12.5" for 25 of 200 lines, "02.5" for 1 of
// 40, "00.0" without lines, "100.0" when all are quoted. No "%".
std::string QuoteText(const UserEntry& entry);

// A bar of value / maximum times width bytes 0xDC, at most kMaxBarLength;
// the single byte 0xDA when that rounds down to 0; the empty text when the
// maximum is not positive or the bar would be negative. Computed in 64 bits.
inline constexpr int64_t kMaxBarLength = 108;
std::string BarText(int64_t value, int64_t width, int64_t maximum);

enum class DateForm {
  kLong = 1,   // dd.mm.yyyy
  kShort = 2,  // dd.mm.yy (third and fourth character of the year)
};
std::string DateText(const DayEntry& entry, DateForm form);

// The two-digit year of the reports: the third and fourth character of the
// decimal year (2003 gives "03").
std::string TwoDigitYear(int32_t year);

}  // namespace zendra

#endif  // ZENDRA_STATS_STAT_TABLES_H_
