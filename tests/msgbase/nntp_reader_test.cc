// The news server client and the newsgroup reader against the test
// support's fake server: what is asked for and when, logins, the old
// commands, failures that name the server, the command and the answer.
#include "msgbase/nntp_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "msgbase/msg_reader.h"
#include "msgbase/nntp_client.h"
#include "tests/support/fake_nntp_server.h"
#include "util/lang_table.h"
#include "util/lang_texts.h"

namespace zendra {
namespace {

// Builds an article as a Fidonet gateway would post it, with n in the subject, the Message-ID and
// the X-FTN-MSGID so that a test can tell which article it got. The hour is 10 plus the last digit
// of n: article 3 is written at 13:30, article 12 at 12:30. The host name p1.f2.n5020.z2 spells
// the address 2:5020/2.1, the same one as in X-FTN-MSGID and the origin line.
std::string GatewayArticle(int n, const std::string& to = "All") {
  const std::string number = std::to_string(n);
  return "From: Ivan Petrov <Ivan.Petrov@p1.f2.n5020.z2.fidonet.org>\n"
         "Newsgroups: fido7.su.linux\n"
         "Subject: Topic " +
         number +
         "\n"
         "Date: Sat, 02 Jan 2027 1" +
         std::to_string(n % 10) +
         ":30:00 +0300\n"
         "Message-ID: <" +
         number +
         "@fidonet.org>\n"
         "X-Comment-To: " +
         to +
         "\n"
         "X-FTN-MSGID: 2:5020/2.1 " +
         number +
         "abcdef\n"
         "X-FTN-PID: GoldED+ 1.1.5\n"
         "\n"
         "Hello " +
         to +
         "!\n"
         "> quoted\n"
         "--- GoldED+ 1.1.5\n"
         " * Origin: Somewhere (2:5020/2.1)\n";
}

class NntpReaderTest : public ::testing::Test {
 protected:
  // The login and the timeout are set through free functions, not on a reader, so they outlast a
  // test. Each test therefore starts with an empty login and five seconds, whatever ran before it.
  // The language texts are those that BrokenReason and NntpFailureText put behind a failure.
  void SetUp() override {
    lang_.Add(kLangNntpTimeout, "no answer in time");
    lang_.Add(kLangNntpClosed, "the connection was closed");
    lang_.Add(kLangNntpGarbled, "not an NNTP answer");
    lang_.Add(kLangNntpTooLarge, "the answer is too large");
    lang_.Add(kLangNntpNoLogin, "the server asks for a login, and nntpuser is not set");
    SetNntpLogin(NntpLogin{});
    SetNntpTimeout(5000);
  }
  // Stops the server and empties the login again, so that a test which sets one leaves nothing to
  // the next.
  void TearDown() override {
    server_.Stop();
    SetNntpLogin(NntpLogin{});
  }
  // Has to run before Open, which builds the base id from server_id_. The id is "T" followed by
  // the address the server got when it started.
  void Start() {
    ASSERT_TRUE(server_.Start());
    server_id_ = "T" + server_.Address();
  }
  // A failure to connect or to enter the group does not show as a null pointer here: the tests get
  // a reader whose Broken() is true and whose BrokenReason() says why.
  std::unique_ptr<MsgReader> Open(const std::string& group) {
    return OpenNntpReader(server_id_ + "/" + group);
  }

