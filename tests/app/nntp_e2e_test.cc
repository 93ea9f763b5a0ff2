// End-to-end runs over a news server (the test support's fake server):
// the same messages counted from a JAM base and from newsgroups give the
// same reports; the data file keeps the article number reached, so a later
// run asks for the new articles alone; a server with a login; a server that
// goes away during the scan.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "msgbase/msg_base.h"
#include "tests/support/fake_nntp_server.h"
#include "tests/support/inn_server.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "util/text.h"

namespace zendra {
namespace {

struct Message {
  const char* from;
  FidoAddress address;
  const char* to;
  const char* subject;
  // Day of January 2027. Day and hour are the writer's clock, marked +0300 in the article and
  // stored unmarked in the JAM base; the minute is 15 in both.
  int day;
  int hour;
  // Without tearline and origin, which Article and WriteJam append in the same words; a change to
  // one has to be made in the other.
  std::vector<std::string> body;
};

// Tests pick messages by index, and AddArticles uses the index as serial too, so the order
// matters. The hours 23 and 0 lie beside midnight, where a wrong zone shift would move a message
// to another day. The line starting with a dot needs the dot doubling of NNTP to arrive unchanged.
const Message kMessages[] = {
    {"Ivan Petrov", {2, 5020, 2, 1}, "All", "Kernel 6.1", 1, 10, {"Hello All!", "It builds."}},
    {"Anna Smirnova",
     {2, 5030, 7, 0},
     "Ivan Petrov",
     "Re: Kernel 6.1",
     1,
     14,
     {"IP> It builds.", "Here too.", "", "Anna"}},
    {"Ivan Petrov",
     {2, 5020, 2, 1},
     "Anna Smirnova",
     "Re: Kernel 6.1",
     2,
     9,
     {"AS> Here too.", "Good."}},
    {"Petr Sidorov", {2, 5020, 1024, 0}, "All", "Debian 12", 3, 23, {"Who runs it?"}},
    {"Anna Smirnova",
     {2, 5030, 7, 0},
     "Petr Sidorov",
     "Re: Debian 12",
     4,
     0,
     {"PS> Who runs it?", "I do.", ".dot line"}},
};

// Pads to two digits: 4 gives "04", 23 stays "23".
std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The article a gateway writes for a message: the address in the From
// host and in X-FTN-MSGID, the receiver in X-Comment-To, tearline and
// origin in the body.
std::string Article(const Message& m, int serial) {
  const FidoAddress& a = m.address;
  // Node, net and zone run from the smallest to the largest, as in a domain name; a point goes in
  // front. 2:5020/2.1 gives p1.f2.n5020.z2.fidonet.org, and an address with point 0 starts at its
  // node.
  std::string host = "f" + std::to_string(a.node) + ".n" + std::to_string(a.net) + ".z" +
                     std::to_string(a.zone) + ".fidonet.org";
  if (a.point != 0) host = "p" + std::to_string(a.point) + "." + host;
  std::string local = m.from;
  for (char& c : local) {
    if (c == ' ') c = '_';
  }
  std::string text =
      "Path: fidogate!not-for-mail\n"
      "From: " +
      std::string(m.from) + " <" + local + "@" + host +
      ">\n"
      "Newsgroups: fido7.su.linux\n"
      "Subject: " +
      m.subject +
      "\n"
      "Date: Mon, " +
      Two(m.day) + " Jan 2027 " + Two(m.hour) +
      ":15:00 +0300\n"
      "Message-ID: <" +
      std::to_string(serial) +
      "@gate.example.org>\n"
      "X-Comment-To: " +
      m.to +
      "\n"
      "X-FTN-MSGID: " +
      AddressText(a) + " " + std::to_string(10000 + serial) +
      "\n"
      "X-FTN-PID: GoldED+/LNX 1.1.5\n"
      "\n";
  // Lines are written as they are, ".dot line" too; the dot doubling belongs to the transfer and
  // not to the article.
  for (const std::string& line : m.body) text += line + "\n";
  return text + "--- GoldED+/LNX 1.1.5\n * Origin: Somewhere (" + AddressText(a) + ")\n";
}

class NntpEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("Zendra.Lng"),
                                    test::ReadTestFile(ZENDRA_BUILD_DIR "/Zendra.Lng")));
  }
  // Runs after a failed or skipped test as well, so it also meets a server that was never started.
  void TearDown() override { server_.Stop(); }

  // Adds the messages from `first` up to but not including `last`. In a group filled from index 0,
  // message i gets article number i + 1: AddArticles(group, 3, 5) adds articles 4 and 5.
  void AddArticles(const std::string& group, size_t first, size_t last) {
    for (size_t i = first; i < last; ++i) {
      server_.AddArticle(group, Article(kMessages[i], static_cast<int>(i)));
    }
  }

  // Writes the first `count` messages into a new base. Every field has to say what Article says
  // for the same message, since the reports of both are compared whole.
  void WriteJam(const std::string& path, size_t count) {
    std::unique_ptr<MsgBase> base = NewJamBase();
    ASSERT_TRUE(base->Create(dir_.PathOf(path)));
    for (size_t i = 0; i < count; ++i) {
      const Message& m = kMessages[i];
      ASSERT_TRUE(base->CreateNewMsg());
      base->SetFrom(m.from);
      base->SetTo(m.to);
      base->SetSubject(m.subject);
      MsgDateTime written;
      written.year = 2027;
      written.month = 1;
      written.day = static_cast<uint16_t>(m.day);
      written.hour = static_cast<uint16_t>(m.hour);
      // Matches the ":15:00" in the Date field of Article.
      written.min = 15;
      base->SetWritten(written);
      // The articles carry no arrival date apart from the written one, so the base gets the same
      // time for both.
      base->SetArrived(written);
      base->SetFromAddress(m.address, true);
      for (const std::string& line : m.body) base->WriteLine(line);
      base->WriteLine("--- GoldED+/LNX 1.1.5");
      base->WriteLine(" * Origin: Somewhere (" + AddressText(m.address) + ")");
      ASSERT_TRUE(base->WriteMsg());
    }
    // Closed before any run, since the program opens the base from a process of its own.
    base->Close();
  }

  // `pattern` may hold several patterns parted by blanks. `parts` has to end in a line break,
  // because "end" follows it directly. With usedatafile on, a second run counts only what came
  // since, unless the data file is removed first.
  static std::string Group(const std::string& pattern, const std::string& out,
                           const std::string& parts) {
    return "define " + pattern + "\r\ndescription \"Linux\"\r\nout " + out +
           "\r\nstatperiod *\r\nusedatafile yes\r\n" + parts + "end\r\n";
  }

  // Replaces Zendra.Cfg on each call, while reports, logs and data files of earlier runs stay in
  // the directory; several tests build on that. A test that expects a failure passes its exit
  // code.
  test::ProgramResult Run(const std::string& config, int exit_code = 0) {
    EXPECT_TRUE(test::WriteTestFile(dir_.PathOf("Zendra.Cfg"), config));
    test::ProgramRun run;
    run.program = ZENDRA_BINARY;
    run.directory = dir_.path();
    test::ProgramResult result = test::RunProgram(run);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exit_code, exit_code) << result.out;
    EXPECT_TRUE(test::ErrCopiesConsoleLines(result));
    return result;
  }

  // A report without its creation line.
  std::string Report(const std::string& name) const {
    std::string text = test::ReadTestFile(dir_.PathOf(name));
    std::string kept;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      // A last line without a line break reaches to the end of the text, so the loop ends there
      // and the line is kept.
      end = end == std::string::npos ? text.size() : end + 1;
      const std::string line = text.substr(at, end - at);
      // Drops each line with the word in it, since the time of creation differs between two runs
      // that counted the same.
      if (line.find("Created") == std::string::npos) kept += line;
      at = end;
    }
    return kept;
  }

  test::TempDir dir_;
  test::FakeNntpServer server_;
};

