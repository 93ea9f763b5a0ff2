// The same echomail stored as Synchronet's tosser stores it in SMB bases
// (the kludges as header fields, the tearline and origin in the text's
// tail) and as a JAM tosser stores it (kludges in subfields, the whole text
// in one piece): a run of the real program over each gives the same report,
// every table included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/jam_format.h"
#include "msgbase/msg_date_time.h"
#include "msgbase/smb_format.h"
#include "tests/support/jam_base_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/smb_base_builder.h"
#include "tests/support/temp_dir.h"

namespace zendra {
namespace {

// Generates forty echomail messages from a fixed seed, stores them once in SMB bases and once in
// JAM bases, and compares the reports the program prints for the two. Each Echo is the neutral
// form of a message: MakeEchoes fills it, and AddSmb and AddJam translate it into the fields of
// their format. A value must therefore reach both translators with the same meaning, or the
// reports drift apart for reasons that lie in the test. The bases have to be written before Report
// runs the program over an areas.bbs that names them.
struct Echo {
  std::string area;
  std::string from;
  std::string to;
  std::string subject;
  FidoAddress address;
  std::string msgid;
  // Empty for a message that starts a thread; both translators then leave the reply field out.
  std::string reply;
  std::string pid;
  std::string chrs;
  int zone = 0;         // minutes east of UTC
  MsgDateTime written;  // the writer's local time
  uint32_t delay = 0;   // seconds from writing to arrival
  // Lines without line ends, since the two formats separate them differently. Never empty, because
  // a reply quotes the last line of its original.
  std::vector<std::string> body;
  std::string tearline;
  std::string origin;
  std::string seen_by;
  std::string path;
  bool deleted = false;
};

// A small echo conference: regulars with points and nodes in three zones,
// replies quoting their originals, programs named by PID and tearline,
// CP866 and UTF-8 names, a deleted message.
std::vector<Echo> MakeEchoes() {
  struct Person {
    const char* name;
    FidoAddress address;
    const char* pid;
    const char* chrs;
    int zone;
  };
  // Each name holds raw bytes in the character set its entry declares, so the two must be changed
  // together. The last entry has neither program nor character set, which takes the branches that
  // omit those fields.
  const Person people[] = {
      {"Alice Able", {2, 5020, 1, 7}, "GoldED+/LNX 1.1.5", "CP866 2", 180},
      {"Bob Baker", {1, 234, 5, 0}, "SBBSecho 3.20", "UTF-8 4", -300},
      {"\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2",
       {2, 5030, 42, 0},
       "FIPS/32 v1.5",
       "CP866 2",
       180},
      {"J\xC3\xB6rg M\xC3\xBCller", {2, 2432, 100, 3}, "MsgEd/386 3.10", "UTF-8 4", 60},
      {"Dora Dee", {3, 633, 1, 0}, "", "", 600},
  };
  const char* const subjects[] = {"Hello SMB", "Modem drops carrier", "Nodelist for this week",
                                  "Fido over telnet"};
  const char* const words[] = {"node", "point", "echo", "tosser", "works", "fails", "again",
                               "the",  "a",     "old",  "new",    "modem", "line",  "today"};
  std::vector<Echo> echoes;
  uint32_t state = 12345;
  // Returns a value from 0 to n - 1; n must not be zero. The upper bits are used because the low
  // bits of such a generator repeat after short periods. Adding, removing or reordering a call
  // changes every message that follows.
  auto next = [&](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  };
  for (int i = 0; i < 40; ++i) {
    const Person& p = people[next(std::size(people))];
    Echo e;
    e.area = i % 3 == 2 ? "SYNC.TALK" : "SYNC.GENERAL";
    e.from = p.name;
    e.address = p.address;
    e.msgid = AddrToStr(p.address) + " " + std::to_string(1000 + i);
    e.pid = p.pid;
    e.chrs = p.chrs;
    e.zone = p.zone;
    e.written.year = 2024;
    // Messages 0 to 19 fall on 1 to 20 March and 20 to 39 on 1 to 20 April, so every date is
    // valid.
    e.written.month = static_cast<uint16_t>(3 + i / 20);
    e.written.day = static_cast<uint16_t>(1 + i % 20);
    e.written.hour = static_cast<uint16_t>(next(24));
    e.written.min = static_cast<uint16_t>(next(60));
    e.written.sec = static_cast<uint16_t>(next(60));
    e.delay = 600 + next(20000);
    const Echo* original = nullptr;
    // Walks back from the newest message and accepts each one of the same area with a chance of
    // one in three; if none is accepted, the message starts a new thread. The pointer stays valid
    // because echoes grows only after its last use.
    for (size_t k = echoes.size(); k-- > 0 && original == nullptr;) {
      if (echoes[k].area == e.area && next(3) == 0) original = &echoes[k];
    }
    if (original != nullptr) {
      e.to = original->from;
      // A reply to a reply keeps its subject, so "Re: " never piles up.
      e.subject =
          original->subject.starts_with("Re: ") ? original->subject : "Re: " + original->subject;
      e.reply = original->msgid;
      e.body.push_back(" AA> " + original->body.back());
      e.body.push_back("");
    } else {
      e.to = "All";
      e.subject = subjects[next(std::size(subjects))];
    }
    const int lines = 1 + static_cast<int>(next(6));
    for (int l = 0; l < lines; ++l) {
      std::string line;
      for (int w = 0, n = 3 + static_cast<int>(next(9)); w < n; ++w) {
        line += (w > 0 ? " " : "") + std::string(words[next(std::size(words))]);
      }
      e.body.push_back(line + ".");
    }
    e.tearline = p.pid[0] != '\0' ? std::string("--- ") + p.pid : "---";
    e.origin =
        " * Origin: The station of " + std::string(p.name) + " (" + AddrToStr(p.address) + ")";
    e.seen_by = std::to_string(p.address.net) + "/" + std::to_string(p.address.node) + " 5020/1";
    e.path = std::to_string(p.address.net) + "/" + std::to_string(p.address.node);
    // Message 17 has 17 % 3 == 2, so the deleted one lies in SYNC.TALK.
    e.deleted = i == 17;
    echoes.push_back(e);
  }
  return echoes;
}

// Gives the zone as sign, hours and minutes: -300 becomes "-0500" and 180 becomes "0300", with no
// plus sign. The sign is written separately because -30 / 60 is 0 and would lose it.
std::string ZoneText(int minutes) {
  char text[16];
  snprintf(text, sizeof text, "%s%02d%02d", minutes < 0 ? "-" : "", std::abs(minutes) / 60,
           std::abs(minutes) % 60);
  return text;
}

// The arrival as the importing system's clock (UTC+3) shows it.
constexpr int kSystemZone = 180;
// Subtracting the writer's zone gives UTC. Written at 12:00 in zone -300 with a delay of 600
// seconds, a message arrives at 17:10 UTC, which is 20:10 here.
uint32_t ArrivedLocal(const Echo& e) {
  return DateTimeToUnix(e.written) - e.zone * 60 + e.delay + kSystemZone * 60;
}

void AddSmb(test::SmbBaseBuilder& base, const Echo& e) {
  test::SmbTestMessage m;
  m.from = e.from;
  m.to = e.to;
  m.subject = e.subject;
  m.Add(smb::kFidoArea, e.area).Add(smb::kFidoMsgId, e.msgid);
  if (!e.reply.empty()) m.Add(smb::kFidoReplyId, e.reply);
  if (!e.pid.empty()) m.Add(smb::kFidoPid, e.pid);
  if (!e.chrs.empty()) m.Add(smb::kFidoCharset, e.chrs);
  m.Add(smb::kFidoSeenBy, e.seen_by).Add(smb::kFidoPath, e.path);
  // Marks the header texts themselves as UTF-8; messages in other character sets leave the flag
  // unset.
  if (e.chrs.starts_with("UTF-8")) m.aux_attr = smb::kAuxHeaderFieldsUtf8;
  m.sender = e.address;
  // CRLF stands only between lines here; the tearline and origin go into the tail instead of the
  // body.
  for (size_t i = 0; i < e.body.size(); ++i) m.body += (i > 0 ? "\r\n" : "") + e.body[i];
  m.tail = e.tearline + "\r\n" + e.origin;
  m.year = e.written.year;
  m.month = e.written.month;
  m.day = e.written.day;
  m.hour = e.written.hour;
  m.min = e.written.min;
  m.sec = e.written.sec;
  m.zone = static_cast<int16_t>(e.zone);
  // Takes the system zone off again, because this format gets the arrival in UTC with its zone
  // beside it, while AddJam passes the local value unchanged.
  m.imported = ArrivedLocal(e) - kSystemZone * 60;
  m.imported_zone = kSystemZone;
  if (e.deleted) m.attr = smb::kAttrDeleted;
  base.Add(m);
}

void AddJam(test::JamBaseBuilder& base, const Echo& e) {
  // Only an empty deleted entry is added here, whereas AddSmb stores the full message with a
  // deleted attribute. The reports can agree only if nothing of that message is counted.
  if (e.deleted) {
    base.AddDeleted();
    return;
  }
  test::JamTestMessage m;
  m.Add(jam::kOrigAddress, AddrToStr(e.address))
      .Add(jam::kSenderName, e.from)
      .Add(jam::kReceiverName, e.to)
      .Add(jam::kSubject, e.subject)
      .Add(jam::kMsgId, e.msgid);
  if (!e.reply.empty()) m.Add(jam::kReplyId, e.reply);
  if (!e.pid.empty()) m.Add(jam::kPid, e.pid);
  if (!e.chrs.empty()) m.Add(jam::kFtsKludge, "CHRS: " + e.chrs);
  // JAM gets the zone as a kludge line, as the written date below is plain local time; AddSmb
  // passes it as minutes in a field of its own.
  m.Add(jam::kFtsKludge, "TZUTC: " + ZoneText(e.zone));
  m.Add(jam::kSeenBy, e.seen_by).Add(jam::kPath, e.path);
  for (const std::string& line : e.body) m.text += line + "\r";
  m.text += e.tearline + "\r" + e.origin + "\r";
  m.date_written = DateTimeToUnix(e.written);
  m.date_processed = ArrivedLocal(e);
  base.Add(m);
}

class SmbJamEndToEndTest : public ::testing::Test {
 protected:
  // Runs the program in run-<name>/ over the areas of areas.bbs; the report
  // without the line that says when it was made.
  std::string Report(const std::string& name, const std::string& areas_bbs) {
    // Each run has a directory of its own, so files written by the first cannot influence the
    // second.
    const std::string run = "run-" + name + "/";
    Write(run + "Zendra.Lng", test::ReadTestFile(ZENDRA_BUILD_DIR "/Zendra.Lng"));
    Write(run + "Default.Tpl", test::ReadTestFile(ZENDRA_SOURCE_DIR "/templates/Default.Tpl"));
    Write(run + "areas.bbs", areas_bbs);
    // The pattern matches both area tags, so one group covers both bases.
    Write(run + "Zendra.Cfg",
          "charset CP866\r\nareafile areasbbs areas.bbs\r\n"
          "define ^SYNC\\.\r\ndescription \"Synchronet echoes\"\r\ntemplate Default.Tpl\r\n"
          "out sync.rpt\r\nstatperiod *\r\nbytotal 20\r\nbyfrom 20\r\nbyto 20\r\nbysize 20\r\n"
          "bysubjects 20\r\nbyprograms 20 versions\r\nbynets 20\r\nbyquoters 20 1\r\n"
          "byfromto 20\r\nbydays\r\nbydayofweek\r\nbytime\r\nend\r\n");
    test::ProgramRun program;
    program.program = ZENDRA_BINARY;
    program.directory = dir_.PathOf(run);
    const test::ProgramResult result = test::RunProgram(program);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(result.err, "");
    std::string report = test::ReadTestFile(dir_.PathOf(run + "sync.rpt"));
    const size_t created = report.find("  Created ");
    // Removes the text up to the line end but keeps the line end; two runs may be made at
    // different times.
    if (created != std::string::npos) report.erase(created, report.find('\n', created) - created);
    return report;
  }