  test::FakeNntpServer server_;
  std::string server_id_;
  LangTable lang_;
};

TEST(NntpBaseIdTest, CarriesTheServerAndTheNewsgroup) {
  NntpServer server;
  ASSERT_TRUE(ParseNntpServer("news.example.org", server));
  // A server given without a port gets 119, and the name spells the port out, so the base id does
  // too.
  EXPECT_EQ(server.Name(), "news.example.org:119");
  EXPECT_EQ(NntpBaseId(server, "fido7.su.linux"), "Tnews.example.org:119/fido7.su.linux");
  ASSERT_TRUE(ParseNntpServer("[::1]:1119", server));
  // The brackets belong to the notation, not to the host: "[::1]:1119" gives the host "::1" and
  // the port 1119, and the base id puts the brackets back.
  EXPECT_EQ(server.host, "::1");
  EXPECT_EQ(NntpBaseId(server, "fido.ger"), "T[::1]:1119/fido.ger");
  std::string group;
  // The letter in front is taken in lower case as well.
  ASSERT_TRUE(SplitNntpBaseId("t[::1]:1119/fido.ger", server, group));
  EXPECT_EQ(server.port, 1119);
  EXPECT_EQ(group, "fido.ger");
  // Refused are an empty host, an empty port, ports outside 1 to 65535, digits followed by a
  // letter, blanks, and an IPv6 address without its brackets or with one of them left open.
  for (const char* bad : {"", "host:", "host:0", "host:65536", "host:12x", "::1", "[::1", "a b"}) {
    EXPECT_FALSE(ParseNntpServer(bad, server)) << bad;
  }
  // A base id needs the server letter, a slash and a newsgroup that is not empty. "Thost:119"
  // lacks the slash, "Thost:119/" the group, and "J/fido/jam" has another letter.
  EXPECT_FALSE(SplitNntpBaseId("Thost:119", server, group));
  EXPECT_FALSE(SplitNntpBaseId("Thost:119/", server, group));
  EXPECT_FALSE(SplitNntpBaseId("J/fido/jam", server, group));
}

TEST_F(NntpReaderTest, WalksTheOverviewWithTheFieldsItLacksFromHdr) {
  for (int n = 1; n <= 3; ++n) server_.AddArticle("fido7.su.linux", GatewayArticle(n, "Ann"));
  Start();
  std::unique_ptr<MsgReader> reader = Open("fido7.su.linux");
  ASSERT_NE(reader, nullptr);
  ASSERT_FALSE(reader->Broken()) << reader->BrokenReason(lang_);
  // The high number is one past the last article: 4 for articles 1 to 3.
  EXPECT_EQ(reader->HighNumber(), 4);
  // Starting at 2 shows in the commands counted below: the ranges asked for are 2-3, not 1-3.
  reader->Seek(2);
  std::vector<int32_t> numbers;
  for (; reader->Valid(); reader->Next()) {
    numbers.push_back(reader->Number());
    ASSERT_TRUE(reader->Load());
    EXPECT_EQ(reader->From(), "Ivan Petrov");
    EXPECT_EQ(reader->To(), "Ann");
    EXPECT_EQ(reader->Subject(), "Topic " + std::to_string(reader->Number()));
    const MsgDateTime written = reader->Written();
    EXPECT_EQ(written.year, 2027);
    // Article 2 was written at 12:30 and article 3 at 13:30, by the time in the Date field itself,
    // not turned into UTC.
    EXPECT_EQ(written.hour, 10 + reader->Number());
    FidoAddress from;
    FidoAddress to;
    reader->Addresses(from, to);
    EXPECT_EQ(from, (FidoAddress{2, 5020, 2, 1}));
  }
  EXPECT_EQ(numbers, (std::vector<int32_t>{2, 3}));
  EXPECT_FALSE(reader->Broken());
  // The overview and the fields it lacks, never the articles.
  EXPECT_EQ(server_.CountCommands("OVER 2-3"), 1);
  EXPECT_EQ(server_.CountCommands("HDR X-Comment-To 2-3"), 1);
  EXPECT_EQ(server_.CountCommands("ARTICLE"), 0);
}

TEST_F(NntpReaderTest, FetchesTheArticlesWhenTheTextsAreWanted) {
  // Numbering starts at 10, so the two articles added next become 10 and 11 although their
  // subjects say 1 and 2.
  server_.SetFirstNumber("fido7.su.linux", 10);
  for (int n = 1; n <= 2; ++n) server_.AddArticle("fido7.su.linux", GatewayArticle(n));
  Start();
  std::unique_ptr<MsgReader> reader = Open("fido7.su.linux");
  ASSERT_NE(reader, nullptr);
  // Asked for before Seek, so that the walk fetches whole articles from its first message on.
  reader->WantTexts(true);
  reader->Seek(0);
  int walked = 0;
  for (; reader->Valid(); reader->Next(), ++walked) {
    ASSERT_TRUE(reader->Load());
    std::vector<std::string> lines;
    std::string line;
    while (reader->NextLine(line)) lines.push_back(line);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "> quoted"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "--- GoldED+ 1.1.5"), lines.end());
  }
  EXPECT_EQ(walked, 2);
  EXPECT_EQ(server_.CountCommands("ARTICLE 1"), 2);  // 10 and 11
  // The whole article brings X-Comment-To with it, so no separate HDR is needed.
  EXPECT_EQ(server_.CountCommands("HDR"), 0);
}

