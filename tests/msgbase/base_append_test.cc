/*
 * Checks AppendEchoMessage by posting into message bases on disk and then judging the files it
 * leaves. A base is named by a string whose first character picks the format and whose remainder
 * is the path. Message() builds the post, AppendEchoMessage stores it, and the result is judged in
 * up to three ways: read back through MsgBase by ReadAll(), passed to a format checker that
 * returns an empty string for a sound base, or compared byte by byte with the stored files. The
 * failure tests also compare the error text and confirm that existing files keep their bytes.
 * Tests share no state, since the bases live in temporary directories made for the test, or for a
 * single row of it.
 */
#include "msgbase/base_append.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "msgbase/jam_format.h"
#include "msgbase/msg_base.h"
#include "msgbase/msg_stream.h"
#include "tests/support/base_check.h"
#include "tests/support/privileges.h"
#include "tests/support/temp_dir.h"
#include "util/coding.h"
#include "util/file_system.h"

namespace zendra {
namespace {

// Only the subject varies, and it is repeated in the body, so two calls with the same subject give
// equal posts. Tests rely on this to rebuild the expected message instead of keeping the one they
// sent. The fixed date makes the stored timestamps predictable.
OutgoingMsg Message(const std::string& subject) {
  OutgoingMsg message;
  message.area = "R50.STAT";
  message.from = "Zendra";
  message.to = "All";
  message.subject = subject;
  message.orig = {2, 5020, 1, 0};
  message.written.year = 2026;
  message.written.month = 12;
  message.written.day = 16;
  message.written.hour = 7;
  message.written.min = 8;
  message.written.sec = 10;
  // Lines end in a bare \r, and control lines start with byte 0x01. The literal is split before
  // CHRS because a hex escape takes in all the hex digits after it: unsplit, the C would be read
  // as part of the escape.
  message.text =
      "\x01MSGID: 2:5020/1 6760a0fe\r\x01PID: Zendra 0.3.4a\r\x01TZUTC: 0300\r\x01"
      "CHRS: CP866 2\rStatistics of " +
      subject + "\r\r--- Zendra 0.3.4a\r * Origin: Zendra Station (2:5020/1)\r";
  return message;
}

// One message as the reader returns it, copied out so that it can be compared after the base is
// closed.
struct ReadBack {
  int32_t number;
  std::string from, to, subject;
  MsgDateTime written, arrived;
  FidoAddress origin;
  bool local, sent;
  std::vector<std::string> lines;
};

// A base that does not open records a test failure and yields an empty list, so callers compare
// the size before they index into the result.
std::vector<ReadBack> ReadAll(const std::string& base_id) {
  std::vector<ReadBack> messages;
  std::unique_ptr<MsgBase> base;
  EXPECT_TRUE(OpenMsgBase(base_id, base)) << base_id;
  if (!base) return messages;
  for (base->Seek(0); base->HasCurrent(); base->SeekNext()) {
    EXPECT_TRUE(base->OpenMsg());
    ReadBack read;
    read.number = base->GetCurrent();
    read.from = base->GetFrom();
    read.to = base->GetTo();
    read.subject = base->GetSubject();
    base->GetWritten(read.written);
    base->GetArrived(read.arrived);
    base->GetFromAddress(read.origin);
    read.local = base->TestAttr(kAttrLocal);
    read.sent = base->TestAttr(kAttrSent);
    // Reading starts from the top of the text, so the control lines are collected along with the
    // body.
    base->SetTextPos(0);
    while (!base->EndOfText()) {
      std::string line;
      base->ReadLine(line);
      read.lines.push_back(line);
    }
    base->CloseMsg();
    messages.push_back(read);
  }
  CloseMsgBase(base);
  return messages;
}

class BaseAppendTest : public testing::TestWithParam<char> {
 protected:
  // The parameter is a char added in front of a string, so 'S' gives "S" followed by the path.
  // Check() needs the same path without that letter.
  std::string BaseId() const { return GetParam() + dir_.PathOf("base/r50stat"); }
  // Returns an empty string when the base is sound, otherwise a description of the problem, which
  // the failed comparison then prints.
  std::string Check() const {
    const std::string path = dir_.PathOf("base/r50stat");
    switch (GetParam()) {
      case 'S':
        return test::CheckSquishBase(path);
      case 'J':
        return test::CheckJamBase(path);
      default:
        return test::CheckFidoArea(path);
    }
  }
  test::TempDir dir_;
};

// A new base is created; three posts read back whole, in order, with every
// field, and the base stays sound after each.
TEST_P(BaseAppendTest, PostsReadBackWithEveryField) {
  std::vector<int32_t> numbers;
  for (const char* subject : {"week 1", "week 2", "week 3"}) {
    int32_t number = 0;
    std::string error;
    ASSERT_TRUE(AppendEchoMessage(BaseId(), Message(subject), number, error)) << error;
    numbers.push_back(number);
    // Checked inside the loop, so that a post which damages the base is named by its subject
    // rather than found only after the third.
    EXPECT_EQ(Check(), "") << subject;
  }
  const std::vector<ReadBack> read = ReadAll(BaseId());
  ASSERT_EQ(read.size(), 3u);
  for (size_t i = 0; i < read.size(); ++i) {
    const OutgoingMsg posted = Message("week " + std::to_string(i + 1));
    EXPECT_EQ(read[i].number, numbers[i]);
    EXPECT_EQ(read[i].from, posted.from);
    EXPECT_EQ(read[i].to, posted.to);
    EXPECT_EQ(read[i].subject, posted.subject);
    EXPECT_EQ(read[i].written, posted.written);
    // The arrival time is expected to equal the written time of the post, not the moment the test
    // runs.
    EXPECT_EQ(read[i].arrived, posted.written);
    EXPECT_EQ(read[i].origin, posted.orig);
    EXPECT_TRUE(read[i].local);
    EXPECT_FALSE(read[i].sent);
    std::string text;
    // ReadLine drops the line end, so it is put back before comparing. The match covers control
    // lines, empty lines and the closing origin line.
    for (const std::string& line : read[i].lines) text += line + "\r";
    EXPECT_EQ(text, posted.text);
  }
  // Only the rising order is common to the formats: the first post is number 2 in a new *.MSG area
  // but 1 in a new JAM base.
  EXPECT_LT(numbers[0], numbers[1]);
  EXPECT_LT(numbers[1], numbers[2]);
}

INSTANTIATE_TEST_SUITE_P(Formats, BaseAppendTest, testing::Values('F', 'S', 'J'),
                         [](const testing::TestParamInfo<char>& info) {
                           // These names become part of the test names, which may hold only
                           // letters, digits and underscores.
                           return std::string(info.param == 'F'   ? "FidoMsg"
                                              : info.param == 'S' ? "Squish"
                                                                  : "Jam");
                         });

TEST(BaseAppendFidoTest, NeverNumbersOneAndFollowsTheHighest) {
  test::TempDir dir;
  struct Case {
    std::vector<std::string> existing;
    int32_t number;
  };
  // Numbers follow the highest file present, with 2 as the lowest result. An empty area and one
  // holding only 1.msg both give 2, while 1.msg with 7.MSG gives 8: the gap is not filled, and the
  // upper-case extension counts too.
  const Case cases[] = {{{}, 2}, {{"1.msg"}, 2}, {{"1.msg", "7.MSG"}, 8}, {{"3.msg"}, 4}};
  int area = 0;
  for (const Case& row : cases) {
    // A directory of its own for each row, so that files from one case cannot raise the number in
    // the next.
    const std::string path = dir.PathOf("area" + std::to_string(area++));
    std::filesystem::create_directories(path);
    for (const std::string& name : row.existing) {
      ASSERT_TRUE(test::WriteTestFile(path + "/" + name, std::string(200, 'x')));
    }
    int32_t number = 0;
    std::string error;
    ASSERT_TRUE(AppendEchoMessage("F" + path, Message("x"), number, error)) << error;
    EXPECT_EQ(number, row.number) << path;
    EXPECT_TRUE(test::TestFileExists(path + "/" + std::to_string(row.number) + ".msg"));
    EXPECT_EQ(test::CheckFidoArea(path), "");
  }
}

// The JAM post as stored, against the JAM layout.
TEST(BaseAppendJamTest, HeaderSubfieldsAndIndexFollowTheLayout) {
  test::TempDir dir;
  int32_t number = 0;
  std::string error;
  const OutgoingMsg posted = Message("week 1");
  ASSERT_TRUE(AppendEchoMessage("J" + dir.PathOf("r50"), posted, number, error)) << error;
  EXPECT_EQ(number, 1);
  // The lastread file belongs to readers: a post makes none.
  std::vector<std::string> files = ListDirectory(dir.path(), "*");
  // Directory order is not specified, so the names are sorted before the comparison.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"r50.jdt", "r50.jdx", "r50.jhr"}));
  const std::string header = test::ReadTestFile(dir.PathOf("r50.jhr"));
  const std::string index = test::ReadTestFile(dir.PathOf("r50.jdx"));
  const std::string text = test::ReadTestFile(dir.PathOf("r50.jdt"));
  // One post means exactly one index record, which is why the reads below can start at the
  // beginning of the index.
  ASSERT_EQ(index.size(), jam::kIndexRecordSize);
  EXPECT_EQ(DecodeLE32(&index[jam::kIndexToCrc]), jam::JamCrc("All"));
  const uint32_t offset = DecodeLE32(&index[jam::kIndexHdrOffset]);
  // The first message header comes straight after the fixed block at the start of the .jhr file.
  ASSERT_EQ(offset, jam::kBlockSize);
  const char* m = header.data() + offset;
  EXPECT_EQ(DecodeLE32(m + jam::kMsgNumber), 1u);
  const uint32_t attr = DecodeLE32(m + jam::kMsgAttribute);
  EXPECT_EQ(attr, jam::kAttrLocal | jam::kAttrTypeEcho);
  EXPECT_EQ(DecodeLE32(m + jam::kMsgDateWritten), DateTimeToUnix(posted.written));
  EXPECT_EQ(DecodeLE32(m + jam::kMsgDateProcessed), DateTimeToUnix(posted.written));
  // The checksum covers the value of the MSGID line alone, without the 0x01 byte or the "MSGID: "
  // label.
  EXPECT_EQ(DecodeLE32(m + jam::kMsgIdCrc), jam::JamCrc("2:5020/1 6760a0fe"));
  EXPECT_EQ(DecodeLE32(&header[jam::kBlockActiveMsgs]), 1u);
  std::vector<std::pair<uint16_t, std::string>> subfields;
  const uint32_t length = DecodeLE32(m + jam::kMsgSubfieldLen);
  // The header file must end right after the subfields. This also keeps the walk below from
  // starting on a length that runs past the data.
  ASSERT_EQ(header.size(), offset + jam::kMsgHeaderSize + length);
  for (size_t pos = jam::kMsgHeaderSize; pos < jam::kMsgHeaderSize + length;) {
    const uint16_t id = DecodeLE16(m + pos + jam::kSubfieldId);
    const uint32_t size = DecodeLE32(m + pos + jam::kSubfieldDataLen);
    subfields.emplace_back(id, std::string(m + pos + jam::kSubfieldHeaderSize, size));
    // Each step passes the subfield header and its data, so the "All" entry advances by the header
    // size plus 3.
    pos += jam::kSubfieldHeaderSize + size;
  }
  // The order matters here, as the lists are compared whole. MSGID and PID have subfield types of
  // their own and lose their labels, while TZUTC and CHRS share the general kludge type and keep
  // theirs.
  const std::vector<std::pair<uint16_t, std::string>> expected = {
      {jam::kSenderName, "Zendra"},
      {jam::kOrigAddress, "2:5020/1"},
      {jam::kReceiverName, "All"},
      {jam::kSubject, "week 1"},
      {jam::kMsgId, "2:5020/1 6760a0fe"},
      {jam::kPid, "Zendra 0.3.4a"},
      {jam::kFtsKludge, "TZUTC: 0300"},
      {jam::kFtsKludge, "CHRS: CP866 2"},
  };
  EXPECT_EQ(subfields, expected);
  EXPECT_EQ(DecodeLE32(m + jam::kMsgTextOffset), 0u);
  EXPECT_EQ(DecodeLE32(m + jam::kMsgTextLen), text.size());
  // The control lines have moved to the subfields, so the stored text begins at the first visible
  // line.
  EXPECT_EQ(text,
            "Statistics of week 1\r\r--- Zendra 0.3.4a\r * Origin: Zendra Station (2:5020/1)\r");
}

// A base another process holds write-locked is waited for, then given up;
// the base is as it was.
TEST(BaseAppendLockTest, ALockedBaseIsWaitedForThenLeftAlone) {
  test::TempDir dir;
  int32_t number = 0;
  std::string error;
  ASSERT_TRUE(AppendEchoMessage("S" + dir.PathOf("r50"), Message("first"), number, error)) << error;
  const std::string before = test::ReadTestFile(dir.PathOf("r50.sqd"));
  // The pipe makes the parent wait until the child has tried to open the base. Without it the post
  // could run before the lock is taken.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<File> held = DiskFileSystem().Open(
        dir.PathOf("r50.sqd"), FileAccess::kReadWrite, FileSharing::kExclusive);
    char c = held != nullptr ? '1' : '0';
    // The child leaves through _exit, so it does not run the exit handlers or flush the stdio
    // buffers it inherited from the test process.
    if (write(ready[1], &c, 1) != 1) _exit(1);
    sleep(3);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, '1');
  // The wait limit of 1 runs out while the child still sleeps with the file open, so this post
  // must fail. The limit of 10 in the later call outlasts what is left of the sleep.
  EXPECT_FALSE(AppendEchoMessage("S" + dir.PathOf("r50"), Message("second"), number, error, 1));
  EXPECT_EQ(error, "the base stays locked");
  EXPECT_EQ(test::ReadTestFile(dir.PathOf("r50.sqd")), before);
  // Released within the wait, the post goes through.
  EXPECT_TRUE(AppendEchoMessage("S" + dir.PathOf("r50"), Message("third"), number, error, 10))
      << error;
  int status = 0;
  // Reaps the child, so no zombie process stays behind.
  waitpid(child, &status, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(test::CheckSquishBase(dir.PathOf("r50")), "");
  // "first" and "third" are present. A count of 3 would mean the refused "second" had been stored
  // after all.
  EXPECT_EQ(ReadAll("S" + dir.PathOf("r50")).size(), 2u);
}

TEST(BaseAppendFailureTest, BasesThatCannotBeMade) {
  test::TempDir dir;
  // A regular file stands where the paths below need a directory, so creating anything beneath it
  // fails even for root.
  ASSERT_TRUE(test::WriteTestFile(dir.PathOf("file"), "not a directory"));
  struct Case {
    std::string base_id;
    std::string error;
  };
  const Case cases[] = {
      {"F" + dir.PathOf("file/area"), "the directory cannot be created"},
      {"S" + dir.PathOf("file/r50"), "the base cannot be created"},
      {"J" + dir.PathOf("file/r50"), "the base cannot be created"},
      {"H" + dir.PathOf("hudson"), "the area has no message base this program can write"},
      {"F", "the area has no message base this program can write"},
      // A newsgroup of a news spool is read, never written.
      {"N" + dir.PathOf("spool/fido7/su/linux"),
       "the area has no message base this program can write"},
  };
  for (const Case& row : cases) {
    int32_t number = 0;
    std::string error;
    EXPECT_FALSE(AppendEchoMessage(row.base_id, Message("x"), number, error)) << row.base_id;
    EXPECT_EQ(error, row.error) << row.base_id;
  }
  // The failed attempts must not have replaced or changed the file that stood in their way.
  EXPECT_EQ(test::ReadTestFile(dir.PathOf("file")), "not a directory");
}

// A base that is there but not whole is named by what is wrong with it,
// and left as it was.
TEST(BaseAppendFailureTest, DamagedBasesNameWhatIsWrong) {
  struct Case {
    char type;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    std::string error;
  };
  // The explicit length of 4 keeps the NUL in the signature, which a plain literal conversion
  // would cut off. The result is exactly one block long, so rows using it whole fail only for the
  // missing companion file.
  const std::string jam_block = std::string("JAM\0", 4) + std::string(jam::kBlockSize - 4, '\0');
  const Case cases[] = {
      {'J', {{"r50.jhr", jam_block}, {"r50.jdt", ""}}, "no .jdx file"},
      {'J', {{"r50.jhr", jam_block}, {"r50.jdx", ""}}, "no .jdt file"},
      {'J', {{"r50.jhr", "JAM"}, {"r50.jdx", ""}, {"r50.jdt", ""}}, "header damaged"},
      {'J', {{"r50.jhr", "XXXX" + jam_block.substr(4)}, {"r50.jdx", ""}, {"r50.jdt", ""}},
       "header damaged"},
      {'S', {{"r50.sqd", std::string(256, '\0')}}, "no .sqi file"},
      {'S', {{"r50.sqd", "short"}, {"r50.sqi", ""}}, "the .sqd file cannot be opened or is too short"},
      // A base header whose length is not Squish's.
      {'S', {{"r50.sqd", "XX" + std::string(254, '\0')}, {"r50.sqi", ""}}, "header damaged"},
  };
  for (const Case& row : cases) {
    // All rows use the name r50, so each gets a fresh directory. Otherwise a file left by one row
    // could supply what the next one lacks.
    test::TempDir dir;
    for (const auto& [name, bytes] : row.files) {
      ASSERT_TRUE(test::WriteTestFile(dir.PathOf(name), bytes));
    }
    int32_t number = 0;
    std::string error;
    EXPECT_FALSE(AppendEchoMessage(row.type + dir.PathOf("r50"), Message("x"), number, error))
        << row.error;
    EXPECT_EQ(error, row.error);
    for (const auto& [name, bytes] : row.files) {
      EXPECT_EQ(test::ReadTestFile(dir.PathOf(name)), bytes) << row.error;
    }
    // An equal count shows that the missing file was not created and no temporary file was left
    // behind.
    EXPECT_EQ(ListDirectory(dir.path(), "*").size(), row.files.size()) << row.error;
  }
}

// A link planted under any temporary name of a *.MSG area, the one of
// earlier versions too, is never written through: the post goes into a new
// file of its own, and what the link points to stays as it was.
TEST(BaseAppendFidoTest, PlantedLinksAreNeverWrittenThrough) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.PathOf("area"));
  ASSERT_TRUE(test::WriteTestFile(dir.PathOf("victim"), "keep me"));
  // Both links lead to the same file, so a write through either one would show as a change in
  // "victim".
  for (const char* name : {".zendra-post.tmp", ".zendra-000000000000.msg.tmp"}) {
    ASSERT_EQ(symlink(dir.PathOf("victim").c_str(), dir.PathOf(std::string("area/") + name).c_str()),
              0);
  }
  int32_t number = 0;
  std::string error;
  ASSERT_TRUE(AppendEchoMessage("F" + dir.PathOf("area"), Message("week 1"), number, error)) << error;
  // The planted names do not count as messages, so the area is numbered as an empty one.
  EXPECT_EQ(number, 2);
  EXPECT_EQ(test::ReadTestFile(dir.PathOf("victim")), "keep me");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.PathOf("area/.zendra-post.tmp")));
  // The message must be a file of its own: a planted link renamed into place would still be a link
  // here.
  EXPECT_FALSE(std::filesystem::is_symlink(dir.PathOf("area/2.msg")));
  const std::vector<ReadBack> posted = ReadAll("F" + dir.PathOf("area"));
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].subject, "week 1");
}

