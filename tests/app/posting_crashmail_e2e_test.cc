// Posting against a real tosser: CrashMail II (Debian packages crashmail and
// faketime) scans a posted *.MSG message out into a packet for a link, and
// tosses a packet that postpkt wrote into a JAM and a *.MSG area. Skipped
// when crashmail is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "msgbase/msg_base.h"
#include "msgbase/msg_stream.h"
#include "msgbase/pkt_format.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "util/coding.h"

namespace zendra {
namespace {

// Looks in two fixed directories and does not consult PATH; X_OK asks for execute permission, so a
// plain file of that name does not count.
bool Installed(const std::string& name) {
  return access(("/usr/bin/" + name).c_str(), X_OK) == 0 ||
         access(("/usr/local/bin/" + name).c_str(), X_OK) == 0;
}

// One packed message of a packet.
struct Packed {
  // The order matters: ReadPacket fills the struct by position, and the strings lie in a packet as
  // to, from, subject, text.
  std::string to, from, subject, text;
};

// Walks the packet from message to message and stops quietly at the first thing that is not a
// complete one. Input shorter than the packet header gives an empty list; a message cut off in the
// middle is dropped, while those before it are returned.
std::vector<Packed> ReadPacket(const std::string& bytes) {
  std::vector<Packed> messages;
  if (bytes.size() < pkt::kHeaderSize) return messages;
  size_t pos = pkt::kHeaderSize;
  // Each message opens with a little-endian type word of 2, and the zero word that closes a packet
  // ends the loop. The size test comes first so that the two-byte read stays inside the string.
  while (pos + 2 <= bytes.size() && DecodeLE16(&bytes[pos]) == 2) {
    // The date is skipped as a field of fixed size; the four strings behind it vary in length and
    // end at a NUL.
    pos += pkt::kMsgHeaderSize + pkt::kMsgDateSize;
    std::string fields[4];
    for (std::string& field : fields) {
      // The skip above may have moved past the end of the bytes. find then returns npos just as
      // for a missing NUL, so both kinds of truncation leave here.
      const size_t end = bytes.find('\0', pos);
      if (end == std::string::npos) return messages;
      field = bytes.substr(pos, end - pos);
      pos = end + 1;
    }
    messages.push_back({fields[0], fields[1], fields[2], fields[3]});
  }
  return messages;
}

// CR, LF and CRLF each end one line. Empty lines are kept, but a line end at the very end adds no
// empty line: "a\r\n\r\nb\r" gives "a", "" and "b".
std::vector<std::string> CrLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // After a last line without a line end, end equals the size. compare accepts that position and
    // sees an empty string, so start moves one past the size and the loop finishes.
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

// The tests share one order of steps: SetUp lays out the areas, WritePrefs configures crashmail,
// RunZendra posts, then crashmail runs on the result. Everything lives under dir_, and googletest
// builds a new fixture object for each test, so no state passes between tests.
class PostingCrashmailTest : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running as well.
    if (!Installed("crashmail")) GTEST_SKIP() << "crashmail is not installed";
    for (const char* sub : {"in", "out", "tmp", "pkt", "msg"}) {
      std::filesystem::create_directories(dir_.PathOf(sub));
    }
    Write("Zendra.Lng", test::ReadTestFile(ZENDRA_BUILD_DIR "/Zendra.Lng"));
    Write("t.tpl", "#define mainheader\r\n@description: @messages messages\r\n"
                   "A line of the report.\r\n\r\nThe last line.\r\n#end\r\n");
    // The counted area.
    std::unique_ptr<MsgBase> base = NewFidoMsgBase();
    // One message from another node gives the statistics something to count. The base is closed
    // before zendra, a separate process, reads it.
    ASSERT_TRUE(base->Create(dir_.PathOf("msg/counted")));
    ASSERT_TRUE(base->CreateNewMsg());
    base->SetFrom("Ann");
    base->SetTo("All");
    base->SetSubject("Hello");
    base->SetFromAddress(FidoAddress{2, 345, 7, 0}, true);
    base->WriteLine("Text.");
    ASSERT_TRUE(base->WriteMsg());
    base->Close();
    // The same areas for zendra, in fidoconfig form.
    Write("fidoconfig", "Address 2:345/6\n"
                        "EchoArea COUNTED " + dir_.PathOf("msg/counted") + " -b Msg\n"
                        "EchoArea JAMAREA " + dir_.PathOf("msg/jamarea") + " -b Jam\n"
                        "EchoArea MSGAREA " + dir_.PathOf("msg/msgarea") + " -b Msg\n"
                        "EchoArea OUTAREA " + dir_.PathOf("msg/outarea") + " -b Msg\n");
  }