// Parts that can be counted from the overview alone. The first test checks this by the number of
// ARTICLE commands, so a part that needs the body belongs in kTextParts.
const char kHeaderParts[] =
    "byfrom 10\r\nbyto 10\r\nbysubjects 10\r\nbydays\r\nbytime\r\nbydayofweek\r\nbynets 10\r\n"
    "byfromto 10\r\n";
// Quotes, tearlines and the like stand in the body, so these parts make the program fetch each
// article.
const char kTextParts[] = "byquoters 10 1\r\nbyprograms 10\r\n";

TEST_F(NntpEndToEndTest, CountsEqualThoseOfTheSameMessagesInAJamBase) {
  AddArticles("fido7.su.linux", 0, std::size(kMessages));
  // A group that no pattern selects; the last check shows that it is listed but not entered.
  server_.AddArticle("fido7.ru.fido", Article(kMessages[0], 99));
  ASSERT_TRUE(server_.Start());
  WriteJam("jam/sulinux", std::size(kMessages));
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("areas.bbs"), "!jam/sulinux SU.LINUX\r\n"));
  for (const std::string& parts : {std::string(kHeaderParts), std::string(kTextParts)}) {
    // Both sources name the area SU.LINUX, so each gets a data file of its own; with a shared one
    // the second run would start behind the messages counted by the first.
    Run("areafile areasbbs areas.bbs\r\ndatafile jam.dat\r\n" +
        Group("^SU\\.LINUX$", "jam.rpt", parts));
    const test::ProgramResult news =
        Run("areafile nntp " + server_.Address() + "\r\ndatafile news.dat\r\n" +
            Group("^SU\\.LINUX$", "news.rpt", parts));
    EXPECT_NE(news.out.find("Loading newsgroups from " + server_.Address()), std::string::npos)
        << news.out;
    EXPECT_EQ(Report("news.rpt"), Report("jam.rpt")) << parts;
    EXPECT_NE(Report("news.rpt").find("Anna Smirnova"), std::string::npos);
    // Without this the second round of the loop would find no new messages in either source.
    std::remove(dir_.PathOf("jam.dat").c_str());
    std::remove(dir_.PathOf("news.dat").c_str());
  }
  // The header parts from the overview, the text parts from the articles.
  EXPECT_EQ(server_.CountCommands("ARTICLE"), static_cast<int>(std::size(kMessages)));
  // The count above comes from the second round alone: five messages, five ARTICLE commands, and
  // none from the round with the header parts.
  EXPECT_EQ(server_.CountCommands("GROUP fido7.ru.fido"), 0);
}