// A store killed before the header block was written leaves the block one
// message short; the next post makes it agree with the index again.
TEST(BaseAppendJamTest, NextPostRepairsAHeaderLeftShort) {
  test::TempDir dir;
  const std::string base_id = "J" + dir.PathOf("r50");
  int32_t number = 0;
  std::string error;
  for (const char* subject : {"week 1", "week 2"}) {
    ASSERT_TRUE(AppendEchoMessage(base_id, Message(subject), number, error)) << error;
  }
  // The block as such a kill leaves it: the count one short.
  std::string header = test::ReadTestFile(dir.PathOf("r50.jhr"));
  // Taken after two posts. The third must raise it by exactly one, even though that post also
  // corrects the count.
  const uint32_t counter = DecodeLE32(&header[jam::kBlockModCounter]);
  EncodeLE32(&header[jam::kBlockActiveMsgs], 1);
  ASSERT_TRUE(test::WriteTestFile(dir.PathOf("r50.jhr"), header));
  // Confirms that the edit produced the intended damage, so the clean check after the next post
  // proves a repair.
  ASSERT_EQ(test::CheckJamBase(dir.PathOf("r50")), "active count is wrong: 1 stored, 2 in the index");
  ASSERT_TRUE(AppendEchoMessage(base_id, Message("week 3"), number, error)) << error;
  EXPECT_EQ(test::CheckJamBase(dir.PathOf("r50")), "");
  header = test::ReadTestFile(dir.PathOf("r50.jhr"));
  // Adding one to the stored count would give 1 + 1 = 2. The expected 3 requires the count to
  // agree with the index, which holds two earlier messages and the new one.
  EXPECT_EQ(DecodeLE32(&header[jam::kBlockActiveMsgs]), 3u);
  EXPECT_EQ(DecodeLE32(&header[jam::kBlockModCounter]), counter + 1);
  EXPECT_EQ(ReadAll(base_id).size(), 3u);
}

