/*
 * Text helpers that work on single bytes and keep no state between calls; they share the constant
 * delimiter sets and the header's case tables. The copying forms rest on others: UpperCase and
 * LowerCase copy and then convert in place, ExtractWord copies the view ExtractWordView finds, and
 * TextToInt drops the verdict of ParseInt. WordCount scans by the same rule as ExtractWordView, so
 * its result is the largest n that yields a word.
 */
#include "util/text.h"

#include <algorithm>
#include <cstring>

namespace zendra {

// Constructors fill these sets at start-up, so the initialiser of a static object in another
// source file must not use them: it may run first and find them empty.
const CharSet kBlanks(" \t");
const CharSet kBlanksQuote(" \t\"");
const CharSet kSpace(" ");
const CharSet kQuote("\"");

std::string CutText(std::string text) {
  CutTextInPlace(text);
  return text;
}

void UpperCaseInPlace(std::string& text) {
  for (char& c : text) c = UpCaseChar(c);
}

void LowerCaseInPlace(std::string& text) {
  for (char& c : text) c = LoCaseChar(c);
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  UpperCaseInPlace(result);
  return result;
}

std::string LowerCase(std::string_view text) {
  std::string result(text);
  LowerCaseInPlace(result);
  return result;
}

std::string TrimSpaces(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

std::string TrimLeadingSpaces(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size() && text[begin] == ' ') ++begin;
  return std::string(text.substr(begin));
}

char FirstChar(std::string_view text) { return text.empty() ? '\0' : text[0]; }

std::string ExtractWord(int n, std::string_view text, const CharSet& delimiters) {
  return std::string(ExtractWordView(n, text, delimiters));
}

std::string_view ExtractWordView(int n, std::string_view text, const CharSet& delimiters) {
  if (n <= 0) return {};
  size_t pos = 0;
  int count = 0;
  while (pos < text.size()) {
    while (pos < text.size() && delimiters.Contains(text[pos])) ++pos;
    if (pos >= text.size()) break;
    size_t start = pos;
    while (pos < text.size() && !delimiters.Contains(text[pos])) ++pos;
    // With blanks as delimiters, word 2 of " ab  cd" starts at offset 5, after "ab" was counted as
    // word 1. The view borrows the caller's text and must not outlive it.
    if (++count == n) return text.substr(start, std::min(pos - start, kMaxText));
  }
  return {};
}

int WordCount(std::string_view text, const CharSet& delimiters) {
  int count = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && delimiters.Contains(text[pos])) ++pos;
    if (pos >= text.size()) break;
    ++count;
    while (pos < text.size() && !delimiters.Contains(text[pos])) ++pos;
  }
  return count;
}

std::string RestAfterNthBlank(std::string_view text, int n) {
  if (n <= 0) return std::string(text);
  int seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // The counter moves only on a blank, because && skips it otherwise. For "a  b", n = 1 gives "
    // b" and n = 2 gives "b".
    if ((text[i] == ' ' || text[i] == '\t') && ++seen == n) {
      return std::string(text.substr(i + 1));
    }
  }
  return std::string();
}

std::string RestAfterNthChar(std::string_view text, char c, int n) {
  if (n <= 0) return std::string(text);
  int seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == c && ++seen == n) return std::string(text.substr(i + 1));
  }
  return std::string();
}