  // A failed assertion here leaves only this helper, not its caller; the test is still marked as
  // failed.
  void Write(const std::string& name, const std::string& contents) {
    ASSERT_TRUE(test::WriteTestFile(dir_.PathOf(name), contents));
  }

  // crashmail's settings; `password` for the packets from 2:345/6.
  void WritePrefs(const std::string& password) {
    auto path = [this](const char* name) { return "\"" + dir_.PathOf(name) + "\""; };
    std::string text = "SYSOP \"Test Sysop\"\nLOGLEVEL 6\nDEFAULTZONE 2\n";
    text += "LOGFILE " + path("crashmail.log") + "\n";
    text += "DUPEFILE " + path("dupes") + " 200\nDUPEMODE BAD\n";
    text += "INBOUND " + path("in") + "\nOUTBOUND " + path("out") + "\n";
    text += "TEMPDIR " + path("tmp") + "\nCREATEPKTDIR " + path("tmp") + "\n";
    text += "PACKETDIR " + path("out") + "\nSTATSFILE " + path("stats") + "\n";
    text += "AKA 2:345/6\n";
    // Our own address is also listed as a node, because the packets zendra writes for tossing come
    // from 2:345/6. The last field is the password expected in them; an empty one means none.
    text += "NODE 2:345/6 \"\" \"" + password + "\"\n";
    text += "NODE 2:345/7 \"\" \"\"\n";
    text += "NETMAIL \"NETMAIL\" 2:345/6 MSG " + path("msg/netmail") + "\n";
    text += "AREA \"BAD\" 2:345/6 MSG " + path("msg/bad") + "\n";
    for (const char* area : {"JAMAREA", "MSGAREA", "OUTAREA"}) {
      std::string lower = area;
      // The lower-case name gives the path that the fidoconfig in SetUp uses, so JAMAREA becomes
      // msg/jamarea and both programs open the same base.
      for (char& c : lower) c = static_cast<char>(tolower(c));
      text += std::string("AREA \"") + area + "\" 2:345/6 " +
              (lower == "jamarea" ? "JAM " : "MSG ") + path(("msg/" + lower).c_str()) +
              // The tossed areas take mail from the packets' sender, our
              // own address; the scanned one goes to the link.
              (lower == "outarea" ? "\nEXPORT 2:345/7\n" : "\nEXPORT 2:345/6\n");
    }
    Write("crashmail.prefs", text);
  }

  // Runs in the temp directory, so relative names in the configuration, such as t.tpl and
  // report.txt, resolve there.
  test::ProgramResult Run(const std::string& program, std::vector<std::string> arguments) {
    test::ProgramRun run;
    run.program = program;
    run.arguments = std::move(arguments);
    run.directory = dir_.path();
    // UTC is what makes the expected TZUTC line read 0000.
    run.environment = {{"TZ", "UTC"},
                       {"FIDOCONFIG", dir_.PathOf("fidoconfig")},
                       {"CMCONFIGFILE", dir_.PathOf("crashmail.prefs")}};
    return test::RunProgram(run);
  }

  // Overwrites Zendra.Cfg on each call. globals goes ahead of the define block and posts inside
  // it, before "end"; each piece has to bring its own line ends.
  test::ProgramResult RunZendra(const std::string& globals, const std::string& posts) {
    Write("Zendra.Cfg", "areafile fidoconfig\r\n" + globals +
                            "define ^COUNTED$\r\ndescription \"Counted statistics\"\r\n"
                            "template t.tpl\r\nout report.txt\r\nstatperiod *\r\n"
                            "origin \"Zendra at the test station\"\r\n" +
                            posts + "end\r\n");
    return Run(ZENDRA_BINARY, {});
  }

  // Valid only after RunZendra. The expected text is taken from the report zendra wrote to disk,
  // so posted messages are compared with it line by line.
  std::vector<std::string> ReportLines() {
    return CrLines(test::ReadTestFile(dir_.PathOf("report.txt")));
  }

