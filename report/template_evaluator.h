// The symbol table of one report's template: variables and functions, and
// the expansion of template lines.
//
// A line whose first word names a function runs that function and expands
// to nothing; any other line has the variables in it replaced by their
// values, symbol by symbol in table order, pass after pass until a pass
// changes nothing. Names are compared without regard to letter case.
//
// Only the template's own text is searched for names (report/template_text.h):
// a variable the template gives a text (@assign) may name other variables,
// while the values the report sets (names, subjects, addresses...) are
// inserted as they are and never expanded, whatever they hold.
#ifndef ZENDRA_REPORT_TEMPLATE_EVALUATOR_H_
#define ZENDRA_REPORT_TEMPLATE_EVALUATOR_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report/template_text.h"

namespace zendra {

class TemplateEvaluator;

enum class SymbolKind : uint8_t {
  kFunction = 1,
  kVariable = 2,
};

// A template function. `line` is the calling line without its leading
// spaces (tabs and letter case kept).
using TemplateFunction = void (*)(std::string_view line, TemplateEvaluator& evaluator);

struct TemplateSymbol {
  std::string name;   // trimmed of spaces and upper-cased
  std::string value;  // at most 255 characters; empty for functions
  std::string origins;  // a ByteOrigin for each byte of the value
  SymbolKind kind = SymbolKind::kVariable;
  TemplateFunction handler = nullptr;  // nullptr for variables
};

class TemplateEvaluator {
 public:
  // Substitution passes over the table per line. A template's values can
  // name their own variable (@assign @x @x), which would otherwise make the
  // passes go on forever; after this many passes the line is taken as it
  // stands.
  static constexpr int kMaxPasses = 16;
  // Function calls nested through the expansion of their own arguments (a
  // variable whose value calls a function on that same variable) stop at
  // this depth: the innermost call then does nothing.
  static constexpr int kMaxCallDepth = 8;

  // The full table of a report: @nothing (empty), the fifteen template
  // functions, then the clock variables.
  TemplateEvaluator();
  // An empty table, for tests of the table itself.
  static std::unique_ptr<TemplateEvaluator> CreateEmptyForTest();

  TemplateEvaluator(const TemplateEvaluator&) = delete;
  TemplateEvaluator& operator=(const TemplateEvaluator&) = delete;

  // Removes any symbol of that name, then appends the new one at the end of
  // the table. A name that is empty once trimmed is ignored. The value is
  // cut to 255 characters; it is template text, which may name variables,
  // or with ByteOrigin::kValue a value inserted as it is.
  void DefineVariable(std::string_view name, std::string_view value,
                      ByteOrigin origin = ByteOrigin::kTemplate);
  void DefineFunction(std::string_view name, TemplateFunction handler);

  // The first symbol whose name equals the given name trimmed of spaces and
  // upper-cased; nullptr when there is none. The pointer is valid until the
  // symbol is removed (RemoveSymbol, or a Define of the same name).
  TemplateSymbol* FindSymbol(std::string_view name);
  // True when a symbol's name (in any letter case) begins `text`, so that
  // expanding `text` replaces that beginning.
  bool NamesStartOf(std::string_view text) const;
  // As FindSymbol, counting only symbols of that kind.
  TemplateSymbol* FindSymbolOfKind(std::string_view name, SymbolKind kind);
  // Replaces the value in place (cut to 255 characters); does nothing for
  // nullptr.
  void SetSymbolValue(TemplateSymbol* symbol, std::string_view value,
                      ByteOrigin origin = ByteOrigin::kTemplate);
  void SetSymbolText(TemplateSymbol* symbol, TemplateText value);
  // The value with the origin of each byte.
  static TemplateText ValueOf(const TemplateSymbol& symbol);
  // Removes the symbol FindSymbol finds; nothing when there is none.
  void RemoveSymbol(std::string_view name);

  // The expansion of a template line, at most 255 characters: empty for a
  // function line (after running the function), else the line with the
  // variables substituted.
  std::string ExpandLine(std::string_view line);
  // The same for a text whose bytes may come from values: only the
  // template's own bytes name variables, and only a text that is all the
  // template's runs a function. The result keeps the origins.
  TemplateText ExpandText(TemplateText text);
  // Runs the line when it is a function line; any other line, whose
  // expansion would only be a text, is passed over.
  void RunFunctionLine(std::string_view line);
  // The same expansion, for the arguments of template functions.
  std::string ExpandArgument(std::string_view text) { return ExpandLine(text); }
  TemplateText ExpandArgument(const TemplateText& text) { return ExpandText(text); }

  // Defines @curhour, @curmin, @cursec, @curday, @curmonth, @curyear from
  // the local clock, each at least two digits.
  void SetClockVariables();

  size_t SymbolCount() const { return symbols_.size(); }
  // The symbol at a 0-based position of the table.
  const TemplateSymbol& SymbolAt(size_t index) const { return *symbols_.at(index); }

 private:
  struct EmptyTag {};
  explicit TemplateEvaluator(EmptyTag) {}

  // Runs the function that a line (cut already) calls; false when it is
  // no function line.
  bool CallFunction(const std::string& text);
  // Replaces the occurrences of the symbol's name that are made of template
  // bytes by its value, searching on behind each value inserted; the text
  // is cut to 255 characters. True when it replaced any.
  static bool ReplaceName(TemplateText& text, const TemplateSymbol& symbol);
  // The symbol of that name (trimmed of spaces, in any case), or nullptr.
  TemplateSymbol* FindByName(std::string_view name);
  void Append(std::unique_ptr<TemplateSymbol> symbol);

  // What ExpandLine looks for in a line before it searches the line for a
  // variable: the bit of its name's first two characters (PairKey), or of
  // its one character (kSingleLineKey + the character); kNoLineKey for
  // functions.
  static constexpr uint16_t kSingleLineKey = 4096;
  static constexpr uint16_t kNoLineKey = 0xFFFF;
  static uint16_t PairKey(unsigned char a, unsigned char b) {
    return static_cast<uint16_t>((static_cast<size_t>(a) * 67 + b) & 4095);
  }

  std::vector<std::unique_ptr<TemplateSymbol>> symbols_;
  std::vector<uint16_t> line_keys_;  // for each symbol, in table order
  std::unordered_map<std::string, TemplateSymbol*> by_name_;  // the symbols by name
  std::string lookup_key_;  // FindByName's upper-cased name, its buffer kept
  int call_depth_ = 0;
};

}  // namespace zendra

#endif  // ZENDRA_REPORT_TEMPLATE_EVALUATOR_H_
