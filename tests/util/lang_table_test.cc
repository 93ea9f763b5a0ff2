/*
 * Checks a table of numbered texts loaded from a binary language file, and the formatting of such
 * a text with one string argument. LangFileBuilder makes the bytes, the fixture writes them to a
 * file and loads it, and LangText looks the numbers up. A missing signature makes the load fail,
 * whereas a cut file or a count that is too large only loses the records that are not there. Texts
 * and formatted results end at 255 characters.
 */
#include "util/lang_table.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/lang_file_builder.h"
#include "tests/support/temp_dir.h"

namespace zendra {
namespace {

using test::LangFileBuilder;

// Googletest builds a new fixture for each test, so neither the directory nor the table carries
// over from one to the next.
class LangTableTest : public ::testing::Test {
 protected:
  // Writes `bytes` as the language file and loads it into `table_`.
  bool LoadBytes(const std::string& bytes) {
    // Starts from an empty table, so that records of an earlier call in the same test cannot pass
    // for those of this file.
    table_ = LangTable();
    std::string name = dir_.PathOf("Zendra.Lng");
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns bool.
    EXPECT_TRUE(test::WriteTestFile(name, bytes));
    return table_.Load(name);
  }

  test::TempDir dir_;
  LangTable table_;
};

TEST_F(LangTableTest, LoadsRecordsInFileOrder) {
  std::string long_text(255, '\xC4');
  ASSERT_TRUE(LoadBytes(LangFileBuilder()
                            .Add(30044, "Processing %s... ")
                            .Add(30046, "done.")
                            .Add(30034, "")
                            .Add(-5, "negative")
                            .Add(30000, long_text)
                            .Build()));
  EXPECT_EQ(table_.size(), 5u);
  EXPECT_EQ(table_.LangText(30044), "Processing %s... ");
  EXPECT_EQ(table_.LangText(30046), "done.");
  // A stored empty text looks the same as a missing number; only size() shows that the record was
  // loaded.
  EXPECT_EQ(table_.LangText(30034), "");
  EXPECT_EQ(table_.LangText(-5), "negative");
  EXPECT_EQ(table_.LangText(30000), long_text);
  EXPECT_EQ(table_.LangText(30001), "");  // a missing number
}

TEST_F(LangTableTest, EmptyFileLoadsWithEveryTextEmpty) {
  ASSERT_TRUE(LoadBytes(LangFileBuilder().Build()));
  EXPECT_EQ(table_.size(), 0u);
  EXPECT_EQ(table_.LangText(30046), "");
}

TEST_F(LangTableTest, FirstOfTwoEqualNumbersWins) {
  ASSERT_TRUE(LoadBytes(LangFileBuilder().Add(30046, "done.").Add(30046, "fertig.").Build()));
  EXPECT_EQ(table_.LangText(30046), "done.");
}

TEST_F(LangTableTest, BytesBehindTheLastRecordAreIgnored) {
  // The count of 1 ends the reading, so the bytes behind the record are not taken for another one.
  ASSERT_TRUE(LoadBytes(LangFileBuilder().Add(1, "one").Build() + "garbage\x01\x02"));
  EXPECT_EQ(table_.size(), 1u);
  EXPECT_EQ(table_.LangText(1), "one");
}

TEST_F(LangTableTest, RejectsFilesWithoutTheSignature) {
  std::string good = LangFileBuilder().Add(1, "one").Build();
  std::string wrong_signature = good;
  // Changes the last of the four signature bytes, so a check of the first three alone would not be
  // enough.
  wrong_signature[3] = '\xF0';
  const std::string cases[] = {
      "", std::string(good, 0, 3), wrong_signature,
      "30046 = \"done.\"\r\n",  // a language source is not a language file
  };
  for (const std::string& bytes : cases) {
    EXPECT_FALSE(LoadBytes(bytes)) << "file of " << bytes.size() << " bytes";
    EXPECT_EQ(table_.size(), 0u);
  }
}

TEST_F(LangTableTest, MissingFileFailsToLoad) {
  EXPECT_FALSE(table_.Load(dir_.PathOf("Zendra.Lng")));
  EXPECT_FALSE(table_.Load(dir_.path()));  // a directory is no language file
}

// A file cut anywhere keeps the records that are complete and never reads
// past its end.
TEST_F(LangTableTest, FileCutAtEveryLengthKeepsCompleteRecords) {
  LangFileBuilder builder;
  builder.Add(10, "first").Add(20, "").Add(30, "third text");
  std::string full = builder.Build();
  // The header takes 8 bytes and each record 5 bytes plus its text, so the records end at 18, 23
  // and 38.
  const size_t record_ends[] = {8, 8 + 5 + 5, 8 + 5 + 5 + 5, full.size()};
  // Four bytes are the signature alone, the shortest file that loads; it has no records.
  for (size_t length = 4; length <= full.size(); ++length) {
    ASSERT_TRUE(LoadBytes(full.substr(0, length))) << "cut at " << length;
    size_t complete = 0;
    for (size_t i = 1; i < std::size(record_ends); ++i) {
      // Gives the number of whole records: a cut at 22 leaves 1, a cut at 23 leaves 2.
      if (length >= record_ends[i]) complete = i;
    }
    EXPECT_EQ(table_.size(), complete) << "cut at " << length;
    // A record that is cut is dropped as a whole, not kept with a shorter text.
    EXPECT_EQ(table_.LangText(10), complete >= 1 ? "first" : "") << "cut at " << length;
    EXPECT_EQ(table_.LangText(30), complete >= 3 ? "third text" : "") << "cut at " << length;
  }
}

TEST_F(LangTableTest, CountLargerThanTheFileKeepsWhatIsThere) {
  ASSERT_TRUE(LoadBytes(LangFileBuilder().Add(1, "one").SetCount(0xFFFFFFFFu).Build()));
  EXPECT_EQ(table_.size(), 1u);
  EXPECT_EQ(table_.LangText(1), "one");
}

TEST(LangTableAddTest, AddCutsTextsAt255Characters) {
  LangTable table;
  table.Add(7, std::string(300, 'x'));
  EXPECT_EQ(table.LangText(7), std::string(255, 'x'));
}

TEST(FormatLangTextTest, SubstitutesTheArgument) {
  struct Case {
    const char* format;
    const char* argument;
    const char* expected;
  };
  // Every %s takes the same argument. Precision cuts first and width pads afterwards: "%-6.3s"
  // makes "abc" of "abcdef" and then adds three spaces on the right.
  const Case cases[] = {
      {"Processing %s... ", "R50.SYSOP", "Processing R50.SYSOP... "},
      {"Processing %s... ", "", "Processing ... "},
      {"no argument", "x", "no argument"},
      {"[%s] [%s]", "ab", "[ab] [ab]"},
      {"%5s|", "ab", "   ab|"},
      {"%-5s|", "ab", "ab   |"},
      {"%.2s|", "abcd", "ab|"},
      {"%-6.3s|", "abcdef", "abc   |"},
      {"%1s", "abc", "abc"},  // a width never cuts
      {"100%% %s", "x", "100% x"},
      {"50%", "x", "50%"},
      // Conversions this program does not know stay as written, so a damaged
      // text cannot read arguments that are not there.
      {"%d %n %x %s", "y", "%d %n %x y"},
      {"%-", "x", "%-"},
      {"\xC3\xC4 %s", "\xC4", "\xC3\xC4 \xC4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatLangText(c.format, c.argument), c.expected) << "format " << c.format;
  }
}

TEST(FormatLangTextTest, ResultIsCutAt255Characters) {
  std::string format = std::string(250, 'f') + "%s tail";
  // Five places are left after the 250 characters, so half of the argument and the whole tail are
  // lost.
  EXPECT_EQ(FormatLangText(format, "0123456789"), std::string(250, 'f') + "01234");
  // The width puts 299 spaces before the "x", and the cut at 255 leaves nothing but spaces.
  EXPECT_EQ(FormatLangText("%300s", "x"), std::string(255, ' '));
}

}  // namespace
}  // namespace zendra
