/*
 * Checks how text moves between character sets. A name is looked up in a table, the control lines
 * of a message are searched for such a name, and a converter built from two table entries rewrites
 * the text through iconv. Broken UTF-8 can also be mended in place, with the same marks a
 * conversion would leave. The larger tests run the rows of a table through one loop.
 */
#include "util/charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zendra {
namespace {

// Lookup ignores case but otherwise wants the exact spelling: cp866 is found, while UTF8 without
// its hyphen is not. Several names may share one iconv name, as +7_FIDO and CP866 do.
TEST(CharsetTest, NamesMapToIconvNames) {
  struct Case {
    std::string_view name;
    std::string_view iconv;  // empty: unknown
  };
  const Case cases[] = {
      {"CP866", "CP866"},
      {"cp866", "CP866"},
      {"+7_FIDO", "CP866"},
      {"IBMPC", "CP437"},
      {"CP437", "CP437"},
      {"CP850", "CP850"},
      {"CP852", "CP852"},
      {"CP848", "CP1125"},
      {"CP1250", "CP1250"},
      {"CP1251", "CP1251"},
      {"CP1252", "CP1252"},
      {"CP10000", "MACINTOSH"},
      {"MAC", "MACINTOSH"},
      {"LATIN-1", "ISO-8859-1"},
      {"Latin-2", "ISO-8859-2"},
      {"LATIN-5", "ISO-8859-9"},
      {"LATIN-9", "ISO-8859-15"},
      {"KOI8-R", "KOI8-R"},
      {"KOI8-U", "KOI8-U"},
      {"utf-8", "UTF-8"},
      {"ASCII", "ASCII"},
      {"UTF8", ""},
      {"LATIN1", ""},
      {"", ""},
      {"CP8666", ""},
  };
  for (const Case& c : cases) {
    const Charset* charset = FindCharset(c.name);
    EXPECT_EQ(charset == nullptr ? "" : charset->iconv, c.iconv) << c.name;
    // Every known name opens in glibc's iconv.
    if (charset != nullptr) {
      EXPECT_TRUE(CharsetConverter(*charset, DefaultCharset()).ok()) << c.name;
    }
  }
  EXPECT_EQ(FindCharset("UTF-8")->level, 4);
  EXPECT_EQ(DefaultCharset().name, "CP866");
}

// The first CHRS or CHARSET line settles the result, even when its name is unknown. CODEPAGE only
// refines IBMPC, whichever of the two comes first, and an unknown number leaves IBMPC standing.
TEST(CharsetTest, KludgeLinesNameTheCharset) {
  struct Case {
    std::vector<std::string_view> lines;
    std::string_view found;  // the table name; empty: none
  };
  // The \x01 is a literal of its own before CHRS, CHARSET and CODEPAGE because a hex escape takes
  // in every hex digit that follows, and C is one. The M of MSGID is not.
  const Case cases[] = {
      {{}, ""},
      {{"\x01MSGID: 2:5020/1 1234abcd",
        "\x01"
        "CHRS: CP866 2",
        "Hello"},
       "CP866"},
      {{"\x01"
        "CHRS: UTF-8 2"},
       "UTF-8"},  // a wrong level is ignored
      {{"\x01"
        "CHRS:UTF-8 4"},
       "UTF-8"},
      {{"\x01"
        "CHRS:\tkoi8-r"},
       "KOI8-R"},
      {{"\x01"
        "CHARSET: LATIN-1"},
       "LATIN-1"},
      {{"\x01"
        "CHRS: +7_FIDO 2"},
       "+7_FIDO"},
      {{"\x01"
        "CHRS: IBMPC 2"},
       "IBMPC"},
      {{"\x01"
        "CHRS: IBMPC 2",
        "\x01"
        "CODEPAGE: 866"},
       "CP866"},
      {{"\x01"
        "CODEPAGE: 852",
        "\x01"
        "CHRS: IBMPC 2"},
       "CP852"},
      {{"\x01"
        "CHRS: IBMPC 2",
        "\x01"
        "CODEPAGE: 4711"},
       "IBMPC"},
      {{"\x01"
        "CHRS: CP1251 2",
        "\x01"
        "CODEPAGE: 866"},
       "CP1251"},
      {{"\x01"
        "CODEPAGE: 866"},
       ""},
      {{"\x01"
        "CHRS: NONSENSE 2"},
       ""},
      {{"\x01"
        "CHRS:"},
       ""},
      {{"\x01"
        "CHRS: NONSENSE 2",
        "\x01"
        "CHRS: CP866 2"},
       ""},  // the first one decides
      {{"\x01"
        "CHRS: CP866 2",
        "\x01"
        "CHARSET: UTF-8"},
       "CP866"},
      {{"CHRS: UTF-8 4"}, ""},  // a body line, no kludge
      {{"\x01"
        "chrs: UTF-8 4"},
       ""},  // kludge names are upper case
  };
  CharsetKludges kludges;
  for (const Case& c : cases) {
    // One collector serves all rows, so a name left from an earlier row could answer for a row
    // that expects none.
    kludges.Clear();
    for (std::string_view line : c.lines) kludges.Add(line);
    const Charset* found = kludges.Found();
    EXPECT_EQ(found == nullptr ? "" : found->name, c.found)
        << (c.lines.empty() ? "(no lines)" : c.lines.front());
  }
}

TEST(CharsetTest, ConvertsTransliteratesAndSurvivesBrokenInput) {
  struct Case {
    std::string_view from;
    std::string_view to;
    std::string_view text;
    std::string_view expected;
  };
  // In the ASCII row the two line-drawing bytes become + and -, while the four Cyrillic letters
  // become one ? each. In the row with FF and C3, the C3 opens a two-byte sequence that B cannot
  // complete, so B itself survives.
  const Case cases[] = {
      // "Иван Петров"
      {"UTF-8", "CP866",
       "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2",
       "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2"},
      {"KOI8-R", "CP866", "\xE9\xD7\xC1\xCE", "\x88\xA2\xA0\xAD"},
      // "Jörg Müller"
      {"LATIN-1", "CP437", "J\xF6rg M\xFCller", "J\x94rg M\x81ller"},
      {"CP866", "UTF-8", "\xC3\xC4 \xC0\xC4 done. \xB3", "├─ └─ done. │"},
      // Characters code page 866 lacks: transliterated, else '?'.
      {"UTF-8", "CP866", "\xC5\x81\xC3\xB3\x64\xC5\xBA", "Lodz"},
      {"UTF-8", "CP866",
       "a\xE4\xB8\xAD"
       "b",
       "a?b"},
      {"CP866", "ASCII", "\xC0\xC4 \x88\xA2\xA0\xAD", "+- ????"},
      // Broken UTF-8: each bad byte is one '?', a cut sequence at the end too.
      {"UTF-8", "CP866",
       "A\xFF\xC3"
       "B",
       "A??B"},
      {"UTF-8", "CP866", "AB\xD0", "AB?"},
      {"UTF-8", "LATIN-1", "\xED\xA0\x80x", "?x"},  // an encoded surrogate
      {"UTF-8", "CP866", "", ""},
  };
  for (const Case& c : cases) {
    CharsetConverter converter(*FindCharset(c.from), *FindCharset(c.to));
    ASSERT_TRUE(converter.ok()) << c.from << " " << c.to;
    std::string out;
    converter.Convert(c.text, out);
    EXPECT_EQ(out, c.expected) << c.from << " to " << c.to << ": " << c.text;
    // A converter is reused for every message: nothing carries over.
    converter.Convert(c.text, out);
    // The string is not emptied between the two calls, so equality also shows that Convert
    // replaces its content instead of appending.
    EXPECT_EQ(out, c.expected) << "again: " << c.text;
  }
}

// Broken UTF-8 mended in place becomes what a conversion from UTF-8 makes
// of it; well-formed text is left alone.
TEST(CharsetTest, MendsBrokenUtf8AsAConversionDoes) {
  // The number of marks depends on the sequence. C0 can never start a character, so C0 AF gives
  // two, whereas E0 80 AF and F4 90 80 80 have the full length their first byte announces and give
  // one each.
  const struct {
    std::string text;
    std::string mended;
  } cases[] = {
      {"", ""},
      {"plain ASCII text, longer than a word", "plain ASCII text, longer than a word"},
      {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xE2\x94\x80 \xF0\x9F\x98\x80",
       "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xE2\x94\x80 \xF0\x9F\x98\x80"},
      {"J\xFCrgen", "J?rgen"},  // LATIN-1 in a message labelled UTF-8
      {"A\xFF\xC3"
       "B",
       "A??B"},
      {"AB\xD0", "AB?"},
      {"\xED\xA0\x80x", "?x"},            // an encoded surrogate
      {"\xC0\xAFx\xE0\x80\xAF", "??x?"},  // overlong forms
      {"\xF4\x90\x80\x80!", "?!"},        // above U+10FFFF
      {"\xB3\xC4\xC4\xDC", "????"},       // code page 866 drawing characters
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    // The return value tells whether the text was changed.
    EXPECT_EQ(MendUtf8(text), c.text != c.mended) << c.text;
    EXPECT_EQ(text, c.mended) << c.text;
    EXPECT_TRUE(IsValidUtf8(text)) << c.text;
    EXPECT_EQ(IsValidUtf8(c.text), c.text == c.mended) << c.text;
  }
  // A cut keeps whole characters.
  std::string text = "ab\xE2\x94\x80";
  // The text has 5 bytes, the last three forming one character. A limit of 4 would split it, so
  // the cut falls back to 2 bytes.
  CutUtf8(text, 4);
  EXPECT_EQ(text, "ab");
  text = "ab\xE2\x94\x80";
  CutUtf8(text, 5);
  EXPECT_EQ(text, "ab\xE2\x94\x80");
}

// Each C4 byte takes three bytes in UTF-8, so 1000 bytes of input need 3000 of output, more than a
// buffer sized by the input would hold.
TEST(CharsetTest, LongTextsGrowTheOutput) {
  CharsetConverter converter(DefaultCharset(), *FindCharset("UTF-8"));
  std::string out;
  converter.Convert(std::string(1000, '\xC4'), out);
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "─";
  EXPECT_EQ(out, expected);
}

// When iconv cannot open the pair, ok() is false but Convert may still be called and hands the
// bytes through unchanged.
TEST(CharsetTest, AConversionIconvLacksCopiesTheText) {
  const Charset unknown{"X", "NO-SUCH-CHARSET", 2};
  CharsetConverter converter(unknown, DefaultCharset());
  EXPECT_FALSE(converter.ok());
  std::string out;
  converter.Convert("\x80\xFF", out);
  EXPECT_EQ(out, "\x80\xFF");
}

}  // namespace
}  // namespace zendra