// The data file keeps one more than the last article counted, so the next
// run asks the server for the new articles alone.
TEST_F(NntpEndToEndTest, ALaterRunFetchesTheNewArticlesAlone) {
  AddArticles("fido7.su.linux", 0, 3);
  ASSERT_TRUE(server_.Start());
  const std::string config = "areafile nntp " + server_.Address() + "\r\n" +
                             Group("^SU\\.LINUX$", "news.rpt", "byfrom 10\r\n");
  Run(config);
  // Articles 1 to 3 leave 4 in the data file, which is where the second run's range starts.
  EXPECT_EQ(server_.CountCommands("OVER 1-3"), 1);
  EXPECT_NE(Report("news.rpt").find("Messages                         3 "), std::string::npos);
  AddArticles("fido7.su.linux", 3, 5);
  Run(config);
  EXPECT_EQ(server_.CountCommands("OVER 4-5"), 1);
  // Counted by the start of the command, so this takes in both ranges and would show a third
  // request for any other.
  EXPECT_EQ(server_.CountCommands("OVER"), 2);
  EXPECT_NE(Report("news.rpt").find("Messages                         2 "), std::string::npos);
  // Nothing new: the group is asked for, no overview.
  Run(config);
  EXPECT_EQ(server_.CountCommands("OVER"), 2);
  // One GROUP for each of the three runs: the third learns from its answer that the last article
  // is still 3 + 2 = 5 and stops there.
  EXPECT_EQ(server_.CountCommands("GROUP fido7.su.linux"), 3);
}

