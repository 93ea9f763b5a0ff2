// Lines counted by blocks are the lines TextFacts::TakeLine counts one by
// one: the same counts, and the same kludge, tearline and origin lines taken,
// over texts full of what makes a line end, open or quote, in pieces cut
// anywhere.
#include "stats/line_census.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "msgbase/text_lines.h"
#include "stats/text_facts.h"

namespace zendra {
namespace {

struct Gathered {
  int32_t lines = 0;
  int32_t quoted = 0;
  std::vector<std::string> address_lines;
  const Charset* charset = nullptr;
  std::string program;

  bool operator==(const Gathered&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Gathered& g) {
  out << "lines " << g.lines << " quoted " << g.quoted << " program [" << g.program << "]";
  for (const std::string& line : g.address_lines) out << " [" << line << "]";
  return out;
}

template <typename Walk>
Gathered Gather(const TextLines& text, bool want_extras, Walk walk) {
  TextFacts facts;
  facts.want_charset = want_extras;
  facts.want_program = want_extras;
  facts.Start();
  walk(text, facts);
  Gathered g;
  g.lines = facts.lines;
  g.quoted = facts.quoted;
  g.address_lines.assign(
      facts.address_lines.begin(),
      facts.address_lines.begin() + static_cast<ptrdiff_t>(facts.address_line_count));
  g.charset = facts.charset.Found();
  g.program = std::string(facts.program.Text());
  return g;
}

void ExpectSameAsOneByOne(const std::string& a, const std::string& b, const std::string& c) {
  TextLines text;
  text.Set(a, b, c);
  for (const bool want_extras : {false, true}) {
    const Gathered by_blocks = Gather(text, want_extras, CountLinesByBlocks);
    const Gathered one_by_one = Gather(text, want_extras, TakeLinesOneByOne);
    ASSERT_EQ(by_blocks, one_by_one) << "pieces [" << a << "] [" << b << "] [" << c << "]";
  }
}

class LineCensusTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!CanCountLinesByBlocks()) GTEST_SKIP() << "this processor counts lines one by one";
  }
};

TEST_F(LineCensusTest, TextsMadeOfEverythingThatEndsOpensOrQuotesALine) {
  // Pieces of lines that matter to the counts, and plain bytes between.
  const std::vector<std::string> parts = {"\r",
                                          "\n",
                                          "\r\n",
                                          std::string(1, '\0'),
                                          ">",
                                          " AB> ",
                                          "@",
                                          "-",
                                          "---",
                                          "--- GoldED 3.0",
                                          " * Origin: a system (2:5020/1)",
                                          " * ",
                                          " ",
                                          "  ",
                                          "*",
                                          "\x01",
                                          "\x01MSGID: 2:5020/1 abcd",
                                          "\x01INTL 2:5020/2 2:5020/1",
                                          "\x01"
                                          "FMPT 3",
                                          "\x01TOPT 4",
                                          "\x01PID: Zendra 1.0",
                                          "\x01"
                                          "CHRS: CP866 2",
                                          "\x01"
                                          "CODEPAGE: 866",
                                          "@PATH: 5020/1",
                                          "SEEN-BY: 5020/1 2",
                                          "SEEN-BY: >",
                                          "SEEN",
                                          std::string(300, 'x'),
                                          "\t",
                                          "text",
                                          "quote > late in the line",
                                          "\x8D\xE0\xAE",
                                          "\xFF",
                                          "\x80\x8A\x8D"};
  std::mt19937 random(20261216);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
      if (random() % 3 == 0) {
        text += static_cast<char>('a' + random() % 26);
      } else {
        text += parts[random() % parts.size()];
      }
    }
    // Cut into three pieces anywhere (an end, both or none may be empty).
    size_t cut1 = text.empty() ? 0 : random() % (text.size() + 1);
    size_t cut2 = text.empty() ? 0 : random() % (text.size() + 1);
    if (cut1 > cut2) std::swap(cut1, cut2);
    ExpectSameAsOneByOne(text.substr(0, cut1), text.substr(cut1, cut2 - cut1), text.substr(cut2));
    if (HasFatalFailure()) return;
  }
}

// Pieces whose line ends a reader tells (kludge and trail lines as a JAM
// reader writes them) are taken as the lines a walk finds in them.
TEST_F(LineCensusTest, LinesWhoseEndsAreKnown) {
  const std::vector<std::string> lines = {"\x01MSGID: 2:5020/1 abcd",
                                          "\x01PID: Zendra 1.0",
                                          "\x01"
                                          "CHRS: CP866 2",
                                          "SEEN-BY: 5020/1 52",
                                          "\x01PATH: 5020/1",
                                          " > quoted kludge",
                                          "@odd",
                                          "--- tearline",
                                          " * Origin: x",
                                          std::string(200, 'k')};
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string kludges;
    std::string trail;
    std::vector<uint32_t> kludge_ends;
    std::vector<uint32_t> trail_ends;
    for (int n = static_cast<int>(random() % 6); n > 0; --n) {
      kludges += lines[random() % lines.size()];
      kludge_ends.push_back(static_cast<uint32_t>(kludges.size()));
      kludges += '\r';
    }
    for (int n = static_cast<int>(random() % 3); n > 0; --n) {
      trail += lines[random() % lines.size()];
      trail_ends.push_back(static_cast<uint32_t>(trail.size()));
      trail += '\r';
    }
    const std::string body = random() % 4 == 0 ? "\n>text\r" : "text\r> quote\r";
    TextLines text;
    text.Set(kludges, body, trail);
    text.KnowLineEnds(kludges, kludge_ends);
    text.KnowLineEnds(trail, trail_ends);
    for (const bool want_extras : {false, true}) {
      ASSERT_EQ(Gather(text, want_extras, CountLinesByBlocks),
                Gather(text, want_extras, TakeLinesOneByOne))
          << "[" << kludges << "] [" << body << "] [" << trail << "]";
    }
  }
}

// Every byte value at the start of a line, behind it, and where a quote
// mark would count, in code page 866 text as in any other.
TEST_F(LineCensusTest, EveryByteValue) {
  for (int value = 0; value < 256; ++value) {
    const std::string c(1, static_cast<char>(value));
    const std::string text = c + " * Origin\r" + c + "-->\rab" + c + ">\r" + c + c + "x\r" +
                             std::string(70, c[0]) + "\r>" + c;
    ExpectSameAsOneByOne(text, "", "");
    ExpectSameAsOneByOne(c, c + "\n", text);
    if (HasFatalFailure()) return;
  }
}

TEST_F(LineCensusTest, LinesAtEveryPlaceOfTheBlocks) {
  // A line that needs a look, a quoted one and a CR LF pair at every
  // distance from the start, across the block edges, and texts that end
  // there.
  for (size_t at = 0; at < 140; ++at) {
    const std::string lead(at, 'x');
    for (const std::string& line :
         {std::string("\r\x01MSGID: 2:5020/1 1\r"), std::string("\r          >\r"),
          std::string("\r           >\r"), std::string("\r\n\r\n"), std::string("\r * Origin: x\r"),
          std::string("\r---\r"), std::string("\r@x\r"), std::string("\r"),
          std::string("\r * Origin: x\rSEEN-BY: 1\r\nSEEN-BY: 2\r")}) {
      ExpectSameAsOneByOne(lead + line + "tail", "", "");
      ExpectSameAsOneByOne(lead + line, "", "");
      ExpectSameAsOneByOne(lead + line.substr(0, 1), line.substr(1), "");
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace zendra
