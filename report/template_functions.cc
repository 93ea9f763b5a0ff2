#include "report/template_functions.h"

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

// The target's value with the variables in it replaced.
std::string CurrentText(std::string_view line, TemplateEvaluator& evaluator) {
  TemplateSymbol* target = Target(line, evaluator);
  if (target == nullptr) return std::string();
  // Copy: expanding may run a function that changes or removes the target.
  std::string value = target->value;
  return evaluator.ExpandArgument(value);
}

// Stores the new value in the target. The target is looked up again here:
// evaluating the arguments can have run functions that removed it.
void SetTarget(std::string_view line, TemplateEvaluator& evaluator, std::string_view value) {
  evaluator.SetSymbolValue(Target(line, evaluator), value);
}

// Widths outside 0..255 are taken as the nearest end of that range, for the
// cut as for the fill.
int ClampWidth(int32_t width) {
  if (width < 0) return 0;
  if (width > static_cast<int32_t>(kMaxText)) return static_cast<int>(kMaxText);
  return width;
}

std::string FirstChars(std::string text, int n) {
  if (text.size() > static_cast<size_t>(n)) text.resize(n);
  return text;
}

using PadFunction = std::string (*)(std::string_view text, char c, int w);

// The six width functions: cut the current text to n characters and fill it
// to n with the fill character (word 4, or a space without `with_fill`).
void FixWidth(std::string_view line, TemplateEvaluator& evaluator, PadFunction pad,
              bool with_fill) {
  if (Target(line, evaluator) == nullptr) return;
  int width = ClampWidth(NumberOfWord(line, 3, evaluator));
  char fill = with_fill ? FirstChar(evaluator.ExpandArgument(Word(line, 4))) : ' ';
  std::string current = CurrentText(line, evaluator);
  SetTarget(line, evaluator, pad(FirstChars(std::move(current), width), fill, width));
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
  evaluator.SetSymbolValue(target, Rest(line) + target->value);
}

// @addf NAME TEXT: TEXT after the value.
void AddAfter(std::string_view line, TemplateEvaluator& evaluator) {
  TemplateSymbol* target = Target(line, evaluator);
  if (target == nullptr) return;
  evaluator.SetSymbolValue(target, target->value + Rest(line));
}

// @copy NAME INDEX COUNT: COUNT characters from the 1-based INDEX.
void Copy(std::string_view line, TemplateEvaluator& evaluator) {
  if (Target(line, evaluator) == nullptr) return;
  int64_t index = NumberOfWord(line, 3, evaluator);
  int64_t count = NumberOfWord(line, 4, evaluator);
  std::string current = CurrentText(line, evaluator);
  if (index < 1) index = 1;
  std::string part;
  if (count > 0 && index <= static_cast<int64_t>(current.size())) {
    part = current.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count));
  }
  SetTarget(line, evaluator, part);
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

// @length NAME TEXT: the length of TEXT after expansion.
void Length(std::string_view line, TemplateEvaluator& evaluator) {
  if (Target(line, evaluator) == nullptr) return;
  std::string text = evaluator.ExpandArgument(Rest(line));
  SetTarget(line, evaluator, IntText(static_cast<int64_t>(text.size())));
}

// @htmlescape NAME: the value with the characters HTML gives a meaning
// escaped.
void HtmlEscapeValue(std::string_view line, TemplateEvaluator& evaluator) {
  if (Target(line, evaluator) == nullptr) return;
  SetTarget(line, evaluator, HtmlEscape(CurrentText(line, evaluator)));
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    std::string_view part;
    switch (c) {
      case '&':
        part = "&amp;";
        break;
      case '<':
        part = "&lt;";
        break;
      case '>':
        part = "&gt;";
        break;
      case '"':
        part = "&quot;";
        break;
      case '@':
        part = "&#64;";
        break;
      default:
        part = std::string_view(&c, 1);
        break;
    }
    // Whole characters only: a cut entity would break the page.
    if (escaped.size() + part.size() > kMaxText) break;
    escaped.append(part);
  }
  return escaped;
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
