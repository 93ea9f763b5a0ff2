#include "stats/data_file.h"

#include <gtest/gtest.h>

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

TEST(DataFileTest, FirstEntryWinsAndCutRecordIsDropped) {
  TempDir dir;
  ASSERT_TRUE(WriteTestFile(dir.PathOf("d"), Record("A", 1) + Record("A", 2) + Record("B", 3).substr(0, 4)));
  DataEntries data;
  data.ReadDataFile(dir.PathOf("d"));
  ASSERT_EQ(data.entries().size(), 2u);
  EXPECT_EQ(data.FindOrAppend("a").last_number, 1u);
  EXPECT_EQ(data.FindOrAppend("b").last_number, 0u);  // new entry
  EXPECT_EQ(data.entries().size(), 3u);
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
  data.WriteDataFile(dir.PathOf("missing/d"), lang);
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
