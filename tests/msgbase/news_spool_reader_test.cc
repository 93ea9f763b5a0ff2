// A newsgroup directory of a news spool walked as a message source: the
// article files in number order, each read as an article, nothing changed.
#include "msgbase/news_spool_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "msgbase/msg_base.h"
#include "tests/support/temp_dir.h"

namespace zendra {
namespace {

// Builds an article whose msgid serves twice, in the subject and as the address in the MSGID
// field. It names no receiver, so readers report "All".
std::string Article(const std::string& from, const std::string& msgid) {
  return "Path: gate!not-for-mail\n"
         "From: " +
         from +
         "\n"
         "Newsgroups: fido7.su.linux\n"
         "Subject: About " +
         msgid +
         "\n"
         "Date: Sun, 03 Jan 2027 10:00:00 +0300\n"
         "X-FTN-MSGID: " +
         msgid +
         " 0badcafe\n"
         "\n"
         "Hello.\n> quoted\n";
}

// Gives each test its own temporary group with articles 2, 3 and 10, surrounded by entries that
// the reader must pass over. The articles are written out of order, and sorting their names as
// text would put "10" first, so the walk has to compare numbers.
class NewsSpoolReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    group_ = dir_.PathOf("fido7/su/linux");
    Write("10", Article("Ivan Petrov <Ivan.Petrov@p1.f2.n5020.z2.fidonet.org>", "2:5020/2.1"));
    Write("3", Article("Sergey <s@example.org>", "2:5020/3"));
    Write("2", Article("Anna <a@example.org>", "2:5020/4"));
    // No article files: other names, a directory with a number's name.
    Write("10.tmp", "x");
    Write(".overview", "x");
    Write("0", "x");
    Write("007", "x");
    // The largest int32_t is refused as an article number: the high number is one above the last
    // article and would not fit.
    Write("2147483647", "x");
    // Lies between 3 and 10, so a walk started at 4 would stop here if directories counted.
    std::filesystem::create_directories(group_ + "/5");
  }
  void Write(const std::string& name, const std::string& text) {
    // A failed ASSERT in a helper returns from the helper only; the test that called it runs on.
    ASSERT_TRUE(test::WriteTestFile(group_ + "/" + name, text));
  }
  std::unique_ptr<MsgReader> Open() {
    // Starts with a real error, so that the check below proves that a successful open resets it.
    MsgError error = MsgError::kUnknownBaseKind;
    // The leading "N" picks the news spool as the kind of base, and the rest is the directory.
    std::unique_ptr<MsgReader> reader = OpenMsgReader(std::string("N") + group_, error);
    EXPECT_EQ(error, MsgError::kNone);
    return reader;
  }

  test::TempDir dir_;
  std::string group_;
};

TEST_F(NewsSpoolReaderTest, WalksTheArticlesInNumberOrder) {
  std::unique_ptr<MsgReader> reader = Open();
  ASSERT_NE(reader, nullptr);
  // One above the last article, 10.
  EXPECT_EQ(reader->HighNumber(), 11);
  std::vector<int32_t> numbers;
  std::vector<std::string> senders;
  for (reader->Seek(0); reader->Valid(); reader->Next()) {
    numbers.push_back(reader->Number());
    // Load reads the article at the current position, and From then answers for that article.
    ASSERT_TRUE(reader->Load());
    senders.emplace_back(reader->From());
  }
  EXPECT_EQ(numbers, (std::vector<int32_t>{2, 3, 10}));
  EXPECT_EQ(senders, (std::vector<std::string>{"Anna", "Sergey", "Ivan Petrov"}));
  // A stored number starts the walk at the first article numbered so or
  // more; the high number itself at none.
  reader->Seek(4);
  ASSERT_TRUE(reader->Valid());
  EXPECT_EQ(reader->Number(), 10);
  // Running off the end is no error: the reader is just not valid.
  reader->Seek(11);
  EXPECT_FALSE(reader->Valid());
  EXPECT_EQ(reader->error(), MsgError::kNone);
}