// The articles are asked for many at a time; one the server no longer
// has cannot be read, and the walk goes on behind it.
TEST_F(NntpReaderTest, AnArticleGoneFromTheServerIsUnreadableAlone) {
  for (int n = 1; n <= 100; ++n) server_.AddArticle("fido7.su.linux", GatewayArticle(n));
  // Leaves a hole in the middle: the group still runs from 1 to 100, but number 70 has no article
  // behind it.
  server_.Expire("fido7.su.linux", 70);
  Start();
  std::unique_ptr<MsgReader> reader = Open("fido7.su.linux");
  reader->WantTexts(true);
  std::vector<int32_t> unreadable;
  int loaded = 0;
  for (reader->Seek(0); reader->Valid(); reader->Next()) {
    if (reader->Load()) {
      ++loaded;
      // The subject carries the number the article was added with. It would differ if, after the
      // hole at 70, answers were matched to the wrong requests.
      EXPECT_EQ(reader->Subject(), "Topic " + std::to_string(reader->Number()));
    } else {
      unreadable.push_back(reader->Number());
    }
  }
  EXPECT_EQ(loaded, 99);
  EXPECT_EQ(unreadable, (std::vector<int32_t>{70}));
  // The error of article 70 is still there after the thirty good ones behind it, while Broken()
  // stays false: one missing article is no failure of the connection.
  EXPECT_EQ(reader->error(), MsgError::kNntpNoArticle);
  EXPECT_FALSE(reader->Broken());
  // One command for each number, 70 included. None is asked for twice, even though the requests go
  // out many at a time.
  EXPECT_EQ(server_.CountCommands("ARTICLE"), 100);
}

TEST_F(NntpReaderTest, SpeaksTheOldCommandsToAServerWithoutCapabilities) {
  server_.AddArticle("fido7.su.linux", GatewayArticle(1, "Bob"));
  server_.SpeakOldProtocol();
  Start();
  std::unique_ptr<MsgReader> reader = Open("fido7.su.linux");
  ASSERT_NE(reader, nullptr);
  reader->Seek(0);
  // The reason is printed on failure because a reader whose connection broke is not valid either.
  ASSERT_TRUE(reader->Valid()) << reader->BrokenReason(lang_);
  ASSERT_TRUE(reader->Load());
  EXPECT_EQ(reader->To(), "Bob");
  // This server offers no capabilities, so the reader falls back to MODE READER, XOVER and XHDR.
  // The results must be the same as with OVER and HDR.
  EXPECT_EQ(server_.CountCommands("MODE READER"), 1);
  EXPECT_EQ(server_.CountCommands("XOVER 1-1"), 1);
  EXPECT_EQ(server_.CountCommands("XHDR X-Comment-To 1-1"), 1);
}

TEST_F(NntpReaderTest, LogsInWhenTheServerAsksAndNeverNamesThePassword) {
  server_.AddArticle("fido7.su.linux", GatewayArticle(1));
  // From here on the server answers 480 to a GROUP command until the right user and password were
  // given.
  server_.RequireLogin("point", "s3cret");
  Start();
  // Without a login the failure names the server, the command and the answer.
  {
    std::unique_ptr<MsgReader> reader = Open("fido7.su.linux");
    ASSERT_TRUE(reader->Broken());
    EXPECT_EQ(reader->BrokenReason(lang_),
              server_.Address() +
                  ": GROUP fido7.su.linux: 480 login first (the server asks for a login, and "
                  "nntpuser is not set)");
  }
  {
    // The login is read when a reader is opened, so it has to be set before Open. The failure
    // names the command AUTHINFO PASS without its argument, which keeps the password out of
    // messages shown to the user.
    SetNntpLogin(NntpLogin{"point", "wrong"});
    std::unique_ptr<MsgReader> reader = Open("fido7.su.linux");
    ASSERT_TRUE(reader->Broken());
    EXPECT_EQ(reader->BrokenReason(lang_),
              server_.Address() + ": AUTHINFO PASS: 481 wrong user or password");
  }
  SetNntpLogin(NntpLogin{"point", "s3cret"});
  std::unique_ptr<MsgReader> reader = Open("fido7.su.linux");
  reader->Seek(0);
  ASSERT_TRUE(reader->Valid()) << reader->BrokenReason(lang_);
  // Counts the right password alone. It went out once, in the last of the three connections; the
  // one before it sent another password.
  EXPECT_EQ(server_.CountCommands("AUTHINFO PASS s3cret"), 1);
}

