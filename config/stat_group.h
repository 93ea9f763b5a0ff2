// A statistics group: one define ... end block of the configuration file.
//
// The group holds its settings (set while the configuration is read), the
// echo areas that matched its patterns (added by the area importers) and the
// run totals of its scan (filled by the message scan). Fields that mirror
// configuration keywords keep the keyword's name.
#ifndef ZENDRA_CONFIG_STAT_GROUP_H_
#define ZENDRA_CONFIG_STAT_GROUP_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/echo_area.h"
#include "util/day_number.h"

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

class StatGroup {
 public:
  // A new group: every flag false, every number 0, every text none, no
  // period, no areas, no aliases.
  explicit StatGroup(std::string echotag) : echotag(std::move(echotag)) {}

  // Appends the area to `areas` when one of the group's patterns selects it
  // (see config/echo_area.h). An area is added at most once per call.
  void AddAreaIfMatches(std::string_view tag, std::string_view base_id, char group_letter);
  // True when the group has at most one area.
  bool IsSingleArea() const { return areas.size() <= 1; }
  // The tag of the group's only area; empty when it has none or several.
  std::string SingleAreaTag() const;

  // Echo areas that matched, in import order.
  std::vector<EchoArea> areas;
  // alias lines, in the order written; an empty item is stored as "".
  std::vector<std::string> aliases;

  // The area patterns, upper-cased, separated by blanks.
  std::string echotag;
  std::optional<std::string> description;
  std::optional<std::string> template_;  // the template keyword: template file name
  std::optional<std::string> out;        // report output; none means standard output

  // First and last day with a counted message; none while nothing was
  // counted.
  std::optional<CalendarDate> statFrom;
  std::optional<CalendarDate> statTo;

  bool usedatafile = false;
  bool bydays = false;
  bool bytime = false;
  bool bydayofweek = false;
  bool skipmessageifdateaftercurrent = false;
  // Table rows; 0 or less leaves the table out of the report.
  int32_t byfrom = 0;
  int32_t byto = 0;
  int32_t bysubjects = 0;
  int32_t bysize = 0;

  // Run totals of the scan.
  int32_t averagemessages = 0;
  int32_t messages = 0;
  int32_t averagedeliveringtime = 0;
  int32_t days = 0;

  int32_t bytotal = 0;

  int32_t totalusers = 0;

  PeriodKind periodKind = PeriodKind::kNone;
  int32_t periodCount = 0;
  PeriodDate periodFrom;
  PeriodDate periodTo;
};

}  // namespace zendra

#endif  // ZENDRA_CONFIG_STAT_GROUP_H_
