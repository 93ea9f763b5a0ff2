/*
 * Checks the packets that PacketWriter makes from outgoing messages, byte by byte and as files. A
 * packet is a fixed header, then the packed messages one after another, then a terminator, and the
 * tests walk it with a running offset in that order. One test builds its messages from fixed
 * values. Another takes a recorded packet apart and packs the pieces again, which must give the
 * same bytes. The rest write packets into temporary directories, to check how a free name is found
 * and what is left after a failure.
 */
#include "msgbase/packet_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "msgbase/pkt_format.h"
#include "tests/support/temp_dir.h"
#include "util/coding.h"

namespace zendra {
namespace {

// A message with a fixed date, 16 December 2026 07:08:09, and a text whose lines each end in a CR.
// The text begins with its kludges and has no AREA, SEEN-BY or PATH line, since the writer adds
// those itself.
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

// Reads a 16-bit number, low byte first. The offset is not checked here, so callers make sure that
// the bytes are there.
uint16_t Word(const std::string& bytes, size_t offset) { return DecodeLE16(&bytes[offset]); }

std::vector<std::string> DirectoryNames(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no particular order; sorting makes the names comparable with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PacketWriterTest, HeaderAndPackedMessagesFollowTheLayout) {
  // A point address, 2:5020/1.7, and a password longer than the header has room for. Both need
  // special treatment in the header, checked below.
  PacketWriter writer({2, 5020, 1, 7}, "SECRET-PASSWORD");
  writer.Add(Message("R50.STAT", "First"));
  writer.Add(Message("SU.STAT", "Second"));
  EXPECT_EQ(writer.count(), 2);
  MsgDateTime created = Message("", "").written;
  const std::string bytes = writer.Bytes(created);

  ASSERT_GT(bytes.size(), pkt::kHeaderSize);
  EXPECT_EQ(Word(bytes, pkt::kOrigNode), 1);
  // The packet goes from the own address to the same address, so node, net, zone and point are
  // equal on both sides.
  EXPECT_EQ(Word(bytes, pkt::kDestNode), 1);
  EXPECT_EQ(Word(bytes, pkt::kYear), 2026);
  EXPECT_EQ(Word(bytes, pkt::kMonth), 11);  // counted from 0
  EXPECT_EQ(Word(bytes, pkt::kDay), 16);
  EXPECT_EQ(Word(bytes, pkt::kHour), 7);
  EXPECT_EQ(Word(bytes, pkt::kSecond), 9);
  EXPECT_EQ(Word(bytes, pkt::kPacketType), 2);
  // For a point the origin net is 0xFFFF and the real net, 5020, moves to the auxiliary net.
  // Without a point the net stays in its place and the auxiliary net is 0, as the later tests
  // check.
  EXPECT_EQ(Word(bytes, pkt::kOrigNet), 0xFFFF);  // a point
  EXPECT_EQ(Word(bytes, pkt::kAuxNet), 5020);
  EXPECT_EQ(Word(bytes, pkt::kDestNet), 5020);
  // The field takes 8 characters, and the rest of the password is cut off.
  EXPECT_EQ(bytes.substr(pkt::kPassword, pkt::kPasswordSize), "SECRET-P");
  EXPECT_EQ(Word(bytes, pkt::kCapability), 1);
  // The copy has its two bytes the other way round: the capability word 1 is stored as 1, 0 and
  // its copy as 0, 1.
  EXPECT_EQ(static_cast<uint8_t>(bytes[pkt::kCapabilityCopy]), 0);
  EXPECT_EQ(static_cast<uint8_t>(bytes[pkt::kCapabilityCopy + 1]), 1);
  EXPECT_EQ(Word(bytes, pkt::kOrigZone), 2);
  EXPECT_EQ(Word(bytes, pkt::kDestZone), 2);
  EXPECT_EQ(Word(bytes, pkt::kQmailOrigZone), 2);
  EXPECT_EQ(Word(bytes, pkt::kOrigPoint), 7);
  EXPECT_EQ(Word(bytes, pkt::kDestPoint), 7);
  EXPECT_TRUE(bytes.ends_with(pkt::kTerminator));

  // From here pos moves over the packed messages, which must come in the order in which they were
  // added.
  size_t pos = pkt::kHeaderSize;
  for (const char* subject : {"First", "Second"}) {
    ASSERT_LT(pos + pkt::kMsgHeaderSize, bytes.size());
    EXPECT_EQ(Word(bytes, pos + pkt::kMsgType), 2);
    EXPECT_EQ(Word(bytes, pos + pkt::kMsgOrigNode), 1);
    EXPECT_EQ(Word(bytes, pos + pkt::kMsgOrigNet), 5020);
    pos += pkt::kMsgHeaderSize;
    // The date is 19 characters and a zero byte. The length 20 is passed because the zero would
    // otherwise not become part of the string.
    EXPECT_EQ(bytes.substr(pos, pkt::kMsgDateSize), std::string("16 Dec 26  07:08:09\0", 20));
    pos += pkt::kMsgDateSize;
    std::vector<std::string> texts;
    // Four texts of varying length follow, each ended by a zero byte: to, from, subject and the
    // message text.
    for (int i = 0; i < 4; ++i) {
      const size_t zero = bytes.find('\0', pos);
      texts.push_back(bytes.substr(pos, zero - pos));
      pos = zero + 1;
    }
    EXPECT_EQ(texts[0], "All");
    EXPECT_EQ(texts[1], "Zendra");
    EXPECT_EQ(texts[2], subject);
    const std::string area = std::string(subject) == "First" ? "R50.STAT" : "SU.STAT";
    // The writer puts the AREA line in front of the text and SEEN-BY and PATH behind it. Those two
    // name net and node only, 5020/1, without the point 7.
    EXPECT_EQ(texts[3], "AREA:" + area +
                            "\r\x01MSGID: 2:5020/1 0000abcd\r\x01PID: Zendra 0.3.4a\rReport line\r"
                            "--- Zendra 0.3.4a\r * Origin: Here (2:5020/1)\r"
                            "SEEN-BY: 5020/1\r\x01PATH: 5020/1\r");
  }
  // Behind the second message there is the terminator and nothing else.
  EXPECT_EQ(pos + pkt::kTerminator.size(), bytes.size());
}

// The packet of a post with postpkt and pktpassword SECRET on a husky system
// (2:5020/9999), as hpt found it in its inbound: the header is the one the
// writer makes for that address and password, and the messages packed again
// from what the packet holds give the packet byte for byte.
TEST(PacketWriterTest, RecordedPacketIsWhatTheWriterWrites) {
  const std::string recorded =
      test::ReadTestFile(ZENDRA_SOURCE_DIR "/tests/data/hpt/packets/zendra-own-address.pkt");
  ASSERT_GT(recorded.size(), pkt::kHeaderSize + pkt::kTerminator.size());
  MsgDateTime created;
  created.year = Word(recorded, pkt::kYear);
  // The header counts months from 0 and MsgDateTime from 1, so the 1 is added here and the writer
  // takes it off again.
  created.month = static_cast<uint16_t>(Word(recorded, pkt::kMonth) + 1);
  created.day = Word(recorded, pkt::kDay);
  created.hour = Word(recorded, pkt::kHour);
  created.min = Word(recorded, pkt::kMinute);
  created.sec = Word(recorded, pkt::kSecond);

  PacketWriter writer({2, 5020, 9999, 0}, "SECRET");
  size_t pos = pkt::kHeaderSize;
  // A packed message starts with the type word 2. Any other word, as at the terminator, ends the
  // walk.
  while (pos + 2 <= recorded.size() && Word(recorded, pos + pkt::kMsgType) == 2) {
    OutgoingMsg message;
    const std::string date = recorded.substr(pos + pkt::kMsgHeaderSize, pkt::kMsgDateSize);
    // The field has a fixed size; what stands behind its zero byte is not part of the date.
    message.written = ParseFtsDate(date.substr(0, date.find('\0')));
    pos += pkt::kMsgHeaderSize + pkt::kMsgDateSize;
    std::string fields[4];
    for (std::string& field : fields) {
      const size_t zero = recorded.find('\0', pos);
      // Without this check a cut file would give npos, and pos would wrap round to 0 and start
      // over at the header.
      ASSERT_NE(zero, std::string::npos);
      field = recorded.substr(pos, zero - pos);
      pos = zero + 1;
    }
    message.to = fields[0];
    message.from = fields[1];
    message.subject = fields[2];
    // AREA, the kludges, the text, then SEEN-BY and PATH, which the writer
    // adds.
    std::vector<std::string> lines;
    // Splits the text at its CRs. A last part without a CR is an error, since every line in a
    // packet text is ended by one.
    for (size_t start = 0; start < fields[3].size();) {
      const size_t end = fields[3].find('\r', start);
      ASSERT_NE(end, std::string::npos);
      lines.push_back(fields[3].substr(start, end - start));
      start = end + 1;
    }
    ASSERT_GE(lines.size(), 3u);
    ASSERT_TRUE(lines[0].starts_with("AREA:")) << lines[0];
    // Behind the five characters of "AREA:".
    message.area = lines[0].substr(5);
    // The two last lines are checked and then left out of message.text. Kept in, they would stand
    // twice in the packet, as the writer adds its own.
    EXPECT_EQ(lines[lines.size() - 2], "SEEN-BY: 5020/9999");
    EXPECT_EQ(lines.back(), "\x01PATH: 5020/9999");
    // The kludges and the text between AREA and SEEN-BY, each line ended by
    // a CR.
    for (size_t line = 1; line < lines.size() - 2; ++line) message.text += lines[line] + '\r';
    writer.Add(message);
  }
  EXPECT_EQ(writer.count(), 5);  // R50.SYSOP in three parts, SU.LINUX, RU.FIDO
  const std::string written = writer.Bytes(created);

  // From and to the own address, the password, type 2+.
  struct Field {
    const char* name;
    size_t offset;
    int value;
  };
  const Field fields[] = {
      {"origin zone", pkt::kOrigZone, 2},
      {"origin net", pkt::kOrigNet, 5020},
      {"origin node", pkt::kOrigNode, 9999},
      {"origin point", pkt::kOrigPoint, 0},
      {"destination zone", pkt::kDestZone, 2},
      {"destination net", pkt::kDestNet, 5020},
      {"destination node", pkt::kDestNode, 9999},
      {"destination point", pkt::kDestPoint, 0},
      {"qmail origin zone", pkt::kQmailOrigZone, 2},
      {"qmail destination zone", pkt::kQmailDestZone, 2},
      {"auxiliary net", pkt::kAuxNet, 0},
      {"packet type", pkt::kPacketType, 2},
      {"capability word", pkt::kCapability, pkt::kCapabilityType2Plus},
  };
  // Each field is compared with its expected value in both packets. This names the wrong field,
  // and it also catches a value that is wrong in both alike.
  for (const Field& field : fields) {
    EXPECT_EQ(Word(recorded, field.offset), field.value) << field.name;
    EXPECT_EQ(Word(written, field.offset), field.value) << field.name;
  }
  EXPECT_EQ(recorded.substr(pkt::kCapabilityCopy, 2), std::string("\0\1", 2));
  // A password shorter than 8 characters is filled up with zero bytes.
  EXPECT_EQ(recorded.substr(pkt::kPassword, pkt::kPasswordSize), std::string("SECRET\0\0", 8));
  EXPECT_EQ(written.substr(0, pkt::kHeaderSize), recorded.substr(0, pkt::kHeaderSize));
  EXPECT_EQ(pos + pkt::kTerminator.size(), recorded.size());
  EXPECT_TRUE(written == recorded);
}

TEST(PacketWriterTest, WritesAWholePacketUnderAFreeName) {
  test::TempDir dir;
  PacketWriter writer({2, 5020, 1, 0}, "");
  writer.Add(Message("R50.STAT", "One"));
  MsgDateTime created = Message("", "").written;
  // The name the writer would use first is taken already, by a file it must not touch.
  ASSERT_TRUE(test::WriteTestFile(dir.PathOf("0000abcd.pkt"), "someone else's"));
  std::string name;
  std::string error;
  // The number gives the name in eight hex digits: 0xabcd is 0000abcd.pkt. That one exists, so the
  // next number, 0000abce.pkt, is used and returned in name.
  ASSERT_TRUE(writer.WriteInto(dir.path(), 0xabcd, created, name, error)) << error;
  EXPECT_EQ(name, dir.PathOf("0000abce.pkt"));
  EXPECT_EQ(test::ReadTestFile(name), writer.Bytes(created));
  EXPECT_EQ(test::ReadTestFile(dir.PathOf("0000abcd.pkt")), "someone else's");
  // Exactly these two files: no temporary file may be left beside the finished packet.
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
  // Root may write into a directory whatever its permission bits say, so the read-only case proves
  // nothing there and is passed over.
  if (geteuid() != 0) {
    std::filesystem::create_directory(dir.PathOf("ro"));
    chmod(dir.PathOf("ro").c_str(), 0555);
    EXPECT_FALSE(writer.WriteInto(dir.PathOf("ro"), 1, MsgDateTime(), name, error));
    EXPECT_EQ(error, "the directory is not writable");
    EXPECT_TRUE(DirectoryNames(dir.PathOf("ro")).empty());
    // The write permission is given back before the temporary directory is cleaned up.
    chmod(dir.PathOf("ro").c_str(), 0755);
  }
}

}  // namespace
}  // namespace zendra