TEST_F(NntpReaderTest, AServerThatGoesAwayBreaksTheWalk) {
  for (int n = 1; n <= 3; ++n) server_.AddArticle("fido7.su.linux", GatewayArticle(n));
  // The server hangs up at the second ARTICLE command, so article 1 arrives whole and article 2
  // never does.
  server_.DropAt("ARTICLE", 2);
  Start();
  std::unique_ptr<MsgReader> reader = Open("fido7.su.linux");
  reader->WantTexts(true);
  reader->Seek(0);
  int loaded = 0;
  for (; reader->Valid(); reader->Next()) {
    if (reader->Load()) ++loaded;
  }
  // The walk must end by itself once the connection is gone. Valid() turns false, and article 3 is
  // not tried as a message of its own.
  EXPECT_EQ(loaded, 1);
  ASSERT_TRUE(reader->Broken());
  // The reason names the first command left without an answer, ARTICLE 2, even if later ones had
  // been sent along with it.
  EXPECT_EQ(reader->BrokenReason(lang_),
            server_.Address() + ": ARTICLE 2: the connection was closed");
}

TEST_F(NntpReaderTest, NoServerThereIsAFailureOfTheConnection) {
  // Starting and stopping the server yields an address where nobody listens any more, so the
  // connection is refused at once instead of timing out.
  Start();
  const std::string address = server_.Address();
  server_.Stop();
  std::unique_ptr<MsgReader> reader = Open("fido7.su.linux");
  ASSERT_NE(reader, nullptr);
  reader->Seek(0);
  EXPECT_FALSE(reader->Valid());
  ASSERT_TRUE(reader->Broken());
  // No command was sent yet, so "connect" stands in the place of the command, followed by the
  // system's own error text.
  EXPECT_EQ(reader->BrokenReason(lang_), address + ": connect: Connection refused");
}

TEST_F(NntpReaderTest, ListsTheNewsgroups) {
  server_.AddArticle("fido7.su.linux", GatewayArticle(1));
  server_.AddArticle("fido7.su.linux", GatewayArticle(2));
  // Giving a first number is enough to create the group: it is listed although it holds no
  // article.
  server_.SetFirstNumber("fido7.ru.fido", 5);
  Start();
  NntpClient client(5000);
  NntpServer server;
  ASSERT_TRUE(ParseNntpServer(server_.Address(), server));
  ASSERT_TRUE(client.Connect(server, NntpLogin{}));
  std::vector<NntpGroupEntry> groups;
  ASSERT_TRUE(client.ListGroups(groups));
  ASSERT_EQ(groups.size(), 2u);
  // The groups come in the order of their names, not in the order in which they were added.
  EXPECT_EQ(groups[0].name, "fido7.ru.fido");
  EXPECT_EQ(groups[1].name, "fido7.su.linux");
  EXPECT_EQ(groups[1].high, 2);
  NntpGroupInfo info;
  EXPECT_FALSE(client.Group("fido7.nowhere", info));
  EXPECT_EQ(NntpFailureText(client.failure(), lang_),
            server_.Address() + ": GROUP fido7.nowhere: 411 no such newsgroup");
  // A 411 is a proper answer to a command. It sets the failure, but the connection stays usable,
  // unlike after a timeout or a hang-up.
  EXPECT_FALSE(client.broken());
  client.Quit();
}

}  // namespace
}  // namespace zendra
