#include "stats/message_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "msgbase/kludge_line.h"
#include "msgbase/msg_base.h"
#include "msgbase/msg_reader.h"
#include "stats/line_census.h"
#include "stats/name_conversion.h"
#include "util/byte_search.h"
#include "util/clock.h"
#include "util/console.h"
#include "util/day_number.h"
#include "util/lang_table.h"
#include "util/lang_texts.h"
#include "util/text.h"

namespace zendra {

namespace {

// A component of a range period: lo <= value <= hi.
bool Within(int32_t value, int32_t lo, int32_t hi) { return lo <= value && value <= hi; }

constexpr char kSpinnerChars[4] = {'\\', '|', '/', '-'};

// Whether the subject holds one of the two code page 866 letters that look
// like Latin ones (the normalising replaces them).
inline bool HasLookAlike(std::string_view subject) {
  return HasEitherByte(subject, '\x8D', '\xE0');
}

// An empty name or subject is counted as one blank (a view: no copy).
std::string_view NameOrBlank(std::string_view text) {
  return text.empty() ? std::string_view(" ") : text;
}

// A name as the user table keeps it: " " for an empty name, cut to a text's
// length.
std::string_view UserName(std::string_view name) {
  return name.empty() ? std::string_view(" ") : name.substr(0, kMaxText);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The part of an address kludge line that the sender's address depends
// on: a MSGID line without the serial behind its address (the first two
// words), any other line whole.
std::string_view AddressPart(std::string_view line) {
  if (!line.starts_with(kMsgIdPrefix)) return line;
  // The first word is the prefix, unless more follows it without a blank.
  size_t end = kMsgIdPrefix.size();
  while (end < line.size() && !IsBlank(line[end])) ++end;
  while (end < line.size() && IsBlank(line[end])) ++end;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  return line.substr(0, end);
}

// Whether AddressPart(line) is `part`, a part kept from another line.
// A MSGID part that ends with its second word is a prefix of every line
// that has it, ended there by a blank or the line's end: that needs no
// walk over the words.
bool HasAddressPart(std::string_view line, std::string_view part) {
  if (!line.starts_with(part)) return false;
  if (line.size() == part.size()) return true;
  if (!part.starts_with(kMsgIdPrefix)) return false;
  // The prefix, blanks, and an address that ends the part.
  if (IsBlank(line[part.size()]) && part.size() > kMsgIdPrefix.size() &&
      IsBlank(part[kMsgIdPrefix.size()]) && !IsBlank(part.back())) {
    return true;
  }
  return AddressPart(line) == part;
}

}  // namespace

void GatherTextFacts(MsgReader& reader, TextFacts& facts) {
  facts.Start();
  if (CanCountLinesByBlocks()) {
    CountLinesByBlocks(reader.text_lines(), facts);
  } else {
    TakeLinesOneByOne(reader.text_lines(), facts);
  }
  if (!facts.in_trail) facts.UncountTrailingSeenByLines(reader.text_lines());
}

bool InPeriod(const StatGroup& group, int32_t day_number, int32_t today) {
  if (group.skip_message_if_date_after_current && day_number > today) return false;
  // Most groups count every day: no date to work out.
  if (group.period_kind == PeriodKind::kNone || group.period_kind == PeriodKind::kAll) return true;
  const int64_t n = group.period_count;
  const CalendarDate date = DaysToDate(day_number);
  const CalendarDate now = DaysToDate(today);
  switch (group.period_kind) {
    case PeriodKind::kNone:
    case PeriodKind::kAll:
      return true;
    case PeriodKind::kDay:
      return day_number == today - n;
    case PeriodKind::kDays:
      return day_number >= today - n;
    case PeriodKind::kYear:
      return date.year == now.year - n;
    case PeriodKind::kMonth: {
      int64_t wanted = static_cast<int64_t>(now.year) * 12 + (now.month - 1) - n;
      return date.year == FloorDiv(wanted, 12) && date.month == FloorMod(wanted, 12) + 1;
    }
    case PeriodKind::kRange: {
      const PeriodDate& from = group.period_from;
      const PeriodDate& to = group.period_to;
      bool in = Within(date.day, from.day, to.day) && Within(date.month, from.month, to.month);
      if (from.year > 0 && to.year > 0) in = in && Within(date.year, from.year, to.year);
      return in;
    }
  }
  return true;
}

namespace {

// How much of the start of a subject the normalising cuts: a subject
// beginning with "re" (any case) loses everything up to its first space.
size_t ReplyPrefixSize(std::string_view subject) {
  if (subject.size() < 2 || LoCaseChar(subject[0]) != 'r' || LoCaseChar(subject[1]) != 'e') {
    return 0;
  }
  const size_t space = subject.find(' ');
  return space == std::string_view::npos ? subject.size() : space + 1;
}

}  // namespace

void NormalizeSubjectInPlace(std::string& subject, bool cp866_look_alikes) {
  // Most subjects hold neither look-alike: one search tells.
  if (cp866_look_alikes && HasLookAlike(subject)) {
    for (char& c : subject) {
      if (c == '\x8D') c = 'H';
      if (c == '\xE0') c = 'p';
    }
  }
  subject.erase(0, ReplyPrefixSize(subject));
}

std::string_view NormalizedSubject(std::string_view subject, bool cp866_look_alikes,
                                   std::string& buffer) {
  if (cp866_look_alikes && HasLookAlike(subject)) {
    if (subject.data() != buffer.data()) buffer.assign(subject);
    NormalizeSubjectInPlace(buffer, cp866_look_alikes);
    return buffer;
  }
  subject.remove_prefix(ReplyPrefixSize(subject));
  return subject;
}

std::string NormalizeSubject(std::string_view subject, bool cp866_look_alikes) {
  std::string buffer;
  return std::string(NormalizedSubject(subject, cp866_look_alikes, buffer));
}

int32_t DeliveringTime(const MsgDateTime& written, const MsgDateTime& arrived) {
  return DeliveringTime(written, JulianDay(written.day, written.month, written.year), arrived,
                        JulianDay(arrived.day, arrived.month, arrived.year));
}

int32_t DeliveringTime(const MsgDateTime& written, int32_t written_day, const MsgDateTime& arrived,
                       int32_t arrived_day) {
  const int64_t days = static_cast<int64_t>(arrived_day) - written_day;
  return static_cast<int32_t>(24 * days + (static_cast<int32_t>(arrived.hour) - written.hour));
}

ProgressSpinner::ProgressSpinner(int64_t (*clock)(), bool always)
    : clock_(clock != nullptr ? clock : &SteadyMilliseconds),
      active_(always || ConsoleIsTerminal()) {}

void ProgressSpinner::Start() {
  if (!active_) return;
  index_ = 0;
  drawn_at_ = clock_();
  ConsoleDrawInPlace(kSpinnerChars[0]);
}

bool ProgressSpinner::Tick() {
  if (!active_) return false;
  const int64_t now = clock_();
  if (now - drawn_at_ < kRedrawMilliseconds) return false;
  drawn_at_ = now;
  index_ = (index_ + 1) % 4;
  ConsoleDrawInPlace(kSpinnerChars[index_]);
  return true;
}

MessageScan::MessageScan(const StatGroup& group, GroupStats& stats, DataEntries& data,
                         const LangTable& lang, int threads)
    : group_(group),
      stats_(stats),
      data_(data),
      lang_(lang),
      skip_filter_(group.skip_from),
      threads_(threads) {
  facts_.want_program = group.by_programs > 0;
  facts_.program = MessageProgram(group.by_programs_versions);
}

MessageScan::~MessageScan() = default;

void MessageScan::ConvertNamesWith(NameConversion* names) {
  names_ = names;
  cp866_look_alikes_ = names == nullptr || SameCharset(names->report_charset(), DefaultCharset());
}

bool MessageScan::ScanGroup() {
  stats_.totals.messages = 0;
  any_opened_ = false;
  any_failed_ = false;
  delivery_sum_ = 0;
  delivery_count_ = 0;
  today_ = TodayJulian();
  if (threads_ > 1 && group_.areas.size() > 1) {
    ScanAreasInParallel();
  } else {
    for (const EchoArea& area : group_.areas) {
      FinishArea(area, WalkArea(area, StoredNumber(area)));
    }
  }
  return any_opened_;
}

void MessageScan::Say(std::string_view text, bool note) {
  if (console_ != nullptr) {
    console_->append(text);
  } else if (note) {
    ConsoleWriteProgress(text);
  } else {
    ConsoleWrite(text);
  }
}

void MessageScan::Tick() {
  if (!on_worker_) {
    spinner_.Tick();
  } else if (progress_ != nullptr) {
    progress_->counted.fetch_add(1, std::memory_order_relaxed);
  }
}

uint32_t MessageScan::StoredNumber(const EchoArea& area) const {
  if (!group_.use_data_file) return 0;
  const DataEntry* entry = data_.Find(area.tag);
  return entry != nullptr ? entry->last_number : 0;
}

MessageScan::AreaOutcome MessageScan::WalkArea(const EchoArea& area, uint32_t stored_number) {
  AreaOutcome outcome;
  if (area.base_id.empty()) {
    outcome.has_base = false;
    Say(lang_.LangText(kLangAreaWithoutBase), true);
    Say("\r\n", true);
    return outcome;
  }
  MsgError error = MsgError::kNone;
  int system_error = 0;
  const BaseId id = SplitBaseId(area.base_id);
  std::unique_ptr<MsgReader> base = OpenMsgReader(id, error, system_error);
  if (base == nullptr) {
    // Named with its tag, its path and why; a base that is not there is no
    // fault (areas come and go), one that is there and does not open is.
    const std::string& path = id.path;
    outcome.failed =
        error != MsgError::kUnknownBaseKind && !IsMissingBase(error, system_error);
    Say(FormatLangText(lang_.LangText(kLangBaseNotOpenedOf), area.tag), !outcome.failed);
    Say(" \"" + path + "\": " + OpenFailureReason(error, system_error, lang_) + ".\r\n",
        !outcome.failed);
    return outcome;
  }
  outcome.opened = true;
  if (!on_worker_) {
    spinner_.Start();
  } else if (progress_ != nullptr) {
    progress_->opened.store(true, std::memory_order_relaxed);
  }
  if (names_ != nullptr) names_->EnterArea(area);
  // Each kind of base completes addresses its own way.
  ForgetSenderAddresses();

  // A stored number above the highest one means the base was renumbered:
  // read it all again.
  if (group_.use_data_file && static_cast<int64_t>(stored_number) <= base->HighNumber()) {
    base->Seek(static_cast<int32_t>(stored_number));
  } else {
    base->Seek(0);
  }

  for (; base->Valid(); base->Next()) {
    if (base->Load()) {
      MsgDateTime written;
      MsgDateTime arrived;
      base->Dates(written, arrived);
      const int32_t day = written_days_.Of(written.day, written.month, written.year);
      if (InPeriod(group_, day, today_) && CountMessage(*base, written, day, arrived)) {
        Tick();
      }
    } else if (outcome.unreadable++ == 0) {
      outcome.first_unreadable = base->error();
    }
  }

  outcome.high = base->HighNumber();
  base.reset();
  return outcome;
}

void MessageScan::FinishArea(const EchoArea& area, const AreaOutcome& outcome) {
  // An area without a base leaves the run totals as they are.
  if (!outcome.has_base) return;
  if (outcome.unreadable > 0) {
    ConsoleLogOnly(FormatLangText(lang_.LangText(kLangUnreadableMessages), area.tag) +
                   IntText(outcome.unreadable) + " (" +
                   MsgErrorReason(outcome.first_unreadable, lang_) + ").");
  }
  if (outcome.failed) any_failed_ = true;
  if (outcome.opened) {
    any_opened_ = true;
    if (group_.use_data_file) {
      data_.FindOrAppend(area.tag).last_number =
          outcome.high > 0 ? static_cast<uint32_t>(outcome.high) : 0;
    }
  }
  UpdateRunTotals();
}

bool MessageScan::CountMessage(MsgReader& base, const MsgDateTime& written, int32_t written_day,
                               const MsgDateTime& arrived) {
  // The text first, in one pass: its lines, its quotes, the addresses, its
  // program and the kludge lines that name its character set, which the
  // names need before they are counted.
  facts_.want_charset = names_ != nullptr;
  GatherTextFacts(base, facts_);

  // The names and the subject as the message has them; copies, in buffers
  // kept from message to message, only where they are converted or a
  // look-alike in the subject is replaced.
  std::string_view from = base.From();
  std::string_view to = base.To();
  std::string_view subject = base.Subject();
  auto converted_copy = [this](std::string_view text, std::string& buffer) {
    buffer.assign(text);
    names_->Convert(buffer);
    return std::string_view(buffer);
  };
  if (names_ != nullptr && names_->ForMessage(facts_.charset.Found())) {
    from = converted_copy(from, from_);
    to = converted_copy(to, to_);
    subject = converted_copy(subject, subject_);
  }
  subject = NormalizedSubject(subject, cp866_look_alikes_, subject_);
  // Each name is hashed once for all the tables that look it up, and the
  // other tables key the sender by its number in the user table.
  const std::string_view sender_name = UserName(from);
  const size_t sender_hash = TextHash(sender_name);
  uint32_t sender_number = stats_.users.FindNumber(sender_name, sender_hash);
  // A sender the group leaves out counts nowhere, matched by its whole name
  // as it is counted (the user table keeps it cut). A name that has written
  // a counted message is known to pass.
  if (!skip_filter_.empty() &&
      (sender_number == UserTable::kNone || stats_.users.Numbered(sender_number).written == 0) &&
      skip_filter_.Skips(from, from.size() == sender_name.size() ? sender_hash : TextHash(from))) {
    return false;
  }

  ++stats_.totals.messages;
  const int32_t delivering = DeliveringTime(
      written, written_day, arrived, arrived_days_.Of(arrived.day, arrived.month, arrived.year));
  if (delivering > 0) {
    delivery_sum_ += delivering;
    ++delivery_count_;
  }

  // An hour outside the day (a damaged header) has no slot and is not
  // counted.
  if (group_.by_time && written.hour < stats_.hours.size()) ++stats_.hours[written.hour];
  ++stats_.days.FindOrAdd(written).count;
  ++stats_.weekdays[DayOfWeekOf(written_day)];

  if (sender_number == UserTable::kNone) {
    sender_number = stats_.users.FindOrAddNumber(sender_name, sender_hash);
  }
  UserEntry& sender = stats_.users.Numbered(sender_number);
  ++sender.written;
  // A 32-bit sum: a sender of more than 2 GB stays at the largest value
  // rather than overflowing.
  sender.bytes = static_cast<int32_t>(
      std::min<int64_t>(INT32_MAX, static_cast<int64_t>(sender.bytes) + base.TextSize()));
  sender.lines += facts_.lines;
  sender.quoted += facts_.quoted;
  if (group_.by_nets > 0) {
    // The net of this message's address: a sender may write from several.
    const FidoAddress from_address = SenderAddress(base, sender_number);
    if (sender.address.zone == 0) sender.address = from_address;
    stats_.nets.Add(from_address, sender_number);
  } else if (sender.address.zone == 0) {
    sender.address = facts_.FromAddress(base);
  }
  if (facts_.want_program) CountProgram(sender_number);

  const bool count_receivers = group_.by_to > 0 || group_.by_total > 0;
  uint32_t pair_receiver = UserTable::kNone;  // a pair to a user, counted last
  if (count_receivers || group_.by_from_to > 0) {
    const std::string_view receiver_name = UserName(to);
    const size_t receiver_hash = TextHash(receiver_name);
    uint32_t receiver_number = UserTable::kNone;
    if (count_receivers) {
      receiver_number = stats_.users.FindOrAddNumber(receiver_name, receiver_hash);
      UserEntry& receiver = stats_.users.Numbered(receiver_number);
      ++receiver.received;
      if (receiver.address.zone == 0) receiver.address = facts_.ToAddress(base);
    }
    if (group_.by_from_to > 0) {
      // A pair keeps the receiver's whole name, which a user entry may
      // hold cut.
      if (to.size() > receiver_name.size()) {
        stats_.pairs.Add(sender_number, to, TextHash(to));
      } else if (receiver_number != UserTable::kNone) {
        // Its slot is fetched while the subject is counted.
        stats_.pairs.PrefetchToUser(sender_number, receiver_number);
        pair_receiver = receiver_number;
      } else {
        stats_.pairs.Add(sender_number, receiver_name, receiver_hash);
      }
    }
  }
  if (group_.by_subjects > 0) {
    ++stats_.subjects.FindOrAdd(NameOrBlank(subject)).count;
  }
  if (pair_receiver != UserTable::kNone) stats_.pairs.AddToUser(sender_number, pair_receiver);
  return true;
}

void MessageScan::CountProgram(uint32_t sender) {
  MessageProgram& program = facts_.program;
  const std::string_view text = program.Text();
  if (sender >= last_programs_.size()) last_programs_.resize(sender + 1);
  LastProgram& last = last_programs_[sender];
  if (last.base != base_serial_ || last.text != text) {
    const uint32_t number = program.Number();
    if (program_entries_base_ != base_serial_ ||
        program_entries_generation_ != program.generation()) {
      program_entries_.clear();
      program_entries_base_ = base_serial_;
      program_entries_generation_ = program.generation();
    }
    if (number >= program_entries_.size()) program_entries_.resize(number + 1, nullptr);
    CountEntry*& entry = program_entries_[number];
    if (entry == nullptr) {
      entry = &stats_.programs.FindOrAdd(program.Program(number), program.ProgramHash(number));
    }
    last.base = base_serial_;
    last.text.assign(text);
    last.entry = entry;
  }
  ++last.entry->count;
}

FidoAddress MessageScan::SenderAddress(MsgReader& reader, uint32_t sender) {
  FidoAddress header;
  FidoAddress unused;
  reader.HeaderAddresses(header, unused);
  if (sender >= last_addresses_.size()) last_addresses_.resize(sender + 1);
  LastAddress& last = last_addresses_[sender];
  if (last.base == base_serial_ && last.header == header &&
      last.line_count == facts_.address_line_count) {
    // The same lines, compared where they stand.
    std::string_view kept = last.lines;
    size_t i = 0;
    for (; i < facts_.address_line_count; ++i) {
      size_t size;
      if (kept.size() < sizeof size) break;
      std::memcpy(&size, kept.data(), sizeof size);
      kept.remove_prefix(sizeof size);
      if (kept.size() < size || !HasAddressPart(facts_.address_lines[i], kept.substr(0, size))) {
        break;
      }
      kept.remove_prefix(size);
    }
    if (i == facts_.address_line_count && kept.empty()) return last.address;
  }
  last.base = base_serial_;
  last.header = header;
  last.line_count = facts_.address_line_count;
  last.lines.clear();
  for (size_t i = 0; i < facts_.address_line_count; ++i) {
    const std::string_view part = AddressPart(facts_.address_lines[i]);
    const size_t size = part.size();
    last.lines.append(reinterpret_cast<const char*>(&size), sizeof size);
    last.lines.append(part);
  }
  last.address = facts_.FromAddress(reader);
  return last.address;
}

void MessageScan::UpdateRunTotals() {
  RunTotals& totals = stats_.totals;
  if (!stats_.days.empty()) {
    const DayEntry& first = stats_.days.front();
    const DayEntry& last = stats_.days.back();
    totals.stat_from = CalendarDate{first.day, first.month, first.year};
    totals.stat_to = CalendarDate{last.day, last.month, last.year};
    totals.days = std::abs(JulianDay(first.day, first.month, first.year) -
                           JulianDay(last.day, last.month, last.year)) +
                  1;
  } else {
    totals.days = 0;
    totals.stat_from.reset();
    totals.stat_to.reset();
  }
  totals.total_users = static_cast<int32_t>(stats_.users.size());
  if (delivery_sum_ > 0) {
    totals.average_delivering_time = static_cast<int32_t>(delivery_sum_ / delivery_count_);
  }
  totals.average_messages = totals.days > 0 ? totals.messages / totals.days : totals.messages;
}

}  // namespace zendra