// The login of a server that asks for one; the password is sent to the
// server and nowhere else: not on the console, not in the log file.
TEST_F(NntpEndToEndTest, AServerWithALogin) {
  AddArticles("fido7.su.linux", 0, 2);
  server_.RequireLogin("point", "Pa55word");
  ASSERT_TRUE(server_.Start());
  const std::string group = Group("^SU\\.LINUX$", "news.rpt", "byfrom 10\r\n");
  // All three runs write to the same log file, where the password is looked for at the end.
  const std::string server = "areafile nntp " + server_.Address() + "\r\nlogfile zendra.log\r\n";
  // Without a login the server says why and nothing is listed.
  test::ProgramResult result = Run(server + group, 2);
  EXPECT_NE(result.out.find(server_.Address() +
                            ": LIST ACTIVE: 480 login first (the server asks for a login, and "
                            "nntpuser is not set)."),
            std::string::npos)
      << result.out;
  // The login is sent but refused, so the error names the AUTHINFO step and not the LIST that
  // failed above.
  result = Run(server + "nntpuser point\r\nnntppassword wrong\r\n" + group, 2);
  EXPECT_NE(result.out.find(server_.Address() + ": AUTHINFO PASS: 481 wrong user or password."),
            std::string::npos)
      << result.out;
  result = Run(server + "nntpuser point\r\nnntppassword Pa55word\r\n" + group);
  EXPECT_NE(Report("news.rpt").find("Messages                         2 "), std::string::npos);
  EXPECT_EQ(server_.CountCommands("AUTHINFO PASS Pa55word"), 2);  // the list and the group
  const std::string log = test::ReadTestFile(dir_.PathOf("zendra.log"));
  EXPECT_NE(log.find("AUTHINFO PASS"), std::string::npos);
  // The log has just been shown to hold the AUTHINFO PASS command, so a missing password there
  // means that it was masked and not that nothing was logged.
  for (const std::string& text : {result.out, result.err, log}) {
    EXPECT_EQ(text.find("Pa55word"), std::string::npos);
    // "wrong" is the refused password and also a word of the server's answer. The positions are
    // equal when the first "wrong" belongs to "wrong user", or when neither is there.
    EXPECT_EQ(text.find("wrong"), text.find("wrong user")) << text;
  }
}

// A server that goes away during the scan fails the area (status 2): what
// the data file keeps for it stays as it was, while the other areas move on.
TEST_F(NntpEndToEndTest, AServerThatGoesAwayDuringTheScan) {
  AddArticles("fido7.su.linux", 0, 2);
  server_.AddArticle("fido7.ru.linux", Article(kMessages[0], 50));
  ASSERT_TRUE(server_.Start());
  // byquoters needs the bodies, which makes the program send the ARTICLE command that is dropped
  // below.
  const std::string config =
      "areafile nntp " + server_.Address() + "\r\n" +
      Group("^SU\\.LINUX$ ^RU\\.LINUX$", "news.rpt", "byfrom 10\r\nbyquoters 10\r\n") +
      "threads 1\r\n";
  Run(config);
  const std::string data_before = test::ReadTestFile(dir_.PathOf("Zendra.Dat"));
  // An empty file would make the comparison with the later one say nothing.
  ASSERT_FALSE(data_before.empty());
  // These become articles 3 to 5. Article 3 is still delivered, so a program that saved its
  // progress halfway would leave 4 for SU.LINUX and not 3.
  AddArticles("fido7.su.linux", 2, 5);
  server_.AddArticle("fido7.ru.linux", Article(kMessages[1], 51));
  // The second new article of SU.LINUX is never answered.
  server_.DropAt("ARTICLE 4", 1);
  const test::ProgramResult result = Run(config, 2);
  EXPECT_NE(
      result.out.find("SU.LINUX: " + server_.Address() + ": ARTICLE 4: the connection was closed."),
      std::string::npos)
      << result.out;
  // RU.LINUX moved on to 3; SU.LINUX kept 3.
  const std::string data_after = test::ReadTestFile(dir_.PathOf("Zendra.Dat"));
  // Reads the two low bytes of the number behind the tag, low byte first, which is enough for the
  // small numbers here. A missing tag gives -1, which no check below accepts.
  const auto number_of = [](const std::string& data, const std::string& tag) {
    const size_t at = data.find(tag);
    if (at == std::string::npos) return -1;
    return static_cast<unsigned char>(data[at + tag.size()]) +
           256 * static_cast<unsigned char>(data[at + tag.size() + 1]);
  };
  EXPECT_EQ(number_of(data_before, "SU.LINUX"), 3);
  EXPECT_EQ(number_of(data_after, "SU.LINUX"), 3);
  EXPECT_EQ(number_of(data_before, "RU.LINUX"), 2);
  EXPECT_EQ(number_of(data_after, "RU.LINUX"), 3);
}