TEST_F(NewsSpoolReaderTest, AnArticleIsAMessage) {
  std::unique_ptr<MsgReader> reader = Open();
  ASSERT_NE(reader, nullptr);
  reader->Seek(10);
  ASSERT_TRUE(reader->Load());
  EXPECT_EQ(reader->To(), "All");
  EXPECT_EQ(reader->Subject(), "About 2:5020/2.1");
  MsgDateTime written;
  MsgDateTime arrived;
  reader->Dates(written, arrived);
  EXPECT_EQ(written, reader->Written());
  // The hour stays as the writer's clock had it, 10:00 at +0300, and is not turned into 07:00 UTC.
  EXPECT_EQ(written.hour, 10);
  // The file's time is the arrival: some time after 1970, in any case.
  EXPECT_GT(arrived.year, 1970);
  std::vector<std::string> lines;
  std::string line;
  while (reader->NextLine(line)) lines.push_back(line);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"\x01MSGID: 2:5020/2.1 0badcafe", "Hello.", "> quoted"}));
  // Counts one byte for each line end: the kludge line has 27 characters and its end, "Hello."
  // takes 7 and "> quoted" 9, in all 44.
  EXPECT_EQ(reader->TextSize(), lines[0].size() + 1 + 7 + 9);
  FidoAddress from;
  FidoAddress to;
  reader->Addresses(from, to);
  EXPECT_EQ(AddressText(from), "2:5020/2.1");
  // The address of the From field, where no MSGID says otherwise.
  Write("10", "From: Ivan Petrov <Ivan.Petrov@p7.f2.n5020.z2.fidonet.org>\n\nHi\n");
  // Loading again without a seek reads the file anew at the same position, so the rewritten
  // article shows. Its point 7 differs from the old point 1, which tells the two apart.
  ASSERT_TRUE(reader->Load());
  reader->Addresses(from, to);
  EXPECT_EQ(AddressText(from), "2:5020/2.7");
}

TEST_F(NewsSpoolReaderTest, ReadingChangesNothing) {
  const std::string path = group_ + "/10";
  const std::string before = test::ReadTestFile(path);
  struct stat status_before;
  ASSERT_EQ(stat(path.c_str(), &status_before), 0);
  {
    std::unique_ptr<MsgReader> reader = Open();
    ASSERT_NE(reader, nullptr);
    // Loads each article in full, since listing the directory alone would not touch the files.
    for (reader->Seek(0); reader->Valid(); reader->Next()) reader->Load();
  }
  struct stat status_after;
  ASSERT_EQ(stat(path.c_str(), &status_after), 0);
  EXPECT_EQ(test::ReadTestFile(path), before);
  EXPECT_EQ(status_after.st_mtime, status_before.st_mtime);
  EXPECT_EQ(status_after.st_mode, status_before.st_mode);
}

TEST_F(NewsSpoolReaderTest, AnArticleThatCannotBeReadFailsAlone) {
  // Must come before the removal, so that article 3 is already in the reader's list.
  std::unique_ptr<MsgReader> reader = Open();
  ASSERT_NE(reader, nullptr);
  // Expired between the listing and the reading.
  ASSERT_TRUE(std::filesystem::remove(group_ + "/3"));
  std::vector<int32_t> loaded;
  for (reader->Seek(0); reader->Valid(); reader->Next()) {
    // A failed Load leaves the reader valid, so Next goes on from 3 to 10.
    if (reader->Load()) loaded.push_back(reader->Number());
  }
  EXPECT_EQ(loaded, (std::vector<int32_t>{2, 10}));
  // The error from article 3 is still there after article 10 has loaded well.
  EXPECT_EQ(reader->error(), MsgError::kNewsArticleUnreadable);
}

TEST_F(NewsSpoolReaderTest, AMissingGroupIsAMissingBase) {
  MsgError error = MsgError::kNone;
  int system_error = 0;
  // This overload also hands out the system's error code, which IsMissingBase takes together with
  // the reader's own error.
  EXPECT_EQ(OpenMsgReader(SplitBaseId("N" + dir_.PathOf("fido7/su/none")), error, system_error),
            nullptr);
  EXPECT_EQ(error, MsgError::kNewsNoDirectory);
  EXPECT_EQ(system_error, ENOENT);
  EXPECT_TRUE(IsMissingBase(error, system_error));
  // An empty group has no articles and the high number 0.
  std::filesystem::create_directories(dir_.PathOf("fido7/su/empty"));
  // A small "n" names the same kind of base as "N".
  std::unique_ptr<MsgReader> reader = OpenMsgReader("n" + dir_.PathOf("fido7/su/empty"), error);
  ASSERT_NE(reader, nullptr);
  reader->Seek(0);
  EXPECT_FALSE(reader->Valid());
  EXPECT_EQ(reader->HighNumber(), 0);
}

// A name counts only as plain decimal digits without sign or leading zero, from 1 to 2147483646.
// The last row has too many digits for an int32_t and must be refused, not wrapped round.
TEST(NewsArticleNumberTest, Names) {
  const struct {
    std::string_view name;
    int32_t number;  // 0: no article's name
  } cases[] = {{"1", 1},          {"12345", 12345}, {"2147483646", 2147483646},
               {"2147483647", 0}, {"0", 0},         {"012", 0},
               {"12a", 0},        {"", 0},          {"-1", 0},
               {"99999999999", 0}};
  for (const auto& row : cases) {
    int32_t number = 0;
    EXPECT_EQ(NewsSpoolReader::ArticleNumber(row.name, number), row.number != 0) << row.name;
    // The number is compared for accepted names only; what a refused name leaves in it is not
    // checked.
    if (row.number != 0) {
      EXPECT_EQ(number, row.number) << row.name;
    }
  }
}

}  // namespace
}  // namespace zendra
