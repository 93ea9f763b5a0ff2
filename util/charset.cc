#include "util/charset.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace zendra {
namespace {

// The character sets FidoNet editors name in CHRS lines. glibc has no CP848
// (CP866 with the Ukrainian letters and the euro sign); CP1125 is the same
// but for the euro sign.
constexpr Charset kCharsets[] = {
    {"CP866", "CP866", 2},        {"CP437", "CP437", 2},         {"CP850", "CP850", 2},
    {"CP852", "CP852", 2},        {"CP848", "CP1125", 2},        {"CP1250", "CP1250", 2},
    {"CP1251", "CP1251", 2},      {"CP1252", "CP1252", 2},       {"CP10000", "MACINTOSH", 2},
    {"MAC", "MACINTOSH", 2},      {"LATIN-1", "ISO-8859-1", 2},  {"LATIN-2", "ISO-8859-2", 2},
    {"LATIN-5", "ISO-8859-9", 2}, {"LATIN-9", "ISO-8859-15", 2}, {"KOI8-R", "KOI8-R", 2},
    {"KOI8-U", "KOI8-U", 2},      {"UTF-8", "UTF-8", 4},         {"ASCII", "ASCII", 1},
    {"IBMPC", "CP437", 2},        {"+7_FIDO", "CP866", 2},
};

constexpr std::string_view kChrsPrefix =
    "\x01"
    "CHRS:";
constexpr std::string_view kCharsetPrefix =
    "\x01"
    "CHARSET:";
constexpr std::string_view kCodepagePrefix =
    "\x01"
    "CODEPAGE:";

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The first word of a kludge line's value, after its prefix.
std::string_view FirstWord(std::string_view line, size_t prefix_size) {
  size_t start = prefix_size;
  while (start < line.size() && IsBlank(line[start])) ++start;
  size_t end = start;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  return line.substr(start, end - start);
}

// Bytes of the UTF-8 sequence at the start of `text` by its shape alone (a
// lead byte and as many continuation bytes as it announces), or 0 when it
// has not that shape: what one '?' stands for where a sequence is broken.
size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  if (text.empty()) return 0;
  const unsigned char lead = byte(0);
  size_t length = lead < 0x80                    ? 1
                  : lead >= 0xC2 && lead <= 0xDF ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// The same for a well-formed character only: the second byte's range shuts
// out overlong forms (after E0 and F0), surrogates (after ED) and code
// points above U+10FFFF (after F4).
size_t Utf8CharacterLength(std::string_view text) {
  const size_t length = Utf8SequenceLength(text);
  if (length < 2) return length;
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  const unsigned char second = static_cast<unsigned char>(text[1]);
  const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  return second >= low && second <= high ? length : 0;
}

// glibc transliterates by the tables of the thread's LC_CTYPE locale; the
// program's own locale (the plain C one) has almost none. Conversions use
// C.UTF-8's, so "Łódź" becomes "Lodz" whatever the environment says; without
// C.UTF-8 the current locale's tables are used. Created once, never freed.
locale_t TransliterationLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    // Plain ASCII, eight bytes at a time.
    if (text.size() - i >= 8) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        i += 8;
        continue;
      }
    }
    const size_t length = Utf8CharacterLength(text.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool MendUtf8(std::string& text) {
  if (IsValidUtf8(text)) return false;
  std::string mended;
  mended.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const std::string_view rest = std::string_view(text).substr(i);
    const size_t length = Utf8CharacterLength(rest);
    if (length == 0) {
      // As a conversion from UTF-8 does: one '?' for a sequence of the
      // right shape that is no character, else for each byte.
      mended += '?';
      i += std::max<size_t>(1, Utf8SequenceLength(rest));
    } else {
      mended.append(text, i, length);
      i += length;
    }
  }
  text.swap(mended);
  return true;
}

