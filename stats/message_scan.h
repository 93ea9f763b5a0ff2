// The message scan: walks the messages of a group's areas, keeps those
// written within the group's period, and counts them into the group's
// tables and run totals (stats/stat_tables.h).
//
// With more than one thread the areas are scanned by a pool of workers,
// each area into tables of its own, which the calling thread merges into
// the group's in configuration order (stats/parallel_scan.cc). Console
// texts of an area are held until its turn, so the console, the tables, the
// data file and the report are the same whatever the number of threads.
#ifndef ZENDRA_STATS_MESSAGE_SCAN_H_
#define ZENDRA_STATS_MESSAGE_SCAN_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/stat_group.h"
#include "msgbase/fido_address.h"
#include "msgbase/msg_date_time.h"
#include "msgbase/msg_error.h"
#include "stats/data_file.h"
#include "stats/hash_index.h"
#include "stats/sender_filter.h"
#include "stats/stat_tables.h"
#include "stats/text_facts.h"
#include "util/day_number.h"

namespace zendra {

class LangTable;
class MsgReader;
class NameConversion;

// Reads the lines of the loaded message once, from its first line, into
// `facts`: by blocks (stats/line_census.h) where the processor can, else
// one by one (TakeLinesOneByOne).
void GatherTextFacts(MsgReader& reader, TextFacts& facts);

// Whether the group's tables need the texts of the messages, not the
// header fields alone: a source that can give the fields alone (a news
// server's overview) fetches texts only then.
bool NeedsMessageTexts(const StatGroup& group);

// Whether a message written on day `day_number` lies in the group's period,
// `today` being the current day number.
bool InPeriod(const StatGroup& group, int32_t day_number, int32_t today);

// The subject as it is counted: 0x8D becomes "H" and 0xE0 becomes "p" (the
// code page 866 letters that look like them; only with `cp866_look_alikes`,
// as those bytes are other letters or parts of letters in other character
// sets), and a subject beginning with "re" (any case) loses everything up to
// its first space.
std::string NormalizeSubject(std::string_view subject, bool cp866_look_alikes = true);
// The same in place, without allocating.
void NormalizeSubjectInPlace(std::string& subject, bool cp866_look_alikes);
// The same without a copy where no look-alike is replaced: a view into
// `subject`, else the normalised text in `buffer` (which `subject` may
// view already).
std::string_view NormalizedSubject(std::string_view subject, bool cp866_look_alikes,
                                   std::string& buffer);

// Hours between writing and arrival, by day numbers and hours only.
int32_t DeliveringTime(const MsgDateTime& written, const MsgDateTime& arrived);
// The same, given the dates' day numbers (JulianDay).
int32_t DeliveringTime(const MsgDateTime& written, int32_t written_day, const MsgDateTime& arrived,
                       int32_t arrived_day);

// The turning progress character shown while an area is read; drawn only
// when standard output is a terminal, and turned at most ten times a second
// however fast the messages come.
class ProgressSpinner {
 public:
  static constexpr int64_t kRedrawMilliseconds = 100;

  // `clock` gives the milliseconds of a steady clock (SteadyMilliseconds
  // when null). Off the terminal the spinner neither draws nor reads the
  // clock, unless `always` is set (for tests).
  explicit ProgressSpinner(int64_t (*clock)() = nullptr, bool always = false);
  // Draws the first character, as an area's walk begins.
  void Start();
  // One message more; true when the character was turned and redrawn.
  bool Tick();

 private:
  int64_t (*clock_)();
  bool active_;
  int index_ = 0;
  int64_t drawn_at_ = 0;
};

class MessageScan {
 public:
  // The scan fills `stats`, its run totals among them; `data` holds the
  // per-area message numbers of the data file. `threads` areas are scanned
  // at a time (1: one after the other on the calling thread).
  MessageScan(const StatGroup& group, GroupStats& stats, DataEntries& data, const LangTable& lang,
              int threads = 1);
  ~MessageScan();

  // Names and subjects are converted by `names` before they are counted;
  // without it (the default) they are counted as stored. Borrowed.
  void ConvertNamesWith(NameConversion* names);

  // Scans every area of the group; true when some area's base was opened.
  bool ScanGroup();
  // After ScanGroup: whether the base of some area is there and could not
  // be opened (a base that is not there is no failure).
  bool bases_failed() const { return any_failed_; }

