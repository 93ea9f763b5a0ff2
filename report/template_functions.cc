#include "report/template_functions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "util/text.h"

namespace zendra {

namespace {

// Word n of the calling line, words separated by spaces only.
std::string Word(std::string_view line, int n) { return ExtractWord(n, line, kSpace); }

// The text after the second blank (every space and tab counts).
std::string Rest(std::string_view line) { return RestAfterNthBlank(line, 2); }

// Word n read as a number after expansion; 0 when it is none.
int32_t NumberOfWord(std::string_view line, int n, TemplateEvaluator& evaluator) {
  return TextToInt(evaluator.ExpandArgument(Word(line, n)));
}

// The target variable named by word 2, or nullptr.
TemplateSymbol* Target(std::string_view line, TemplateEvaluator& evaluator) {
  return evaluator.FindSymbolOfKind(Word(line, 2), SymbolKind::kVariable);
}

// The target's value with the variables in its template text replaced.
TemplateText CurrentText(std::string_view line, TemplateEvaluator& evaluator) {
  TemplateSymbol* target = Target(line, evaluator);
  if (target == nullptr) return TemplateText();
  // A copy: expanding may run a function that changes or removes the target.
  return evaluator.ExpandArgument(TemplateEvaluator::ValueOf(*target));
}

// Stores the new value in the target. The target is looked up again here:
// evaluating the arguments can have run functions that removed it.
void SetTarget(std::string_view line, TemplateEvaluator& evaluator, std::string_view value) {
  evaluator.SetSymbolValue(Target(line, evaluator), value);
}
void SetTarget(std::string_view line, TemplateEvaluator& evaluator, TemplateText value) {
  evaluator.SetSymbolText(Target(line, evaluator), std::move(value));
}

// Widths outside 0..255 are taken as the nearest end of that range, for the
// cut as for the fill.
int ClampWidth(int32_t width) {
  if (width < 0) return 0;
  if (width > static_cast<int32_t>(kMaxText)) return static_cast<int>(kMaxText);
  return width;
}

using PadFunction = std::string (*)(std::string_view text, char c, int w);

// The six width functions: cut the current text to n characters and fill it
// to n with the fill character (word 4, or a space without `with_fill`). A
// character reference counts as one character.
void FixWidth(std::string_view line, TemplateEvaluator& evaluator, PadFunction pad,
              bool with_fill) {
  if (Target(line, evaluator) == nullptr) return;
  int width = ClampWidth(NumberOfWord(line, 3, evaluator));
  char fill = with_fill ? FirstChar(evaluator.ExpandArgument(Word(line, 4))) : ' ';
  TemplateText current = CurrentText(line, evaluator);
  current.CutToCharacters(static_cast<size_t>(width));
  // Where the fill goes: the padding of a stand-in text of as many
  // characters, made of a byte other than the fill.
  const size_t characters = current.Characters();
  const char stand_in = fill == 'x' ? 'y' : 'x';
  const std::string padded = pad(std::string(characters, stand_in), fill, width);
  const size_t before = std::min(padded.find(stand_in), padded.size() - characters);
  TemplateText result(std::string(before, fill), ByteOrigin::kTemplate);
  result.Append(current);
  result.Append(std::string(padded.size() - characters - before, fill), ByteOrigin::kTemplate);
  SetTarget(line, evaluator, std::move(result));
}

void RightPad(std::string_view line, TemplateEvaluator& evaluator) {
  FixWidth(line, evaluator, PadRight, false);
}
void RightPadCh(std::string_view line, TemplateEvaluator& evaluator) {
  FixWidth(line, evaluator, PadRight, true);
}
void LeftPad(std::string_view line, TemplateEvaluator& evaluator) {
  FixWidth(line, evaluator, PadLeft, false);
}
void LeftPadCh(std::string_view line, TemplateEvaluator& evaluator) {
  FixWidth(line, evaluator, PadLeft, true);
}
void Center(std::string_view line, TemplateEvaluator& evaluator) {
  FixWidth(line, evaluator, CenterText, false);
}
void CenterCh(std::string_view line, TemplateEvaluator& evaluator) {
  FixWidth(line, evaluator, CenterText, true);
}

// @assign NAME TEXT: (re)defines NAME with the text unexpanded.
void Assign(std::string_view line, TemplateEvaluator& evaluator) {
  evaluator.DefineVariable(ExtractWord(2, line, kBlanks), TrimSpaces(Rest(line)));
}

// @destroy NAME: removes the variable or function NAME.
void Destroy(std::string_view line, TemplateEvaluator& evaluator) {
  evaluator.RemoveSymbol(Word(line, 2));
}

// @addb NAME TEXT: TEXT before the value.
void AddBefore(std::string_view line, TemplateEvaluator& evaluator) {
  TemplateSymbol* target = Target(line, evaluator);
  if (target == nullptr) return;
  TemplateText value(Rest(line), ByteOrigin::kTemplate);
  value.Append(TemplateEvaluator::ValueOf(*target));
  evaluator.SetSymbolText(target, std::move(value));
}

// @addf NAME TEXT: TEXT after the value.
void AddAfter(std::string_view line, TemplateEvaluator& evaluator) {
  TemplateSymbol* target = Target(line, evaluator);
  if (target == nullptr) return;
  TemplateText value = TemplateEvaluator::ValueOf(*target);
  value.Append(Rest(line), ByteOrigin::kTemplate);
  evaluator.SetSymbolText(target, std::move(value));
}

// @copy NAME INDEX COUNT: COUNT characters from the 1-based INDEX.
void Copy(std::string_view line, TemplateEvaluator& evaluator) {
  if (Target(line, evaluator) == nullptr) return;
  int64_t index = NumberOfWord(line, 3, evaluator);
  int64_t count = NumberOfWord(line, 4, evaluator);
  TemplateText current = CurrentText(line, evaluator);
  if (index < 1) index = 1;
  TemplateText part;
  if (count > 0 && index <= static_cast<int64_t>(current.Characters())) {
    part = current.Part(static_cast<size_t>(index - 1), static_cast<size_t>(count));
  }
  SetTarget(line, evaluator, std::move(part));
}

// @scale NAME A B C: A / B * C rounded, halves away from zero (B 0 taken as 1).
void Scale(std::string_view line, TemplateEvaluator& evaluator) {
  if (Target(line, evaluator) == nullptr) return;
  double a = NumberOfWord(line, 3, evaluator);
  double b = NumberOfWord(line, 4, evaluator);
  double c = NumberOfWord(line, 5, evaluator);
  if (b == 0) b = 1;
  // |a / b * c| stays below 2^62, so the conversion is exact in range.
  SetTarget(line, evaluator, IntText(std::llround(a / b * c)));
}

// @numformat NAME: the value as a number with thousands separators.
void NumFormat(std::string_view line, TemplateEvaluator& evaluator) {
  if (Target(line, evaluator) == nullptr) return;
  int32_t number = NumberOfWord(line, 2, evaluator);
  SetTarget(line, evaluator, GroupedIntText(number));
}

// @convsize NAME MAXLEN: the value as bytes, or K, M, G when the text would
// be longer than MAXLEN characters.
void ConvSize(std::string_view line, TemplateEvaluator& evaluator) {
  if (Target(line, evaluator) == nullptr) return;
  int64_t number = NumberOfWord(line, 2, evaluator);
  int64_t max_length = NumberOfWord(line, 3, evaluator);
  static const char kUnits[] = {'b', 'K', 'M', 'G'};
  std::string text;
  int64_t scaled = number;
  for (char unit : kUnits) {
    text = GroupedIntText(scaled) + unit;
    if (static_cast<int64_t>(text.size()) <= max_length) break;
    scaled /= 1024;
  }
  SetTarget(line, evaluator, text);
}

// @length NAME TEXT: the length of TEXT after expansion, in characters.
void Length(std::string_view line, TemplateEvaluator& evaluator) {
  if (Target(line, evaluator) == nullptr) return;
  const TemplateText text =
      evaluator.ExpandArgument(TemplateText(Rest(line), ByteOrigin::kTemplate));
  SetTarget(line, evaluator, IntText(static_cast<int64_t>(text.Characters())));
}

// @htmlescape NAME: the value with the characters HTML gives a meaning
// escaped.
void HtmlEscapeValue(std::string_view line, TemplateEvaluator& evaluator) {
  if (Target(line, evaluator) == nullptr) return;
  SetTarget(line, evaluator, EscapeHtml(CurrentText(line, evaluator)));
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
  return EscapeHtml(TemplateText(text, ByteOrigin::kValue)).text;
}

void DefineMarkupFunctions(TemplateEvaluator& evaluator) {
  evaluator.DefineFunction("@htmlescape", HtmlEscapeValue);
}

void DefineTemplateFunctions(TemplateEvaluator& evaluator) {
  static const struct {
    const char* name;
    TemplateFunction handler;
  } kFunctions[] = {
      {"@rightpad", RightPad},   {"@rightpadch", RightPadCh}, {"@leftpad", LeftPad},
      {"@leftpadch", LeftPadCh}, {"@assign", Assign},         {"@destroy", Destroy},
      {"@addb", AddBefore},      {"@addf", AddAfter},         {"@copy", Copy},
      {"@centerch", CenterCh},   {"@center", Center},         {"@scale", Scale},
      {"@numformat", NumFormat}, {"@convsize", ConvSize},     {"@length", Length},
  };
  for (const auto& function : kFunctions) evaluator.DefineFunction(function.name, function.handler);
}

}  // namespace zendra
