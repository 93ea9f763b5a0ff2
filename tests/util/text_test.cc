/*
 * Checks small string helpers for case, words, trimming, replacing, padding and numbers. Letters
 * beyond ASCII are bytes of code page 866, words are counted from 1, and several results are cut
 * at 255 characters.
 */
#include "util/text.h"

#include <gtest/gtest.h>

namespace zendra {
namespace {

TEST(TextTest, CaseFollowsCodePage866) {
  EXPECT_EQ(UpperCase("abc xyz"), "ABC XYZ");
  // Small letters lie in two blocks at different distances from their capitals: A0 to AF go down
  // by hex 20, E0 to EF by hex 50. F1 pairs with F0, while F3 stays as it is.
  EXPECT_EQ(UpperCase("\xA0\xAF\xE0\xEF\xF1\xF3"), "\x80\x8F\x90\x9F\xF0\xF3");
  EXPECT_EQ(LowerCase("\x80\x8F\x90\x9F\xF0\xF2"), "\xA0\xAF\xE0\xEF\xF1\xF2");
  EXPECT_EQ(UpperCase("\xB0\xC4\xDC"), "\xB0\xC4\xDC");  // drawing characters stay
}

TEST(TextTest, ExtractWordAndWordCount) {
  // A run of delimiters separates only once, and a number of 0 or past the last word gives an
  // empty text. With ".:/" the text "2:345/6.7" has the words 2, 345, 6 and 7.
  struct Case {
    int n;
    const char* text;
    const char* delimiters;
    const char* word;
  } cases[] = {
      {2, "  a  b  ", " ", "b"},   {3, "  a  b  ", " ", ""},       {0, "a b", " ", ""},
      {1, "a\tb c", " ", "a\tb"},  {2, "a\tb c", " \t", "b"},      {2, "x \"q r\" y", "\"", "q r"},
      {3, "2:345/6.7", ".:/", "6"}, {1, "", " ", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractWord(c.n, c.text, CharSet(c.delimiters)), c.word)
        << c.n << " of '" << c.text << "'";
  }
  EXPECT_EQ(WordCount("  a  b  ", kSpace), 2);
  EXPECT_EQ(WordCount("", kSpace), 0);
  EXPECT_EQ(ExtractWord(1, std::string(300, 'x'), kSpace).size(), 255u);
}

TEST(TextTest, RestAfterBlanksAndChars) {
  // Here each blank counts, unlike in ExtractWord: the two spaces after "@assign" are the first
  // and the second. A tab counts as a blank too.
  EXPECT_EQ(RestAfterNthBlank("@assign  @x v", 2), "@x v");
  EXPECT_EQ(RestAfterNthBlank("a\tb c", 1), "b c");
  EXPECT_EQ(RestAfterNthBlank("abc", 0), "abc");
  EXPECT_EQ(RestAfterNthBlank("abc", 1), "");
  EXPECT_EQ(RestAfterNthChar("a,b,c", ',', 2), "c");
  EXPECT_EQ(RestAfterNthChar("a,b,c", ',', 3), "");
}

TEST(TextTest, Trimming) {
  EXPECT_EQ(TrimSpaces("  a b  "), "a b");
  // Only spaces are trimmed, so the tab stays.
  EXPECT_EQ(TrimSpaces("\ta "), "\ta");
  EXPECT_EQ(TrimLeadingSpaces("  a "), "a ");
  EXPECT_EQ(FirstChar(""), '\0');
}

TEST(TextTest, ReplaceAllIgnoresCaseAndSkipsInsertedValue) {
  std::string text = "Subtotal TOTAL";
  EXPECT_TRUE(ReplaceAll(text, "total", "5"));
  EXPECT_EQ(text, "Sub5 5");
  text = "@x";
  EXPECT_TRUE(ReplaceAll(text, "@X", "@x@x"));  // not replaced again inside the value
  EXPECT_EQ(text, "@x@x");
  text = "abc";
  EXPECT_FALSE(ReplaceAll(text, "z", "y"));
  text = "aa";
  ReplaceAll(text, "a", std::string(200, 'b'));
  // The first replacement gives 201 characters and the second would give 400.
  EXPECT_EQ(text.size(), 255u);
}

TEST(TextTest, Padding) {
  EXPECT_EQ(PadRight("ab", '.', 4), "ab..");
  EXPECT_EQ(PadLeft("ab", 4), "  ab");
  EXPECT_EQ(PadLeft("abcde", 4), "abcde");
  // Of the five spare places two go to the left and the odd one to the right.
  EXPECT_EQ(CenterText("ab", ' ', 7), "  ab   ");
  EXPECT_EQ(CenterText("abc", '-', 2), "abc");
}

TEST(TextTest, Numbers) {
  EXPECT_EQ(IntText(-42), "-42");
  EXPECT_EQ(GroupedIntText(123), "123");
  EXPECT_EQ(GroupedIntText(1234), "1,234");
  EXPECT_EQ(GroupedIntText(-123456), "-123,456");
  EXPECT_EQ(GroupedIntText(1234567), "1,234,567");
  EXPECT_EQ(ZeroPad2(7), "07");
  // The sign counts as a character, so "-7" is already two wide.
  EXPECT_EQ(ZeroPad2(-7), "-7");
  EXPECT_EQ(ZeroPad2(2003), "2003");
}

TEST(TextTest, ParseInt) {
  struct Case {
    const char* text;
    int32_t number;
    bool ok;
  } cases[] = {
      {"", 0, true},          {"  42", 42, true},          {"-17", -17, true},
      {"+5", 5, true},        {"$1F", 31, true},           {"12abc", 0, false},
      {"42 ", 0, false},      {"abc", 0, false},           {"-", 0, false},
      {"2147483647", 2147483647, true},                    {"2147483648", 0, false},
      {"-2147483648", INT32_MIN, true},                    {"99999999999", 0, false},
  };
  for (const Case& c : cases) {
    // Starts at a value that no case expects, so a 0 after a failure proves that ParseInt has set
    // it. Leading spaces are accepted, trailing ones are not, and an empty text is a valid 0.
    int32_t n = 99;
    EXPECT_EQ(ParseInt(c.text, n), c.ok) << c.text;
    EXPECT_EQ(n, c.number) << c.text;
  }
  EXPECT_EQ(TextToInt("abc"), 0);
}

}  // namespace
}  // namespace zendra
