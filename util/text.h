// Text routines shared by the whole program: code page 866 letter case,
// trimming, words under a delimiter set, padding, integer texts.
//
// A text is a std::string of single bytes; no routine here converts between
// character sets. Routines that build a text cut it at kMaxText characters,
// the longest text the program's files and reports carry.
#ifndef ZENDRA_UTIL_TEXT_H_
#define ZENDRA_UTIL_TEXT_H_

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace zendra {

inline constexpr size_t kMaxText = 255;

// Cuts a text to kMaxText characters.
std::string CutText(std::string text);
inline void CutTextInPlace(std::string& text) {
  if (text.size() > kMaxText) text.resize(kMaxText);
}

// A set of byte values, used as word delimiters.
class CharSet {
 public:
  constexpr CharSet() = default;
  // The set of the characters of `chars`.
  explicit CharSet(std::string_view chars) {
    for (char c : chars) bits_.set(static_cast<unsigned char>(c));
  }
  bool Contains(char c) const { return bits_.test(static_cast<unsigned char>(c)); }

 private:
  std::bitset<256> bits_;
};

// Delimiter sets used throughout the program.
extern const CharSet kBlanks;       // space and tab
extern const CharSet kBlanksQuote;  // space, tab and double quote
extern const CharSet kSpace;        // space only
extern const CharSet kQuote;        // double quote only

// Case conversion by the code page 866 table: a-z, 0xA0-0xAF / 0x80-0x8F,
// 0xE0-0xEF / 0x90-0x9F and 0xF1 / 0xF0. Every other byte is left alone.
struct CaseTables {
  std::array<unsigned char, 256> upper;
  std::array<unsigned char, 256> lower;
};

constexpr CaseTables MakeCaseTables() {
  CaseTables t{};
  for (int c = 0; c < 256; ++c) {
    t.upper[c] = static_cast<unsigned char>(c);
    t.lower[c] = static_cast<unsigned char>(c);
  }
  auto pair = [&t](int capital, int small) {
    t.upper[small] = static_cast<unsigned char>(capital);
    t.lower[capital] = static_cast<unsigned char>(small);
  };
  for (int i = 0; i < 26; ++i) pair('A' + i, 'a' + i);
  for (int i = 0; i < 16; ++i) pair(0x80 + i, 0xA0 + i);
  for (int i = 0; i < 16; ++i) pair(0x90 + i, 0xE0 + i);
  pair(0xF0, 0xF1);
  return t;
}

inline constexpr CaseTables kCaseTables = MakeCaseTables();

inline char UpCaseChar(char c) {
  return static_cast<char>(kCaseTables.upper[static_cast<unsigned char>(c)]);
}
inline char LoCaseChar(char c) {
  return static_cast<char>(kCaseTables.lower[static_cast<unsigned char>(c)]);
}
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
void UpperCaseInPlace(std::string& text);
void LowerCaseInPlace(std::string& text);

// Removes spaces (not tabs) at both ends / at the start only.
std::string TrimSpaces(std::string_view text);
std::string TrimLeadingSpaces(std::string_view text);
// The first character, or '\0' for the empty text.
char FirstChar(std::string_view text);

// The n-th word (from 1), a word being a maximal run of characters that are
// not delimiters; empty when there are fewer than n words or n is 0. At most
// kMaxText characters.
std::string ExtractWord(int n, std::string_view text, const CharSet& delimiters);
// The same as a view into `text`.
std::string_view ExtractWordView(int n, std::string_view text, const CharSet& delimiters);
int WordCount(std::string_view text, const CharSet& delimiters);
// Everything after the n-th space or tab (every one counts, runs are not
// merged); the whole text for n = 0; empty when there are fewer than n.
std::string RestAfterNthBlank(std::string_view text, int n);
// Everything after the n-th occurrence of c; the whole text for n = 0.
std::string RestAfterNthChar(std::string_view text, char c, int n);
// Replaces every occurrence of `name`, compared without regard to case, by
// `value`, searching on behind each inserted value. The text is cut at
// kMaxText characters. Returns whether anything was replaced.
bool ReplaceAll(std::string& text, std::string_view name, std::string_view value);

// Padding to width w with fill c; the text is never cut.
std::string PadRight(std::string_view text, char c, int w);
std::string PadLeft(std::string_view text, char c, int w);
std::string CenterText(std::string_view text, char c, int w);
inline std::string PadRight(std::string_view text, int w) { return PadRight(text, ' ', w); }
inline std::string PadLeft(std::string_view text, int w) { return PadLeft(text, ' ', w); }

// Decimal text of n.
std::string IntText(int64_t n);
// IntText with a comma before every group of three digits: -1,234.
std::string GroupedIntText(int64_t n);
// IntText with a leading "0" when it has a single character: 05, -7, 12.
std::string ZeroPad2(int64_t n);
// Reads leading spaces, an optional sign, then decimal digits or "$" and hex
// digits. The empty text gives 0 and true; anything malformed, anything
// behind the number, or a value outside 32 bits signed gives 0 and false.
bool ParseInt(std::string_view text, int32_t& number);
// ParseInt's number, 0 when the text is no number.
int32_t TextToInt(std::string_view text);

}  // namespace zendra

#endif  // ZENDRA_UTIL_TEXT_H_
