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

// Users who wrote at least `min_messages` (and at least one) messages, by
// Quoted / Lines descending (no lines: a share of 0), equal shares by name
// ascending; at most `limit`. The table's order is left as it is.
std::vector<const UserEntry*> RankQuoters(const UserTable& users, int32_t min_messages,
                                          size_t limit);

// The share of quoted lines in thousandths, 0 without lines and at most
// 1000 (a quote mark also counts in lines that are not counted as text).
int64_t QuotePermille(const UserEntry& entry);

}  // namespace zendra

#endif  // ZENDRA_STATS_QUOTER_RANKING_H_
