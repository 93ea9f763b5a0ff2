#include "report/template_evaluator.h"

#include <algorithm>
#include <bitset>

#include "report/template_functions.h"
#include "util/clock.h"
#include "util/text.h"

namespace zendra {

namespace {

std::string SymbolName(std::string_view name) { return UpperCase(TrimSpaces(name)); }

// The name without its spaces at both ends, as a view.
std::string_view TrimmedName(std::string_view name) {
  const size_t begin = name.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return name.substr(begin, name.find_last_not_of(' ') - begin + 1);
}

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
  uint16_t key = kNoLineKey;
  if (symbol->kind == SymbolKind::kVariable) {
    const unsigned char first = static_cast<unsigned char>(symbol->name[0]);
    key = symbol->name.size() == 1
              ? static_cast<uint16_t>(kSingleLineKey + first)
              : PairKey(first, static_cast<unsigned char>(symbol->name[1]));
  }
  line_keys_.push_back(key);
  by_name_[symbol->name] = symbol.get();
  symbols_.push_back(std::move(symbol));
}

void TemplateEvaluator::DefineVariable(std::string_view name, std::string_view value,
                                       ByteOrigin origin) {
  auto symbol = std::make_unique<TemplateSymbol>();
  symbol->name = SymbolName(name);
  // An empty name would match everywhere and nowhere; such a variable is
  // never made.
  if (symbol->name.empty()) return;
  symbol->kind = SymbolKind::kVariable;
  TemplateSymbol* defined = symbol.get();
  Append(std::move(symbol));
  SetSymbolValue(defined, value, origin);
}

void TemplateEvaluator::DefineFunction(std::string_view name, TemplateFunction handler) {
  auto symbol = std::make_unique<TemplateSymbol>();
  symbol->name = SymbolName(name);
  if (symbol->name.empty()) return;
  symbol->kind = SymbolKind::kFunction;
  symbol->handler = handler;
  Append(std::move(symbol));
}

TemplateSymbol* TemplateEvaluator::FindByName(std::string_view name) {
  // Names are kept upper-cased and trimmed, and each at most once (Append
  // removes the old symbol of a name).
  lookup_key_.assign(TrimmedName(name));
  UpperCaseInPlace(lookup_key_);
  const auto found = by_name_.find(lookup_key_);
  return found == by_name_.end() ? nullptr : found->second;
}

TemplateSymbol* TemplateEvaluator::FindSymbol(std::string_view name) { return FindByName(name); }

TemplateSymbol* TemplateEvaluator::FindSymbolOfKind(std::string_view name, SymbolKind kind) {
  TemplateSymbol* symbol = FindByName(name);
  return symbol != nullptr && symbol->kind == kind ? symbol : nullptr;
}

void TemplateEvaluator::SetSymbolValue(TemplateSymbol* symbol, std::string_view value,
                                       ByteOrigin origin) {
  if (symbol == nullptr) return;
  symbol->value.assign(value.substr(0, std::min(value.size(), kMaxText)));
  symbol->origins.assign(symbol->value.size(), static_cast<char>(origin));
}

void TemplateEvaluator::SetSymbolText(TemplateSymbol* symbol, TemplateText value) {
  if (symbol == nullptr) return;
  value.CutToCharacters(kMaxText);
  symbol->value = std::move(value.text);
  symbol->origins = std::move(value.origins);
}

TemplateText TemplateEvaluator::ValueOf(const TemplateSymbol& symbol) {
  TemplateText value;
  value.text = symbol.value;
  value.origins = symbol.origins;
  return value;
}

bool TemplateEvaluator::NamesStartOf(std::string_view text) const {
  for (const std::unique_ptr<TemplateSymbol>& symbol : symbols_) {
    const std::string& name = symbol->name;
    if (name.empty() || name.size() > text.size()) continue;
    size_t i = 0;
    while (i < name.size() && UpCaseChar(text[i]) == name[i]) ++i;
    if (i == name.size()) return true;
  }
  return false;
}

void TemplateEvaluator::RemoveSymbol(std::string_view name) {
  const TemplateSymbol* symbol = FindByName(name);
  if (symbol == nullptr) return;
  by_name_.erase(symbol->name);
  for (size_t i = 0; i < symbols_.size(); ++i) {
    if (symbols_[i].get() == symbol) {
      symbols_.erase(symbols_.begin() + static_cast<std::ptrdiff_t>(i));
      line_keys_.erase(line_keys_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

bool TemplateEvaluator::CallFunction(const std::string& text) {
  // Only a line whose first word starts with "@" can call a function.
  const size_t first_at = text.find_first_not_of(' ');
  if (first_at == std::string::npos || text[first_at] != '@') return false;
  const std::string_view first = ExtractWordView(1, text, kSpace);
  const TemplateSymbol* function = FindSymbolOfKind(first, SymbolKind::kFunction);
  if (function == nullptr) return false;
  // The handler may remove its own symbol: keep the pointer, not the
  // symbol.
  TemplateFunction handler = function->handler;
  if (handler != nullptr && call_depth_ < kMaxCallDepth) {
    ++call_depth_;
    handler(TrimLeadingSpaces(text), *this);
    --call_depth_;
  }
  return true;
}

void TemplateEvaluator::RunFunctionLine(std::string_view line) {
  CallFunction(CutText(std::string(line)));
}

bool TemplateEvaluator::ReplaceName(TemplateText& text, const TemplateSymbol& symbol) {
  const std::string& name = symbol.name;
  bool replaced = false;
  size_t from = 0;
  while (from + name.size() <= text.text.size()) {
    // The next occurrence made of template bytes, in any letter case.
    size_t at = from;
    for (; at + name.size() <= text.text.size(); ++at) {
      size_t i = 0;
      while (i < name.size() && text.IsTemplate(at + i) &&
             UpCaseChar(text.text[at + i]) == name[i]) {
        ++i;
      }
      if (i == name.size()) break;
    }
    if (at + name.size() > text.text.size()) break;
    text.text.replace(at, name.size(), symbol.value);
    text.origins.replace(at, name.size(), symbol.origins);
    text.CutToCharacters(kMaxText);
    replaced = true;
    from = at + symbol.value.size();
  }
  return replaced;
}

std::string TemplateEvaluator::ExpandLine(std::string_view line) {
  return ExpandText(
             TemplateText(line.substr(0, std::min(line.size(), kMaxText)), ByteOrigin::kTemplate))
      .text;
}

TemplateText TemplateEvaluator::ExpandText(TemplateText text) {
  text.CutToCharacters(kMaxText);
  // Only the template's own text calls functions: a value never runs one.
  if (text.AllTemplate() && CallFunction(text.text)) return TemplateText();

  // Most lines name few of the variables: one whose first two characters
  // (in either case) do not stand side by side in the line is passed over
  // without a search. The pairs of the line are kept as bits, two
  // characters' bit being shared with other pairs now and then; each
  // variable's bit is worked out when it is defined (line_keys_).
  // Only pairs of template bytes can begin a name.
  std::bitset<kSingleLineKey + 256> seen;
  auto note_characters = [&]() {
    seen.reset();
    bool after_template = false;
    unsigned char last = 0;
    for (size_t i = 0; i < text.text.size(); ++i) {
      if (!text.IsTemplate(i)) {
        after_template = false;
        continue;
      }
      const unsigned char c = static_cast<unsigned char>(UpCaseChar(text.text[i]));
      seen.set(kSingleLineKey + c);
      if (after_template) seen.set(PairKey(last, c));
      last = c;
      after_template = true;
    }
  };
  note_characters();
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    bool replaced = false;
    for (size_t i = 0; i < symbols_.size(); ++i) {
      const uint16_t key = line_keys_[i];
      if (key == kNoLineKey || !seen.test(key)) continue;
      const TemplateSymbol& symbol = *symbols_[i];
      if (ReplaceName(text, symbol)) {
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
