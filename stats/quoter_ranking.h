// The quoters of a group: senders ranked by the share of quoted lines in
// what they wrote. Read from the user table, so it costs the scan nothing.
#ifndef ZENDRA_STATS_QUOTER_RANKING_H_
#define ZENDRA_STATS_QUOTER_RANKING_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/stat_group.h"  // kDefaultQuoterMinimum
#include "stats/stat_tables.h"

namespace zendra {

// Users who wrote at least `min_messages` (and at least one) messages and
// quoted at least one line, by Quoted / Lines descending, equal shares by
// name ascending; at most `limit`. The table's order is left as it is.
std::vector<const UserEntry*> RankQuoters(const UserTable& users, int32_t min_messages,
                                          size_t limit);

// The share of quoted lines in the written lines, in thousandths: 0 without
// lines, at most 1000.
int64_t QuotePermille(const UserEntry& entry);

}  // namespace zendra

#endif  // ZENDRA_STATS_QUOTER_RANKING_H_
