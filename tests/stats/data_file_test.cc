#include "stats/data_file.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_dir.h"
#include "util/lang_table.h"

namespace zendra {
namespace {

using test::ReadTestFile;
using test::TempDir;
using test::WriteTestFile;

std::string Record(std::string_view tag, uint32_t number) {
  std::string r(1, static_cast<char>(tag.size()));
  r.append(tag);
  for (int i = 0; i < 4; ++i) r.push_back(static_cast<char>(number >> (8 * i)));
  return r;
}

TEST(DataFileTest, RoundTripKeepsAll32Bits) {
  TempDir dir;
  LangTable lang;
  DataEntries data;
  data.FindOrAppend("r50.sysop").last_number = 10;
  data.FindOrAppend("BIG").last_number = 70000;  // beyond 16 bits
  data.WriteDataFile(dir.PathOf("Zendra.Dat"), lang);
  EXPECT_EQ(ReadTestFile(dir.PathOf("Zendra.Dat")), Record("R50.SYSOP", 10) + Record("BIG", 70000));

  DataEntries again;
  again.ReadDataFile(dir.PathOf("zendra.dat"));  // found without regard to case
  ASSERT_EQ(again.entries().size(), 2u);
  EXPECT_EQ(again.FindOrAppend("R50.Sysop").last_number, 10u);
  EXPECT_EQ(again.FindOrAppend("big").last_number, 70000u);
  EXPECT_EQ(again.entries().size(), 2u);
}

// A repeated tag adds nothing: the first record counts, and the file
// written back holds each tag once.
TEST(DataFileTest, FirstEntryWinsAndCutRecordIsDropped) {
  TempDir dir;
  ASSERT_TRUE(WriteTestFile(dir.PathOf("d"), Record("A", 1) + Record("C", 5) + Record("A", 2) +
                                                 Record("B", 3).substr(0, 4)));
  DataEntries data;
  data.ReadDataFile(dir.PathOf("d"));
  ASSERT_EQ(data.entries().size(), 2u);
  EXPECT_EQ(data.FindOrAppend("a").last_number, 1u);
  EXPECT_EQ(data.FindOrAppend("b").last_number, 0u);  // new entry
  EXPECT_EQ(data.entries().size(), 3u);
  LangTable lang;
  EXPECT_TRUE(data.WriteDataFile(dir.PathOf("d"), lang));
  EXPECT_EQ(ReadTestFile(dir.PathOf("d")), Record("A", 1) + Record("C", 5) + Record("B", 0));
}

// Junk (here 8 MB of zero bytes: 1.6 million records of the empty tag)
// costs memory for its distinct tags only.
TEST(DataFileTest, JunkFileCostsMemoryByDistinctTags) {
  TempDir dir;
  ASSERT_TRUE(WriteTestFile(dir.PathOf("d"), std::string(8 << 20, '\0')));
  const size_t before = mallinfo2().uordblks;
  DataEntries data;
  data.ReadDataFile(dir.PathOf("d"));
  EXPECT_LT(mallinfo2().uordblks - before, size_t{1} << 20);
  ASSERT_EQ(data.entries().size(), 1u);
  EXPECT_EQ(data.entries()[0].tag, "");
}

// A scan whose report cannot be written gives its numbers back: known
// entries return to their numbers, new ones go.
TEST(DataFileTest, RollBackRestoresNumbersAndDropsNewEntries) {
  DataEntries data;
  data.FindOrAppend("A").last_number = 4;
  const DataEntries::Checkpoint checkpoint = data.MakeCheckpoint();
  data.FindOrAppend("A").last_number = 9;
  data.FindOrAppend("B").last_number = 7;
  data.RollBack(checkpoint);
  ASSERT_EQ(data.entries().size(), 1u);
  EXPECT_EQ(data.FindOrAppend("a").last_number, 4u);
  EXPECT_EQ(data.FindOrAppend("b").last_number, 0u);
}

// The file is replaced through a new file of a unique name: a link planted
// at a predictable temporary name is never followed, and a data file that
// is itself a link gets its target replaced, with the target's permissions.
TEST(DataFileTest, ReplacementFollowsNoPlantedLinkAndKeepsLinkAndPermissions) {
  TempDir dir;
  LangTable lang;
  ASSERT_TRUE(WriteTestFile(dir.PathOf("victim"), "precious"));
  ASSERT_EQ(symlink(dir.PathOf("victim").c_str(), dir.PathOf("Zendra.Dat.tmp~").c_str()), 0);
  ASSERT_TRUE(WriteTestFile(dir.PathOf("real.dat"), Record("OLD", 1)));
  ASSERT_EQ(chmod(dir.PathOf("real.dat").c_str(), 0640), 0);
  ASSERT_EQ(symlink("real.dat", dir.PathOf("Zendra.Dat").c_str()), 0);

  DataEntries data;
  data.ReadDataFile(dir.PathOf("Zendra.Dat"));
  data.FindOrAppend("NEW").last_number = 2;
  ASSERT_TRUE(data.WriteDataFile(dir.PathOf("Zendra.Dat"), lang));

  EXPECT_EQ(ReadTestFile(dir.PathOf("victim")), "precious");
  struct stat st;
  ASSERT_EQ(lstat(dir.PathOf("Zendra.Dat").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(dir.PathOf("real.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadTestFile(dir.PathOf("real.dat")), Record("OLD", 1) + Record("NEW", 2));
  // Nothing else is left in the directory.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 4u);
}

TEST(DataFileTest, EmptyListWritesNothingAndFailureIsReported) {
  TempDir dir;
  LangTable lang;
  lang.Add(30058, "Unable to create data file!");
  DataEntries empty;
  empty.WriteDataFile(dir.PathOf("d"), lang);
  EXPECT_FALSE(test::TestFileExists(dir.PathOf("d")));

  DataEntries data;
  data.FindOrAppend("A");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(data.WriteDataFile(dir.PathOf("missing/d"), lang));
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to create data file!\r\n");
}

TEST(DataFileTest, MissingFileLeavesListEmpty) {
  DataEntries data;
  data.ReadDataFile("/nonexistent/zendra.dat");
  EXPECT_TRUE(data.empty());
}

}  // namespace
}  // namespace zendra