  test::TempDir dir_;
};

// What every posted message carries behind the AREA line, up to the origin.
void ExpectPostedText(const std::vector<std::string>& lines, const std::vector<std::string>& report,
                      const std::string& where) {
  // Four control lines, the report, then tearline and origin: a report of 4 lines needs at least
  // 10. More is allowed, since a tosser may add lines behind the origin.
  ASSERT_GE(lines.size(), 4u + report.size() + 2) << where;
  EXPECT_TRUE(lines[0].starts_with("\x01MSGID: 2:345/6 ")) << where;
  // The serial number of a MSGID changes from message to message, so only its length of eight
  // characters is checked.
  EXPECT_EQ(lines[0].size(), std::string("\x01MSGID: 2:345/6 ").size() + 8) << where;
  EXPECT_EQ(lines[1], "\x01PID: Zendra 0.3.4a") << where;
  EXPECT_EQ(lines[2], "\x01TZUTC: 0000") << where;
  // The literal is split because C is a hex digit: "\x01CHRS" would read the C as part of the
  // escape.
  EXPECT_EQ(lines[3], "\x01" "CHRS: CP866 2") << where;
  for (size_t i = 0; i < report.size(); ++i) EXPECT_EQ(lines[4 + i], report[i]) << where;
  EXPECT_EQ(lines[4 + report.size()], "--- Zendra 0.3.4a") << where;
  EXPECT_EQ(lines[5 + report.size()], " * Origin: Zendra at the test station (2:345/6)") << where;
}

TEST_F(PostingCrashmailTest, PostedMessageIsScannedOut) {
  WritePrefs("");
  // Without a postpkt line the message goes straight into the OUTAREA base, where the scan below
  // finds it.
  const test::ProgramResult zendra = RunZendra("", "post OUTAREA\r\npostto \"Sysop\"\r\n");
  ASSERT_EQ(zendra.exit_code, 0) << zendra.out;
  ASSERT_TRUE(zendra.out.ends_with("Posting into OUTAREA... done.\r\n")) << zendra.out;
  const test::ProgramResult scan =
      Run("/usr/bin/crashmail", {"SETTINGS", dir_.PathOf("crashmail.prefs"), "SCAN"});
  ASSERT_EQ(scan.exit_code, 0) << scan.out;
  std::vector<Packed> exported;
  // Searches all levels of the outbound directory. A file too short for a packet header, or
  // without a message behind it, adds nothing.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.PathOf("out"))) {
    if (!entry.is_regular_file()) continue;
    for (const Packed& packed : ReadPacket(test::ReadTestFile(entry.path().string()))) {
      exported.push_back(packed);
    }
  }
  ASSERT_EQ(exported.size(), 1u) << scan.out << test::ReadTestFile(dir_.PathOf("crashmail.log"));
  const Packed& message = exported[0];
  EXPECT_EQ(message.from, "Zendra");
  EXPECT_EQ(message.to, "Sysop");
  EXPECT_EQ(message.subject, "Counted statistics");
  std::vector<std::string> lines = CrLines(message.text);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "AREA:OUTAREA");
  // ExpectPostedText counts from the MSGID line, so the AREA line has to go first.
  lines.erase(lines.begin());
  const std::vector<std::string> report = ReportLines();
  ExpectPostedText(lines, report, "scanned out");
  // crashmail's own SEEN-BY and PATH behind the origin.
  ASSERT_EQ(lines.size(), 4u + report.size() + 2 + 2);
  // The net is written once for nodes that share it, so "345/6 7" means 345/6 and 345/7: our
  // system and the link.
  EXPECT_EQ(lines[lines.size() - 2], "SEEN-BY: 345/6 7");
  EXPECT_EQ(lines.back(), "\x01PATH: 345/6");
}

