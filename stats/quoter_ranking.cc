/*
 * Ranks users by their share of quoted lines: the qualifying entries are gathered as pointers into
 * the table and go to TopEntries with an exact comparison, while a separate function gives one
 * entry's share in thousandths.
 */
#include "stats/quoter_ranking.h"

#include <algorithm>

#include "stats/count_table.h"

namespace zendra {

std::vector<const UserEntry*> RankQuoters(const UserTable& users, int32_t min_messages,
                                          size_t limit) {
  const int32_t minimum = std::max<int32_t>(min_messages, 1);
  std::vector<const UserEntry*> writers;
  for (size_t i = 0; i < users.size(); ++i) {
    const UserEntry& user = users.at(i);
    if (user.written >= minimum && user.quoted > 0) writers.push_back(&user);
  }
  return TopEntries(std::move(writers), limit, [](const UserEntry* a, const UserEntry* b) {
    // Shares compared as fractions, Quoted / Lines, in 64 bits.
    const int64_t qa = a->lines > 0 ? a->quoted : 0;
    const int64_t la = a->lines > 0 ? a->lines : 1;
    const int64_t qb = b->lines > 0 ? b->quoted : 0;
    const int64_t lb = b->lines > 0 ? b->lines : 1;
    // Cross-multiplying avoids rounding: 1 of 3 against 2 of 6 compares 6 with 6, a true tie that
    // the name decides.
    if (qa * lb != qb * la) return qa * lb > qb * la;
    return a->name < b->name;
  });
}

int64_t QuotePermille(const UserEntry& entry) {
  if (entry.lines <= 0) return 0;
  return std::min<int64_t>(static_cast<int64_t>(entry.quoted) * 1000 / entry.lines, 1000);
}

}  // namespace zendra