// Newsgroups read at once over connections of their own give what one
// after the other gives.
TEST_F(NntpEndToEndTest, ThreadsReadNewsgroupsAtOnce) {
  // Four groups of five messages make the 20 that the report has to show.
  for (const char* group : {"fido7.su.linux", "fido7.ru.linux", "fido7.ru.unix", "fido7.su.os"}) {
    AddArticles(group, 0, std::size(kMessages));
  }
  ASSERT_TRUE(server_.Start());
  const std::string config =
      "areafile nntp " + server_.Address() + "\r\n" +
      Group("^SU\\. ^RU\\.", "news.rpt", std::string(kHeaderParts) + kTextParts);
  const test::ProgramResult one = Run("threads 1\r\n" + config);
  const std::string report = Report("news.rpt");
  // Otherwise the run with four threads would start behind the last articles and count nothing.
  std::remove(dir_.PathOf("Zendra.Dat").c_str());
  const test::ProgramResult four = Run("threads 4\r\n" + config);
  // The console text has to match too, so its order may not depend on which thread finishes first.
  EXPECT_EQ(four.out, one.out);
  EXPECT_EQ(Report("news.rpt"), report);
  EXPECT_NE(report.find("Messages                        20 "), std::string::npos) << report;
}

// A report posted into a newsgroup goes to the server as a gateway writes
// an article, and counts as one in the next run.
TEST_F(NntpEndToEndTest, AReportPostedIntoANewsgroup) {
  AddArticles("fido7.su.linux", 0, 2);
  server_.SetFirstNumber("fido7.su.stat", 1);
  ASSERT_TRUE(server_.Start());
  // echotosslog is set so that the missing toss.log further down means something: the program had
  // a file to write and left it alone.
  const std::string config =
      "areafile nntp " + server_.Address() + "\r\naddress 2:5020/1.9\r\n" +
      "origin \"News statistics\"\r\nechotosslog toss.log\r\n" +
      Group("^SU\\.LINUX$", "news.rpt", "byfrom 10\r\npost SU.STAT\r\npostto \"Sysops\"\r\n") +
      Group("^SU\\.STAT$", "stat.rpt", "byfrom 10\r\n");
  const test::ProgramResult result = Run(config);
  EXPECT_NE(result.out.find("Posting into SU.STAT... done."), std::string::npos) << result.out;
  const std::vector<std::string> posted = server_.PostedArticles();
  ASSERT_EQ(posted.size(), 1u);
  const std::string& article = posted[0];
  // Each field starts with a line break, so it has to open a line and cannot be met inside the
  // report's text. From is the first line of the article and is checked by itself below.
  for (const char* field :
       {"\nNewsgroups: fido7.su.stat\n", "\nX-Comment-To: Sysops\n", "\nX-FTN-MSGID: 2:5020/1.9 ",
        "\nX-FTN-PID: Zendra ", "\nContent-Type: text/plain; charset=ibm866\n", "\n--- Zendra ",
        "\n * Origin: News statistics (2:5020/1.9)\n"}) {
    EXPECT_NE(article.find(field), std::string::npos) << field << "\n" << article;
  }
  EXPECT_TRUE(article.starts_with("From: Zendra <Zendra@p9.f1.n5020.z2.fidonet.org>\n")) << article;
  // No tosser is told of it.
  EXPECT_FALSE(test::TestFileExists(dir_.PathOf("toss.log")));
  // The report of SU.LINUX in its body, counted as the message of Zendra.
  EXPECT_NE(article.find("Ivan Petrov"), std::string::npos);
  // The posted report is now an article of SU.STAT, so that group's report names Zendra as a
  // sender.
  Run(config);
  EXPECT_NE(Report("stat.rpt").find("Zendra "), std::string::npos) << Report("stat.rpt");
}

