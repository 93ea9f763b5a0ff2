#include "msgbase/packet_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "msgbase/pkt_format.h"
#include "tests/support/temp_dir.h"
#include "util/coding.h"

namespace zendra {
namespace {

OutgoingMsg Message(const std::string& area, const std::string& subject) {
  OutgoingMsg message;
  message.area = area;
  message.from = "Zendra";
  message.to = "All";
  message.subject = subject;
  message.orig = {2, 5020, 1, 0};
  message.written.year = 2026;
  message.written.month = 12;
  message.written.day = 16;
  message.written.hour = 7;
  message.written.min = 8;
  message.written.sec = 9;
  message.text =
      "\x01MSGID: 2:5020/1 0000abcd\r\x01PID: Zendra 0.3.4a\r"
      "Report line\r--- Zendra 0.3.4a\r * Origin: Here (2:5020/1)\r";
  return message;
}

uint16_t Word(const std::string& bytes, size_t offset) { return DecodeLE16(&bytes[offset]); }

std::vector<std::string> DirectoryNames(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PacketWriterTest, HeaderAndPackedMessagesFollowTheLayout) {
  PacketWriter writer({2, 5020, 1, 7}, "SECRET-PASSWORD");
  writer.Add(Message("R50.STAT", "First"));
  writer.Add(Message("SU.STAT", "Second"));
  EXPECT_EQ(writer.count(), 2);
  MsgDateTime created = Message("", "").written;
  const std::string bytes = writer.Bytes(created);

  ASSERT_GT(bytes.size(), pkt::kHeaderSize);
  EXPECT_EQ(Word(bytes, pkt::kOrigNode), 1);
  EXPECT_EQ(Word(bytes, pkt::kDestNode), 1);
  EXPECT_EQ(Word(bytes, pkt::kYear), 2026);
  EXPECT_EQ(Word(bytes, pkt::kMonth), 11);  // counted from 0
  EXPECT_EQ(Word(bytes, pkt::kDay), 16);
  EXPECT_EQ(Word(bytes, pkt::kHour), 7);
  EXPECT_EQ(Word(bytes, pkt::kSecond), 9);
  EXPECT_EQ(Word(bytes, pkt::kPacketType), 2);
  EXPECT_EQ(Word(bytes, pkt::kOrigNet), 0xFFFF);  // a point
  EXPECT_EQ(Word(bytes, pkt::kAuxNet), 5020);
  EXPECT_EQ(Word(bytes, pkt::kDestNet), 5020);
  EXPECT_EQ(bytes.substr(pkt::kPassword, pkt::kPasswordSize), "SECRET-P");
  EXPECT_EQ(Word(bytes, pkt::kCapability), 1);
  EXPECT_EQ(static_cast<uint8_t>(bytes[pkt::kCapabilityCopy]), 0);
  EXPECT_EQ(static_cast<uint8_t>(bytes[pkt::kCapabilityCopy + 1]), 1);
  EXPECT_EQ(Word(bytes, pkt::kOrigZone), 2);
  EXPECT_EQ(Word(bytes, pkt::kDestZone), 2);
  EXPECT_EQ(Word(bytes, pkt::kQmailOrigZone), 2);
  EXPECT_EQ(Word(bytes, pkt::kOrigPoint), 7);
  EXPECT_EQ(Word(bytes, pkt::kDestPoint), 7);
  EXPECT_TRUE(bytes.ends_with(pkt::kTerminator));

  size_t pos = pkt::kHeaderSize;
  for (const char* subject : {"First", "Second"}) {
    ASSERT_LT(pos + pkt::kMsgHeaderSize, bytes.size());
    EXPECT_EQ(Word(bytes, pos + pkt::kMsgType), 2);
    EXPECT_EQ(Word(bytes, pos + pkt::kMsgOrigNode), 1);
    EXPECT_EQ(Word(bytes, pos + pkt::kMsgOrigNet), 5020);
    pos += pkt::kMsgHeaderSize;
    EXPECT_EQ(bytes.substr(pos, pkt::kMsgDateSize), std::string("16 Dec 26  07:08:09\0", 20));
    pos += pkt::kMsgDateSize;
    std::vector<std::string> texts;
    for (int i = 0; i < 4; ++i) {
      const size_t zero = bytes.find('\0', pos);
      texts.push_back(bytes.substr(pos, zero - pos));
      pos = zero + 1;
    }
    EXPECT_EQ(texts[0], "All");
    EXPECT_EQ(texts[1], "Zendra");
    EXPECT_EQ(texts[2], subject);
    const std::string area = std::string(subject) == "First" ? "R50.STAT" : "SU.STAT";
    EXPECT_EQ(texts[3], "AREA:" + area +
                            "\r\x01MSGID: 2:5020/1 0000abcd\r\x01PID: Zendra 0.3.4a\rReport line\r"
                            "--- Zendra 0.3.4a\r * Origin: Here (2:5020/1)\r"
                            "SEEN-BY: 5020/1\r\x01PATH: 5020/1\r");
  }
  EXPECT_EQ(pos + pkt::kTerminator.size(), bytes.size());
}

TEST(PacketWriterTest, WritesAWholePacketUnderAFreeName) {
  test::TempDir dir;
  PacketWriter writer({2, 5020, 1, 0}, "");
  writer.Add(Message("R50.STAT", "One"));
  MsgDateTime created = Message("", "").written;
  ASSERT_TRUE(test::WriteTestFile(dir.PathOf("0000abcd.pkt"), "someone else's"));
  std::string name;
  std::string error;
  ASSERT_TRUE(writer.WriteInto(dir.path(), 0xabcd, created, name, error)) << error;
  EXPECT_EQ(name, dir.PathOf("0000abce.pkt"));
  EXPECT_EQ(test::ReadTestFile(name), writer.Bytes(created));
  EXPECT_EQ(test::ReadTestFile(dir.PathOf("0000abcd.pkt")), "someone else's");
  EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"0000abcd.pkt", "0000abce.pkt"}));
  EXPECT_EQ(Word(writer.Bytes(created), pkt::kOrigNet), 5020);
  EXPECT_EQ(Word(writer.Bytes(created), pkt::kAuxNet), 0);
}

TEST(PacketWriterTest, AnUnusableDirectoryLeavesNothing) {
  test::TempDir dir;
  PacketWriter writer({2, 5020, 1, 0}, "");
  writer.Add(Message("R50.STAT", "One"));
  std::string name;
  std::string error;
  EXPECT_FALSE(writer.WriteInto(dir.PathOf("missing"), 1, MsgDateTime(), name, error));
  EXPECT_EQ(error, "the directory does not exist");
  if (geteuid() != 0) {
    std::filesystem::create_directory(dir.PathOf("ro"));
    chmod(dir.PathOf("ro").c_str(), 0555);
    EXPECT_FALSE(writer.WriteInto(dir.PathOf("ro"), 1, MsgDateTime(), name, error));
    EXPECT_EQ(error, "the directory is not writable");
    EXPECT_TRUE(DirectoryNames(dir.PathOf("ro")).empty());
    chmod(dir.PathOf("ro").c_str(), 0755);
  }
}

}  // namespace
}  // namespace zendra
