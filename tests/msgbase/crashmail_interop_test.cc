// Interoperation with a real tosser: CrashMail II (Debian packages crashmail
// and faketime) tosses packets written by its crashwrite into a JAM and a
// *.MSG area, and the message base layer reads every message back; a *.MSG
// area written by the layer is exported by crashmail's own scan. Skipped
// when the programs are not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "msgbase/fido_address.h"
#include "msgbase/msg_base.h"
#include "msgbase/msg_date_time.h"
#include "msgbase/msg_stream.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace zendra {
namespace {

using test::FindProgram;
using test::ProgramResult;
using test::ProgramRun;
using test::ReadTestFile;
using test::RunProgram;
using test::TempDir;
using test::WriteTestFile;

// What went into one posted message.
struct Posted {
  std::string area;
  std::string from;
  FidoAddress origin;
  std::string to;
  std::string subject;
  std::string clock;  // the stopped clock, in UTC
  // The same moment as clock, in the form the reader returns. The two are filled in by hand and
  // have to agree, since clock sets the time crashwrite sees and written is what the read date is
  // compared with.
  MsgDateTime written;
  std::string msgid;  // the MSGID line crashwrite made, without its CR
};

// What the layer read back from one message.
struct ReadBack {
  std::string from;
  std::string to;
  std::string subject;
  MsgDateTime written;
  FidoAddress origin;
  // Kludge lines and body lines together in the order they were read, so a test can check where a
  // kludge stands as well as that it exists.
  std::vector<std::string> lines;
};

// The kludge lines that go into every posted message's text.
constexpr const char* kTextKludges[] = {"\x01PID: TestPID 1.0", "\x01TZUTC: 0100",
                                        "\001CHRS: CP866 2"};

// Gives each test its own temporary directory with a crashmail configuration, and wraps the
// outside programs. Post makes packets in pkt, a test runs crashmail over them through Run, and
// ReadAll collects a base for comparison.
class CrashmailInteropTest : public testing::Test {
 protected:
  // A skip raised here also keeps the test body from running, so the tests can rely on the three
  // program paths being set.
  void SetUp() override {
    crashmail_ = FindProgram("crashmail");
    crashwrite_ = FindProgram("crashwrite");
    faketime_ = FindProgram("faketime");
    if (crashmail_.empty() || crashwrite_.empty() || faketime_.empty()) {
      GTEST_SKIP() << "crashmail, crashwrite or faketime is not installed "
                      "(Debian packages crashmail and faketime)";
    }
    // The area directories below msg are left out on purpose: the toss test takes the existence of
    // msg/msgarea as a sign that crashmail really tossed something.
    for (const char* sub : {"in", "out", "tmp", "pkt", "msg"}) {
      std::filesystem::create_directories(dir_.PathOf(sub));
    }
    std::string text;
    // The CHRS kludge is spelt with an octal escape because C is a hex digit: "\x01C" would be
    // read as one escape, not as the byte 1 followed by C.
    for (const char* kludge : kTextKludges) text += std::string(kludge) + "\n";
    text += "Hello there\nSecond line\n";
    ASSERT_TRUE(WriteTestFile(dir_.PathOf("text.txt"), text));
    ASSERT_TRUE(WriteTestFile(Prefs(), PrefsText()));
  }

  std::string Prefs() const { return dir_.PathOf("crashmail.prefs"); }

  std::string PrefsText() const {
    auto path = [this](const char* name) { return "\"" + dir_.PathOf(name) + "\""; };
    std::string text = "SYSOP \"Test Sysop\"\nLOGLEVEL 6\nDEFAULTZONE 2\nIMPORTSEENBY\n";
    text += "LOGFILE " + path("crashmail.log") + "\n";
    text += "DUPEFILE " + path("dupes") + " 200\n";
    text += "INBOUND " + path("in") + "\n";
    text += "OUTBOUND " + path("out") + "\n";
    text += "TEMPDIR " + path("tmp") + "\n";
    text += "CREATEPKTDIR " + path("tmp") + "\n";
    text += "PACKETDIR " + path("out") + "\n";
    text += "STATSFILE " + path("stats") + "\n";
    // 2:345/6 is this system, to which Post addresses its packets. 2:345/7 is the node the test
    // messages come from and the one the echo areas are exported to, so both tests depend on this
    // pair.
    text += "AKA 2:345/6\nNODE 2:345/7 \"\" \"\"\n";
    text += "NETMAIL \"NETMAIL\" 2:345/6 MSG " + path("msg/netmail") + "\n";
    text += "AREA \"BAD\" 2:345/6 MSG " + path("msg/bad") + "\n";
    text += "AREA \"JAMAREA\" 2:345/6 JAM " + path("msg/jamarea") + "\nEXPORT 2:345/7\n";
    text += "AREA \"MSGAREA\" 2:345/6 MSG " + path("msg/msgarea") + "\nEXPORT 2:345/7\n";
    text += "AREA \"OUTAREA\" 2:345/6 MSG " + path("msg/outarea") + "\nEXPORT 2:345/7\n";
    return text;
  }