TEST_F(NntpEndToEndTest, APostTheServerRefusesNamesItsAnswer) {
  AddArticles("fido7.su.linux", 0, 1);
  server_.RefusePosts();
  ASSERT_TRUE(server_.Start());
  // The report itself is made; the refused post alone is what turns the status into 2.
  const test::ProgramResult result =
      Run("areafile nntp " + server_.Address() + "\r\naddress 2:5020/1\r\n" +
              Group("^SU\\.LINUX$", "news.rpt", "byfrom 10\r\npost SU.LINUX\r\n"),
          2);
  EXPECT_NE(result.out.find(server_.Address() + ": POST: 440 posting not permitted."),
            std::string::npos)
      << result.out;
}

// The same against Debian's INN, fed by rnews as a gateway feeds it.
class InnEndToEndTest : public NntpEndToEndTest {
 protected:
  // GTEST_SKIP leaves just the function it stands in, but googletest does not run the test body
  // after a skip in SetUp, so no test meets the empty inn_.
  void SetUp() override {
    std::string why;
    if (!test::InnServer::Available(&why)) GTEST_SKIP() << why;
    NntpEndToEndTest::SetUp();
    // innd, running as news, works below the test's directory.
    chmod(dir_.path().c_str(), 0755);
    inn_ = std::make_unique<test::InnServer>(dir_.PathOf("inn"));
    mkdir(dir_.PathOf("inn").c_str(), 0755);
  }

  // Not part of SetUp, because the login test has to set its user before the server starts.
  void StartInn() {
    ASSERT_TRUE(inn_->Start({"fido7.su.linux", "fido7.ru.linux"})) << inn_->error();
  }
  // Feeds articles for the indices from `first` up to but not including `last`, going round the
  // five messages as often as needed. INN drops a Message-ID it already knows, so a second feed
  // needs indices or a `serial` that give new ones.
  void Feed(size_t first, size_t last, int serial = 0) {
    std::vector<std::string> articles;
    for (size_t i = first; i < last; ++i) {
      articles.push_back(
          Article(kMessages[i % std::size(kMessages)], serial + static_cast<int>(i)));
    }
    ASSERT_TRUE(inn_->Feed(articles)) << inn_->error();
  }
  // `login` goes in front of the group, because server settings are global and stand before the
  // first define.
  std::string Config(const std::string& parts, const std::string& login = "") const {
    return "areafile nntp " + inn_->Address() + "\r\n" + login +
           Group("^SU\\.LINUX$", "news.rpt", parts);
  }

  // Made in SetUp, since it needs the test's directory, and empty when the test is skipped. As a
  // member of the derived class it is destroyed before dir_, so the server object goes before its
  // directory.
  std::unique_ptr<test::InnServer> inn_;
};

TEST_F(InnEndToEndTest, CountsEqualThoseOfAJamBaseAndALaterRunCountsTheNewOnes) {
  StartInn();
  Feed(0, 3);
  WriteJam("jam/sulinux", 3);
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("areas.bbs"), "!jam/sulinux SU.LINUX\r\n"));
  for (const std::string& parts : {std::string(kHeaderParts), std::string(kTextParts)}) {
    Run("areafile areasbbs areas.bbs\r\ndatafile jam.dat\r\n" +
        Group("^SU\\.LINUX$", "jam.rpt", parts));
    Run("datafile news.dat\r\n" + Config(parts));
    EXPECT_EQ(Report("news.rpt"), Report("jam.rpt")) << parts;
    std::remove(dir_.PathOf("jam.dat").c_str());
    std::remove(dir_.PathOf("news.dat").c_str());
  }
  // No datafile line here, so this run starts a data file under the default name and counts all
  // three articles; the next one then counts just the two fed in between.
  Run(Config(kHeaderParts));
  Feed(3, 5);
  Run(Config(kHeaderParts));
  EXPECT_NE(Report("news.rpt").find("Messages                         2 "), std::string::npos)
      << Report("news.rpt");
}

