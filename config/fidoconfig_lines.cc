/*
 * Reduces raw configuration lines to the text that later parsing needs, one call to Process per
 * line in file order. Process gathers continued pieces in continued_ and hands each whole line to
 * Interpret, which cuts the comment, then handles block keywords, then substitutes variables and
 * either stores a definition or returns the text. Variables, open blocks and the comment character
 * persist between lines, so each result depends on the lines before it. Flush has to follow the
 * last line, or an unfinished continuation would run into whatever is processed next.
 */
#include "config/fidoconfig_lines.h"

#include <utility>

#include "util/environment.h"
#include "util/file_system.h"
#include "util/text.h"

namespace zendra {
namespace {

// A carriage return is not a blank here: one left at the end of a line stays in the text and hides
// a continuation backslash.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The first word and everything behind it, blanks around them removed.
std::pair<std::string_view, std::string_view> SplitKeyword(std::string_view line) {
  line = TrimBlanks(line);
  size_t end = 0;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  return {line.substr(0, end), TrimBlanks(line.substr(end))};
}

// The characters CommentChar accepts.
constexpr std::string_view kCommentChars = "!#$%;";

}  // namespace

FidoconfigLines::FidoconfigLines() {
  SetVariable("OS", kOs);
  SetVariable("module", kModule);
  // Each escape is a variable whose value is its own name, so "[[]" finds the name "[" and yields
  // a plain "[".
  for (std::string_view escape : {"[", "`", "\"", "'", "#"}) SetVariable(escape, escape);
}

std::optional<std::string> FidoconfigLines::Process(std::string_view raw) {
  // A space must come before the backslash: after a tab the line ends there.
  if (raw.size() >= 2 && raw.back() == '\\' && raw[raw.size() - 2] == ' ') {
    if (!continued_) continued_.emplace();
    continued_->append(raw.substr(0, raw.size() - 1));
    // One character beyond kMaxLine is kept so that Interpret still sees an overlong line and
    // notes the cut.
    if (continued_->size() > kMaxLine) continued_->resize(kMaxLine + 1);  // cut when whole
    return std::nullopt;
  }
  if (!continued_) return Interpret(std::string(raw));
  std::string line = std::move(*continued_);
  continued_.reset();
  line.append(raw.substr(0, kMaxLine + 1 - std::min(line.size(), kMaxLine + 1)));
  return Interpret(std::move(line));
}

std::optional<std::string> FidoconfigLines::Flush() {
  if (!continued_) return std::nullopt;
  std::string line = std::move(*continued_);
  continued_.reset();
  return Interpret(std::move(line));
}

std::vector<FidoconfigLines::Notice> FidoconfigLines::TakeNotices() {
  return std::exchange(notices_, {});
}

std::optional<std::string> FidoconfigLines::Interpret(std::string raw) {
  bool cut = false;
  if (raw.size() > kMaxLine) {
    raw.resize(kMaxLine);
    cut = true;
  }
  const std::string line = CutComment(raw);
  // Both views point into `line`, which must outlive them. The keyword is taken before
  // substitution, so a variable cannot supply one.
  const auto [word, rest] = SplitKeyword(line);
  const std::string keyword = LowerCase(word);
  const bool active = Active();
  bool command = false;
  if (keyword == "if" || keyword == "ifdef" || keyword == "ifndef") {
    const std::string argument = Substitute(rest, command);
    const std::string_view name = TrimBlanks(argument);
    if (keyword != "if" && name.empty()) return std::nullopt;  // not a block
    const bool holds =
        keyword == "if" ? Condition(argument) : IsDefined(name) == (keyword == "ifdef");
    // Blocks are pushed even inside an inactive one, so that each endif closes its own block.
    blocks_.push_back({active, holds, active && holds});
    if (active && command) notices_.push_back(Notice::kCommandNotRun);
    return std::nullopt;
  }
  if (keyword == "elseif" || keyword == "elif" || keyword == "else" || keyword == "endif") {
    if (blocks_.empty()) return std::nullopt;  // no block to continue: ignored
    Block& block = blocks_.back();
    if (keyword == "endif") {
      blocks_.pop_back();
    } else if (keyword == "else") {
      block.active = block.outer_active && !block.taken;
      // Marking the block as taken keeps any later elseif or else of it inactive.
      block.taken = true;
    } else {
      const bool holds = block.outer_active && !block.taken && Condition(Substitute(rest, command));
      block.active = holds;
      block.taken = block.taken || holds;
      if (block.outer_active && command) notices_.push_back(Notice::kCommandNotRun);
    }
    return std::nullopt;
  }
  // Only the block keywords above work in inactive text; they must come first, or a false block
  // could never end.
  if (!active) return std::nullopt;
  if (keyword == "commentchar") {
    if (!rest.empty() && kCommentChars.find(rest.front()) != std::string_view::npos) {
      // The old character's escape goes before the new one is set, so naming the current character
      // again leaves its escape defined.
      SetVariable(std::string(1, comment_char_), "");
      comment_char_ = rest.front();
      SetVariable(std::string(1, comment_char_), std::string(1, comment_char_));
    }
    return std::nullopt;
  }
  // Substitute only ever raises this flag, and a condition line may have left it raised.
  substitution_cut_ = false;
  std::string text = Substitute(line, command);
  cut = cut || substitution_cut_;
  if (command) {
    notices_.push_back(Notice::kCommandNotRun);
    return std::nullopt;
  }
  if (keyword == "set") {
    Set(SplitKeyword(text).second);
    if (cut) notices_.push_back(Notice::kVariableCut);
    return std::nullopt;
  }
  if (cut) notices_.push_back(Notice::kLineCut);
  if (TrimBlanks(text).empty()) return std::nullopt;
  return text;
}

std::string FidoconfigLines::CutComment(std::string_view line) const {
  line = TrimBlanks(line);
  if (!line.empty() && line.front() == comment_char_) return std::string();
  // Needs a blank on both sides: "a # b" becomes "a", while "a #b" stays whole.
  for (size_t i = 1; i < line.size(); ++i) {
    if (line[i] == comment_char_ && IsBlank(line[i - 1]) &&
        (i + 1 == line.size() || IsBlank(line[i + 1]))) {
      line = line.substr(0, i);
      break;
    }
  }
  return std::string(TrimBlanks(line));
}

// Works in a single pass: inserted values are not scanned again, so brackets inside a value stay
// literal. An opening bracket or backquote without its partner is copied as it stands.
std::string FidoconfigLines::Substitute(std::string_view line, bool& command) {
  std::string result;
  size_t pos = 0;
  while (pos < line.size() && result.size() < kMaxLine) {
    const char c = line[pos];
    const size_t close =
        c == '`' || c == '[' ? line.find(c == '`' ? '`' : ']', pos + 1) : std::string_view::npos;
    if (close == std::string_view::npos) {
      result.push_back(c);
      ++pos;
      continue;
    }
    if (c == '`') {
      command = true;  // stands for nothing: it is not run
    } else if (std::optional<std::string> value = Value(line.substr(pos + 1, close - pos - 1))) {
      if (result.size() + value->size() > kMaxLine) substitution_cut_ = true;
      result.append(*value, 0, kMaxLine - result.size());
    }
    pos = close + 1;
  }
  if (pos < line.size()) substitution_cut_ = true;
  return result;
}

// Variables set here win over the environment. Their names match in any case, while the
// environment is asked for the name as written.
std::optional<std::string> FidoconfigLines::Value(std::string_view name) const {
  if (auto found = variables_.find(LowerCase(name)); found != variables_.end()) {
    return found->second;
  }
  if (name.empty()) return std::nullopt;
  std::string environment = GetEnvironment(name);
  if (environment.empty()) return std::nullopt;
  return environment;
}

bool FidoconfigLines::IsDefined(std::string_view name) const { return Value(name).has_value(); }

// Splits at the first operator outside quotes; for the wildcard forms the right side is the
// pattern. "not" and "!" each flip `holds`, so "not a!=a" goes from true to false and back to
// true, and the equal sides return true.
bool FidoconfigLines::Condition(std::string_view text) const {
  text = TrimBlanks(text);
  bool holds = true;
  if (text.size() > 4 && LowerCase(text.substr(0, 4)) == "not ") {
    holds = false;
    text = TrimBlanks(text.substr(4));
  }
  bool quoted = false;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\\' && (text[i + 1] == '\\' || text[i + 1] == '"')) {
      ++i;
      continue;
    }
    if (text[i] == '"') quoted = !quoted;
    if (quoted || (text[i] != '=' && text[i] != '!')) continue;
    const char op = text[i + 1];
    if (op != '=' && op != '~') continue;
    const std::string left = LowerCase(TrimBlanks(text.substr(0, i)));
    const std::string right = LowerCase(TrimBlanks(text.substr(i + 2)));
    const bool equal = op == '=' ? left == right : WildcardMatch(right, left);
    if (text[i] == '!') holds = !holds;
    return equal ? holds : !holds;
  }
  return false;
}

// Only the first "=" separates, so a value may contain more of them. A quoted value without a
// closing quote runs to the end, and backslashes before inner quotes stay in it.
void FidoconfigLines::Set(std::string_view definition) {
  const size_t equals = definition.find('=');
  if (equals == std::string_view::npos) return;  // not a definition
  const std::string_view name = TrimBlanks(definition.substr(0, equals));
  if (name.empty()) return;
  std::string_view value = TrimBlanks(definition.substr(equals + 1));
  if (!value.empty() && value.front() == '"') {
    // Up to the next quote that no backslash escapes.
    size_t end = 1;
    while (end < value.size() && !(value[end] == '"' && value[end - 1] != '\\')) ++end;
    value = value.substr(1, end - 1);
  }
  SetVariable(name, value);
}

void FidoconfigLines::SetVariable(std::string_view name, std::string_view value) {
  // An empty value leaves the name undefined.
  if (value.empty()) {
    // After this, Value falls through to an environment variable of that name, if there is one.
    variables_.erase(LowerCase(name));
  } else {
    variables_[LowerCase(name)] = std::string(value);
  }
}

}  // namespace zendra
