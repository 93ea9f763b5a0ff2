// The users of a group: one entry per distinct sender or receiver name,
// with its counts and address, found by name through a hash index and
// numbered in the order of first appearance, so that other tables (the
// nets, the pairs) key a user by number; and the listings that order them
// for the report's lists.
#ifndef ZENDRA_STATS_USER_TABLE_H_
#define ZENDRA_STATS_USER_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/fido_address.h"
#include "stats/hash_index.h"

namespace zendra {

// One distinct sender or receiver name.
struct UserEntry {
  int32_t written = 0;   // counted messages sent by this name
  int32_t received = 0;  // counted messages addressed to this name
  int32_t bytes = 0;     // sum of the text sizes of the messages sent
  int32_t lines = 0;     // counted text lines of the messages sent
  int32_t quoted = 0;    // quoted lines of the messages sent
  FidoAddress address;   // zone 0: not known yet
  std::string name;      // as in the message header; " " for an empty name
};

// Users, found by name through a hash index. The entries are kept in the
// order of their first appearance, and listed (at) in name order, made
// when it is first needed; the report's lists order them in a UserListing.
class UserTable {
 public:
  UserTable() = default;
  // Moving keeps the entries where they are; a copy would list the
  // original's.
  UserTable(UserTable&&) = default;
  UserTable& operator=(UserTable&&) = default;
  UserTable(const UserTable&) = delete;
  UserTable& operator=(const UserTable&) = delete;

  // The entry of exactly this name (cut to kMaxText, as entries keep it);
  // a new all-zero entry is added when there is none.
  UserEntry& FindOrAdd(std::string_view name);
  // The entry of exactly this name, or nullptr.
  const UserEntry* Find(std::string_view name) const;

  // Entries by number: numbers count from 0 in the order of first
  // appearance and stay with their entries while the table lives, so other
  // tables can key a user by number. The names given here are at most
  // kMaxText bytes and `hash` is their TextHash, which the caller has at
  // hand (a name looked up in several tables is hashed once).
  static constexpr uint32_t kNone = HashIndex::kNone;
  // The number of the entry of this name, or kNone.
  uint32_t FindNumber(std::string_view name, size_t hash) const;
  // The same, adding a new all-zero entry when there is none.
  uint32_t FindOrAddNumber(std::string_view name, size_t hash);
  UserEntry& Numbered(uint32_t number) { return *by_number_[number]; }
  const UserEntry& Numbered(uint32_t number) const { return *by_number_[number]; }

  // Adds the entries of a table filled after this one (a later area), which
  // is left empty: counts add up, a sum of bytes stops at the largest 32-bit
  // value, and an entry without an address (zone 0) takes the later one's.
  // Returns, for each number of `later`, the number of its entry here.
  std::vector<uint32_t> MergeFrom(UserTable&& later);

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // The entry at a 0-based position of the name order.
  UserEntry& at(size_t index) { return *Order().at(index); }
  const UserEntry& at(size_t index) const { return *Order().at(index); }

 private:
  // The name order, made when it is first needed after a change.
  std::vector<UserEntry*>& Order() const;

  // A deque: adding never moves the entries.
  std::deque<UserEntry> entries_;  // in the order of first appearance
  // Each entry by its number, as the scan looks them up at every message:
  // one load, where the deque works out its block.
  std::vector<UserEntry*> by_number_;
  std::vector<size_t> hashes_;  // TextHash of each entry's name
  HashIndex index_;             // of `entries_`, by name
  mutable std::vector<UserEntry*> order_;
  mutable bool name_order_due_ = true;
};

// The entries of a user table in an order for the report's lists, which the
// re-sortings change while the table keeps its own; the table must outlive
// the listing and stay as it is. At first in name order; each re-sorting
// keeps every entry and starts from the order the one before it left. By
// total (`written` + `received`), by `written` and by `received`: largest
// first, equal keys by name ascending. By size (`bytes`): largest first,
// entries with equal `bytes` in the reverse of their previous order.
class UserListing {
 public:
  explicit UserListing(const UserTable& users);

  void SortByTotal();
  void SortByWritten();
  void SortByReceived();
  void SortBySize();

  size_t size() const { return order_.size(); }
  // The entry at a 0-based position of the current order.
  const UserEntry& at(size_t index) const { return *order_.at(index); }

 private:
  std::vector<const UserEntry*> order_;
};

}  // namespace zendra

#endif  // ZENDRA_STATS_USER_TABLE_H_