// Neither name nor value may be a view into text, since each replacement rewrites those bytes
// while they are still needed.
bool ReplaceAll(std::string& text, std::string_view name, std::string_view value) {
  if (name.empty()) return false;
  // Names are mostly upper case already (the template's symbols are kept
  // so): no copy is made of those.
  std::string upper_copy;
  std::string_view upper_name = name;
  if (std::any_of(name.begin(), name.end(), [](char c) { return UpCaseChar(c) != c; })) {
    upper_copy = UpperCase(name);
    upper_name = upper_copy;
  }
  const char first = upper_name[0];
  // A first character that has no other case ("@") is found by the library.
  const bool caseless_first = LoCaseChar(first) == first;
  bool replaced = false;
  size_t from = 0;
  while (from < text.size()) {
    // Search the upper-cased text for the upper-cased name.
    size_t found = std::string::npos;
    for (size_t p = from; p + upper_name.size() <= text.size(); ++p) {
      if (caseless_first) {
        // The length is the number of start positions left, at least 1 by the loop condition: 10
        // characters, a name of 3 and p = 2 leave 6, offsets 2 to 7. A letter cannot be sought
        // this way, as memchr would miss its other case.
        const void* at = std::memchr(text.data() + p, first, text.size() - upper_name.size() + 1 - p);
        if (at == nullptr) break;
        p = static_cast<size_t>(static_cast<const char*>(at) - text.data());
      }
      size_t k = 0;
      while (k < upper_name.size() && UpCaseChar(text[p + k]) == upper_name[k]) ++k;
      if (k == upper_name.size()) {
        found = p;
        break;
      }
    }
    if (found == std::string::npos) break;
    text.replace(found, upper_name.size(), value);
    CutTextInPlace(text);
    replaced = true;
    // Going on behind the value keeps a value that contains the name from being replaced again
    // without end. After a cut, from may lie past the end of the text, which ends the loop.
    from = found + value.size();
  }
  return replaced;
}

std::string PadRight(std::string_view text, char c, int w) {
  std::string result(text);
  // The sign of w is tested first, because a negative width cast to size_t would become a huge
  // one.
  if (w > 0 && result.size() < static_cast<size_t>(w)) result.append(w - result.size(), c);
  return result;
}

std::string PadLeft(std::string_view text, char c, int w) {
  if (w <= 0 || text.size() >= static_cast<size_t>(w)) return std::string(text);
  std::string result(w - text.size(), c);
  result.append(text);
  return result;
}

std::string CenterText(std::string_view text, char c, int w) {
  if (w <= 0 || text.size() >= static_cast<size_t>(w)) return std::string(text);
  // An odd remainder puts the extra fill on the right: 3 characters in width 8 get 2 before and 3
  // after.
  size_t missing = w - text.size();
  std::string result(missing / 2, c);
  result.append(text);
  result.append(missing - missing / 2, c);
  return result;
}

std::string IntText(int64_t n) { return std::to_string(n); }

std::string GroupedIntText(int64_t n) {
  std::string digits = IntText(n);
  bool negative = !digits.empty() && digits[0] == '-';
  // The sign must not count as a digit, or -123 would come out as "-,123".
  if (negative) digits.erase(0, 1);
  std::string result;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets one before
    // offsets 1 and 4.
    if (i > 0 && (digits.size() - i) % 3 == 0) result.push_back(',');
    result.push_back(digits[i]);
  }
  return negative ? "-" + result : result;
}

std::string ZeroPad2(int64_t n) {
  std::string text = IntText(n);
  return text.size() == 1 ? "0" + text : text;
}

bool ParseInt(std::string_view text, int32_t& number) {
  // Set before any return, so a failure leaves 0; TextToInt relies on this when it ignores the
  // result.
  number = 0;
  if (text.empty()) return true;
  size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  int base = 10;
  if (pos < text.size() && text[pos] == '$') {
    base = 16;
    ++pos;
  }
  // Spaces, a sign or "$" with no digit behind them are malformed, unlike the empty text.
  if (pos >= text.size()) return false;
  int64_t value = 0;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    value = value * base + digit;
    // Hexadecimal numbers may use all 32 bits ($FFFFFFFF is -1).
    int64_t limit = base == 16 ? 0xFFFFFFFFLL : 0x80000000LL;
    // Checking after each digit keeps value small enough that the next multiplication cannot
    // overflow, however long the text. The decimal limit is one above INT32_MAX so that
    // -2147483648 can still be read.
    if (value > limit) return false;
  }
  if (base == 16) {
    value = static_cast<int32_t>(static_cast<uint32_t>(value));
    if (negative) value = -value;
  } else {
    if (negative) value = -value;
    if (value > INT32_MAX) return false;
  }
  // This also catches -$80000000, whose negation is 2147483648.
  if (value < INT32_MIN || value > INT32_MAX) return false;
  number = static_cast<int32_t>(value);
  return true;
}

int32_t TextToInt(std::string_view text) {
  int32_t number;
  ParseInt(text, number);
  return number;
}

}  // namespace zendra