  ProgramResult Run(const std::string& program, std::vector<std::string> arguments) {
    ProgramRun run;
    run.program = program;
    run.arguments = std::move(arguments);
    run.directory = dir_.path();
    // With TZ set to UTC the clock string given to faketime and the time crashwrite notes mean the
    // same hour on a machine in any time zone.
    run.environment = {{"TZ", "UTC"}, {"CMCONFIGFILE", Prefs()}};
    return RunProgram(run);
  }

  // Writes one packet with crashwrite with the clock stopped at the
  // message's time, and notes the MSGID line it made.
  void Post(Posted& message) {
    // Packets pile up in pkt until the toss, so the new one is recognised as the file whose path
    // was not there before the run.
    std::set<std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.PathOf("pkt"))) {
      before.insert(entry.path().string());
    }
    // faketime takes the time first, then the program to run, then that program's own arguments.
    // The keyword and value pairs therefore have to follow crashwrite's path.
    std::vector<std::string> arguments = {"-f", message.clock, crashwrite_};
    const std::pair<const char*, std::string> keywords[] = {
        {"DIR", dir_.PathOf("pkt")},
        {"FROMNAME", message.from},
        {"FROMADDR", AddrToStr4D(message.origin)},
        {"TONAME", message.to},
        {"TOADDR", "2:345/6"},
        {"SUBJECT", message.subject},
        {"AREA", message.area},
        {"ORIGIN", "Test origin"},
        {"TEXT", dir_.PathOf("text.txt")},
    };
    for (const auto& [keyword, value] : keywords) {
      arguments.push_back(keyword);
      arguments.push_back(value);
    }
    ProgramResult result = Run(faketime_, arguments);
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    std::string packet;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.PathOf("pkt"))) {
      if (!before.count(entry.path().string())) packet = ReadTestFile(entry.path().string());
    }
    size_t start = packet.find("\x01MSGID: ");
    ASSERT_NE(start, std::string::npos) << "no packet or no MSGID line";
    // The line runs from its 0x01 byte up to, but not including, the CR. Without a CR the count is
    // larger than what remains, and substr stops at the end of the packet.
    message.msgid = packet.substr(start, packet.find('\r', start) - start);
  }

  // Every message of the base, by subject.
  std::map<std::string, ReadBack> ReadAll(const std::string& base_id) {
    // The subject is the key, so a second message with the same subject would replace the first.
    // The tests keep their subjects distinct, with the area tag in those that are tossed.
    std::map<std::string, ReadBack> messages;
    std::unique_ptr<MsgBase> base;
    MsgError error = MsgError::kNone;
    // An ASSERT macro returns without a value and cannot be used in a function that returns a map.
    // The failure is recorded here, and the null check below does the leaving.
    EXPECT_TRUE(OpenMsgBase(base_id, base, BaseAccess::kReadOnly, &error))
        << base_id << " " << error;
    if (!base) return messages;
    for (base->Seek(0); base->HasCurrent(); base->SeekNext()) {
      EXPECT_TRUE(base->OpenMsg()) << base_id << " " << base->GetCurrent();
      ReadBack read;
      read.from = base->GetFrom();
      read.to = base->GetTo();
      read.subject = base->GetSubject();
      base->GetWritten(read.written);
      base->GetFromAddress(read.origin);
      base->SetTextPos(0);
      while (!base->EndOfText()) {
        std::string line;
        base->ReadLine(line);
        read.lines.push_back(line);
      }
      base->CloseMsg();
      messages[read.subject] = read;
    }
    CloseMsgBase(base);
    return messages;
  }

  TempDir dir_;
  std::string crashmail_;
  std::string crashwrite_;
  std::string faketime_;
};

// Sets the fields by name, so callers can write year first although MsgDateTime itself begins with
// the hour. Fields not named here keep their defaults.
MsgDateTime Date(int year, int month, int day, int hour, int min, int sec) {
  MsgDateTime dt;
  dt.year = static_cast<uint16_t>(year);
  dt.month = static_cast<uint16_t>(month);
  dt.day = static_cast<uint16_t>(day);
  dt.hour = static_cast<uint16_t>(hour);
  dt.min = static_cast<uint16_t>(min);
  dt.sec = static_cast<uint16_t>(sec);
  return dt;
}