// A base the runner may not write is named as such at once, not waited for
// as if it were locked.
TEST(BaseAppendFailureTest, ReadOnlyBasesAreNamedAtOnce) {
  test::TempDir dir;
  // The child started below gives up root, so the directory is opened to other users. That way
  // only the modes set on the entries inside can refuse the post.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  for (const char* base_id : {"Sr50", "Jstat"}) {
    int32_t number = 0;
    std::string error;
    // The first letter is the format and the rest is the file name: "Sr50" becomes 'S' followed by
    // the path of r50.
    ASSERT_TRUE(AppendEchoMessage(base_id[0] + dir.PathOf(base_id + 1), Message("x"), number, error))
        << error;
  }
  std::filesystem::create_directories(dir.PathOf("area"));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    // Directories keep their execute bit so they can still be entered, and only creating files in
    // them is refused.
    ASSERT_EQ(chmod(entry.path().c_str(), entry.is_directory() ? 0555 : 0444), 0);
  }
  // Root may write any file: the posts run in a child without root rights.
  EXPECT_EXIT(
      {
        if (!test::DropRootForTest()) std::exit(2);
        for (const char* base_id : {"Sr50", "Jstat", "Farea"}) {
          int32_t number = 0;
          std::string error;
          // The wait limit of 5 leaves room to treat the refusal as a lock, which would give a
          // different error text and fail the comparison below.
          if (AppendEchoMessage(base_id[0] + dir.PathOf(base_id + 1), Message("y"), number, error,
                                5)) {
            std::exit(3);
          }
          const std::string expected =
              base_id[0] == 'F' ? "the area is not writable" : "the base is not writable";
          // Exit codes tell the failures apart, since the child cannot report through the parent's
          // assertions: 2 means root was not dropped, 3 that a post was accepted, and 4 that the
          // error text was wrong, with the text printed to stderr.
          if (error != expected) {
            std::fprintf(stderr, "%s: %s", base_id, error.c_str());
            std::exit(4);
          }
        }
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zendra
