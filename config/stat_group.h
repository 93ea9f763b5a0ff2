// A statistics group: one define ... end block of the configuration file.
//
// The group holds its settings (set while the configuration is read) and
// the echo areas that matched its patterns (added by the area importers).
// Fields that mirror configuration keywords are named after the keyword,
// its words separated by underscores (bydayofweek: by_day_of_week). The run
// totals of a group's scan belong to the statistics (stats/stat_tables.h).
#ifndef ZENDRA_CONFIG_STAT_GROUP_H_
#define ZENDRA_CONFIG_STAT_GROUP_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/echo_area.h"
#include "config/posting_settings.h"
#include "util/charset.h"

namespace zendra {

// Which messages the group counts, by their writing date.
enum class PeriodKind {
  kNone,   // no statperiod line: every message
  kYear,   // statperiod year N: the year N years before the current one
  kMonth,  // statperiod month N: the month N months back
  kDay,    // statperiod day N: the single day N days before today
  kDays,   // statperiod days N: every message no older than N days
  kAll,    // statperiod *: every message
  kRange,  // statperiod d.m.y-d.m.y: day, month and year each within bounds
};

// A date as written in a statperiod range; 0 where a part is missing or
// malformed.
struct PeriodDate {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;

  friend bool operator==(const PeriodDate&, const PeriodDate&) = default;
};

// The least messages a quoter must have written when byquoters names none.
inline constexpr int32_t kDefaultQuoterMinimum = 5;

class StatGroup {
 public:
  // A new group: every flag false, every number 0, every text none, no
  // period, no areas, no aliases. Its patterns are compiled here, once.
  explicit StatGroup(std::string echotag)
      : echotag(std::move(echotag)), area_patterns_(this->echotag) {}

  // Appends the area to `areas` when one of the group's patterns selects it
  // (see config/echo_area.h). An area is added at most once per call.
  void AddAreaIfMatches(std::string_view tag, std::string_view base_id, char group_letter);
  // True when the group has at most one area.
  bool IsSingleArea() const { return areas.size() <= 1; }
  // The tag of the group's only area; empty when it has none or several.
  std::string SingleAreaTag() const;
  // The patterns of `echotag` that select none of the group's areas, in
  // their order and separated by a space; empty when each selects one.
  std::string UnmatchedPatterns() const;

  // A line of the group's block has a mistake (the configuration named it
  // while it was read): the group is not run.
  bool refused = false;

  // Echo areas that matched, in import order.
  std::vector<EchoArea> areas;
  // alias lines, in the order written; an empty item is stored as "".
  std::vector<std::string> aliases;

  // The area patterns, upper-cased, separated by blanks; fixed when the
  // group is made.
  std::string echotag;
  std::optional<std::string> description;
  std::optional<std::string> template_name;  // the template keyword: template file name
  std::optional<std::string> out;            // report output; none means standard output
  // outcharset: the character set the report is written in; null: the
  // report charset of the configuration.
  const Charset* out_charset = nullptr;

  bool use_data_file = false;
  bool by_days = false;
  bool by_time = false;
  bool by_day_of_week = false;
  bool skip_message_if_date_after_current = false;
  // Table rows; 0 or less leaves the table out of the report.
  int32_t by_from = 0;
  int32_t by_to = 0;
  int32_t by_subjects = 0;
  int32_t by_size = 0;
  int32_t by_total = 0;

  // Where and how the report is posted.
  GroupPosting posting;

  // Optional report parts, 0 or less leaving them out: programs (with
  // versions kept apart), nets, quoters (among senders of at least
  // by_quoters_minimum messages) and sender-receiver pairs.
  int32_t by_programs = 0;
  bool by_programs_versions = false;
  int32_t by_nets = 0;
  int32_t by_quoters = 0;
  int32_t by_quoters_minimum = kDefaultQuoterMinimum;
  int32_t by_from_to = 0;
  // skipfrom patterns, in the order written: senders left out of every
  // count.
  std::vector<std::string> skip_from;

  PeriodKind period_kind = PeriodKind::kNone;
  int32_t period_count = 0;
  PeriodDate period_from;
  PeriodDate period_to;

 private:
  AreaPatterns area_patterns_;  // compiled from echotag
};

}  // namespace zendra

#endif  // ZENDRA_CONFIG_STAT_GROUP_H_
