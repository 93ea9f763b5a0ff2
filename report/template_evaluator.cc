#include "report/template_evaluator.h"

#include <bitset>

#include "report/template_functions.h"
#include "util/clock.h"
#include "util/text.h"

namespace zendra {

namespace {

std::string SymbolName(std::string_view name) { return UpperCase(TrimSpaces(name)); }

std::string TwoDigits(int n) { return PadLeft(IntText(n), '0', 2); }

}  // namespace

TemplateEvaluator::TemplateEvaluator() {
  DefineVariable("@nothing", "");
  DefineTemplateFunctions(*this);
  SetClockVariables();
}

std::unique_ptr<TemplateEvaluator> TemplateEvaluator::CreateEmptyForTest() {
  return std::unique_ptr<TemplateEvaluator>(new TemplateEvaluator(EmptyTag{}));
}

void TemplateEvaluator::Append(std::unique_ptr<TemplateSymbol> symbol) {
  RemoveSymbol(symbol->name);
  symbols_.push_back(std::move(symbol));
}

void TemplateEvaluator::DefineVariable(std::string_view name, std::string_view value) {
  auto symbol = std::make_unique<TemplateSymbol>();
  symbol->name = SymbolName(name);
  // An empty name would match everywhere and nowhere; such a variable is
  // never made.
  if (symbol->name.empty()) return;
  symbol->value = CutText(std::string(value));
  symbol->kind = SymbolKind::kVariable;
  Append(std::move(symbol));
}

void TemplateEvaluator::DefineFunction(std::string_view name, TemplateFunction handler) {
  auto symbol = std::make_unique<TemplateSymbol>();
  symbol->name = SymbolName(name);
  if (symbol->name.empty()) return;
  symbol->kind = SymbolKind::kFunction;
  symbol->handler = handler;
  Append(std::move(symbol));
}

int TemplateEvaluator::FindIndex(std::string_view name, bool any_kind, SymbolKind kind) const {
  const std::string key = SymbolName(name);
  for (size_t i = 0; i < symbols_.size(); ++i) {
    const TemplateSymbol& symbol = *symbols_[i];
    if ((any_kind || symbol.kind == kind) && symbol.name == key) return static_cast<int>(i);
  }
  return -1;
}

TemplateSymbol* TemplateEvaluator::FindSymbol(std::string_view name) {
  int index = FindIndex(name, true, SymbolKind::kVariable);
  return index < 0 ? nullptr : symbols_[index].get();
}

TemplateSymbol* TemplateEvaluator::FindSymbolOfKind(std::string_view name, SymbolKind kind) {
  int index = FindIndex(name, false, kind);
  return index < 0 ? nullptr : symbols_[index].get();
}

void TemplateEvaluator::SetSymbolValue(TemplateSymbol* symbol, std::string_view value) {
  if (symbol == nullptr) return;
  symbol->value = CutText(std::string(value));
}

void TemplateEvaluator::RemoveSymbol(std::string_view name) {
  int index = FindIndex(name, true, SymbolKind::kVariable);
  if (index >= 0) symbols_.erase(symbols_.begin() + index);
}

std::string TemplateEvaluator::ExpandLine(std::string_view line) {
  std::string text = CutText(std::string(line));

  const std::string first = UpperCase(ExtractWord(1, text, kSpace));
  if (!first.empty() && first[0] == '@') {
    if (const TemplateSymbol* function = FindSymbolOfKind(first, SymbolKind::kFunction)) {
      // The handler may remove its own symbol: keep the pointer, not the
      // symbol.
      TemplateFunction handler = function->handler;
      if (handler != nullptr && call_depth_ < kMaxCallDepth) {
        ++call_depth_;
        handler(TrimLeadingSpaces(text), *this);
        --call_depth_;
      }
      return std::string();
    }
  }

  // Most lines name few of the variables: one whose first two characters
  // (in either case) do not stand side by side in the line is passed over
  // without a search. The pairs of the line are kept as bits, two
  // characters' bit being shared with other pairs now and then.
  std::bitset<4096> pairs;
  std::bitset<256> singles;
  auto pair_bit = [](unsigned char a, unsigned char b) -> size_t {
    return (static_cast<size_t>(a) * 67 + b) & 4095;
  };
  auto note_characters = [&]() {
    pairs.reset();
    singles.reset();
    unsigned char last = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(UpCaseChar(text[i]));
      singles.set(c);
      if (i > 0) pairs.set(pair_bit(last, c));
      last = c;
    }
  };
  auto may_hold = [&](const std::string& name) {
    if (name.empty()) return false;
    const unsigned char first = static_cast<unsigned char>(UpCaseChar(name[0]));
    if (name.size() == 1) return singles.test(first);
    return pairs.test(pair_bit(first, static_cast<unsigned char>(UpCaseChar(name[1]))));
  };
  note_characters();
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    bool replaced = false;
    for (const auto& symbol : symbols_) {
      if (symbol->kind != SymbolKind::kVariable) continue;
      if (!may_hold(symbol->name)) continue;
      if (ReplaceAll(text, symbol->name, symbol->value)) {
        replaced = true;
        note_characters();
      }
    }
    if (!replaced) break;
  }
  return text;
}

void TemplateEvaluator::SetClockVariables() {
  const LocalTime now = NowLocal();
  DefineVariable("@curhour", TwoDigits(now.hour));
  DefineVariable("@curmin", TwoDigits(now.minute));
  DefineVariable("@cursec", TwoDigits(now.second));
  DefineVariable("@curday", TwoDigits(now.day));
  DefineVariable("@curmonth", TwoDigits(now.month));
  DefineVariable("@curyear", TwoDigits(now.year));
}

}  // namespace zendra
