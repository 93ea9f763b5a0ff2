/*
 * Turns raw configuration lines into the text an importer interprets, one call of Process per
 * line. The comment is cut first, then conditional keywords are matched, and only lines in an
 * active branch get their variables put in and are checked for set and CommentChar. Comment
 * character, variables and open blocks carry over between calls, so one object must see the lines
 * in reading order. FidoconfigImporter keeps one object across includes, so a variable set in an
 * included file still holds after it.
 */
#include "config/fidoconfig_lines.h"

#include "util/environment.h"
#include "util/file_system.h"
#include "util/text.h"

namespace zendra {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The text without one pair of enclosing double quotes.
std::string_view Unquote(std::string_view text) {
  text = TrimBlanks(text);
  // The size test keeps a lone quote from counting as both ends.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

// The first word and everything behind it, blanks around them removed.
std::pair<std::string_view, std::string_view> SplitKeyword(std::string_view line) {
  line = TrimBlanks(line);
  size_t end = 0;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  return {line.substr(0, end), TrimBlanks(line.substr(end))};
}

}  // namespace

std::optional<std::string> FidoconfigLines::Process(std::string_view raw) {
  // Cut before substitution, so a comment character inside a variable's value does not shorten the
  // line.
  const std::string line = CutComment(raw);
  const auto [word, rest] = SplitKeyword(line);
  const std::string keyword = LowerCase(word);
  const bool active = Active();
  if (keyword == "if" || keyword == "ifdef" || keyword == "ifndef") {
    bool holds = false;
    if (active) {
      const std::string argument = Substitute(rest);
      holds = keyword == "if" ? Condition(argument)
                              : IsDefined(std::string(TrimBlanks(argument))) == (keyword == "ifdef");
    }
    // Pushed inside a skipped region too, so that the matching endif closes this block and not an
    // outer one.
    blocks_.push_back({active, holds, active && holds});
    return std::nullopt;
  }
  if (keyword == "elseif" || keyword == "else" || keyword == "endif") {
    if (blocks_.empty()) return std::nullopt;  // no block to continue: ignored
    Block& block = blocks_.back();
    if (keyword == "endif") {
      blocks_.pop_back();
    } else if (keyword == "else") {
      block.active = block.outer_active && !block.taken;
      block.taken = true;
    } else {
      // A branch already taken, or skipped surroundings, leave the condition unevaluated.
      const bool holds = block.outer_active && !block.taken && Condition(Substitute(rest));
      block.active = holds;
      block.taken = block.taken || holds;
    }
    return std::nullopt;
  }
  // Must come before set and CommentChar are handled, or a skipped branch would change the state.
  if (!active) return std::nullopt;
  std::string text = Substitute(line);
  const auto [first, value] = SplitKeyword(text);
  const std::string first_lower = LowerCase(first);
  if (first_lower == "set") {
    Set(value);
    return std::nullopt;
  }
  if (first_lower == "commentchar") {
    const std::string_view character = Unquote(value);
    if (character.size() == 1) comment_char_ = character.front();
    return std::nullopt;
  }
  if (TrimBlanks(text).empty()) return std::nullopt;
  return text;
}

std::string FidoconfigLines::CutComment(std::string_view line) const {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') quoted = !quoted;
    if (c == comment_char_ && !quoted && (i == 0 || IsBlank(line[i - 1]))) {
      line = line.substr(0, i);
      break;
    }
  }
  return std::string(TrimBlanks(line));
}

// Values put in are not scanned again, so brackets inside them stay text. With no variable named
// "a[module", "[a[module]" gives "[azendra": the first bracket is kept and the search finds
// [module] behind it.
std::string FidoconfigLines::Substitute(std::string_view line) const {
  std::string result;
  size_t pos = 0;
  while (pos < line.size()) {
    const size_t open = line.find('[', pos);
    const size_t close = open == std::string_view::npos ? open : line.find(']', open + 1);
    if (close == std::string_view::npos) break;
    result.append(line.substr(pos, open - pos));
    const std::string name(line.substr(open + 1, close - open - 1));
    const std::string lower = LowerCase(name);
    std::optional<std::string> value;
    if (lower == "module") {
      value = std::string(kModule);
    } else if (auto found = variables_.find(lower); found != variables_.end()) {
      value = found->second;
    } else if (!name.empty() && name.find_first_of(" \t[") == std::string::npos) {
      // Looked up as written, not lower-cased, since environment names can be case-sensitive. An
      // empty result counts as undefined.
      std::string environment = GetEnvironment(name);
      if (!environment.empty()) value = std::move(environment);
    }
    if (value) {
      result += *value;
      pos = close + 1;
    } else {
      // Not a variable: the bracket stays as written and the search goes on
      // behind it.
      result += '[';
      pos = open + 1;
    }
  }
  result.append(line.substr(std::min(pos, line.size())));
  return result;
}

bool FidoconfigLines::IsDefined(const std::string& name) const {
  if (name.empty()) return false;
  const std::string lower = LowerCase(name);
  return lower == "module" || variables_.count(lower) != 0 || !GetEnvironment(name).empty();
}

// Splits at the first operator outside quotes: "Jam"=~"j*" compares jam with the pattern j*. A
// single "=" is passed over.
bool FidoconfigLines::Condition(std::string_view text) const {
  bool quoted = false;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (quoted || (text[i] != '=' && text[i] != '!')) continue;
    const char op = text[i + 1];
    if (op != '=' && op != '~') continue;
    const std::string left = LowerCase(Unquote(text.substr(0, i)));
    const std::string right = LowerCase(Unquote(text.substr(i + 2)));
    const bool equal = op == '=' ? left == right : WildcardMatch(right, left);
    return text[i] == '=' ? equal : !equal;
  }
  return false;
}

void FidoconfigLines::Set(std::string_view definition) {
  const size_t equals = definition.find('=');
  const std::string_view name = TrimBlanks(definition.substr(0, equals));
  if (name.empty()) return;
  const std::string_view value =
      equals == std::string_view::npos ? std::string_view() : Unquote(definition.substr(equals + 1));
  // The value was substituted before this call, so a variable named in it is fixed at its value of
  // that moment. "set NAME" without "=" stores an empty value, which IsDefined still counts as
  // defined.
  variables_[LowerCase(name)] = std::string(value);
}

}  // namespace zendra