  // A failure here leaves only this helper; the caller goes on.
  void Write(const std::string& name, const std::string& contents) {
    ASSERT_TRUE(test::WriteTestFile(dir_.PathOf(name), contents));
  }

  test::TempDir dir_;
};

TEST_F(SmbJamEndToEndTest, SameMessagesGiveTheSameReport) {
  const std::vector<Echo> echoes = MakeEchoes();
  std::string smb_areas;
  std::string jam_areas;
  for (const char* area : {"SYNC.GENERAL", "SYNC.TALK"}) {
    test::SmbBaseBuilder smb;
    test::JamBaseBuilder jam;
    // Both bases receive the messages in the same order.
    for (const Echo& e : echoes) {
      if (e.area != area) continue;
      AddSmb(smb, e);
      AddJam(jam, e);
    }
    const std::string name = area == std::string("SYNC.GENERAL") ? "general" : "talk";
    ASSERT_TRUE(smb.Write(dir_.PathOf("sbbs/data/subs/" + name)));
    ASSERT_TRUE(jam.Write(dir_.PathOf("jam/" + name)));
    // The leading character tells the program the type of base: "B" for SMB here, "!" for JAM
    // below.
    smb_areas += "B" + dir_.PathOf("sbbs/data/subs/" + name) + " " + area + "\r\n";
    jam_areas += "!" + dir_.PathOf("jam/" + name) + " " + area + "\r\n";
  }
  const std::string from_smb = Report("smb", smb_areas);
  const std::string from_jam = Report("jam", jam_areas);
  // Forty messages less the deleted one. These checks on content come first because two equally
  // empty reports would also compare equal.
  EXPECT_NE(from_smb.find(" Messages                        39 "), std::string::npos) << from_smb;
  // The tables that come from the header fields: programs and nets.
  EXPECT_NE(from_smb.find("SBBSecho"), std::string::npos) << from_smb;
  // The net of the sender without program or character set.
  EXPECT_NE(from_smb.find(" 3:633 "), std::string::npos) << from_smb;
  EXPECT_EQ(from_smb, from_jam);
}

}  // namespace
}  // namespace zendra
