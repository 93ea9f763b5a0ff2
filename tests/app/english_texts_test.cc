// The English language file as built from lang/english.txt: every text the
// program uses is there, and the report texts line up with the list lines
// the report writes beneath them.
#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>
#include <set>
#include <string>

#include "msgbase/msg_error.h"
#include "util/lang_table.h"
#include "util/lang_texts.h"

namespace zendra {
namespace {

class EnglishTextsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(table_.Load(ZENDRA_BUILD_DIR "/Zendra.Lng")); }
  const std::string& Text(int32_t number) const { return table_.LangText(number); }

  LangTable table_;
};

// Whether a right-aligned column title ends just before `column` (0-based),
// where the numbers of the list lines end.
bool TitleEndsAt(const std::string& text, size_t column) {
  return column <= text.size() && column > 0 && text[column - 1] != ' ' &&
         (column == text.size() || text[column] == ' ');
}

TEST_F(EnglishTextsTest, EveryNumberInUseHasAText) {
  EXPECT_EQ(table_.size(), 174u);
  for (int32_t number = 30000; number <= 30173; ++number) {
    EXPECT_FALSE(Text(number).empty()) << number;
  }
}

TEST_F(EnglishTextsTest, ReportTextsCarryNoLineEnds) {
  for (int32_t number = 30000; number <= 30173; ++number) {
    EXPECT_EQ(Text(number).find_first_of("\r\n"), std::string::npos) << number;
  }
  EXPECT_EQ(FormatLangText(Text(30044), "R50.SYSOP"), "Processing area R50.SYSOP... ");
  EXPECT_EQ(FormatLangText(Text(30045), "Region 50"), "Processing group \"Region 50\"... ");
}

// The reasons of the message bases are the language texts, and posting's
// English words for them (formed without the table) are the same words.
TEST_F(EnglishTextsTest, MessageBaseReasonsAreTheLanguageTexts) {
  const MsgError errors[] = {
      MsgError::kNone,
      MsgError::kUnknownBaseKind,
      MsgError::kFidoNoDirectory,
      MsgError::kFidoNoMessage,
      MsgError::kFidoOpenFile,
      MsgError::kFidoNotOpen,
      MsgError::kFidoWrite,
      MsgError::kFidoCreateDirectory,
      MsgError::kFidoNotWritable,
      MsgError::kFidoNoNumber,
      MsgError::kJamNoHeaderFile,
      MsgError::kJamNoIndexFile,
      MsgError::kJamNoTextFile,
      MsgError::kJamOpenHeaderFile,
      MsgError::kJamOpenIndexFile,
      MsgError::kJamOpenTextFile,
      MsgError::kJamIndexIo,
      MsgError::kJamBadHeaderOffset,
      MsgError::kJamBadTextOffset,
      MsgError::kJamWrite,
      MsgError::kJamCreateHeaderFile,
      MsgError::kJamCreateIndexFile,
      MsgError::kJamCreateTextFile,
      MsgError::kJamNoLastReadFile,
      MsgError::kJamLastReadFile,
      MsgError::kJamDamagedHeader,
      MsgError::kSquishNoDataFile,
      MsgError::kSquishNoIndexFile,
      MsgError::kSquishOpenDataFile,
      MsgError::kSquishOpenIndexFile,
      MsgError::kSquishBadFrame,
      MsgError::kSquishFrameIo,
      MsgError::kSquishCreateDataFile,
      MsgError::kSquishCreateIndexFile,
      MsgError::kSquishLocked,
      MsgError::kSquishWrite,
      MsgError::kSquishDamagedHeader,
      MsgError::kSmbNoHeaderFile,
      MsgError::kSmbNoIndexFile,
      MsgError::kSmbNoTextFile,
      MsgError::kSmbOpenHeaderFile,
      MsgError::kSmbOpenIndexFile,
      MsgError::kSmbOpenTextFile,
      MsgError::kSmbBadStatus,
      MsgError::kSmbLocked,
      MsgError::kSmbBadHeader,
      MsgError::kSmbBadText,
      MsgError::kSmbNotWritable,
      MsgError::kNewsNoDirectory,
      MsgError::kNewsArticleUnreadable,
  };
  std::set<int32_t> numbers;
  for (MsgError error : errors) {
    const int32_t number = MsgErrorText(error);
    numbers.insert(number);
    EXPECT_FALSE(Text(number).empty()) << error;
    EXPECT_EQ(MsgErrorReason(error, table_), Text(number)) << error;
    EXPECT_EQ(MsgErrorReason(error), Text(number)) << error;
  }
  // Two formats share the words of a write that failed, JAM and SMB those
  // of a damaged message header and text, JAM and Squish those of a base
  // header that is not theirs.
  EXPECT_EQ(numbers.size(), std::size(errors) - 4);
  EXPECT_EQ(MsgErrorReason(static_cast<MsgError>(0x6000), table_), "unknown error");
  EXPECT_EQ(OpenFailureReason(MsgError::kSquishOpenIndexFile, EAGAIN, table_),
            "locked by another program");
  EXPECT_EQ(OpenFailureReason(MsgError::kJamNoHeaderFile, 0, table_), "no .jhr file");
}

