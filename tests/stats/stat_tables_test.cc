/*
 * Checks the tables that gather message statistics and the texts made from their entries. A test
 * fills a table through FindOrAdd, raises counters on the entry it returns and reads the result
 * back by position, so both order and sums are compared. Users stand in byte order of their names,
 * subjects in order of first appearance, days in date order; a UserListing or Ranked gives another
 * order and leaves the table as it was. The last test feeds one random stream to a single set of
 * tables and to several, and expects MergeArea to make them equal.
 */
#include "stats/stat_tables.h"

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "util/day_number.h"

namespace zendra {
namespace {

template <typename Users>
std::vector<std::string> Names(const Users& users) {
  std::vector<std::string> names;
  for (size_t i = 0; i < users.size(); ++i) names.push_back(users.at(i).name);
  return names;
}

std::vector<std::string> Subjects(const SubjectTable& subjects) {
  std::vector<std::string> result;
  for (size_t i = 0; i < subjects.size(); ++i) {
    result.push_back(subjects.at(i).subject + "=" + std::to_string(subjects.at(i).count));
  }
  return result;
}

TEST(UserTableTest, KeepsByteOrderAndTellsCaseApart) {
  UserTable users;
  for (const char* name : {"bob", "Ann", "ANN", "\x80lex", "Zed", "Ann"}) {
    users.FindOrAdd(name).written++;
  }
  // Byte order: upper case before lower case, 0x80 after every ASCII letter.
  EXPECT_EQ(Names(users), (std::vector<std::string>{"ANN", "Ann", "Zed", "bob", "\x80lex"}));
  EXPECT_EQ(users.FindOrAdd("Ann").written, 2);
  EXPECT_EQ(users.FindOrAdd("ANN").written, 1);
  EXPECT_EQ(users.Find("ann"), nullptr);
  EXPECT_EQ(users.size(), 5u);
}

TEST(UserTableTest, NameLongerThanATextCountsInOneEntry) {
  UserTable users;
  // The key is cut to 255 bytes both when adding and when finding. If the full 300 bytes were
  // compared with the stored name, every call would add another entry.
  const std::string long_name(300, 'x');
  for (int i = 0; i < 3; ++i) users.FindOrAdd(long_name).written++;
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users.at(0).name, long_name.substr(0, 255));
  EXPECT_EQ(users.at(0).written, 3);
  ASSERT_NE(users.Find(long_name), nullptr);
}

TEST(UserTableTest, NewEntryIsEmptyAndReferencesSurviveInsertions) {
  UserTable users;
  UserEntry& mike = users.FindOrAdd("Mike");
  EXPECT_EQ(mike.written, 0);
  EXPECT_EQ(mike.address.zone, 0);
  // A0 to A99 all sort before Mike, so each insertion falls in front of that entry. The reference
  // taken earlier must still reach it, which the write of 7 and the new lookup show.
  for (int i = 0; i < 100; ++i) users.FindOrAdd("A" + std::to_string(i));
  mike.bytes = 7;
  EXPECT_EQ(users.Find("Mike")->bytes, 7);
}

// Builds users with the given names in name order and sets two counters.
struct UserRow {
  const char* name;
  int32_t written;
  int32_t received;
  int32_t bytes;
};
UserTable MakeUsers(const std::vector<UserRow>& rows) {
  UserTable users;
  for (const UserRow& row : rows) {
    UserEntry& e = users.FindOrAdd(row.name);
    e.written = row.written;
    e.received = row.received;
    e.bytes = row.bytes;
  }
  return users;
}

TEST(UserTableTest, SortsByKeysWithNamesBreakingTies) {
  const UserTable users = MakeUsers(
      {{"Ann", 1, 3, 0}, {"Bob", 2, 2, 0}, {"Cid", 5, 0, 0}, {"Dan", 0, 4, 0}, {"Eve", 0, 1, 0}});
  UserListing listing(users);
  // Totals are written plus received: Cid has 5, then come Ann, Bob and Dan with 4 each in name
  // order, then Eve with 1.
  listing.SortByTotal();
  EXPECT_EQ(Names(listing), (std::vector<std::string>{"Cid", "Ann", "Bob", "Dan", "Eve"}));
  listing.SortByWritten();
  EXPECT_EQ(Names(listing), (std::vector<std::string>{"Cid", "Bob", "Ann", "Dan", "Eve"}));
  listing.SortByReceived();
  EXPECT_EQ(Names(listing), (std::vector<std::string>{"Dan", "Ann", "Bob", "Eve", "Cid"}));
  // The table keeps its name order.
  EXPECT_EQ(Names(users), (std::vector<std::string>{"Ann", "Bob", "Cid", "Dan", "Eve"}));
}

TEST(UserTableTest, SortBySizeReversesEqualKeys) {
  const UserTable users = MakeUsers({{"Ann", 0, 0, 200}, {"Bob", 0, 0, 200}, {"Cid", 0, 0, 500}});
  UserListing listing(users);
  // Cid leads with 500. Ann and Bob tie at 200 and come out as Bob, Ann, the opposite of the tie
  // rule of the other sorts.
  listing.SortBySize();
  EXPECT_EQ(Names(listing), (std::vector<std::string>{"Cid", "Bob", "Ann"}));
}

TEST(UserTableTest, SizeTiesAppearInReverseOfTotalOrder) {
  // Equal totals are ordered by name for bytotal; equal byte counts then
  // come out reversed.
  UserTable users =
      MakeUsers({{"Ann", 3, 0, 100}, {"Bob", 3, 0, 100}, {"Cid", 9, 0, 100}, {"Dan", 1, 0, 900}});
  UserListing listing(users);
  listing.SortByTotal();
  EXPECT_EQ(Names(listing), (std::vector<std::string>{"Cid", "Ann", "Bob", "Dan"}));
  // Dan leads with 900 bytes. The other three tie at 100 and stood as Cid, Ann, Bob by total, so
  // they now read Bob, Ann, Cid.
  listing.SortBySize();
  EXPECT_EQ(Names(listing), (std::vector<std::string>{"Dan", "Bob", "Ann", "Cid"}));
}

TEST(UserTableTest, LookupAfterListingFindsAndInsertsInNameOrder) {
  UserTable users = MakeUsers({{"Ann", 1, 0, 0}, {"Cid", 9, 0, 0}});
  EXPECT_EQ(Names(users), (std::vector<std::string>{"Ann", "Cid"}));
  users.FindOrAdd("Bob").written = 4;
  EXPECT_EQ(users.Find("Cid")->written, 9);
  EXPECT_EQ(Names(users), (std::vector<std::string>{"Ann", "Bob", "Cid"}));
}

TEST(SubjectTableTest, KeepsFirstAppearanceThenSortsByCountAndTextDescending) {
  SubjectTable subjects;
  for (const char* s : {"b", "a", "b", "c"}) subjects.FindOrAdd(s).count++;
  EXPECT_EQ(Subjects(subjects), (std::vector<std::string>{"b=2", "a=1", "c=1"}));
  std::vector<std::string> ranked;
  for (const SubjectEntry* entry : subjects.Ranked()) {
    ranked.push_back(entry->subject + "=" + std::to_string(entry->count));
  }
  EXPECT_EQ(ranked, (std::vector<std::string>{"b=2", "c=1", "a=1"}));
  // The table keeps its order; new subjects go last.
  subjects.FindOrAdd("a").count++;
  subjects.FindOrAdd("B").count++;
  EXPECT_EQ(Subjects(subjects), (std::vector<std::string>{"b=2", "a=2", "c=1", "B=1"}));
}

TEST(DayTableTest, InsertsInDateOrderAndFindsWithoutAdding) {
  DayTable days;
  days.FindOrAdd(3, 3, 2001).count++;
  days.FindOrAdd(1, 3, 2001).count++;
  days.FindOrAdd(28, 2, 2001).count++;
  MsgDateTime written;
  written.day = 3;
  written.month = 3;
  written.year = 2001;
  days.FindOrAdd(written).count++;
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(DateText(days.at(0), DateForm::kLong), "28.02.2001");
  EXPECT_EQ(DateText(days.at(1), DateForm::kLong), "01.03.2001");
  EXPECT_EQ(DateText(days.at(2), DateForm::kLong), "03.03.2001");
  EXPECT_EQ(days.back().count, 2u);

  ASSERT_NE(days.Find(JulianDay(1, 3, 2001)), nullptr);
  EXPECT_EQ(days.Find(JulianDay(1, 3, 2001))->day, 1);
  // Find takes a day number and gives null for a day not seen; the size check after it shows that
  // no entry was made.
  EXPECT_EQ(days.Find(JulianDay(2, 3, 2001)), nullptr);
  EXPECT_EQ(days.size(), 3u);

  // A damaged date of the same day number counts on the entry there, by
  // its first spelling, also when the same date comes twice in a row.
  days.FindOrAdd(31, 2, 2001).count++;
  days.FindOrAdd(31, 2, 2001).count++;
  // A new day goes in before 3 March and moves it one place on, between two uses of the damaged
  // date, so a remembered position would be wrong by now.
  days.FindOrAdd(2, 3, 2001).count++;
  days.FindOrAdd(31, 2, 2001).count++;
  ASSERT_EQ(days.size(), 4u);
  EXPECT_EQ(DateText(days.back(), DateForm::kLong), "03.03.2001");
  // February 2001 has 28 days, so 31.02 is three days past its end, which is 3 March. Two proper
  // dates and three damaged ones make 5.
  EXPECT_EQ(days.back().count, 5u);
  EXPECT_EQ(days.at(2).count, 1u);
}

TEST(DayTableTest, DayCountDoesNotWrapAt16Bits) {
  DayTable days;
  // 65537 is 2^16 + 1, so a 16-bit counter would end at 1.
  for (int i = 0; i < 65537; ++i) days.FindOrAdd(1, 1, 2002).count++;
  EXPECT_EQ(days.front().count, 65537u);
}

// The bar has value * width / maximum bytes of 0xDC, but at most 108: 1000000000 * 62 / 2000000000
// gives 31, while a result of 200 is held to 108. A result below one, as for 1 * 42 / 100, gives
// the single byte 0xDA. A maximum of zero or less, or a negative width, gives an empty text.
TEST(StatTablesTest, BarText) {
  const std::string dc(1, '\xDC');
  struct {
    int64_t value, width, maximum;
    std::string expected;
  } cases[] = {
      {1, 42, 42, dc},
      {42, 42, 42, std::string(42, '\xDC')},
      {1, 42, 100, "\xDA"},
      {0, 42, 100, "\xDA"},
      {1, 200, 1, std::string(108, '\xDC')},
      {5, 42, 0, ""},
      {5, 42, -3, ""},
      {5, -42, 10, ""},
      // 2 GB of text times a width of 62: the product needs more than 32 bits.
      {2000000000, 62, 2000000000, std::string(62, '\xDC')},
      {1000000000, 62, 2000000000, std::string(31, '\xDC')},
      {4000000000, 2000000000, 4000000000, std::string(108, '\xDC')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BarText(c.value, c.width, c.maximum), c.expected)
        << c.value << " " << c.width << " " << c.maximum;
  }
}

// The percentage is cut, not rounded, to one decimal: 2 of 3 gives 66.6. The whole part has at
// least two digits, so 1 of 40 gives 02.5. An entry without lines gives 00.0 whatever it has
// quoted, as there is nothing to divide by.
TEST(StatTablesTest, QuoteText) {
  struct {
    int32_t lines, quoted;
    const char* expected;
  } cases[] = {
      {200, 25, "12.5"},
      {3, 1, "33.3"},
      {40, 1, "02.5"},
      {0, 0, "00.0"},
      {0, 5, "00.0"},
      {7, 7, "100.0"},
      {3, 2, "66.6"},
      // Large counts must not overflow the percentage.
      {2000000000, 1000000000, "50.0"},
  };
  for (const auto& c : cases) {
    UserEntry entry;
    entry.lines = c.lines;
    entry.quoted = c.quoted;
    EXPECT_EQ(QuoteText(entry), c.expected) << c.quoted << "/" << c.lines;
  }
}

TEST(StatTablesTest, DateText) {
  DayEntry day;
  day.day = 5;
  day.month = 3;
  day.year = 2001;
  EXPECT_EQ(DateText(day, DateForm::kLong), "05.03.2001");
  EXPECT_EQ(DateText(day, DateForm::kShort), "05.03.01");
  day.day = 31;
  day.month = 12;
  day.year = 1999;
  EXPECT_EQ(DateText(day, DateForm::kShort), "31.12.99");
  EXPECT_EQ(TwoDigitYear(2003), "03");
}

// Counting a stream of messages area by area into tables of their own and
// merging them in area order gives the tables of one pass over the stream:
// same entries, order of first appearance, first address with a zone, the
// first spelling of a damaged date, saturated byte sums.
TEST(GroupStatsTest, MergedAreasEqualOnePass) {
  const char* const kNames[] = {" ", "Ann", "ANN", "Bob", "\x80lex", "Zed", "Ivan"};
  const char* const kSubjects[] = {" ", "Hello", "Plans", "hello", "\xE0\xE0"};
  // 31.02.2001 and 03.03.2001 are one day number: whichever comes first
  // names the day.
  const int kDates[][3] = {{1, 3, 2001}, {3, 3, 2001}, {31, 2, 2001}, {28, 2, 2001}, {5, 1, 2000}};
  // Two of these have zone 0, one of them with a net and node set: the zone alone decides whether
  // an address counts as known.
  const FidoAddress kAddresses[] = {{0, 0, 0, 0}, {0, 5020, 1, 0}, {2, 5020, 1, 0}, {2, 463, 5, 1}};

  for (uint32_t seed = 1; seed <= 40; ++seed) {
    // The seed fixes the whole sequence of mt19937, so a failure can be repeated from the seed in
    // the trace.
    std::mt19937 random(seed);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    GroupStats whole;
    std::vector<GroupStats> areas(1 + pick(5));
    // Only moves forward, by one area at about every fortieth message, so areas can stay empty and
    // are merged like the others.
    size_t area_index = 0;
    for (int m = 0; m < 300; ++m) {
      // The messages come area by area.
      if (pick(40) == 0 && area_index + 1 < areas.size()) ++area_index;
      const std::string from = kNames[pick(std::size(kNames))];
      const std::string to = kNames[pick(std::size(kNames))];
      const std::string subject = kSubjects[pick(std::size(kSubjects))];
      const int* date = kDates[pick(std::size(kDates))];
      const int hour = static_cast<int>(pick(24));
      // About one message in ten is almost INT32_MAX long, so a user's byte sum often reaches the
      // limit and the merge must saturate as the single pass does.
      const int32_t size = pick(10) == 0 ? INT32_MAX - 10 : static_cast<int32_t>(pick(5000));
      const FidoAddress from_address = kAddresses[pick(std::size(kAddresses))];
      const FidoAddress to_address = kAddresses[pick(std::size(kAddresses))];
      const int lines = static_cast<int>(pick(30));
      for (GroupStats* stats : {&whole, &areas[area_index]}) {
        ++stats->totals.messages;
        ++stats->hours[hour];
        ++stats->weekdays[DayOfWeek(date[2], date[1], date[0])];
        ++stats->days.FindOrAdd(date[0], date[1], date[2]).count;
        UserEntry& sender = stats->users.FindOrAdd(from);
        ++sender.written;
        sender.bytes = static_cast<int32_t>(
            std::min<int64_t>(INT32_MAX, static_cast<int64_t>(sender.bytes) + size));
        sender.lines += lines;
        sender.quoted += lines / 3;
        if (sender.address.zone == 0) sender.address = from_address;
        // Sender and receiver may be one name and then one entry, so the order of these updates
        // decides which address is kept.
        UserEntry& receiver = stats->users.FindOrAdd(to);
        ++receiver.received;
        if (receiver.address.zone == 0) receiver.address = to_address;
        ++stats->subjects.FindOrAdd(subject).count;
      }
    }
    GroupStats merged;
    // The areas must go in order: the first appearance of a subject, the first known address and
    // the first spelling of a day depend on it.
    for (GroupStats& area : areas) merged.MergeArea(std::move(area));

    SCOPED_TRACE("seed " + std::to_string(seed));
    EXPECT_EQ(merged.totals.messages, whole.totals.messages);
    EXPECT_EQ(merged.hours, whole.hours);
    EXPECT_EQ(merged.weekdays, whole.weekdays);
    ASSERT_EQ(merged.users.size(), whole.users.size());
    for (size_t i = 0; i < whole.users.size(); ++i) {
      const UserEntry& a = merged.users.at(i);
      const UserEntry& b = whole.users.at(i);
      EXPECT_EQ(a.name, b.name);
      EXPECT_EQ(std::vector<int32_t>({a.written, a.received, a.bytes, a.lines, a.quoted}),
                std::vector<int32_t>({b.written, b.received, b.bytes, b.lines, b.quoted}))
          << b.name;
      EXPECT_EQ(CompareAddr(a.address, b.address), 0) << b.name;
    }
    EXPECT_EQ(Subjects(merged.subjects), Subjects(whole.subjects));
    ASSERT_EQ(merged.days.size(), whole.days.size());
    for (size_t i = 0; i < whole.days.size(); ++i) {
      // Compared as text, as 31.02.2001 and 03.03.2001 share a day number and only the text shows
      // which spelling was kept.
      EXPECT_EQ(DateText(merged.days.at(i), DateForm::kLong) + "=" +
                    std::to_string(merged.days.at(i).count),
                DateText(whole.days.at(i), DateForm::kLong) + "=" +
                    std::to_string(whole.days.at(i).count));
    }
  }
}

}  // namespace
}  // namespace zendra