TEST_F(PostingCrashmailTest, PacketIsTossed) {
  for (const std::string password : {"", "SECRET"}) {
    SCOPED_TRACE("password \"" + password + "\"");
    std::filesystem::remove_all(dir_.PathOf("msg/jamarea.jhr"));
    // A JAM base consists of these four files. All go, since each round expects exactly one posted
    // message.
    for (const char* ext : {"jhr", "jdt", "jdx", "jlr"}) {
      std::filesystem::remove(dir_.PathOf(std::string("msg/jamarea.") + ext));
    }
    std::filesystem::remove_all(dir_.PathOf("msg/msgarea"));
    // The record of seen messages goes too, so the second round is judged without memory of the
    // first.
    std::filesystem::remove(dir_.PathOf("dupes"));
    WritePrefs(password);
    // For the empty password the pktpassword line is left out altogether, not written with an
    // empty value.
    const std::string globals =
        "postpkt " + dir_.PathOf("in") + "\r\n" +
        (password.empty() ? std::string() : "pktpassword " + password + "\r\n");
    const test::ProgramResult zendra = RunZendra(globals, "post JAMAREA\r\npost MSGAREA\r\n");
    ASSERT_EQ(zendra.exit_code, 0) << zendra.out;
    const test::ProgramResult toss =
        Run("/usr/bin/crashmail", {"SETTINGS", dir_.PathOf("crashmail.prefs"), "TOSSDIR",
                                   dir_.PathOf("in")});
    ASSERT_EQ(toss.exit_code, 0) << toss.out;
    const std::vector<std::string> report = ReportLines();
    // The first letter picks the base type for OpenMsgBase, J for JAM and F for *.MSG; the rest is
    // the path below the temp directory.
    for (const char* base_id : {"Jmsg/jamarea", "Fmsg/msgarea"}) {
      std::unique_ptr<MsgBase> base;
      ASSERT_TRUE(OpenMsgBase(base_id[0] + dir_.PathOf(base_id + 1), base))
          << base_id << "\n" << toss.out << test::ReadTestFile(dir_.PathOf("crashmail.log"));
      std::vector<std::vector<std::string>> texts;
      for (base->Seek(0); base->HasCurrent(); base->SeekNext()) {
        ASSERT_TRUE(base->OpenMsg());
        if (base->GetSubject() != "Counted statistics") continue;  // crashmail's high-water mark
        EXPECT_EQ(base->GetFrom(), "Zendra");
        EXPECT_EQ(base->GetTo(), "All");
        FidoAddress origin;
        base->GetFromAddress(origin);
        EXPECT_EQ(origin, (FidoAddress{2, 345, 6, 0}));
        std::vector<std::string> lines;
        // Reading starts at the very beginning of the text, so the control lines are included and
        // lines[0] is the MSGID.
        base->SetTextPos(0);
        while (!base->EndOfText()) {
          std::string line;
          base->ReadLineBuf(line, 4096);
          lines.push_back(line);
        }
        base->CloseMsg();
        texts.push_back(lines);
      }
      CloseMsgBase(base);
      ASSERT_EQ(texts.size(), 1u) << base_id;
      // Nothing is erased here, unlike in the scan test: a tossed message is stored without its
      // AREA line.
      ExpectPostedText(texts[0], report, base_id);
    }
    // The packet is gone: crashmail took it.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.PathOf("in")));
  }
  // The password is where crashmail looks for it: a wrong one is refused.
  const test::ProgramResult zendra =
      RunZendra("postpkt " + dir_.PathOf("in") + "\r\npktpassword WRONG\r\n", "post MSGAREA\r\n");
  // crashmail.prefs still holds SECRET from the last round. Posting succeeds all the same, because
  // the password is compared only when the packet is tossed.
  ASSERT_EQ(zendra.exit_code, 0) << zendra.out;
  const test::ProgramResult toss = Run(
      "/usr/bin/crashmail", {"SETTINGS", dir_.PathOf("crashmail.prefs"), "TOSSDIR", dir_.PathOf("in")});
  EXPECT_NE(test::ReadTestFile(dir_.PathOf("crashmail.log")).find("password"), std::string::npos)
      << toss.out;
  size_t messages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.PathOf("msg/msgarea"))) {
    if (entry.path().extension() == ".msg") ++messages;
  }
  // The area was not emptied after the SECRET round, so its post still counts; a message accepted
  // with the wrong password would make three.
  EXPECT_LE(messages, 2u) << "1.msg and the earlier post only";
}

