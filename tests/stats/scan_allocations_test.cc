// Once the tables know a base's senders, subjects and days, scanning more of
// the same messages allocates nothing more: a message costs no allocation of
// its own. (A *.MSG message is a file of its own, opened through a stream
// made for it.) Its own test program, as it counts every operator new of the
// program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "msgbase/msg_base.h"
#include "msgbase/msg_stream.h"
#include "stats/message_scan.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "util/clock.h"
#include "util/coding.h"
#include "util/lang_table.h"

namespace {

// Calls from any thread add to this, so it is atomic. Relaxed order is enough, as the tests only
// read the total before and after a scan and take the difference.
std::atomic<int64_t> allocations{0};

void* Allocate(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which the next line would take for a failure, so a request for no
  // bytes asks for one.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

// Both forms of new draw from malloc through Allocate, so each delete below must end in free. The
// sized forms ignore the size, which free does not need.
void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace zendra {
namespace {

class ScanAllocationsTest : public testing::TestWithParam<char> {
 protected:
  // The fixed clock puts the scan about five weeks after the messages, which are dated 1 to 4
  // February 2001, whatever the real date is. The destructor passes nullopt to end this.
  ScanAllocationsTest() { SetClockForTest(LocalTime{2001, 3, 10, 12, 0, 0, 0}); }
  ~ScanAllocationsTest() override { SetClockForTest(std::nullopt); }

  std::unique_ptr<MsgBase> NewBase() const {
    // The test parameter is the letter that also opens the area text in ScanAllocations, so the
    // base written and the base scanned are of one format.
    return GetParam() == 'S' ? NewSquishBase() : NewJamBase();
  }

  // A base of `count` messages that repeat every four: four senders,
  // receivers, origins, subjects, days and hours.
  void WriteBase(const std::string& path, int count) {
    std::unique_ptr<MsgBase> base = NewBase();
    ASSERT_TRUE(base->Create(dir_.PathOf(path)));
    const char* const kNames[] = {"Ann Long-Surname", "Bob", "Ivan Petrovich Sidorov", "Zed"};
    const char* const kSubjects[] = {"A subject longer than a short text", "Re: Hello",
                                     "Plans for the weekend and beyond", "News"};
    for (int n = 0; n < count; ++n) {
      ASSERT_TRUE(base->CreateNewMsg());
      base->SetFrom(kNames[n % 4]);
      // The receiver is the next name in the same list, so n = 3 writes from Zed to Ann and the
      // base still holds four names in all.
      base->SetTo(kNames[(n + 1) % 4]);
      base->SetSubject(kSubjects[n % 4]);
      MsgDateTime written;
      written.year = 2001;
      written.month = 2;
      written.day = static_cast<uint16_t>(1 + n % 4);
      written.hour = static_cast<uint16_t>(n % 4);
      base->SetWritten(written);
      base->SetArrived(written);
      base->SetFromAddress(FidoAddress{2, 5020, static_cast<int16_t>(100 + n % 4), 1}, true);
      base->WriteLine("\x01PID: Editor 1.0");
      base->WriteLine("Hello there, a line of the text that is not short at all.");
      base->WriteLine(" AB> a quoted line");
      base->WriteLine("--- Editor 1.0");
      base->WriteLine(" * Origin: Somewhere (2:5020/100.1)");
      ASSERT_TRUE(base->WriteMsg());
    }
    base->Close();
  }

  // The allocations of a scan of the base, one thread; with `every_list`
  // the optional lists too.
  int64_t ScanAllocations(const std::string& path, bool every_list) {
    StatGroup group{"ALL"};
    group.areas = {{"AREA", std::string(1, GetParam()) + dir_.PathOf(path)}};
    group.by_to = 10;
    group.by_subjects = 10;
    group.by_time = true;
    if (every_list) {
      group.by_programs = group.by_nets = group.by_from_to = group.by_quoters = 10;
      group.by_programs_versions = true;
      group.skip_from = {"^nobody"};
    }
    GroupStats stats;
    DataEntries data;
    test::ConsoleCapture capture;
    MessageScan scan(group, stats, data, lang_, 1);
    // The count starts after the group, the tables, the capture and the scan object are built, so
    // only ScanGroup is measured.
    const int64_t before = allocations.load();
    EXPECT_TRUE(scan.ScanGroup());
    const int64_t used = allocations.load() - before;
    // Checked after the count is taken. There are four users because senders and receivers share
    // their names; without this, two scans that read nothing could pass with equal counts.
    EXPECT_EQ(stats.users.size(), 4u);
    EXPECT_EQ(stats.subjects.size(), 4u);
    return used;
  }

  test::TempDir dir_;
  LangTable lang_;
};

TEST_P(ScanAllocationsTest, MoreOfTheSameMessagesAllocateNothingMore) {
  // Both counts are multiples of four, so each base holds all the names, subjects and days, ten
  // times over in one and a hundred times in the other.
  WriteBase("small", 40);
  WriteBase("large", 400);
  for (bool every_list : {false, true}) {
    const int64_t small = ScanAllocations("small", every_list);
    const int64_t large = ScanAllocations("large", every_list);
    // Guards the comparison below: two zeros would be equal even if the counting operators were
    // not in use.
    EXPECT_GT(small, 0);
    EXPECT_EQ(large, small) << "every list " << every_list;
  }
}

// An SMB base of Synchronet's whose index names its three messages again and
// again, under new numbers.
TEST(SmbScanAllocationsTest, MoreOfTheSameMessagesAllocateNothingMore) {
  SetClockForTest(LocalTime{2025, 3, 10, 12, 0, 0, 0});
  test::TempDir dir;
  LangTable lang;
  const std::string data = ZENDRA_SOURCE_DIR "/tests/data/smb/fido_test";
  const std::string index = test::ReadTestFile(data + ".sid");
  ASSERT_EQ(index.size(), 60u);
  auto write_base = [&](const std::string& name, int count) {
    std::string records;
    for (int n = 0; n < count; ++n) {
      // Record n copies one of the three 20-byte records in turn, so n = 4 takes the second, and
      // bytes 12 to 15 then get the number 5.
      std::string record = index.substr(static_cast<size_t>(n % 3) * 20, 20);
      EncodeLE32(&record[12], static_cast<uint32_t>(n + 1));
      records += record;
    }
    test::WriteTestFile(dir.PathOf(name + ".sid"), records);
    // The copied records still name the original messages, so these two files are taken over
    // unchanged however many records the index has.
    test::WriteTestFile(dir.PathOf(name + ".shd"), test::ReadTestFile(data + ".shd"));
    test::WriteTestFile(dir.PathOf(name + ".sdt"), test::ReadTestFile(data + ".sdt"));
  };
  auto scan_allocations = [&](const std::string& name) {
    StatGroup group{"ALL"};
    group.areas = {{"AREA", "B" + dir.PathOf(name)}};
    group.by_to = group.by_subjects = 10;
    group.by_time = true;
    group.by_programs = group.by_nets = group.by_from_to = group.by_quoters = 10;
    GroupStats stats;
    DataEntries entries;
    test::ConsoleCapture capture;
    MessageScan scan(group, stats, entries, lang, 1);
    const int64_t before = allocations.load();
    EXPECT_TRUE(scan.ScanGroup());
    const int64_t used = allocations.load() - before;
    EXPECT_EQ(stats.users.size(), 4u);
    return used;
  };
  // Multiples of three, so both indexes name each message equally often, ten times and a hundred
  // times.
  write_base("small", 30);
  write_base("large", 300);
  const int64_t small = scan_allocations("small");
  EXPECT_GT(small, 0);
  EXPECT_EQ(scan_allocations("large"), small);
  SetClockForTest(std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Formats, ScanAllocationsTest, testing::Values('S', 'J'),
                         [](const testing::TestParamInfo<char>& info) {
                           return std::string(info.param == 'S' ? "Squish" : "Jam");
                         });

}  // namespace
}  // namespace zendra
