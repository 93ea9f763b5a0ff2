// FidoNet address texts and parsing.
#include "msgbase/fido_address.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>

#include "util/text.h"

namespace zendra {

namespace {

// Assigns the low 16 bits of `word` to `part`; on a bad word the part
// becomes 0 and the result is false.
bool AssignPart(std::string_view word, int16_t& part) {
  // A bad word needs no branch here: ParseWordNumber leaves 0 in the number when it fails, and
  // that 0 is stored.
  int32_t number = 0;
  bool ok = ParseWordNumber(word, number);
  // Going through uint16_t keeps the low 16 bits, so 70000 becomes 70000 - 65536 = 4464.
  part = static_cast<int16_t>(static_cast<uint16_t>(number));
  return ok;
}

// Assigns the words of `text` under `delimiters`, from word `first_word`
// on, to the parts in order; stops at the first bad word.
bool AssignParts(std::string_view text, const CharSet& delimiters, int first_word,
                 std::initializer_list<int16_t*> parts) {
  // The words are taken in one pass: word n as ExtractWordView(n) gives it.
  auto part = parts.begin();
  // Words are counted from 1, so a first_word of 1 skips nothing.
  int word = 0;
  size_t pos = 0;
  while (part != parts.end()) {
    while (pos < text.size() && delimiters.Contains(text[pos])) ++pos;
    const size_t start = pos;
    while (pos < text.size() && !delimiters.Contains(text[pos])) ++pos;
    // Behind the last word every further word is empty.
    if (start < text.size()) ++word;
    // With first_word 2 and the delimiters "./", "5020/1.7" skips 5020 and hands 1 and 7 to the
    // parts.
    if (start < text.size() && word < first_word) continue;
    // An empty word parses as 0, so parts behind the last word are cleared: "5" read as node and
    // point gives node 5, point 0.
    const std::string_view found =
        start < text.size() ? text.substr(start, std::min(pos - start, kMaxText)) : std::string_view();
    if (!AssignPart(found, **part)) return false;
    ++part;
  }
  return true;
}

}  // namespace

void ClearAddress(FidoAddress& address) { address = FidoAddress(); }

std::string AddrToStr4D(const FidoAddress& address) {
  return AddrToStr3D(address) + "." + IntText(address.point);
}

std::string AddrToStr3D(const FidoAddress& address) {
  return IntText(address.zone) + ":" + IntText(address.net) + "/" + IntText(address.node);
}

std::string AddrToStr(const FidoAddress& address) {
  std::string text;
  AppendAddrText(text, address);
  return text;
}

void AppendAddrText(std::string& out, const FidoAddress& address) {
  auto append_number = [&out](int value) {
    // Sixteen characters are ample for a 16-bit part, sign included. to_chars writes no ending
    // zero, hence the append by end pointer.
    char digits[16];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end.ptr);
  };
  append_number(address.zone);
  out.push_back(':');
  append_number(address.net);
  out.push_back('/');
  append_number(address.node);
  if (address.point != 0) {
    out.push_back('.');
    append_number(address.point);
  }
}

std::string AddressText(const FidoAddress& address) {
  return address.zone == 0 ? std::string() : AddrToStr(address);
}

bool ParseWordNumber(std::string_view word, int32_t& number) {
  number = 0;
  size_t i = 0;
  while (i < word.size() && (word[i] == ' ' || word[i] == '\t')) ++i;
  // Blanks alone count as an empty word and give 0.
  if (i == word.size()) return true;
  bool negative = false;
  if (word[i] == '+' || word[i] == '-') {
    negative = word[i] == '-';
    ++i;
  }
  if (i == word.size()) return false;
  int64_t value = 0;
  for (; i < word.size(); ++i) {
    char c = word[i];
    // Blanks are skipped only in front, so "5 " is refused.
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // The limit is one above the largest int32_t so that -2147483648 still passes. Testing it at
    // each digit also keeps a long run of digits from overflowing the 64-bit value.
    if (value > 2147483648LL) return false;
  }
  if (negative) value = -value;
  // Refuses +2147483648, which the loop had to let through for the negative case.
  if (value > 2147483647LL) return false;
  number = static_cast<int32_t>(value);
  return true;
}

bool StrToAddr(FidoAddress& address, std::string_view text) {
  if (text.empty()) return false;
  if (text.front() == '/') text.remove_prefix(1);
  size_t at = text.find('@');
  if (at != std::string_view::npos) text = text.substr(0, at);
  // Texts such as "/" or "@domain" end here with the address unchanged.
  if (text.empty()) return false;

  bool has_colon = text.find(':') != std::string_view::npos;
  bool has_slash = text.find('/') != std::string_view::npos;
  static const CharSet kDot(".");
  static const CharSet kSlash("/");
  static const CharSet kDotSlash("./");
  static const CharSet kAll(".:/");
  if (!has_colon && !has_slash) {
    // The whole rest must be one number: ".3" sets the point to 3, while ".3.1" fails and sets it
    // to 0.
    if (text.front() == '.') return AssignPart(text.substr(1), address.point);
    return AssignParts(text, kDot, 1, {&address.node, &address.point});
  }
  if (!has_colon) {
    // The net is taken up to the slash first; the rest is then split at dots as well. "5020/1"
    // sets net 5020, node 1 and point 0 and keeps the zone.
    if (!AssignPart(ExtractWordView(1, text, kSlash), address.net)) return false;
    return AssignParts(text, kDotSlash, 2, {&address.node, &address.point});
  }
  if (has_slash) {
    return AssignParts(text, kAll, 1, {&address.zone, &address.net, &address.node, &address.point});
  }
  // Node and point are not touched here, so "2:5020" changes zone and net only.
  return AssignParts(text, kAll, 1, {&address.zone, &address.net});
}

int CompareAddr(const FidoAddress& a, const FidoAddress& b) {
  // The stored signed values are compared, so a net read as 65535 and kept as -1 sorts before net
  // 0.
  const int16_t left[] = {a.zone, a.net, a.node, a.point};
  const int16_t right[] = {b.zone, b.net, b.node, b.point};
  for (int i = 0; i < 4; ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace zendra
