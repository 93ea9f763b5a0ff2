// The bases the husky tosser hpt left after tossing one packet
// (tests/data/hpt/): a Squish base without .sql, a JAM base without .jlr, a
// *.MSG area without 2.msg and its bad-message area, with the list of the
// messages tossed (incoming.json). Each is read with the right count for
// every sender, takes a post that reads back whole, and the JAM base still
// has no lastread file behind it.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "msgbase/base_append.h"
#include "msgbase/msg_base.h"
#include "msgbase/msg_stream.h"
#include "tests/support/base_check.h"
#include "tests/support/temp_dir.h"
#include "util/file_system.h"

namespace zendra {
namespace {

const std::string kData = ZENDRA_SOURCE_DIR "/tests/data/hpt/";

// The string values of `key` in the list, in order ("key": "value").
std::vector<std::string> JsonValues(const std::string& json, const std::string& key) {
  std::vector<std::string> values;
  const std::string marker = "\"" + key + "\": \"";
  for (size_t pos = json.find(marker); pos != std::string::npos; pos = json.find(marker, pos)) {
    pos += marker.size();
    const size_t end = json.find('"', pos);
    values.push_back(json.substr(pos, end - pos));
  }
  return values;
}

std::string Utf8ToCp866(const std::string& text) {
  iconv_t cd = iconv_open("CP866", "UTF-8");
  std::string out(text.size(), '\0');
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* to = out.data();
  size_t out_left = out.size();
  iconv(cd, &in, &in_left, &to, &out_left);
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

struct HptArea {
  std::string tag;      // the area of the messages in incoming.json
  std::string base_id;  // relative to the bases' directory
};

const HptArea kAreas[] = {
    {"R50.SYSOP", "Sr50.sysop"},
    {"SU.LINUX", "Jsu.linux"},
    {"RU.FIDO", "Fru.fido"},
    {"NO.SUCH.AREA", "Sbad"},  // hpt's bad area
};

using SenderCounts = std::map<std::pair<std::string, std::string>, int>;  // area, from

// The messages tossed, by area and sender, the names in the bases' code page.
SenderCounts Tossed() {
  const std::string json = test::ReadTestFile(kData + "incoming.json");
  const std::vector<std::string> areas = JsonValues(json, "area");
  const std::vector<std::string> senders = JsonValues(json, "from");
  EXPECT_EQ(areas.size(), 22u);
  EXPECT_EQ(senders.size(), areas.size());
  SenderCounts counts;
  for (size_t i = 0; i < areas.size() && i < senders.size(); ++i) {
    if (areas[i].starts_with("SU.PASS")) continue;  // passthrough: no base
    ++counts[{areas[i], Utf8ToCp866(senders[i])}];
  }
  return counts;
}

SenderCounts Read(const std::string& directory) {
  SenderCounts counts;
  for (const HptArea& area : kAreas) {
    std::unique_ptr<MsgBase> base;
    MsgError error = MsgError::kNone;
    EXPECT_TRUE(OpenMsgBase(area.base_id.front() + directory + area.base_id.substr(1), base,
                            BaseAccess::kReadOnly, &error))
        << area.tag << " " << error;
    if (!base) continue;
    for (base->Seek(0); base->HasCurrent(); base->SeekNext()) {
      EXPECT_TRUE(base->OpenMsg()) << area.tag;
      ++counts[{area.tag, base->GetFrom()}];
      base->CloseMsg();
    }
    CloseMsgBase(base);
  }
  return counts;
}

OutgoingMsg Post(const std::string& area) {
  OutgoingMsg message;
  message.area = area;
  message.from = "Zendra";
  message.to = "All";
  message.subject = "Statistics of " + area;
  message.orig = {2, 5020, 9999, 0};
  message.written = {6, 30, 0, 0, 18, 12, 2026};
  message.text =
      "\x01MSGID: 2:5020/9999 6760a0fe\r\x01PID: Zendra\r\x01"
      "CHRS: CP866 2\r"
      "\xC2\xE5\xF1\xFC \xEC\xE5\xF1\xFF\xF6\r\r--- Zendra\r"
      " * Origin: Station #1 of Moscow (2:5020/9999)\r";
  return message;
}

TEST(HptBasesTest, ReadWithEveryMessageAndTakePosts) {
  test::TempDir dir;
  std::filesystem::copy(kData + "bases", dir.PathOf("bases"),
                        std::filesystem::copy_options::recursive);
  const std::string bases = dir.PathOf("bases") + "/";
  SenderCounts expected = Tossed();
  EXPECT_EQ(Read(bases), expected);

  for (const HptArea& area : kAreas) {
    const std::string base_id = area.base_id.front() + bases + area.base_id.substr(1);
    const OutgoingMsg posted = Post(area.tag);
    int32_t number = 0;
    std::string error;
    ASSERT_TRUE(AppendEchoMessage(base_id, posted, number, error)) << area.tag << ": " << error;
    ++expected[{area.tag, "Zendra"}];
    // The post reads back whole, as the last message of the base.
    std::unique_ptr<MsgBase> base;
    ASSERT_TRUE(OpenMsgBase(base_id, base)) << area.tag;
    base->Seek(number);
    ASSERT_TRUE(base->OpenMsg()) << area.tag;
    EXPECT_EQ(base->GetSubject(), posted.subject);
    EXPECT_EQ(base->GetTo(), "All");
    std::vector<std::string> lines;
    base->SetTextPos(0);
    while (!base->EndOfText()) {
      std::string line;
      base->ReadLine(line);
      lines.push_back(line);
    }
    std::string read;
    for (const std::string& line : lines) read += line + "\r";
    EXPECT_EQ(read, posted.text) << area.tag;
    base->CloseMsg();
    base->SeekNext();
    EXPECT_FALSE(base->HasCurrent()) << area.tag;
    CloseMsgBase(base);
  }
  EXPECT_EQ(Read(bases), expected);
  EXPECT_EQ(test::CheckSquishBase(bases + "r50.sysop"), "");
  EXPECT_EQ(test::CheckJamBase(bases + "su.linux"), "");
  EXPECT_EQ(test::CheckFidoArea(bases + "ru.fido"), "");
  // No file appeared but the new message of the *.MSG area.
  std::vector<std::string> files = ListDirectory(bases, "*");
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"bad.sqd", "bad.sqi", "r50.sysop.sqd", "r50.sysop.sqi",
                                             "su.linux.jdt", "su.linux.jdx", "su.linux.jhr"}));
  files = ListDirectory(bases + "ru.fido", "*");
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"1.msg", "3.msg", "4.msg", "5.msg", "6.msg"}));
}

}  // namespace
}  // namespace zendra