// Two configurations of one system (a daily and a monthly one, each in a
// directory of its own with its own data file) post into one area by turns
// while crashmail tosses each packet: no MSGID repeats, and crashmail takes
// every message, none as a dupe.
TEST_F(PostingCrashmailTest, TwoConfigurationsNeverRepeatAMsgid) {
  WritePrefs("");
  std::string tpl = "#define mainheader\r\n@description: @messages messages\r\n";
  // Sixty lines make the report long enough for postsplit 1 to cut it into several messages, which
  // the count after the runs relies on.
  for (int i = 1; i <= 60; ++i) tpl += "Line " + std::to_string(i) + " of a report of some length.\r\n";
  for (const char* configuration : {"daily", "monthly"}) {
    Write(std::string(configuration) + "/long.tpl", tpl + "#end\r\n");
    Write(std::string(configuration) + "/Zendra.Cfg",
          "areafile fidoconfig\r\npostpkt " + dir_.PathOf("in") +
              "\r\norigin \"Zendra at the test station\"\r\n"
              "define ^COUNTED$\r\ndescription \"" + configuration + " statistics\"\r\n"
              "template long.tpl\r\nout report.txt\r\nstatperiod *\r\n"
              "post MSGAREA\r\npostsplit 1\r\nend\r\n");
  }
  // One HOME serves both configurations and all runs, and it keeps the real user's home out of the
  // test.
  std::filesystem::create_directories(dir_.PathOf("home"));
  size_t posted = 0;
  std::string console;
  for (int run = 0; run < 50; ++run) {
    // Filled in by hand because Run fixes the working directory, while here it alternates: even
    // runs use daily, odd ones monthly, 25 each.
    test::ProgramRun zendra;
    zendra.program = ZENDRA_BINARY;
    zendra.directory = dir_.PathOf(run % 2 == 0 ? "daily" : "monthly");
    zendra.environment = {{"TZ", "UTC"},
                          {"FIDOCONFIG", dir_.PathOf("fidoconfig")},
                          {"ZENDRA_LNG", dir_.PathOf("Zendra.Lng")},
                          {"HOME", dir_.PathOf("home")}};
    const test::ProgramResult result = test::RunProgram(zendra);
    ASSERT_EQ(result.exit_code, 0) << result.out;
    console = result.out;
    // The parts are counted before the toss, which empties the directory.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.PathOf("in"))) {
      posted += ReadPacket(test::ReadTestFile(entry.path().string())).size();
    }
    const test::ProgramResult toss = Run(
        "/usr/bin/crashmail", {"SETTINGS", dir_.PathOf("crashmail.prefs"), "TOSSDIR", dir_.PathOf("in")});
    ASSERT_EQ(toss.exit_code, 0) << toss.out;
    // A packet left behind would be counted again in the next run and spoil the total.
    ASSERT_TRUE(std::filesystem::is_empty(dir_.PathOf("in"))) << "run " << run;
  }
  // 50 runs with two parts each give 100; fewer means that the report was not split.
  ASSERT_GE(posted, 100u) << "two parts a run at least\n" << console;
  std::unique_ptr<MsgBase> base;
  ASSERT_TRUE(OpenMsgBase("F" + dir_.PathOf("msg/msgarea"), base));
  std::vector<std::string> msgids;
  for (base->Seek(0); base->HasCurrent(); base->SeekNext()) {
    ASSERT_TRUE(base->OpenMsg());
    // Not crashmail's high-water mark.
    if (base->GetSubject().find(" statistics") == std::string::npos) continue;
    base->SetTextPos(0);
    // Only the first line is read, as that is where the MSGID stands.
    std::string line;
    base->ReadLineBuf(line, 4096);
    msgids.push_back(line);
    base->CloseMsg();
  }
  CloseMsgBase(base);
  // Equal counts show that no message was lost between the packets and the area.
  EXPECT_EQ(msgids.size(), posted) << test::ReadTestFile(dir_.PathOf("crashmail.log"));
  // Sorting brings equal lines together, which adjacent_find needs to see a repeat.
  std::sort(msgids.begin(), msgids.end());
  EXPECT_EQ(std::adjacent_find(msgids.begin(), msgids.end()), msgids.end()) << "a MSGID repeats";
  // DUPEMODE BAD sends dupes to this area. Its directory may never have been created, and is_empty
  // throws on a missing path, so existence is tested first.
  EXPECT_FALSE(std::filesystem::exists(dir_.PathOf("msg/bad")) &&
               !std::filesystem::is_empty(dir_.PathOf("msg/bad")));
}

}  // namespace
}  // namespace zendra