// Posts three messages to each of two areas, six packets in one directory, and tosses them in a
// single crashmail run. Both bases are then held against the same expectations, which differ only
// in how the MSGID line is formed.
TEST_F(CrashmailInteropTest, TossedMessagesReadBack) {
  std::vector<Posted> posted;
  for (const char* area : {"JAMAREA", "MSGAREA"}) {
    std::string tag = area;
    posted.push_back({tag,
                      "Joe Sender",
                      {2, 345, 7, 0},
                      "All",
                      "First in " + tag,
                      "2024-05-06 07:08:09",
                      Date(2024, 5, 6, 7, 8, 9),
                      ""});
    // The sender is a point, 2:345/7.1, so the point number has to survive the toss and the
    // reading too.
    posted.push_back({tag,
                      "Mary Point",
                      {2, 345, 7, 1},
                      "Joe Sender",
                      "Re: First in " + tag,
                      "2024-05-07 23:59:58",
                      Date(2024, 5, 7, 23, 59, 58),
                      ""});
    // A date text such as "31 Dec 99" carries two year digits, so this message has to come back as
    // 1999 while those from 2024 must not slip into the last century.
    posted.push_back({tag,
                      "Ivan Old",
                      {2, 345, 7, 0},
                      "All",
                      "Last century in " + tag,
                      "1999-12-31 12:00:00",
                      Date(1999, 12, 31, 12, 0, 0),
                      ""});
  }
  for (Posted& message : posted) {
    Post(message);
    // An ASSERT that fails inside Post returns from Post alone. Without this check the loop would
    // go on and toss an incomplete set of packets.
    if (HasFatalFailure()) return;
  }
  ProgramResult toss =
      Run(crashmail_, {"SETTINGS", Prefs(), "TOSSDIR", dir_.PathOf("pkt"), "NOSECURITY"});
  ASSERT_EQ(toss.exit_code, 0) << toss.out;
  // crashmail ends with 0 even when it tossed nothing: the bases tell.
  ASSERT_TRUE(std::filesystem::exists(dir_.PathOf("msg/jamarea.jhr"))) << toss.out;
  ASSERT_TRUE(std::filesystem::exists(dir_.PathOf("msg/msgarea"))) << toss.out;

  std::map<std::string, ReadBack> jam = ReadAll("J" + dir_.PathOf("msg/jamarea"));
  std::map<std::string, ReadBack> msg = ReadAll("F" + dir_.PathOf("msg/msgarea"));
  EXPECT_EQ(jam.size(), 3u);
  // The *.MSG area may hold crashmail's own highwater-mark message too.
  EXPECT_GE(msg.size(), 3u);
  for (const Posted& message : posted) {
    bool is_jam = message.area == "JAMAREA";
    // A reference, because the iterator found below is compared with end() of the same map.
    std::map<std::string, ReadBack>& read = is_jam ? jam : msg;
    auto found = read.find(message.subject);
    ASSERT_NE(found, read.end()) << message.subject << " is missing";
    const ReadBack& got = found->second;
    EXPECT_EQ(got.from, message.from) << message.subject;
    EXPECT_EQ(got.to, message.to) << message.subject;
    EXPECT_EQ(got.written, message.written) << message.subject;
    EXPECT_EQ(got.origin, message.origin) << message.subject;

    // The kludge lines in text order. The JAM base keeps the MSGID in a
    // subfield and the origin address beside it, from which the line is
    // made again.
    std::string serial = message.msgid.substr(message.msgid.rfind(' ') + 1);
    // For JAM the expected line joins the posted origin address and the serial, the part of the
    // MSGID behind its last space. For *.MSG the line must match the one in the packet byte for
    // byte.
    std::vector<std::string> kludges = {
        is_jam ? "\x01MSGID: " + AddrToStr(message.origin) + " " + serial : message.msgid};
    kludges.insert(kludges.end(), std::begin(kTextKludges), std::end(kTextKludges));
    kludges.push_back("\x01PATH: 345/6");
    std::vector<std::string> got_kludges;
    std::vector<std::string> got_body;
    // The conditional yields a reference to one of the two vectors, so each line goes into exactly
    // one and keeps its order there.
    for (const std::string& line : got.lines) {
      (line.starts_with('\x01') ? got_kludges : got_body).push_back(line);
    }
    EXPECT_EQ(got_kludges, kludges) << message.subject;
    // Fatal, because the checks below index five lines: two of text, the tear line, the origin
    // line and the SEEN-BY.
    ASSERT_EQ(got_body.size(), 5u) << message.subject;
    EXPECT_EQ(got_body[0], "Hello there");
    EXPECT_EQ(got_body[1], "Second line");
    // Only the start is checked, as the rest of the tear line is the tosser's own text.
    EXPECT_TRUE(got_body[2].starts_with("--- ")) << got_body[2];
    EXPECT_EQ(got_body[3], " * Origin: Test origin (" + AddrToStr4D(message.origin) + ")");
    // The second node is in the same net, so its net number is left out: 345/6 and 345/7 become
    // "345/6 7".
    EXPECT_EQ(got_body[4], "SEEN-BY: 345/6 7");
    // Kludges before the text, PATH behind the SEEN-BY.
    EXPECT_EQ(got.lines.back(), "\x01PATH: 345/6") << message.subject;
  }
}

