// The texts a template's lines are expanded into, each byte marked with
// where it comes from.
//
// Bytes of the template itself (its lines, the texts of @assign, @addb and
// @addf) may name variables and are expanded. Bytes of a value the report
// inserts (a name, a subject, an address, a program, a date) are written as
// they are and never read as the name of a variable or function, however
// often the line is expanded. The bytes of an HTML character reference
// behind its "&" stand, with it, for one character.
//
// The 255-character limit of template texts counts characters: a character
// reference counts once, so escaping a value never cuts it shorter.
#ifndef ZENDRA_REPORT_TEMPLATE_TEXT_H_
#define ZENDRA_REPORT_TEMPLATE_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace zendra {

enum class ByteOrigin : char {
  kTemplate = 0,   // the template's own text: may name variables
  kValue = 1,      // a value inserted as it is
  kReference = 2,  // the rest of a character reference: no character of its own
};

struct TemplateText {
  TemplateText() = default;
  TemplateText(std::string_view bytes, ByteOrigin origin)
      : text(bytes), origins(bytes.size(), static_cast<char>(origin)) {}

  ByteOrigin origin(size_t i) const { return static_cast<ByteOrigin>(origins[i]); }
  bool IsTemplate(size_t i) const { return origins[i] == static_cast<char>(ByteOrigin::kTemplate); }
  // Whether every byte is the template's own.
  bool AllTemplate() const;

  void Append(const TemplateText& other) {
    text += other.text;
    origins += other.origins;
  }
  void Append(std::string_view bytes, ByteOrigin origin) {
    text += bytes;
    origins.append(bytes.size(), static_cast<char>(origin));
  }

  // The characters: every byte that is not the rest of a reference.
  size_t Characters() const;
  // The byte where character n (from 0) starts; the text's size when it has
  // no more than n characters.
  size_t OffsetOfCharacter(size_t n) const;
  // Keeps the first n characters, their references whole.
  void CutToCharacters(size_t n);
  // The characters from `first` (0-based), at most `count` of them.
  TemplateText Part(size_t first, size_t count) const;

  std::string text;
  std::string origins;  // one ByteOrigin per byte of text
};

// The text with "&", "<", ">", '"' written as the HTML character references
// &amp; &lt; &gt; &quot;, and "@" as &#64;; each reference keeps the origin
// of its character and counts as one character.
TemplateText EscapeHtml(const TemplateText& text);

}  // namespace zendra

#endif  // ZENDRA_REPORT_TEMPLATE_TEXT_H_