std::array<bool, 256> UndefinedBytes(const Charset& charset) {
  std::array<bool, 256> undefined{};
  if (charset.iconv == "UTF-8") return undefined;
  iconv_t cd = iconv_open("UTF-8", std::string(charset.iconv).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return undefined;
  for (int b = 0; b < 256; ++b) {
    char byte = static_cast<char>(b);
    char out[8];
    char* in = &byte;
    size_t in_left = 1;
    char* out_ptr = out;
    size_t out_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    undefined[b] = iconv(cd, &in, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1);
  }
  iconv_close(cd);
  return undefined;
}

bool HasUndefinedBytes(const Charset& charset) {
  const std::array<bool, 256> undefined = UndefinedBytes(charset);
  return std::find(undefined.begin(), undefined.end(), true) != undefined.end();
}

bool MendBytes(std::string& text, const std::array<bool, 256>& undefined) {
  bool mended = false;
  for (char& c : text) {
    if (undefined[static_cast<unsigned char>(c)]) {
      c = '?';
      mended = true;
    }
  }
  return mended;
}

void CutUtf8(std::string& text, size_t max) {
  if (text.size() <= max) return;
  size_t end = max;
  // Back over the continuation bytes to the start of the cut character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

const Charset* FindCharset(std::string_view name) {
  for (const Charset& charset : kCharsets) {
    if (EqualIgnoringCase(name, charset.name)) return &charset;
  }
  return nullptr;
}

const Charset& DefaultCharset() { return kCharsets[0]; }

std::string ChrsValue(const Charset& charset) {
  return std::string(charset.name) + " " + std::to_string(charset.level);
}

// --- CharsetKludges ---

void CharsetKludges::Clear() { *this = CharsetKludges(); }

void CharsetKludges::Add(std::string_view line) {
  if (line.size() < kChrsPrefix.size() || line[0] != '\x01') return;
  if (!chrs_seen_) {
    size_t prefix = line.starts_with(kChrsPrefix)      ? kChrsPrefix.size()
                    : line.starts_with(kCharsetPrefix) ? kCharsetPrefix.size()
                                                       : 0;
    if (prefix != 0) {
      chrs_seen_ = true;
      chrs_ = FindCharset(FirstWord(line, prefix));
      return;
    }
  }
  if (line.starts_with(kCodepagePrefix)) {
    std::string name = "CP";
    name += FirstWord(line, kCodepagePrefix.size());
    codepage_ = FindCharset(name);
  }
}

const Charset* CharsetKludges::Found() const {
  if (chrs_ != nullptr && chrs_->name == "IBMPC" && codepage_ != nullptr) return codepage_;
  return chrs_;
}

// --- CharsetConverter ---

CharsetConverter::~CharsetConverter() { Close(); }

void CharsetConverter::Close() {
  if (cd_ != kNotOpen) iconv_close(cd_);
  cd_ = kNotOpen;
  from_ = nullptr;
  to_ = nullptr;
}

namespace {

// The ASCII character that looks most like a code page 866 drawing
// character: shades and blocks '#', lines '|', '-' and '=', corners and
// junctions '+'; '?' for any other byte.
char DrawingLookAlike(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  if (b == 0xB3 || b == 0xBA) return '|';
  if (b == 0xC4) return '-';
  if (b == 0xCD) return '=';
  if (b <= 0xB2 && b >= 0xB0) return '#';
  if ((b >= 0xDB && b <= 0xDF) || b == 0xFE) return '#';
  if (b >= 0xB4 && b <= 0xDA) return '+';
  return '?';
}

}  // namespace

bool CharsetConverter::Open(const Charset& from, const Charset& to) {
  Close();
  // glibc copies the names, so short-lived texts do.
  std::string target(to.iconv);
  target += "//TRANSLIT";
  cd_ = iconv_open(target.c_str(), std::string(from.iconv).c_str());
  if (cd_ == kNotOpen) return false;
  from_ = &from;
  to_ = &to;
  // Code page 866's drawing characters that the target has no character
  // for (a bar in LATIN-1) are drawn with ASCII look-alikes, not '?'.
  look_alikes_.fill('\0');
  has_look_alikes_ = false;
  if (from.iconv == "CP866" && to.iconv != "UTF-8") {
    for (int b = 0xB0; b <= 0xFE; ++b) {
      const char c = static_cast<char>(b);
      if (DrawingLookAlike(c) == '?') continue;
      std::string converted;
      Append(std::string_view(&c, 1), converted);
      if (converted != "?") continue;
      look_alikes_[b] = DrawingLookAlike(c);
      has_look_alikes_ = true;
    }
  }
  return true;
}

void CharsetConverter::Convert(std::string_view text, std::string& out) {
  out.clear();
  if (cd_ == kNotOpen) {
    out.assign(text);
    return;
  }
  if (!has_look_alikes_) {
    Append(text, out);
    return;
  }
  // The drawing characters the target lacks go in as their look-alikes,
  // the runs between them through iconv.
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char look_alike = look_alikes_[static_cast<unsigned char>(text[i])];
    if (look_alike == '\0') continue;
    Append(text.substr(start, i - start), out);
    out.push_back(look_alike);
    start = i + 1;
  }
  Append(text.substr(start), out);
}

void CharsetConverter::Append(std::string_view text, std::string& out) {
  if (text.empty()) return;
  iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  const locale_t translit = TransliterationLocale();
  const locale_t previous = translit != static_cast<locale_t>(0) ? uselocale(translit) : nullptr;
  const bool from_utf8 = from_->iconv == "UTF-8";
  // Room for the usual growth; more is made when it runs out.
  size_t written = out.size();
  out.resize(written + text.size() * 2 + 16);
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  for (;;) {
    char* out_ptr = out.data() + written;
    size_t out_left = out.size() - written;
    // With the input used up, a null input flushes what a stateful target
    // still holds.
    const bool flushing = in_left == 0;
    size_t result = flushing ? iconv(cd_, nullptr, nullptr, &out_ptr, &out_left)
                             : iconv(cd_, &in, &in_left, &out_ptr, &out_left);
    const int error = errno;
    written = out.size() - out_left;
    if (result != static_cast<size_t>(-1)) {
      if (flushing) break;
      continue;
    }
    if (error == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    if (flushing) break;
    // EILSEQ: a character the target lacks with no transliteration, or an
    // invalid byte; EINVAL: an incomplete sequence at the end. Either way a
    // '?' stands for it and the conversion goes on behind it.
    if (written == out.size()) out.resize(out.size() * 2);
    out[written++] = '?';
    size_t skip = 1;
    if (error == EINVAL) {
      skip = in_left;
    } else if (from_utf8) {
      skip = std::max<size_t>(1, Utf8SequenceLength(std::string_view(in, in_left)));
    }
    in += std::min(skip, in_left);
    in_left -= std::min(skip, in_left);
  }
  out.resize(written);
  if (previous != nullptr) uselocale(previous);
}

}  // namespace zendra