 private:
  // What the walk of one area leaves besides its counts.
  struct AreaOutcome {
    bool has_base = true;  // false: the area names no message base
    bool opened = false;   // the base was opened and walked
    bool failed = false;   // the base is there and could not be opened
    bool broken = false;   // the walk was cut off (MsgReader::Broken)
    int32_t high = 0;      // GetHighMsgNum after the walk
    // The messages that could not be read, and why the first one failed.
    int32_t unreadable = 0;
    MsgError first_unreadable = MsgError::kNone;
  };
  // How far a worker's area has come, for the progress character.
  struct AreaProgress {
    std::atomic<bool> opened{false};
    std::atomic<int64_t> counted{0};
  };
  struct AreaSlot;
  struct Worker;

  // Walks one area into `stats_` and the delivery sums, starting from the
  // data file's `stored_number` when the group uses it. Touches neither
  // the data file nor the run totals (FinishArea does, in area order).
  AreaOutcome WalkArea(const EchoArea& area, uint32_t stored_number);
  // The data file's number of the area as it stands, 0 when it has none.
  uint32_t StoredNumber(const EchoArea& area) const;
  // Keeps the area's number in the data file and recomputes the run totals;
  // names the messages that could not be read in the log file.
  void FinishArea(const EchoArea& area, const AreaOutcome& outcome);
  // Scans the areas on a pool of `threads_` workers (parallel_scan.cc).
  void ScanAreasInParallel();
  // A console text of the area being walked: on the console, or held in
  // `console_` on a worker. A note (an area without a base, a base that is
  // not there) is no warning: it is not copied to standard error, where it
  // would reach cron on every run.
  void Say(std::string_view text, bool note);
  // One message counted: the progress character turns.
  void Tick();
  // Counts the loaded message; false when the group leaves its sender out
  // (skipfrom) and nothing was counted.
  // `written_day` is the JulianDay of `written`.
  bool CountMessage(MsgReader& reader, const MsgDateTime& written, int32_t written_day,
                    const MsgDateTime& arrived);
  void UpdateRunTotals();
  // The sender's address of the loaded message (TextFacts::FromAddress),
  // `sender` its number in the user table. Each sender's last address is
  // kept with the header address and address kludge lines it came from, so
  // the messages of a sender from one address work it out once per base.
  FidoAddress SenderAddress(MsgReader& reader, uint32_t sender);
  // Counts the loaded message's program, `sender` being the sender's
  // number in the user table. Each sender's last program text is kept with
  // its entry, and the entry of each program text by the text's number, for
  // the base being walked: a sender who writes with one program costs a
  // comparison of that text.
  void CountProgram(uint32_t sender);
  void ForgetSenderAddresses() { ++base_serial_; }

  const StatGroup& group_;
  GroupStats& stats_;
  DataEntries& data_;
  const LangTable& lang_;
  int32_t today_ = 0;
  bool any_opened_ = false;
  bool any_failed_ = false;
  int64_t delivery_sum_ = 0;
  int64_t delivery_count_ = 0;
  ProgressSpinner spinner_;
  NameConversion* names_ = nullptr;
  bool cp866_look_alikes_ = true;
  TextFacts facts_;
  SenderFilter skip_filter_;
  // The day numbers of the dates the messages were written and arrived.
  DayNumberMemo written_days_;
  DayNumberMemo arrived_days_;
  // The names and the subject of the message being counted.
  std::string from_;
  std::string to_;
  std::string subject_;
  // SenderAddress's last address of each sender, by its number, and what
  // it was worked out from: the header address and the address kludge
  // lines, a MSGID line without the serial behind its address.
  struct LastAddress {
    uint32_t base = 0;  // `base_serial_` when worked out, 0 for none
    FidoAddress header;
    size_t line_count = 0;
    std::string lines;  // each line's size (a size_t's bytes), then its bytes
    FidoAddress address;
  };
  std::vector<LastAddress> last_addresses_;
  uint32_t base_serial_ = 1;  // the base being walked, counted from 1
  // CountProgram's last program text of each sender, by its number, and
  // its entries by program number, for the base (and the program numbers'
  // generation) they were found in.
  struct LastProgram {
    uint32_t base = 0;  // `base_serial_` when found, 0 for none
    std::string text;
    CountEntry* entry = nullptr;
  };
  std::vector<LastProgram> last_programs_;
  std::vector<CountEntry*> program_entries_;
  uint32_t program_entries_base_ = 0;
  uint32_t program_entries_generation_ = 0;
  int threads_;
  // Set on the scans that work for a parallel scan: they hold their console
  // texts and report progress instead of drawing it.
  bool on_worker_ = false;
  std::string* console_ = nullptr;
  AreaProgress* progress_ = nullptr;
};

}  // namespace zendra

#endif  // ZENDRA_STATS_MESSAGE_SCAN_H_