// Posting's texts formatted as the poster formats them: the part text
// twice, the first time with the part, then with the number of parts.
TEST_F(EnglishTextsTest, PostingTextsFormatAsBefore) {
  EXPECT_EQ(FormatLangText(FormatLangText(Text(kLangPostPartsPosted), "2"), "3"),
            "part 2 of 3; the parts before it are posted");
  EXPECT_EQ(FormatLangText(Text(kLangSerialFileNotWritten), "/var/lib/zendra/zendra.msgid"),
            "the MSGID serial file /var/lib/zendra/zendra.msgid cannot be written");
  EXPECT_EQ(FormatLangText(Text(kLangUnreadableMessages), "R50.SYSOP"),
            "Unreadable messages in R50.SYSOP: ");
}

TEST_F(EnglishTextsTest, ColumnTitlesLineUpWithTheListLines) {
  // Total list: position 3, name and address 36, numbers 6, 6, 7 and 8.
  const size_t total_ends[] = {3, 3 + 1 + 36 + 1 + 6, 3 + 1 + 36 + 1 + 6 + 1 + 6,
                               3 + 1 + 36 + 1 + 6 + 1 + 6 + 1 + 7,
                               3 + 1 + 36 + 1 + 6 + 1 + 6 + 1 + 7 + 1 + 8};
  for (size_t end : total_ends) EXPECT_TRUE(TitleEndsAt(Text(30006), end)) << end;
  // Writers and receivers: position 3, name 23, number 6.
  for (int32_t number : {30010, 30014}) {
    EXPECT_TRUE(TitleEndsAt(Text(number), 3)) << number;
    EXPECT_TRUE(TitleEndsAt(Text(number), 3 + 1 + 23 + 1 + 6)) << number;
  }
  // Sizes: position 3, name 23, bytes 8.
  EXPECT_TRUE(TitleEndsAt(Text(30018), 3));
  EXPECT_TRUE(TitleEndsAt(Text(30018), 3 + 1 + 23 + 1 + 8));
  // Programs: position 3, program 36, number 6.
  EXPECT_TRUE(TitleEndsAt(Text(30078), 3));
  EXPECT_TRUE(TitleEndsAt(Text(30078), 3 + 1 + 36 + 1 + 6));
  // Nets: position 3, net 16, numbers 6 and 7.
  for (size_t end : {3, 3 + 1 + 16 + 1 + 6, 3 + 1 + 16 + 1 + 6 + 1 + 7}) {
    EXPECT_TRUE(TitleEndsAt(Text(30082), end)) << end;
  }
  // Quoters: position 3, name 23, numbers 6, 7 and 7, then a share "12.5%".
  for (size_t end : {3, 34, 34 + 1 + 7, 34 + 1 + 7 + 1 + 7, 34 + 1 + 7 + 1 + 7 + 1 + 5}) {
    EXPECT_TRUE(TitleEndsAt(Text(30086), end)) << end;
  }
  // Pairs: position 3, sender 23, " -> ", receiver 23, number 6.
  EXPECT_EQ(Text(30090).find("To"), 3u + 1 + 23 + 4);
  EXPECT_TRUE(TitleEndsAt(Text(30090), 3 + 1 + 23 + 4 + 23 + 1 + 6));
  // Subjects: the count begins behind a subject field of 65.
  EXPECT_EQ(Text(30022).find("Msgs"), 3u + 1 + 65 + 1);
  // Days: " dd.mm.yy", count in 4, " " and the vertical line at 14.
  EXPECT_TRUE(TitleEndsAt(Text(30026), 1 + 8 + 4));
  for (int32_t number : {30025, 30026, 30027}) EXPECT_GT(Text(number).size(), 14u) << number;
  EXPECT_EQ(Text(30026)[14], '\xB3');
  EXPECT_EQ(Text(30025)[14], '\xC2');
  EXPECT_EQ(Text(30027)[14], '\xC1');
  // Days of the week: "  Sun  ", count in 4, " " and the vertical line at 12.
  EXPECT_TRUE(TitleEndsAt(Text(30042), 2 + 3 + 2 + 4));
  EXPECT_EQ(Text(30042)[12], '\xB3');
  EXPECT_EQ(Text(30041)[12], '\xC2');
  EXPECT_EQ(Text(30043)[12], '\xC1');
}

TEST_F(EnglishTextsTest, HourChartCellsAndLabelsHaveEqualWidths) {
  const size_t label = Text(30032).size();
  EXPECT_EQ(label, 3 + Text(30033).size());  // "100" and the like, then 30033
  const size_t cell = Text(30034).size();
  EXPECT_EQ(Text(30035).size(), cell);
  EXPECT_EQ(Text(30036).size(), cell);
  EXPECT_EQ(Text(30037).size(), label + 24 * cell);
  EXPECT_EQ(Text(30038).size(), label + 24 * cell);
  // Each hour's label stands under the bar of its column.
  for (int hour = 0; hour < 24; ++hour) {
    std::string digits = {static_cast<char>('0' + hour / 10), static_cast<char>('0' + hour % 10)};
    size_t bar = Text(30035).find('\xDB');
    EXPECT_EQ(Text(30038).substr(label + hour * cell + bar, 2), digits) << hour;
  }
}

}  // namespace
}  // namespace zendra
