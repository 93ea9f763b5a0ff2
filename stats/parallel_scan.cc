// The scan of a group's areas on a pool of worker threads.
//
// The calling thread hands the areas out in configuration order, at most
// kAreasAheadPerWorker per worker ahead of the oldest area not yet merged:
// each worker holds one message at a time, and besides the group's tables
// only the tables of the areas waiting for their turn are kept. Each worker
// scans with a MessageScan of its own (scratch tables, line buffer,
// converters); an area's tables, console texts and outcome go into its
// slot. The calling thread takes the slots strictly in area order and does
// what a scan on one thread does after each area: writes the area's console
// texts, merges its tables into the group's (GroupStats::MergeArea), keeps
// its number in the data file and recomputes the run totals (FinishArea).
// The progress character is drawn by the calling thread, for the area
// whose turn it is.
//
// Two areas of a group that share a tag share a data file number, which
// the scan of the first advances: with usedatafile the second is handed out
// only once the first is merged.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "stats/message_scan.h"
#include "stats/name_conversion.h"
#include "util/console.h"
#include "util/thread_pool.h"

namespace zendra {

namespace {

constexpr size_t kAreasAheadPerWorker = 2;

}  // namespace

// One area handed to a worker, and what its scan left.
struct MessageScan::AreaSlot {
  const EchoArea* area = nullptr;
  uint32_t stored_number = 0;  // the data file's number when it was handed out
  AreaOutcome outcome;
  GroupStats tables;
  int64_t delivery_sum = 0;
  int64_t delivery_count = 0;
  std::string console;  // the console texts of the area, in order
  AreaProgress progress;
  bool done = false;  // guarded by the scan's mutex
};

// A worker's scan and the tables it fills, handed over to the area's slot
// after each area.
struct MessageScan::Worker {
  GroupStats scratch;
  std::unique_ptr<NameConversion> names;  // null when names are not converted
  std::unique_ptr<MessageScan> scan;
};

void MessageScan::ScanAreasInParallel() {
  const std::vector<EchoArea>& areas = group_.areas;
  const size_t count = areas.size();
  const int worker_count = static_cast<int>(std::min<size_t>(static_cast<size_t>(threads_), count));
  const size_t ahead = kAreasAheadPerWorker * static_cast<size_t>(worker_count);
  const bool terminal = ConsoleIsTerminal();

  std::vector<std::string> tags;
  if (group_.use_data_file) {
    for (const EchoArea& area : areas) tags.push_back(DataFileTag(area.tag));
  }
  // Whether an area handed out and not yet merged shares the data file
  // number of area `next`.
  auto waits_for_number = [&](size_t turn, size_t next) {
    if (tags.empty()) return false;
    for (size_t i = turn; i < next; ++i) {
      if (tags[i] == tags[next]) return true;
    }
    return false;
  };

  // Each worker scans with a MessageScan of its own: this scan's group and
  // settings, fresh tables, its own buffers. Whatever this scan is given
  // after its construction must be handed on here, and anything that is not
  // safe to share between threads (a character set converter) must be made
  // here, once per worker.
  std::vector<std::unique_ptr<Worker>> workers;
  for (int w = 0; w < worker_count; ++w) {
    auto worker = std::make_unique<Worker>();
    worker->scan = std::make_unique<MessageScan>(group_, worker->scratch, data_, lang_);
    worker->scan->today_ = today_;
    worker->scan->on_worker_ = true;
    if (names_ != nullptr) {
      worker->names = names_->ForAnotherThread();
      worker->scan->ConvertNamesWith(worker->names.get());
    }
    workers.push_back(std::move(worker));
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::unique_ptr<AreaSlot>> slots(count);
  // Declared last: its threads end before anything they use goes.
  ThreadPool pool(worker_count);

  auto scan_slot = [&](AreaSlot& slot, int w) {
    Worker& worker = *workers[static_cast<size_t>(w)];
    MessageScan& scan = *worker.scan;
    scan.console_ = &slot.console;
    scan.progress_ = terminal ? &slot.progress : nullptr;
    scan.delivery_sum_ = 0;
    scan.delivery_count_ = 0;
    slot.outcome = scan.WalkArea(*slot.area, slot.stored_number);
    slot.tables = std::move(worker.scratch);
    worker.scratch = GroupStats();
    slot.delivery_sum = scan.delivery_sum_;
    slot.delivery_count = scan.delivery_count_;
    std::lock_guard<std::mutex> lock(mutex);
    slot.done = true;
    changed.notify_all();
  };

  size_t next = 0;  // the next area to hand out
  for (size_t turn = 0; turn < count; ++turn) {
    while (next < count && next - turn < ahead && !waits_for_number(turn, next)) {
      slots[next] = std::make_unique<AreaSlot>();
      AreaSlot* slot = slots[next].get();
      slot->area = &areas[next];
      slot->stored_number = StoredNumber(areas[next]);
      pool.Submit([&scan_slot, slot](int w) { scan_slot(*slot, w); });
      ++next;
    }

    AreaSlot& slot = *slots[turn];
    {
      std::unique_lock<std::mutex> lock(mutex);
      if (!terminal) {
        changed.wait(lock, [&slot] { return slot.done; });
      } else {
        // Turned for this area while it is read, as on one thread.
        bool drawn = false;
        int64_t seen = 0;
        while (!slot.done) {
          changed.wait_for(lock, std::chrono::milliseconds(ProgressSpinner::kRedrawMilliseconds));
          if (slot.done) break;
          const bool opened = slot.progress.opened.load(std::memory_order_relaxed);
          const int64_t counted = slot.progress.counted.load(std::memory_order_relaxed);
          lock.unlock();
          if (opened && !drawn) {
            spinner_.Start();
            drawn = true;
          } else if (drawn && counted != seen) {
            spinner_.Tick();
          }
          seen = counted;
          lock.lock();
        }
        if (slot.outcome.opened && !drawn) spinner_.Start();
      }
    }

    // An area's console texts are notes unless its base failed.
    if (!slot.console.empty()) {
      if (slot.outcome.failed) {
        ConsoleWrite(slot.console);
      } else {
        ConsoleWriteProgress(slot.console);
      }
    }
    delivery_sum_ += slot.delivery_sum;
    delivery_count_ += slot.delivery_count;
    stats_.MergeArea(std::move(slot.tables));
    FinishArea(*slot.area, slot.outcome);
    slots[turn].reset();
  }
}

}  // namespace zendra
