// The areas of "areafile nntp": the newsgroups a news server lists, their
// tags, and the base ids that lead back to them.
#include "config/nntp_importer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "msgbase/nntp_reader.h"
#include "tests/support/console_capture.h"
#include "tests/support/fake_nntp_server.h"
#include "util/lang_texts.h"

namespace zendra {
namespace {

// Only a leading "fido7" or "fido" is taken off, in either letter case, and only when more follows
// it: "fidonet.ru.fido" keeps its first component, and "fido7." stays whole rather than leave an
// empty tag. What remains is upper-cased.
TEST(NntpGroupTagTest, AGatewaysFirstComponentIsTakenOff) {
  struct Case {
    const char* newsgroup;
    const char* tag;
  } const cases[] = {
      {"fido7.su.linux", "SU.LINUX"},
      {"FIDO7.R50.SYSOP", "R50.SYSOP"},
      {"fido.ger.linux", "GER.LINUX"},
      {"fidonet.ru.fido", "FIDONET.RU.FIDO"},
      {"comp.os.linux", "COMP.OS.LINUX"},
      {"fido7", "FIDO7"},
      {"fido7.", "FIDO7."},
  };
  for (const Case& c : cases) EXPECT_EQ(NntpGroupTag(c.newsgroup), c.tag) << c.newsgroup;
}

TEST(NntpImporterTest, OffersEveryNewsgroupOnceATag) {
  test::FakeNntpServer server;
  // Four newsgroups give three tags: fido.su.linux and fido7.su.linux both become SU.LINUX, and
  // the base id checked below shows which one is kept.
  for (const char* group : {"fido.su.linux", "fido7.ru.fido", "fido7.su.linux", "junk"}) {
    server.SetFirstNumber(group, 1);
  }
  ASSERT_TRUE(server.Start());
  StatGroups groups;
  // This pattern matches any tag, so the group's areas show what the importer offers.
  groups.push_back(std::make_unique<StatGroup>(".*"));
  LangTable lang;
  lang.Add(kLangNntpLoading, "Loading newsgroups from %s... ");
  lang.Add(kLangStepDone, "done.");
  test::ConsoleCapture console;
  ASSERT_TRUE(ImportNntpServer(server.Address(), groups, lang));
  EXPECT_EQ(console.Take(), "Loading newsgroups from " + server.Address() + "... done.\r\n");
  const std::vector<EchoArea>& areas = groups[0]->areas;
  ASSERT_EQ(areas.size(), 3u);
  EXPECT_EQ(areas[0].tag, "SU.LINUX");
  EXPECT_EQ(areas[0].base_id, "T" + server.Address() + "/fido.su.linux");
  EXPECT_EQ(areas[1].tag, "RU.FIDO");
  EXPECT_EQ(areas[2].tag, "JUNK");
  // The tag RU.FIDO has lost its "fido7." prefix, so the server and the full newsgroup name have
  // to come back out of the base id.
  NntpServer parsed;
  std::string newsgroup;
  ASSERT_TRUE(SplitNntpBaseId(areas[1].base_id, parsed, newsgroup));
  EXPECT_EQ(parsed.Name(), server.Address());
  EXPECT_EQ(newsgroup, "fido7.ru.fido");
}

TEST(NntpImporterTest, AServerThatCannotListNamesWhy) {
  LangTable lang;
  lang.Add(kLangNntpLoading, "Loading newsgroups from %s... ");
  lang.Add(kLangNntpNotListed, "fault. Unable to list the newsgroups: ");
  StatGroups groups;
  test::ConsoleCapture console;
  // The port is not a number. The loading text is already out by then, so the reason completes the
  // same line.
  EXPECT_FALSE(ImportNntpServer("news.example.org:x", groups, lang));
  EXPECT_EQ(console.Take(),
            "Loading newsgroups from news.example.org:x... fault. Unable to list the "
            "newsgroups: \"news.example.org:x\".\r\n");
}

}  // namespace
}  // namespace zendra
