#include "stats/user_table.h"

#include <algorithm>

#include "stats/count_table.h"
#include "util/text.h"

namespace zendra {

namespace {

// Byte order of texts: unsigned bytes, the shorter text first on a tie.
int CompareText(std::string_view a, std::string_view b) {
  // char_traits<char> compares as unsigned char.
  return a.compare(b);
}

// Largest key first, equal keys by name ascending.
template <typename Key>
void SortUsersByKey(std::vector<const UserEntry*>& entries, Key key) {
  ResortReversingTies(entries, [&](const UserEntry& a, const UserEntry& b) {
    int64_t ka = key(a);
    int64_t kb = key(b);
    if (ka != kb) return ka > kb;
    return CompareText(a.name, b.name) < 0;
  });
}

}  // namespace

std::vector<UserEntry*>& UserTable::Order() const {
  if (name_order_due_) {
    order_.clear();
    order_.reserve(entries_.size());
    // The entries are the table's own; only the listing is const here.
    for (const UserEntry& entry : entries_) order_.push_back(const_cast<UserEntry*>(&entry));
    std::sort(order_.begin(), order_.end(), [](const UserEntry* a, const UserEntry* b) {
      return CompareText(a->name, b->name) < 0;
    });
    name_order_due_ = false;
  }
  return order_;
}

UserEntry& UserTable::FindOrAdd(std::string_view name) {
  // Entries hold names cut to the text length, so the look-up uses the same
  // cut: a longer name finds its entry instead of adding one per message.
  name = name.substr(0, kMaxText);
  return Numbered(FindOrAddNumber(name, TextHash(name)));
}

uint32_t UserTable::FindNumber(std::string_view name, size_t hash) const {
  return index_.Find(hash,
                     [&](uint32_t number) { return SameKey(by_number_[number]->name, name); });
}

uint32_t UserTable::FindOrAddNumber(std::string_view name, size_t hash) {
  name_order_due_ = true;
  const uint32_t found = FindNumber(name, hash);
  if (found != kNone) return found;
  UserEntry& entry = entries_.emplace_back();
  by_number_.push_back(&entry);
  entry.name = std::string(name);
  hashes_.push_back(hash);
  const uint32_t number = static_cast<uint32_t>(entries_.size() - 1);
  index_.Insert(hash, number);
  return number;
}

const UserEntry* UserTable::Find(std::string_view name) const {
  name = name.substr(0, kMaxText);
  const uint32_t found = FindNumber(name, TextHash(name));
  return found != kNone ? &Numbered(found) : nullptr;
}

std::vector<uint32_t> UserTable::MergeFrom(UserTable&& later) {
  name_order_due_ = true;
  std::vector<uint32_t> numbers;
  numbers.reserve(later.entries_.size());
  for (size_t i = 0; i < later.entries_.size(); ++i) {
    UserEntry& from = later.entries_[i];
    const size_t hash = later.hashes_[i];
    const uint32_t found = FindNumber(from.name, hash);
    if (found == kNone) {
      by_number_.push_back(&entries_.emplace_back(std::move(from)));
      hashes_.push_back(hash);
      numbers.push_back(static_cast<uint32_t>(entries_.size() - 1));
      index_.Insert(hash, numbers.back());
      continue;
    }
    numbers.push_back(found);
    UserEntry& into = Numbered(found);
    into.written += from.written;
    into.received += from.received;
    into.bytes = static_cast<int32_t>(
        std::min<int64_t>(INT32_MAX, static_cast<int64_t>(into.bytes) + from.bytes));
    into.lines += from.lines;
    into.quoted += from.quoted;
    // Every entry of the later table has looked for its address at least
    // once (a sender at each message, a receiver at each one addressed to
    // it while it had none), so its address is what the one scan would
    // have found from here on.
    if (into.address.zone == 0) into.address = from.address;
  }
  later = UserTable();
  return numbers;
}

UserListing::UserListing(const UserTable& users) {
  order_.reserve(users.size());
  for (size_t i = 0; i < users.size(); ++i) order_.push_back(&users.at(i));
}

void UserListing::SortByTotal() {
  SortUsersByKey(order_,
                 [](const UserEntry& e) { return static_cast<int64_t>(e.written) + e.received; });
}

void UserListing::SortByWritten() {
  SortUsersByKey(order_, [](const UserEntry& e) { return static_cast<int64_t>(e.written); });
}

void UserListing::SortByReceived() {
  SortUsersByKey(order_, [](const UserEntry& e) { return static_cast<int64_t>(e.received); });
}

void UserListing::SortBySize() {
  ResortReversingTies(order_,
                      [](const UserEntry& a, const UserEntry& b) { return a.bytes > b.bytes; });
}

}  // namespace zendra