TEST_F(InnEndToEndTest, AServerWithALogin) {
  // "Pa55word" in SHA-512 crypt.
  inn_->RequireLogin("point",
                     "$6$zendratest$RHvApEcAs9XIrCm0S4vKmp38KF0TY4Lc2WVPIM2LA2qePr6hbg27paFqauYJJf"
                     "n7bM61zecPcZ.VrSgKAAMW7.");
  // Started after RequireLogin, so the server knows the user from its first connection on.
  StartInn();
  Feed(0, 2);
  // Just the code 480 is compared here, since the words behind it are INN's own.
  test::ProgramResult result = Run(Config("byfrom 10\r\n"), 2);
  EXPECT_NE(result.out.find(inn_->Address() + ": LIST ACTIVE: 480 "), std::string::npos)
      << result.out;
  result = Run(Config("byfrom 10\r\n", "nntpuser point\r\nnntppassword wrong\r\n"), 2);
  EXPECT_NE(result.out.find(inn_->Address() + ": AUTHINFO PASS: 481 "), std::string::npos)
      << result.out;
  result = Run(Config("byfrom 10\r\n", "nntpuser point\r\nnntppassword Pa55word\r\n"));
  EXPECT_NE(Report("news.rpt").find("Messages                         2 "), std::string::npos);
  EXPECT_EQ(result.out.find("Pa55word"), std::string::npos);
}

// nnrpd takes the posted report and innd files it.
TEST_F(InnEndToEndTest, AReportPostedIntoANewsgroup) {
  StartInn();
  Feed(0, 3);
  const test::ProgramResult result =
      Run("address 2:5020/1\r\n" + Config("byfrom 10\r\npost RU.LINUX\r\n"));
  EXPECT_NE(result.out.find("Posting into RU.LINUX... done."), std::string::npos) << result.out;
  // The program has its answer before innd has filed the article, so the count is asked for up to
  // 100 times, 50 ms apart: about 5 seconds at most.
  for (int i = 0; i < 100 && inn_->ArticleCount("fido7.ru.linux") == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(inn_->ArticleCount("fido7.ru.linux"), 1);
}

// innd and its nnrpd killed while the articles are read: the area fails
// and its number in the data file stays.
TEST_F(InnEndToEndTest, AServerKilledDuringTheScan) {
  StartInn();
  Feed(0, 2);
  // Leaves a number in the data file for the later run to keep or spoil.
  Run(Config("byquoters 10\r\n"));
  const std::string before = test::ReadTestFile(dir_.PathOf("Zendra.Dat"));
  ASSERT_FALSE(before.empty());
  // 2998 articles make the scan long enough to be caught in the middle. The serials run from 102
  // to 3099 and so miss the 0 and 1 fed before.
  Feed(2, 3000, 100);
  // Run offers no way to set on_start, so this test writes the configuration and starts the
  // program by itself.
  ASSERT_TRUE(test::WriteTestFile(dir_.PathOf("Zendra.Cfg"), Config("byquoters 10\r\n")));
  test::ProgramRun run;
  run.program = ZENDRA_BINARY;
  run.directory = dir_.path();
  bool killed = false;
  run.on_start = [&](int /*pid*/) {
    // Looks every half millisecond, up to 20000 times, for a reader busy with an ARTICLE command:
    // at least 10 seconds before it gives up.
    for (int i = 0; i < 20000 && !killed; ++i) {
      if (inn_->ReaderShowing("ARTICLE") != 0) {
        inn_->Kill();
        killed = true;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  };
  const test::ProgramResult result = test::RunProgram(run);
  // Without the kill the program would simply finish, and the checks below would say nothing about
  // a lost server.
  ASSERT_TRUE(killed);
  EXPECT_EQ(result.exit_code, 2) << result.out;
  // The article number is left out, because the moment of the kill differs from run to run.
  EXPECT_NE(result.out.find("SU.LINUX: " + inn_->Address() + ": ARTICLE "), std::string::npos)
      << result.out;
  EXPECT_EQ(test::ReadTestFile(dir_.PathOf("Zendra.Dat")), before);
}

}  // namespace
}  // namespace zendra
