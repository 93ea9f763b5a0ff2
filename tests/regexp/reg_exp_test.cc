/*
 * Pins down the behaviour of RegExp: match spans, compile errors, length and group limits, and
 * patterns that are costly to match. Tables of patterns with known spans go through ExpectMatches,
 * which compiles each pattern afresh and compares the result, the span and the error text. The
 * other tables and single checks drive RegExp directly. The last test has no fixed answers:
 * PatternMaker generates subjects and patterns from one seeded generator, and std::regex supplies
 * the expected spans.
 */
#include "regexp/reg_exp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace zendra {
namespace {

// A pattern against a subject: the span of the leftmost match, or -1, -1
// for none.
struct MatchCase {
  std::string_view pattern;
  std::string_view subject;
  // The span is half open: SYSOP$ on R50.SYSOP gives 4 and 9, the length being end minus start. An
  // empty match has start equal to end, so only -1 stands for no match.
  int start;
  int end;
};

// The function returns void because ASSERT_TRUE leaves it with a plain return. A pattern that does
// not compile therefore ends the whole table, while a wrong span is reported and the next case
// still runs.
void ExpectMatches(const std::vector<MatchCase>& cases, bool exact_case) {
  for (const MatchCase& c : cases) {
    RegExp re(c.pattern);
    ASSERT_TRUE(re.compiled()) << c.pattern << ": " << re.last_error();
    const bool matched = re.Match(exact_case, c.subject);
    EXPECT_EQ(matched, c.start >= 0) << "/" << c.pattern << "/ on \"" << c.subject << "\"";
    // Checked after a failed match too, where both ends must read -1.
    EXPECT_EQ(re.match_start(), c.start) << "/" << c.pattern << "/ on \"" << c.subject << "\"";
    EXPECT_EQ(re.match_end(), c.end) << "/" << c.pattern << "/ on \"" << c.subject << "\"";
    // Finding no match is not an error, so the text stays empty either way.
    EXPECT_EQ(re.last_error(), "") << c.pattern;
  }
}

TEST(RegExpTest, MatchesWithoutRegardToCase) {
  // A doubled backslash reaches RegExp as an escape to parse, while "\x80" is already one byte in
  // the pattern. Numeric escapes stop at their longest form: \x414 is the byte 0x41, "A", followed
  // by "4". The order of alternatives decides the span: (A|AB)(C|BCD) on ABCD takes A, fails C at
  // "B", then takes BCD and ends at 4. In [A-C-E] the C ends one range and starts the next, so D
  // matches.
  ExpectMatches(
      {
          // Literals search the whole subject; anchors fix the ends.
          {"R50", "R50", 0, 3},
          {"R50", "XR50", 1, 4},
          {"R50", "R50.SYSOP", 0, 3},
          {"R50", "R5", -1, -1},
          {"^R50$", "R50", 0, 3},
          {"^R50$", "XR50", -1, -1},
          {"^R50$", "R50.SYSOP", -1, -1},
          {"^R50", "XR50", -1, -1},
          {"SYSOP$", "R50.SYSOP", 4, 9},
          {"SYSOP$", "SYSOP.X", -1, -1},
          {"A^B", "A^B", -1, -1},  // "^" anchors wherever it stands
          {"(^A)", "BA", -1, -1},
          {"A|^B", "CB", -1, -1},
          {"A|^B", "BA", 0, 1},
          {"A$B", "A$B", -1, -1},
          {"^$", "", 0, 0},
          {"^$", "A", -1, -1},
          {"$", "ABC", 3, 3},
          // Dot, escaped dot, braces as ordinary characters.
          {"R50.SYSOP", "R50XSYSOP", 0, 9},
          {"R50\\.SYSOP", "R50XSYSOP", -1, -1},
          {"R50\\.SYSOP", "R50.SYSOP", 0, 9},
          {"A{2}", "A{2}", 0, 4},
          {"A{2}", "AA", -1, -1},
          {"A}", "A}", 0, 2},
          // Empty pattern and empty alternatives match the empty string.
          {"", "", 0, 0},
          {"", "ABC", 0, 0},
          {"A|", "", 0, 0},
          {"A|", "BA", 0, 0},
          {"|A", "A", 0, 0},
          {"()", "X", 0, 0},
          {"X()Y", "XY", 0, 2},
          // Alternation tries alternatives in order, at the leftmost position.
          {"AB|CD", "XXCDAB", 2, 4},
          {"A|AB", "AB", 0, 1},
          {"AB|A", "AB", 0, 2},
          {"(A|AB)(C|BCD)", "ABCD", 0, 4},
          {"X(A|B|C)Y", "XCY", 0, 3},
          {"X(A|B|C)Y", "XDY", -1, -1},
          // Sets and ranges.
          {"[ABC]", "XB", 1, 2},
          {"[A-C]+", "XABCD", 1, 4},
          {"[^A-C]+", "ABXYC", 2, 4},
          {"^[^A]", "", -1, -1},
          {"[]A]", "]", 0, 1},
          {"[]]", "]", 0, 1},
          {"[^]A]", "]AB", 2, 3},
          {"[-A]", "-", 0, 1},
          {"[A-]", "-", 0, 1},
          {"[^-]", "-", -1, -1},
          {"[A-C-E]", "D", 0, 1},
          {"[--/]", ".", 0, 1},
          {"[\\]]", "]", 0, 1},
          {"[\\-]", "-", 0, 1},
          {"[\\x41-\\x43]+", "XABCD", 1, 4},
          {"[\\t]", "A\tB", 1, 2},
          {"[.]", "A", -1, -1},
          {"[.]", ".", 0, 1},
          {"[A-A]", "A", 0, 1},
          {"[$^|()*+?]+", "A$^|()*+?B", 1, 9},
          // Escapes: control characters, octal, hexadecimal, the rest literal.
          {"\\x41", "A", 0, 1},
          {"\\x4", "\x04", 0, 1},
          {"\\x4G", "\x04G", 0, 2},
          {"\\x414", "A4", 0, 2},
          {"\\101", "A", 0, 1},
          {"\\1012", "A2", 0, 2},
          {"\\18", "\0018", 0, 2},
          {"\\8", "8", 0, 1},
          {"\\xZ", "XZ", 0, 2},
          {"\\x", "X", 0, 1},
          {"\\n\\t\\f\\b\\r\\a\\v", "\n\t\f\b\r\a\v", 0, 7},
          {"\\(\\)\\[\\|\\*\\+\\?\\^\\$\\\\", "()[|*+?^$\\", 0, 10},
          {"A\\*", "AAA*", 2, 4},
          {"\\q\\Q", "QQ", 0, 2},
          {"\\0", "0", -1, -1},  // a zero byte: never in a subject
          {"A\\0|B", "AB", 1, 2},
          {"[\\0A]", "A", 0, 1},
          // Repetition is greedy and gives characters back as needed.
          {"AB*", "ABBBC", 0, 4},
          {"AB*", "AC", 0, 1},
          {"AB+", "AC", -1, -1},
          {"AB+", "ABBC", 0, 3},
          {"AB?C", "AC", 0, 2},
          {"AB?C", "ABC", 0, 3},
          {"AB?C", "ABBC", -1, -1},
          {"ABC*", "ABAB", 0, 2},  // the star takes the last character only
          {"A.*B", "XAYBZBQ", 1, 6},
          {"A.*B.*C", "AXBYBZ", -1, -1},
          {"A[^B]*B", "AXXBB", 0, 4},
          {"(AB)*C", "ABABC", 0, 5},
          {"(AB)*C", "ABAC", 3, 4},
          {"(AB)+C", "ABABC", 0, 5},
          {"(AB)+C", "C", -1, -1},
          {"(AB)?C", "ABC", 0, 3},
          {"(A|B)*ABB", "AABABB", 0, 6},
          {"(A*)?B", "AAB", 0, 3},
          {"^(A|AB)*C$", "ABAABC", 0, 6},
          {"(A|BC)+$", "ABCBCX", -1, -1},
          {".*", "ABC", 0, 3},
          {"X*", "ABC", 0, 0},
          {"A*A*A*B", "AAAAB", 0, 5},
          {"(((A)))", "BAB", 1, 2},
          // More than nine groups.
          {"(A)(B)(C)(D)(E)(F)(G)(H)(I)(J)", "ABCDEFGHIJ", 0, 10},
          {"(A)(B)(C)(D)(E)(F)(G)(H)(I)(J)(K)", "ABCDEFGHIJX", -1, -1},
          // Code page 866: ordinary and escaped characters ignore case.
          {"R50", "r50.sysop", 0, 3},
          {"r50", "R50", 0, 3},
          {"\x80", "\xA0", 0, 1},
          {"\xA0", "\x80", 0, 1},
          {"\x8F\x90\x9F", "\xAF\xE0\xEF", 0, 3},
          {"\xF0", "\xF1", 0, 1},
          {"\\xF1", "\xF0", 0, 1},
          {"\\x61", "A", 0, 1},
          {"\xB0", "\x80", -1, -1},  // not a letter
          {"\xF2", "\xF3", -1, -1},
          {"A*B", "aaB", 0, 3},
          {"\x80+\x81", "\xA0\x80\xA0\xA1", 0, 4},
          // Sets and the dot compare exactly.
          {"[R]50", "r50", -1, -1},
          {"[R]50", "R50", 0, 3},
          {"[A-Z]", "abc", -1, -1},
          {"[^A]", "a", 0, 1},
          {"[\x80]", "\xA0", -1, -1},
          {".", "\xFF", 0, 1},
      },
      false);
}

TEST(RegExpTest, ExactCaseComparesCharactersExactly) {
  // Some of these give another span when case is ignored: A*B on aaB starts at 2 here but at 0 in
  // the table above, since "a" no longer counts as "A".
  ExpectMatches(
      {
          {"R50", "r50", -1, -1},
          {"R50", "R50", 0, 3},
          {"\x80", "\xA0", -1, -1},
          {"\\x61", "A", -1, -1},
          {"\\x61", "a", 0, 1},
          {"A*B", "aaB", 2, 3},
          {"a+", "AaaA", 1, 3},
          {"[a-z]+", "ABcdE", 2, 4},
      },
      true);
}

// Every error the compiler can report for a pattern; such a pattern matches
// nothing and keeps its error.
TEST(RegExpTest, ReportsCompileErrors) {
  // 127 groups take 254 characters, so the extra "(" is the 255th and still inside the part of a
  // pattern that is read. It is also unclosed, yet the error expected is the one for the number of
  // groups.
  const std::string too_many_groups = [] {
    std::string p;
    for (int i = 0; i < 127; ++i) p += "()";
    return p + "(";
  }();
  struct ErrorCase {
    std::string pattern;
    std::string_view error;
  } cases[] = {
      {"+A", "?+* follows nothing"},
      {"*", "?+* follows nothing"},
      {"A|?", "?+* follows nothing"},
      {"(*A)", "?+* follows nothing"},
      {"(A?)+", "*+ operand could be empty"},
      {"(A*)*", "*+ operand could be empty"},
      {"(A|)*", "*+ operand could be empty"},
      {"(A*B*)+", "*+ operand could be empty"},
      {"()*", "*+ operand could be empty"},
      {"^*", "*+ operand could be empty"},
      {"$+", "*+ operand could be empty"},
      {"A+?", "nested *?+"},
      {"A**", "nested *?+"},
      {"A?*", "nested *?+"},
      {"(AB)+*", "nested *?+"},
      {"[Z-A]", "invalid [] range"},
      {"[\\x42-A]", "invalid [] range"},
      {"[A", "unmatched []"},
      {"[]", "unmatched []"},
      {"[^]", "unmatched []"},
      {"[A-", "unmatched []"},
      {"A]B[", "unmatched []"},
      {"(A", "unmatched ()"},
      {"((A)", "unmatched ()"},
      {"A)", "unmatched ()"},
      {"(A))", "unmatched ()"},
      {")", "unmatched ()"},
      {"A\\", "trailing \\"},
      {"\\", "trailing \\"},
      {"AB\\", "trailing \\"},
      {"[A\\", "trailing \\"},
      {too_many_groups, "too many ()"},
  };
  for (const ErrorCase& c : cases) {
    RegExp re(c.pattern);
    EXPECT_FALSE(re.compiled()) << c.pattern;
    EXPECT_EQ(re.last_error(), c.error) << c.pattern;
    // "+A" and "(A" repeat the text of two of the patterns, so a broken pattern that fell back to
    // a literal search would be noticed.
    for (std::string_view subject : {"", "A", "AB", "+A", "(A"}) {
      EXPECT_FALSE(re.Match(false, subject)) << c.pattern << " on " << subject;
    }
    // Match must leave the compile error in place, since the caller may ask for it later.
    EXPECT_EQ(re.last_error(), c.error) << c.pattern << " after matching";
  }

  // The cast gives the argument the type const char*, so the constructor chosen does not depend on
  // how a bare nullptr would convert.
  RegExp null_pattern(static_cast<const char*>(nullptr));
  EXPECT_FALSE(null_pattern.compiled());
  EXPECT_EQ(null_pattern.last_error(), "NULL argument");
  EXPECT_FALSE(null_pattern.Match(false, ""));
}

TEST(RegExpTest, AllowsUpTo127Groups) {
  std::string nested = std::string(127, '(') + "A" + std::string(127, ')');  // 255 characters
  std::string pairs;
  for (int i = 0; i < 127; ++i) pairs += "()";
  // Both patterns are 255 characters long and hold 127 groups, one set nested and the other side
  // by side. Either way the only character to find is the "A", here at position 1 of the subject.
  for (const std::string& pattern : {nested, pairs + "A"}) {
    RegExp re(pattern);
    ASSERT_TRUE(re.compiled()) << pattern << ": " << re.last_error();
    EXPECT_TRUE(re.Match(false, "XA")) << pattern;
    EXPECT_FALSE(re.Match(false, "XB")) << pattern;
  }
}

TEST(RegExpTest, CutsPatternAndSubject) {
  // The pattern ends at a zero byte and after 255 characters.
  RegExp zero(std::string("A\0B", 3));
  EXPECT_TRUE(zero.Match(true, "XA"));
  RegExp long_pattern(std::string(255, 'A') + "B");
  // The "B" is character 256 of the pattern. Were it kept, a subject made of "A" alone could not
  // match.
  EXPECT_TRUE(long_pattern.Match(true, std::string(255, 'A')));
  // The backslash is character 255 and the "x" is cut off, so the escape is left without its
  // second half.
  RegExp trailing_backslash(std::string(254, 'A') + "\\x");
  EXPECT_EQ(trailing_backslash.last_error(), "trailing \\");
  RegExp with_cstring("A\0B");
  EXPECT_TRUE(with_cstring.Match(true, "A"));

  // The subject ends the same way.
  RegExp b("B");
  EXPECT_FALSE(b.Match(true, std::string("A\0B", 3)));
  RegExp end("A$");
  // "$" matches where the subject is cut, at the zero byte here and after 255 characters in the
  // next check, although more bytes follow.
  EXPECT_TRUE(end.Match(true, std::string("A\0B", 3)));
  EXPECT_TRUE(end.Match(true, std::string(255, 'A') + "B"));
  RegExp x("X");
  // The "X" is at index 255, just past the cut; in the next check it is at 254, the last index
  // still searched.
  EXPECT_FALSE(x.Match(true, std::string(255, 'A') + "X"));
  EXPECT_TRUE(x.Match(true, std::string(254, 'A') + "X"));
}

// Case is chosen for each call, not when the pattern is compiled, so one object has to give right
// answers in any sequence of modes, and after a failed match.
TEST(RegExpTest, MatchesRepeatedlyWithEitherCase) {
  RegExp re("^A(B|C)+$");
  EXPECT_TRUE(re.Match(false, "abcb"));
  EXPECT_FALSE(re.Match(true, "abcb"));
  EXPECT_TRUE(re.Match(true, "ABCB"));
  EXPECT_FALSE(re.Match(false, "ABCBD"));
  EXPECT_TRUE(re.Match(false, "aB"));
  // The end belongs to the latest call, on "aB"; the earlier match on "ABCB" ended at 4.
  EXPECT_EQ(re.match_end(), 2);
}

// Patterns on which plain backtracking takes exponential or high polynomial
// time end quickly, with the right answer; so do deeply nested loops.
TEST(RegExpTest, HardPatternsFinish) {
  // The longest subject that is searched in full, to make the cost as high as it can be.
  const std::string as(255, 'A');
  std::string optionals;
  for (int i = 0; i < 125; ++i) optionals += "A?";
  // Forty levels of alternatives, each a group of its own.
  std::string nested = "A";
  // Each turn wraps the pattern in one more group, giving ((A|B)|C) after two. "A" stays
  // innermost, so each "A" of the subject has to pass through all forty levels.
  for (char c : std::string_view("BCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDE")) {
    nested = "(" + nested + "|" + c + ")";
  }
  // The patterns built from optionals come to exactly 255 characters: 1 + 250 + 4 for the first
  // two and 2 + 250 + 3 for the anchored one, so one more "A?" would cut off the tail. The
  // anchored one fails because 127 leading "A" are two more than 125 optionals can take, and "^"
  // forbids starting later.
  struct {
    std::string pattern;
    std::string subject;
    bool match;
  } cases[] = {
      {"(A|A)*B", as, false},
      {"(A|AA)+$", as, true},
      {"(A|AA)+C", as, false},
      {"^(A+)+B", as, false},
      {".*.*.*.*.*.*.*.*.*.*.*.*.*.*.*.*.*.*.*.*B", as, false},
      {"A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*B", as, false},
      {nested + "+$", as, true},
      {nested + "+$", std::string(254, 'A') + "!", false},
      {"^" + nested + "*$", std::string(254, 'A') + "!", false},
      {std::string(126, '(') + "A" + std::string(126, ')') + "+$", as, true},
      // 125 optional characters in every turn of a loop.
      {"(" + optionals + "B)+$", std::string(255, 'B'), true},
      {"(" + optionals + "B)+$", std::string(254, 'B') + "A", false},
      {"^(" + optionals + "B)+", std::string(127, 'A') + "B", false},
      {std::string(125, '(') + "A" + std::string(125, ')') + "+B", as, false},
  };
  // No time is measured; an engine that backtracks without limit would show as a test that does
  // not end.
  for (const auto& c : cases) {
    RegExp re(c.pattern);
    ASSERT_TRUE(re.compiled()) << c.pattern << ": " << re.last_error();
    EXPECT_EQ(re.Match(false, c.subject), c.match) << c.pattern;
    // An answer of false counts only if the matcher reached it without recording an error on the
    // way.
    EXPECT_EQ(re.last_error(), "") << c.pattern;
  }
}

// Patterns of the syntax both engines share give the same leftmost match as
// std::regex (ECMAScript, search) on generated subjects.
class PatternMaker {
 public:
  explicit PatternMaker(uint32_t seed) : random_(seed) {}

