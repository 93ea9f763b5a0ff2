/*
 * Keeps the subjects and days of a group, joins the tables of separately scanned areas and turns
 * counts and dates into report text. Subjects stay in order of first appearance, with a hash index
 * giving their positions; days stay sorted in two parallel vectors that a binary search reads.
 * Merging must follow scan order, since new subjects are appended and a day found twice keeps the
 * earlier table's date. The text functions work on single values and touch no table.
 */
#include "stats/stat_tables.h"

#include <algorithm>

#include "util/day_number.h"
#include "util/text.h"

namespace zendra {

namespace {

// Byte order of texts: unsigned bytes, the shorter text first on a tie.
int CompareText(std::string_view a, std::string_view b) {
  // char_traits<char> compares as unsigned char.
  return a.compare(b);
}

}  // namespace

// --- Subjects ---

SubjectEntry& SubjectTable::FindOrAdd(std::string_view subject) {
  // Cut before hashing, so subjects that differ only beyond kMaxText share one entry and a long
  // one finds its entry again.
  const std::string_view key = subject.substr(0, kMaxText);
  const size_t hash = TextHash(key);
  const uint32_t number = Find(key, hash);
  if (number != HashIndex::kNone) return *entries_[number];
  auto entry = std::make_unique<SubjectEntry>();
  entry->subject = std::string(key);
  // Taken before the move empties `entry`; the heap object itself stays put, so the reference
  // holds.
  SubjectEntry& added = *entry;
  Append(std::move(entry), hash);
  return added;
}

void SubjectTable::Append(std::unique_ptr<SubjectEntry> entry, size_t hash) {
  // The size before push_back is the new entry's number, so the index must be filled first.
  index_.Insert(hash, static_cast<uint32_t>(entries_.size()));
  entries_.push_back(std::move(entry));
}

void SubjectTable::MergeFrom(SubjectTable&& later) {
  for (std::unique_ptr<SubjectEntry>& entry : later.entries_) {
    const size_t hash = TextHash(entry->subject);
    const uint32_t number = Find(entry->subject, hash);
    if (number != HashIndex::kNone) {
      entries_[number]->count += entry->count;
      continue;
    }
    Append(std::move(entry), hash);
  }
  // Appended entries left null pointers behind, which the old index would still name; both go
  // together.
  later.entries_.clear();
  later.index_.clear();
}

std::vector<const SubjectEntry*> SubjectTable::Ranked() const {
  std::vector<const SubjectEntry*> ranked;
  ranked.reserve(entries_.size());
  for (const std::unique_ptr<SubjectEntry>& entry : entries_) ranked.push_back(entry.get());
  ResortReversingTies(ranked, [](const SubjectEntry& a, const SubjectEntry& b) {
    if (a.count != b.count) return a.count > b.count;
    return CompareText(a.subject, b.subject) > 0;
  });
  return ranked;
}

// --- Days ---

size_t DayTable::Search(int32_t julian_day, bool& found) const {
  // Days before `low` are earlier than the one sought, days from `high` on are later; on a miss
  // they meet where it must be inserted.
  size_t low = 0;
  size_t high = entries_.size();
  while (low < high) {
    size_t mid = low + (high - low) / 2;
    int32_t mid_day = julian_days_[mid];
    if (julian_day > mid_day) {
      low = mid + 1;
    } else if (julian_day < mid_day) {
      high = mid;
    } else {
      found = true;
      return mid;
    }
  }
  found = false;
  return low;
}

DayEntry& DayTable::FindOrAdd(int32_t day, int32_t month, int32_t year) {
  // A repeated date skips both JulianDay and the search. An insertion can shift positions, but the
  // last position is set anew after each one.
  if (has_last_ && day == last_day_ && month == last_month_ && year == last_year_) {
    return entries_[last_pos_];
  }
  bool found;
  const int32_t julian_day = JulianDay(day, month, year);
  size_t pos = Search(julian_day, found);
  if (!found) {
    DayEntry entry;
    entry.day = day;
    entry.month = month;
    entry.year = year;
    entries_.insert(entries_.begin() + pos, entry);
    julian_days_.insert(julian_days_.begin() + pos, julian_day);
  }
  has_last_ = true;
  last_day_ = day;
  last_month_ = month;
  last_year_ = year;
  last_pos_ = pos;
  return entries_[pos];
}

const DayEntry* DayTable::Find(int32_t julian_day) const {
  bool found;
  size_t pos = Search(julian_day, found);
  return found ? &entries_[pos] : nullptr;
}

void DayTable::MergeFrom(const DayTable& later) {
  if (later.entries_.empty()) return;
  // Both lists are in date order: one pass joins them.
  std::vector<DayEntry> joined;
  std::vector<int32_t> joined_days;
  joined.reserve(entries_.size() + later.entries_.size());
  joined_days.reserve(entries_.size() + later.entries_.size());
  size_t i = 0;
  size_t j = 0;
  while (i < entries_.size() || j < later.entries_.size()) {
    // On equal days this table goes first, so the later count is added to its entry: days 10, 12
    // joined with 10, 11 give 10, 11, 12.
    const bool mine = j == later.entries_.size() ||
                      (i < entries_.size() && julian_days_[i] <= later.julian_days_[j]);
    if (mine) {
      joined.push_back(entries_[i]);
      joined_days.push_back(julian_days_[i]);
      // The same day in both: this table's date, both counts.
      if (j < later.entries_.size() && julian_days_[i] == later.julian_days_[j]) {
        joined.back().count += later.entries_[j++].count;
      }
      ++i;
    } else {
      joined.push_back(later.entries_[j]);
      joined_days.push_back(later.julian_days_[j]);
      ++j;
    }
  }
  entries_ = std::move(joined);
  julian_days_ = std::move(joined_days);
  // The remembered position belongs to the old vector and may now hold another day.
  has_last_ = false;
}

// --- All tables of a group ---

void GroupStats::MergeArea(GroupStats&& area) {
  totals.messages += area.totals.messages;
  // Users come first: the returned numbers translate the area's user numbers for the nets and
  // pairs below.
  const std::vector<uint32_t> user_numbers = users.MergeFrom(std::move(area.users));
  subjects.MergeFrom(std::move(area.subjects));
  days.MergeFrom(area.days);
  for (size_t h = 0; h < hours.size(); ++h) hours[h] += area.hours[h];
  for (size_t d = 0; d < weekdays.size(); ++d) weekdays[d] += area.weekdays[d];
  programs.MergeFrom(area.programs);
  nets.MergeFrom(area.nets, user_numbers);
  pairs.MergeFrom(area.pairs, user_numbers);
  area = GroupStats();
}

// --- Derived texts ---

std::string QuoteText(const UserEntry& entry) {
  int64_t lines = entry.lines;
  int64_t quoted = entry.quoted;
  int64_t percent = 0;
  int64_t tenth = 0;
  if (lines > 0) {
    percent = quoted * 100 / lines;
    // The remainder gives the tenth, cut and not rounded: 2 of 3 is 200 / 3 = 66, remainder 2,
    // then 20 / 3 = 6, so "66.6".
    tenth = (quoted * 100) % lines * 10 / lines;
  }
  return ZeroPad2(percent) + "." + IntText(tenth);
}

std::string BarText(int64_t value, int64_t width, int64_t maximum) {
  if (maximum <= 0) return std::string();
  // Wide product: a large byte count times a template's width must not wrap.
  __extension__ typedef __int128 WideInt;
  // Integer division rounds toward zero: 30 of 200 at width 50 gives 7 bytes, 3 of 200 gives 0 and
  // so the single mark.
  WideInt length = static_cast<WideInt>(value) * width / maximum;
  if (length == 0) return std::string(1, '\xDA');
  if (length < 0) return std::string();
  if (length > kMaxBarLength) length = kMaxBarLength;
  return std::string(static_cast<size_t>(length), '\xDC');
}

std::string TwoDigitYear(int32_t year) {
  std::string text = IntText(year);
  // The size check also keeps substr from throwing on a one-digit year.
  return text.size() > 2 ? text.substr(2, 2) : std::string();
}

std::string DateText(const DayEntry& entry, DateForm form) {
  std::string text = ZeroPad2(entry.day) + "." + ZeroPad2(entry.month) + ".";
  if (form == DateForm::kShort) return text + TwoDigitYear(entry.year);
  return text + IntText(entry.year);
}

}  // namespace zendra
