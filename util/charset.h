// Character sets of FidoNet mail: the names editors write in CHRS kludge
// lines, the glibc iconv names behind them, the detection of a message's
// character set from its kludge lines, and conversion through iconv.
//
// A CHRS line ("\x01CHRS: CP866 2", also spelt "\x01CHARSET:") names the
// character set by its first word; the level number after it is often wrong
// and is ignored. "IBMPC" means code page 437 unless a "\x01CODEPAGE: n" line
// names another code page. Names the table does not know count as absent.
#ifndef ZENDRA_UTIL_CHARSET_H_
#define ZENDRA_UTIL_CHARSET_H_

#include <iconv.h>

#include <array>
#include <string>
#include <string_view>

namespace zendra {

struct Charset {
  std::string_view name;   // as written in a CHRS line and in the configuration
  std::string_view iconv;  // the name glibc's iconv knows it by
  int level;               // the level number a CHRS line carries with it
};

// The table row of a FidoNet character set name, compared without regard to
// case; null for a name the table does not know.
const Charset* FindCharset(std::string_view name);
// Code page 866, the character set of reports and the console when the
// configuration names none.
const Charset& DefaultCharset();
// Whether both name the same bytes (+7_FIDO and CP866 do).
inline bool SameCharset(const Charset& a, const Charset& b) { return a.iconv == b.iconv; }
// The value of a CHRS line for text in `charset`: name and level ("UTF-8 4").
std::string ChrsValue(const Charset& charset);

// Whether the text is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool IsValidUtf8(std::string_view text);
// Replaces each byte that does not begin a well-formed UTF-8 sequence by
// '?', as a conversion from UTF-8 does; false when the text was valid.
bool MendUtf8(std::string& text);
// The bytes that stand for no character in a single-byte character set
// (ASCII from 0x80 up, the gaps of the Windows code pages); none for UTF-8.
std::array<bool, 256> UndefinedBytes(const Charset& charset);
// Whether the character set has such bytes.
bool HasUndefinedBytes(const Charset& charset);
// Replaces those bytes by '?'; false when the text has none.
bool MendBytes(std::string& text, const std::array<bool, 256>& undefined);
// Cuts well-formed UTF-8 to at most `max` bytes without cutting a character.
void CutUtf8(std::string& text, size_t max);

// Collects the character set kludges of one message while its text lines
// pass by.
class CharsetKludges {
 public:
  // Forgets what the previous message said.
  void Clear();
  // Looks at one text line; only CHRS, CHARSET and CODEPAGE kludge lines
  // change anything, and of CHRS and CHARSET only the first one.
  void Add(std::string_view line);
  // The character set the kludge lines name; null when they name none the
  // table knows.
  const Charset* Found() const;

 private:
  bool chrs_seen_ = false;
  const Charset* chrs_ = nullptr;
  const Charset* codepage_ = nullptr;
};

// One iconv conversion between two character sets. Characters the target
// lacks are transliterated where glibc knows how, else written as '?'; bytes
// that are invalid in the source (broken UTF-8) become '?' as well, so a
// conversion always gives a text. Holds no memory of its own beyond iconv's.
class CharsetConverter {
 public:
  CharsetConverter() = default;
  CharsetConverter(const Charset& from, const Charset& to) { Open(from, to); }
  ~CharsetConverter();
  CharsetConverter(const CharsetConverter&) = delete;
  CharsetConverter& operator=(const CharsetConverter&) = delete;

  // (Re)opens the conversion; false when iconv cannot convert between them.
  bool Open(const Charset& from, const Charset& to);
  bool ok() const { return cd_ != kNotOpen; }
  const Charset* from() const { return from_; }
  const Charset* to() const { return to_; }

  // `out` receives `text` converted (a copy of `text` when not open).
  void Convert(std::string_view text, std::string& out);
  // Ends the conversion: not open any more.
  void Close();

 private:
  static inline const iconv_t kNotOpen = reinterpret_cast<iconv_t>(-1);

  // Appends `text` converted to `out`.
  void Append(std::string_view text, std::string& out);

  iconv_t cd_ = kNotOpen;
  // By byte: the look-alike that stands for a character the target lacks,
  // or 0.
  std::array<char, 256> look_alikes_{};
  bool has_look_alikes_ = false;
  const Charset* from_ = nullptr;
  const Charset* to_ = nullptr;
};

}  // namespace zendra

#endif  // ZENDRA_UTIL_CHARSET_H_