  std::string Make() { return Alternation(0); }

  // Zero to eight letters, so the empty subject comes up as well. The alphabet is the one the
  // patterns use, which keeps matches frequent.
  std::string Subject() {
    std::string s;
    const int length = Pick(9);
    for (int i = 0; i < length; ++i) s += "abc"[Pick(3)];
    return s;
  }

 private:
  // Gives 0 to n - 1; n must be above zero. The standard fixes the output of mt19937 but not that
  // of uniform_int_distribution, so taking the remainder makes a seed give the same patterns with
  // any library.
  int Pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }

  // Another alternative follows with a chance of one in four, drawn anew each time, so the loop
  // ends soon.
  std::string Alternation(int depth) {
    std::string s = Concatenation(depth);
    while (Pick(4) == 0) s += "|" + Concatenation(depth);
    return s;
  }
  std::string Concatenation(int depth) {
    std::string s;
    // At least one piece, so no alternative is written empty, though one such as "^" still matches
    // the empty string.
    const int pieces = 1 + Pick(4);
    for (int i = 0; i < pieces; ++i) s += Piece(depth);
    return s;
  }
  // Anchors return before a repeat is drawn, so "^*" never arises, and an atom gets at most one
  // repeat sign, so neither does "a**". A group can still match empty, as in "(a*)+", which RegExp
  // refuses.
  std::string Piece(int depth) {
    switch (Pick(12)) {
      case 0:
        return "^";
      case 1:
        return "$";
      default:
        break;
    }
    std::string atom;
    // Values 7 and 8 open a group. From depth 2 on they cannot be drawn, which bounds the
    // recursion and keeps groups at most two deep.
    switch (Pick(depth < 2 ? 9 : 7)) {
      case 0:
      case 1:
      case 2:
        atom = std::string(1, "abc"[Pick(3)]);
        break;
      case 3:
        atom = ".";
        break;
      case 4:
        atom = "[ab]";
        break;
      case 5:
        atom = "[^a]";
        break;
      case 6:
        atom = "[b-c]";
        break;
      default:
        atom = "(" + Alternation(depth + 1) + ")";
        break;
    }
    switch (Pick(7)) {
      case 0:
        return atom + "*";
      case 1:
        return atom + "+";
      case 2:
        return atom + "?";
      default:
        return atom;
    }
  }

