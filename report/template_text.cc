/*
 * Keeps a text and its byte marks the same length, so that cuts and slices can be measured in
 * characters instead of bytes. Both turn a character number into a byte offset by skipping
 * reference bytes, then shorten the two strings alike. Escaping builds a new text in which each
 * reference still counts once.
 */
#include "report/template_text.h"

namespace zendra {

bool TemplateText::AllTemplate() const {
  return origins.find_first_not_of(static_cast<char>(ByteOrigin::kTemplate)) == std::string::npos;
}

size_t TemplateText::Characters() const {
  size_t count = 0;
  for (char origin : origins) {
    if (origin != static_cast<char>(ByteOrigin::kReference)) ++count;
  }
  return count;
}

size_t TemplateText::OffsetOfCharacter(size_t n) const {
  size_t count = 0;
  for (size_t i = 0; i < origins.size(); ++i) {
    if (origins[i] == static_cast<char>(ByteOrigin::kReference)) continue;
    if (count == n) return i;
    ++count;
  }
  return origins.size();
}

void TemplateText::CutToCharacters(size_t n) {
  // With "a&lt;b" and "lt;" marked as reference bytes, n = 2 gives offset 5, the start of "b", so
  // the reference stays whole.
  const size_t end = OffsetOfCharacter(n);
  text.resize(end);
  origins.resize(end);
}

TemplateText TemplateText::Part(size_t first, size_t count) const {
  TemplateText part;
  const size_t begin = OffsetOfCharacter(first);
  if (begin == text.size()) return part;
  part.text = text.substr(begin);
  part.origins = origins.substr(begin);
  part.CutToCharacters(count);
  return part;
}

TemplateText EscapeHtml(const TemplateText& text) {
  TemplateText escaped;
  for (size_t i = 0; i < text.text.size(); ++i) {
    std::string_view reference;
    switch (text.text[i]) {
      case '&':
        reference = "&amp;";
        break;
      case '<':
        reference = "&lt;";
        break;
      case '>':
        reference = "&gt;";
        break;
      case '"':
        reference = "&quot;";
        break;
      case '@':
        reference = "&#64;";
        break;
      default:
        escaped.text += text.text[i];
        escaped.origins += text.origins[i];
        continue;
    }
    escaped.text += reference;
    escaped.origins += text.origins[i];
    // A "<" with mark 1 becomes "&lt;" with marks 1, 2, 2, 2.
    escaped.origins.append(reference.size() - 1, static_cast<char>(ByteOrigin::kReference));
  }
  return escaped;
}

}  // namespace zendra