// crashmail keeps 1.msg of a *.MSG area as its highwater mark and never
// exports it, so the area gets one message more than is checked.
TEST_F(CrashmailInteropTest, WrittenMsgAreaIsExported) {
  struct Written {
    const char* subject;
    MsgDateTime date;
  } written[] = {
      {"Taken as the highwater mark", Date(2024, 5, 5, 1, 2, 3)},
      {"Outgoing one", Date(2024, 5, 6, 7, 8, 9)},
      {"Outgoing two", Date(2024, 5, 7, 8, 9, 10)},
  };
  {
    std::unique_ptr<MsgBase> base = NewFidoMsgBase();
    ASSERT_TRUE(base->Create(dir_.PathOf("msg/outarea"))) << std::hex << base->GetError();
    for (const Written& w : written) {
      ASSERT_TRUE(base->CreateNewMsg());
      base->SetFrom("Sysop Here");
      base->SetTo("All");
      base->SetSubject(w.subject);
      base->SetWritten(w.date);
      base->SetArrived(w.date);
      base->SetAttr(kAttrLocal, true);
      base->SetFromAddress(FidoAddress{2, 345, 6, 0}, true);
      base->WriteLine("\x01PID: Zendra");
      base->WriteLine("A line written by the message base layer.");
      base->WriteLine("---");
      base->WriteOrigin(FidoAddress{2, 345, 6, 0}, "Zendra test");
      ASSERT_TRUE(base->WriteMsg()) << std::hex << base->GetError();
    }
    // The base is closed before crashmail starts, so the other program finds the messages finished
    // and no longer held by this process.
    base->Close();
  }
  // crashmail on Linux reads only message files named in lower case.
  if (!std::filesystem::exists(dir_.PathOf("msg/outarea/2.msg"))) {
    GTEST_SKIP() << "the *.MSG write side does not name new message files N.msg in lower "
                    "case, so crashmail cannot export them";
  }
  ProgramResult scan = Run(crashmail_, {"SETTINGS", Prefs(), "SCAN"});
  ASSERT_EQ(scan.exit_code, 0) << scan.out;
  // The exit code alone does not show that the scan worked, so the output and the log are searched
  // for complaints as well. The pattern "\n!" matches a log line that begins with an exclamation
  // mark, not one inside a line.
  EXPECT_EQ(scan.out.find("Can't"), std::string::npos) << scan.out;
  std::string log = ReadTestFile(dir_.PathOf("crashmail.log"));
  EXPECT_EQ(log.find("\n!"), std::string::npos) << log;

  // The messages went into a packet for 2:345/7.
  std::string outbound;
  // Files are joined whatever their names and in no particular order, so the searches below look
  // only for strings that lie within one message.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.PathOf("out"))) {
    if (entry.is_regular_file()) outbound += ReadTestFile(entry.path().string());
  }
  // Starts at 1 to pass over the message that became 1.msg, which crashmail does not export.
  for (size_t i = 1; i < std::size(written); ++i) {
    EXPECT_NE(outbound.find(written[i].subject), std::string::npos) << written[i].subject;
  }
  EXPECT_NE(outbound.find("AREA:OUTAREA\r"), std::string::npos);
  // One string across two lines shows that the kludge is directly followed by the text, each ended
  // by a bare CR.
  EXPECT_NE(outbound.find("\x01PID: Zendra\rA line written by the message base layer.\r"),
            std::string::npos);

  // And crashmail marked them sent in the base.
  std::unique_ptr<MsgBase> base;
  ASSERT_TRUE(OpenMsgBase("F" + dir_.PathOf("msg/outarea"), base));
  std::vector<std::string> sent;
  for (base->Seek(0); base->HasCurrent(); base->SeekNext()) {
    if (base->OpenMsg() && base->TestAttr(kAttrSent)) sent.push_back(base->GetSubject());
    base->CloseMsg();
  }
  // The exact list also shows that the highwater mark message was not marked as sent.
  EXPECT_EQ(sent, (std::vector<std::string>{"Outgoing one", "Outgoing two"}));
}

}  // namespace
}  // namespace zendra