  // Each Pick advances this state, so the result of a call depends on all the calls before it.
  std::mt19937 random_;
};

TEST(RegExpTest, AgreesWithStdRegex) {
  PatternMaker maker(20240611);
  std::vector<std::string> subjects;
  // Drawn before the patterns from the same generator: another number of subjects would change all
  // the patterns too.
  for (int i = 0; i < 300; ++i) subjects.push_back(maker.Subject());
  int compared_patterns = 0;
  for (int i = 0; i < 120; ++i) {
    const std::string pattern = maker.Make();
    RegExp re(pattern);
    if (!re.compiled()) continue;  // a repeat of an item that can match empty
    ++compared_patterns;
    // ECMAScript tries alternatives in order, as RegExp does. A grammar that prefers the longest
    // match would end a|ab on "ab" at 2 instead of 1.
    const std::regex reference(pattern, std::regex::ECMAScript);
    // Each pattern gets 30 of the 300 subjects: pattern 13 takes 3, 13, 23 and so on to 293. Ten
    // patterns in a row cover them all, at a tenth of the cost.
    for (int j = i % 10; j < static_cast<int>(subjects.size()); j += 10) {
      const std::string& subject = subjects[j];
      std::smatch found;
      const bool expected = std::regex_search(subject, found, reference);
      // Exact case, because the reference is built without the icase flag.
      ASSERT_EQ(re.Match(true, subject), expected)
          << "/" << pattern << "/ on \"" << subject << "\"";
      if (expected) {
        EXPECT_EQ(re.match_start(), found.position(0)) << "/" << pattern << "/ on " << subject;
        EXPECT_EQ(re.match_end(), found.position(0) + found.length(0))
            << "/" << pattern << "/ on " << subject;
      }
    }
  }
  // Skipped patterns pass silently, so this makes sure that more than 80 of the 120 were really
  // compared.
  EXPECT_GT(compared_patterns, 80);
}

}  // namespace
}  // namespace zendra
