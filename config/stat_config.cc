#include "config/stat_config.h"

#include <algorithm>
#include <vector>

#include "config/comment_line.h"
#include "util/charset.h"
#include "util/file_system.h"
#include "util/lang_texts.h"
#include "util/text.h"
#include "util/text_file.h"
#include "util/thread_pool.h"

namespace zendra {
namespace {

constexpr size_t kReadBufferSize = 61440;

// Tree-drawing characters of the console messages (code page 866 bytes).
constexpr std::string_view kBranch = "\xC3\xC4";  // a line of the tree
constexpr std::string_view kLast = "\xC0\xC4";    // the tree's last line
constexpr std::string_view kStem = "\xB3";        // continues the tree above

const CharSet kComma(",");
const CharSet kQuoteComma("\",");
const CharSet kSpaceHyphen(" -");
const CharSet kSpaceDot(" .");

// The text without spaces and tabs at either end.
std::string TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::string();
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// The directory with a backslash appended unless it already ends with a
// backslash or a slash.
std::string WithSeparator(std::string directory, char separator) {
  if (directory.empty() || (directory.back() != '\\' && directory.back() != '/')) {
    directory += separator;
  }
  return directory;
}

std::optional<std::string> NoneIfEmpty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// The text between the line's first two double quotes; without quotes, all
// that follows the keyword.
std::string QuotedText(std::string_view line) {
  if (line.find('"') != std::string_view::npos) return ExtractWord(2, line, kQuote);
  std::string rest = TrimSpaces(line);
  const size_t blank = rest.find_first_of(" \t");
  if (blank == std::string::npos) return std::string();
  rest.erase(0, rest.find_first_not_of(" \t", blank));
  return rest;
}

// Edits from one word to the other: letters inserted, removed, replaced or
// two neighbours swapped.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// Whether `text` is a date of a statperiod range: day.month or
// day.month.year, in digits.
bool IsPeriodDate(std::string_view text) {
  int parts = 1;
  bool digit_before = false;
  for (char c : text) {
    if (c == '.') {
      if (!digit_before) return false;
      ++parts;
      digit_before = false;
    } else if (c >= '0' && c <= '9') {
      digit_before = true;
    } else {
      return false;
    }
  }
  return digit_before && parts >= 2 && parts <= 3;
}

// A date written as day.month.year; missing or malformed parts are 0.
PeriodDate ParsePeriodDate(std::string_view text) {
  PeriodDate date;
  date.day = TextToInt(ExtractWord(1, text, kSpaceDot));
  date.month = TextToInt(ExtractWord(2, text, kSpaceDot));
  date.year = TextToInt(ExtractWord(3, text, kSpaceDot));
  return date;
}

// The most days each month can have.
constexpr int32_t kLongestMonths[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Why the dates of a statperiod range select no day at all, or empty when
// they may select some. Day, month and year each lie between their own
// bounds, so a range in which one of them runs backwards selects nothing.
std::string RangeMistake(const PeriodDate& from, const PeriodDate& to) {
  for (const PeriodDate* date : {&from, &to}) {
    if (date->day < 1 || date->day > 31) return "there is no day " + IntText(date->day);
    if (date->month < 1 || date->month > 12) return "there is no month " + IntText(date->month);
  }
  const auto backwards = [](std::string_view what, int32_t first, int32_t last) {
    return "the " + std::string(what) + " run backwards, from " + IntText(first) + " to " +
           IntText(last) + " (day, month and year each lie between their own bounds)";
  };
  if (from.day > to.day) return backwards("days", from.day, to.day);
  if (from.month > to.month) return backwards("months", from.month, to.month);
  // Years count only when both dates have one.
  if (from.year > 0 && to.year > 0 && from.year > to.year) {
    return backwards("years", from.year, to.year);
  }
  for (int32_t month = from.month; month <= to.month; ++month) {
    if (from.day <= kLongestMonths[month - 1]) return std::string();
  }
  return "no month from " + IntText(from.month) + " to " + IntText(to.month) + " has a day " +
         IntText(from.day);
}

}  // namespace

// One row of the keyword table. Group keywords need a current group; without
// one the line is refused with "Area is not defined." and the row's line end.
struct StatConfig::Keyword {
  std::string_view name;
  bool needs_group;
  std::string_view not_defined_end;
  void (StatConfig::*apply)(const Line& line);
};

// Compared in this order; the first equal keyword applies.
const StatConfig::Keyword StatConfig::kKeywords[] = {
    {"areafile", false, "", &StatConfig::SetAreafile},
    {"datafile", false, "", &StatConfig::SetDatafile},
    {"define", false, "", &StatConfig::Define},
    {"templatepath", false, "", &StatConfig::SetTemplatepath},
    {"charset", false, "", &StatConfig::SetCharset},
    {"inputcharset", false, "", &StatConfig::SetInputcharset},
    {"areacharset", false, "", &StatConfig::AddAreacharset},
    {"consolecharset", false, "", &StatConfig::SetConsolecharset},
    {"logfile", false, "", &StatConfig::SetLogfile},
    {"threads", false, "", &StatConfig::SetThreads},
    {"smbtimezone", false, "", &StatConfig::SetSmbtimezone},
    {"usedatafile", true, "\r\n", &StatConfig::SetUsedatafile},
    {"out", true, "\n\r", &StatConfig::SetOut},
    {"description", true, "\n\r", &StatConfig::SetDescription},
    {"statperiod", true, "\n\r", &StatConfig::SetStatperiod},
    {"byfrom", true, "\n\r", &StatConfig::SetByfrom},
    {"byto", true, "\n\r", &StatConfig::SetByto},
    {"bysubjects", true, "\n\r", &StatConfig::SetBysubjects},
    {"bysize", true, "\r\n", &StatConfig::SetBysize},
    {"bydays", true, "\r\n", &StatConfig::SetBydays},
    {"bydayofweek", true, "\r\n", &StatConfig::SetBydayofweek},
    {"bytime", true, "\r\n", &StatConfig::SetBytime},
    {"bytotal", true, "\r\n", &StatConfig::SetBytotal},
    {"template", true, "\r\n", &StatConfig::SetTemplate},
    {"alias", true, "\r\n", &StatConfig::AddAlias},
    {"skipmessageifdateaftercurrent", true, "\r\n", &StatConfig::SetSkipmessageifdateaftercurrent},
    {"outcharset", true, "\r\n", &StatConfig::SetOutcharset},
    {"byprograms", true, "\r\n", &StatConfig::SetByprograms},
    {"bynets", true, "\r\n", &StatConfig::SetBynets},
    {"byquoters", true, "\r\n", &StatConfig::SetByquoters},
    {"byfromto", true, "\r\n", &StatConfig::SetByfromto},
    {"skipfrom", true, "\r\n", &StatConfig::AddSkipfrom},
    {"end", true, "\r\n", &StatConfig::EndGroup},
    {"address", false, "", &StatConfig::SetAddress},
    {"origin", false, "", &StatConfig::SetOrigin},
    {"echotosslog", false, "", &StatConfig::SetEchotosslog},
    {"postpkt", false, "", &StatConfig::SetPostpkt},
    {"pktpassword", false, "", &StatConfig::SetPktpassword},
    {"msgidfile", false, "", &StatConfig::SetMsgidfile},
    {"post", true, "\r\n", &StatConfig::AddPost},
    {"postfrom", true, "\r\n", &StatConfig::SetPostfrom},
    {"postto", true, "\r\n", &StatConfig::SetPostto},
    {"postsubject", true, "\r\n", &StatConfig::SetPostsubject},
    {"postsplit", true, "\r\n", &StatConfig::SetPostsplit},
    {"newsprefix", false, "", &StatConfig::SetNewsprefix},
};

StatConfig::StatConfig(const LangTable& lang)
    : lang_(lang), messages_(ConsoleWrite), progress_(ConsoleWriteProgress) {}

StatConfig::StatConfig(const LangTable& lang, MessageSink messages)
    : lang_(lang), messages_(std::move(messages)) {}

StatConfig::~StatConfig() = default;

std::string StatConfig::AtLine(uint16_t line) const {
  return " at line: " + IntText(line) + " of \"" + file_name_ + "\"";
}

void StatConfig::NoteMistake(bool in_group) {
  if (in_group && current_group_ != nullptr) {
    current_group_->refused = true;
    group_mistakes_ = true;
  } else {
    global_mistakes_ = true;
  }
}

void StatConfig::Mistake(std::string_view what, std::string_view detail, bool in_group) {
  Write(std::string(kBranch) + " " + std::string(what) + AtLine() + std::string(detail) + ".\r\n");
  NoteMistake(in_group);
}

bool StatConfig::NumberOf(std::string_view text, int32_t& number, bool in_group) {
  if (!text.empty() && ParseInt(text, number)) return true;
  Mistake("Not a number \"" + std::string(text) + "\"", "", in_group);
  return false;
}

void StatConfig::CheckPatterns(std::string_view patterns, bool in_group) {
  const int count = WordCount(patterns, kBlanks);
  for (int i = 1; i <= count; ++i) {
    const std::string pattern = ExtractWord(i, patterns, kBlanks);
    const std::string mistake = AreaPatternMistake(pattern);
    if (!mistake.empty()) Mistake("Invalid pattern \"" + pattern + "\"", ": " + mistake, in_group);
  }
}

void StatConfig::DropPendingGroup() {
  if (!pending_) return;
  Write(std::string(kBranch) + " No end for the define \"" + pending_->echotag + "\"" +
        AtLine(pending_line_) + ".\r\n");
  group_mistakes_ = true;
  if (current_group_ == pending_.get()) current_group_ = nullptr;
  pending_.reset();
}

bool StatConfig::CheckUsable() {
  if (!global_mistakes_) {
    for (const std::unique_ptr<StatGroup>& group : groups_) {
      if (!group->refused) return true;
    }
  }
  const std::string why = global_mistakes_ || group_mistakes_ ? "has mistakes"
                          : has_lines_                       ? "defines no group"
                                                             : "is empty";
  Write("The configuration \"" + file_name_ + "\" " + why + ": nothing is run.\r\n");
  return false;
}

bool StatConfig::Load(std::string_view file_name) {
  file_name_ = file_name.empty() ? kDefaultFileName : file_name;
  WriteProgress("Loading configuration from \"" + file_name_ + "\"... \r\n");
  TextFileReader reader(kReadBufferSize);
  if (!reader.Open(file_name_)) {
    Write(std::string(kBranch) + " Unable to open configuration file.\r\n");
    WriteProgress(std::string(kLast) + " done.\r\n");
    Write(kUsageText);
    ApplyDefaults();
    return false;
  }
  std::string line;
  while (reader.ReadLine(line)) ReadLine(line);
  reader.Close();
  DropPendingGroup();
  ApplyDefaults();
  WriteProgress(std::string(kLast) + " done.\r\n");
  return true;
}

namespace {
// An empty text holds no heap memory, so returning it costs nothing the
// leak count could see.
const std::string kNoText;
}  // namespace

const std::string& StatConfig::data_file() const { return data_file_ ? *data_file_ : kNoText; }

const std::string& StatConfig::template_path() const {
  return template_path_ ? *template_path_ : kNoText;
}

void StatConfig::ReadLine(std::string_view text) {
  ++line_number_;  // 16 bits: wraps after 65535 lines
  if (IsCommentLine(text)) return;
  has_lines_ = true;

  const std::string keyword = LowerCase(ExtractWord(1, text, kBlanks));
  const Line line{text, TrimSpaces(ExtractWord(2, text, kBlanksQuote))};
  for (const Keyword& entry : kKeywords) {
    if (keyword != entry.name) continue;
    if (entry.needs_group && current_group_ == nullptr) {
      Write(std::string(kBranch) + " Area is not defined." + std::string(entry.not_defined_end));
      Write(std::string(kStem) + "  " + std::string(kLast) + " \"" +
            ExtractWord(1, text, kSpace) + "\"" + AtLine() + " stands before any define.\r\n");
      NoteMistake(false);
      return;
    }
    (this->*entry.apply)(line);
    return;
  }
  Write(std::string(kBranch) + " Unknown keyword \"" + ExtractWord(1, text, kSpace) +
        "\" at line: " + IntText(line_number_) + ".\r\n");
  // The nearest keyword, when one is close enough to be what was meant:
  // a letter or two off, and one letter for the shortest.
  const size_t allowed = keyword.size() < 5 ? 1 : 2;
  std::string_view nearest;
  size_t nearest_distance = allowed + 1;
  for (const Keyword& entry : kKeywords) {
    const size_t distance = EditDistance(keyword, entry.name);
    if (distance < nearest_distance) {
      nearest = entry.name;
      nearest_distance = distance;
    }
  }
  if (!keyword.empty() && !nearest.empty()) {
    Write(std::string(kStem) + "  " + std::string(kLast) + " Did you mean \"" +
          std::string(nearest) + "\"?\r\n");
  }
  NoteMistake(true);
}

void StatConfig::ApplyDefaults() {
  if (!template_path_) template_path_ = WithSeparator(CurrentDirectory(), '/');
  if (!data_file_) data_file_ = std::string(kDefaultDataFile);
  if (threads_ <= 0) threads_ = CoreCount();
  ConvertUtf8Texts();
}

// Texts that go into reports and messages, written in UTF-8 (as editors on
// Linux save them), are put into the report's character set; any other
// text is taken as written in it.
void StatConfig::ConvertUtf8Texts() {
  const Charset& charset = report_charset();
  const Charset* utf8 = FindCharset("UTF-8");
  if (utf8 == nullptr || SameCharset(charset, *utf8)) return;
  CharsetConverter converter(*utf8, charset);
  auto convert = [&converter](std::optional<std::string>& text) {
    if (!text || !IsValidUtf8(*text)) return;
    if (std::all_of(text->begin(), text->end(), [](char c) { return (c & 0x80) == 0; })) return;
    std::string converted;
    converter.Convert(*text, converted);
    text = std::move(converted);
  };
  convert(posting_.origin);
  for (const std::unique_ptr<StatGroup>& group : groups_) {
    convert(group->description);
    convert(group->posting.from);
    convert(group->posting.to);
    convert(group->posting.subject);
  }
}

std::optional<std::string> StatConfig::DefaultDescription() const {
  return NoneIfEmpty(lang_.LangText(kLangDefaultDescription));
}

void StatConfig::SetAreafile(const Line& line) {
  area_file_type_ = line.value;
  // Word 3 under blanks rather than spaces alone, so that a line whose words
  // are separated by tabs keeps its path.
  area_file_path_ = TrimSpaces(ExtractWord(3, line.text, kBlanks));
}

void StatConfig::SetDatafile(const Line& line) { data_file_ = NoneIfEmpty(line.value); }

void StatConfig::SetLogfile(const Line& line) { log_file_ = line.value; }

void StatConfig::Define(const Line& line) {
  if (line.value.empty()) {
    Write(std::string(kBranch) + " Echotag is not defined at line " + IntText(line_number_) +
          ".\n\r");
    NoteMistake(false);
    return;
  }
  // The patterns are everything after the first blank of the line. A group
  // defined before and never ended is dropped here.
  DropPendingGroup();
  pending_ = std::make_unique<StatGroup>(UpperCase(TrimSpaces(RestAfterNthBlank(line.text, 1))));
  pending_line_ = line_number_;
  current_group_ = pending_.get();
  CheckPatterns(current_group_->echotag, true);
}

void StatConfig::SetTemplatepath(const Line& line) {
  template_path_ = WithSeparator(line.value, '\\');
}

const Charset* StatConfig::CharsetOfLine(std::string_view name, bool in_group) {
  const Charset* charset = FindCharset(name);
  if (charset == nullptr) {
    Write(std::string(kBranch) + " Unknown character set \"" + std::string(name) +
          "\" at line: " + IntText(line_number_) + ".\r\n");
    NoteMistake(in_group);
  }
  return charset;
}

// A line naming an unknown character set changes nothing.
void StatConfig::SetCharset(const Line& line) {
  if (const Charset* charset = CharsetOfLine(line.value, false)) charset_ = charset;
}

void StatConfig::SetInputcharset(const Line& line) {
  if (const Charset* charset = CharsetOfLine(line.value, false)) input_charset_ = charset;
}

void StatConfig::SetConsolecharset(const Line& line) {
  if (const Charset* charset = CharsetOfLine(line.value, false)) console_charset_ = charset;
}

void StatConfig::AddAreacharset(const Line& line) {
  // areacharset <pattern>... <name>: the last word names the charset, the
  // words between keyword and name are the patterns.
  const int count = WordCount(line.text, kBlanks);
  const Charset* charset =
      CharsetOfLine(count >= 2 ? ExtractWord(count, line.text, kBlanks) : "", false);
  if (charset == nullptr) return;
  std::string patterns;
  for (int i = 2; i < count; ++i) {
    if (!patterns.empty()) patterns += ' ';
    patterns += UpperCase(ExtractWord(i, line.text, kBlanks));
  }
  if (patterns.empty()) {
    Write(std::string(kBranch) + " Echotag is not defined at line " + IntText(line_number_) +
          ".\r\n");
    NoteMistake(false);
    return;
  }
  CheckPatterns(patterns, false);
  area_charsets_.push_back(AreaCharsetLine{std::move(patterns), charset});
}

const Charset* StatConfig::AreaCharset(const EchoArea& area) const {
  for (const AreaCharsetLine& entry : area_charsets_) {
    if (AreaPatternsMatch(entry.patterns, area.tag, area.group_letter)) return entry.charset;
  }
  return nullptr;
}

void StatConfig::SetThreads(const Line& line) {
  int32_t threads = 0;
  if (NumberOf(line.value, threads, false)) threads_ = std::max(0, threads);
}

void StatConfig::SetSmbtimezone(const Line& line) {
  // "+HHMM" or "-HHMM" (the sign may be left out east of UTC), as in a
  // TZUTC line; "local" for the program's own zone.
  std::string_view zone = line.value;
  if (LowerCase(std::string(zone)) == "local") {
    smb_time_zone_.reset();
    return;
  }
  const bool west = !zone.empty() && zone[0] == '-';
  if (!zone.empty() && (zone[0] == '-' || zone[0] == '+')) zone.remove_prefix(1);
  const bool digits = zone.size() == 4 && std::all_of(zone.begin(), zone.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
  const int hours = digits ? (zone[0] - '0') * 10 + (zone[1] - '0') : 0;
  const int minutes = digits ? (zone[2] - '0') * 10 + (zone[3] - '0') : 0;
  if (!digits || hours > 14 || minutes > 59) {
    Mistake("Not a time zone \"" + std::string(line.value) + "\"", "", false);
    return;
  }
  smb_time_zone_ = (west ? -1 : 1) * (hours * 60 + minutes);
}

void StatConfig::SetUsedatafile(const Line&) { current_group_->use_data_file = true; }

void StatConfig::SetOut(const Line& line) { current_group_->out = NoneIfEmpty(line.value); }

void StatConfig::SetDescription(const Line& line) {
  if (line.value.empty()) {
    current_group_->description = DefaultDescription();
    return;
  }
  // The text between the first two double quotes; none without quotes.
  if (line.text.find('"') == std::string_view::npos) {
    Mistake("Description without double quotes", "", true);
  }
  current_group_->description = NoneIfEmpty(ExtractWord(2, line.text, kQuote));
}

void StatConfig::SetStatperiod(const Line& line) {
  StatGroup& group = *current_group_;
  const std::string kind = LowerCase(line.value);
  if (kind == "year" || kind == "month" || kind == "day" || kind == "days") {
    group.period_kind = kind == "year"    ? PeriodKind::kYear
                        : kind == "month" ? PeriodKind::kMonth
                        : kind == "day"   ? PeriodKind::kDay
                                          : PeriodKind::kDays;
    NumberOf(ExtractWord(3, line.text, kBlanks), group.period_count, true);
  } else if (kind == "*") {
    group.period_kind = PeriodKind::kAll;
  } else {
    const size_t hyphen = kind.find('-');
    const bool dates = hyphen != std::string::npos && IsPeriodDate(kind.substr(0, hyphen)) &&
                       IsPeriodDate(kind.substr(hyphen + 1));
    if (!dates) Mistake("Unknown period \"" + line.value + "\"", "", true);
    group.period_kind = PeriodKind::kRange;
    group.period_from = ParsePeriodDate(ExtractWord(1, line.value, kSpaceHyphen));
    group.period_to = ParsePeriodDate(ExtractWord(2, line.value, kSpaceHyphen));
    const std::string mistake = dates ? RangeMistake(group.period_from, group.period_to) : "";
    if (!mistake.empty()) {
      Mistake("Impossible period \"" + line.value + "\"", ": " + mistake, true);
    }
  }
}

void StatConfig::SetByfrom(const Line& line) { NumberOf(line.value, current_group_->by_from, true); }

void StatConfig::SetByto(const Line& line) { NumberOf(line.value, current_group_->by_to, true); }

void StatConfig::SetBysubjects(const Line& line) {
  NumberOf(line.value, current_group_->by_subjects, true);
}

void StatConfig::SetBysize(const Line& line) { NumberOf(line.value, current_group_->by_size, true); }

void StatConfig::SetBydays(const Line&) { current_group_->by_days = true; }

void StatConfig::SetBydayofweek(const Line&) { current_group_->by_day_of_week = true; }

void StatConfig::SetBytime(const Line&) { current_group_->by_time = true; }

void StatConfig::SetBytotal(const Line& line) { NumberOf(line.value, current_group_->by_total, true); }

void StatConfig::SetTemplate(const Line& line) {
  current_group_->template_name = NoneIfEmpty(line.value);
}

void StatConfig::AddAlias(const Line& line) {
  // Items are separated by commas and may be quoted; the first is kept as
  // written, the others in lower case.
  const std::string rest = RestAfterNthBlank(TrimSpaces(line.text), 1);
  const int count = WordCount(rest, kComma);
  for (int i = 1; i <= count; ++i) {
    std::string item = ExtractWord(i, rest, kQuoteComma);
    if (i > 1) LowerCaseInPlace(item);
    current_group_->aliases.push_back(std::move(item));
  }
}

void StatConfig::SetSkipmessageifdateaftercurrent(const Line&) {
  current_group_->skip_message_if_date_after_current = true;
}

void StatConfig::SetOutcharset(const Line& line) {
  if (const Charset* charset = CharsetOfLine(line.value, true)) current_group_->out_charset = charset;
}

void StatConfig::SetByprograms(const Line& line) {
  NumberOf(line.value, current_group_->by_programs, true);
  // After the number only "versions" may stand.
  const std::string word = ExtractWord(3, line.text, kBlanks);
  current_group_->by_programs_versions = LowerCase(word) == "versions";
  if (!word.empty() && !current_group_->by_programs_versions) {
    Mistake("Unknown word \"" + word + "\"", ": only \"versions\" may follow the number", true);
  }
}

void StatConfig::SetBynets(const Line& line) { NumberOf(line.value, current_group_->by_nets, true); }

void StatConfig::SetByquoters(const Line& line) {
  NumberOf(line.value, current_group_->by_quoters, true);
  const std::string minimum = ExtractWord(3, line.text, kBlanks);
  current_group_->by_quoters_minimum = kDefaultQuoterMinimum;
  if (!minimum.empty()) NumberOf(minimum, current_group_->by_quoters_minimum, true);
}

void StatConfig::SetByfromto(const Line& line) {
  NumberOf(line.value, current_group_->by_from_to, true);
}

void StatConfig::AddSkipfrom(const Line& line) {
  // The pattern is the rest of the line, blanks inside kept: names have
  // spaces.
  std::string pattern = RestAfterNthBlank(TrimBlanks(line.text), 1);
  pattern = TrimBlanks(pattern);
  if (!pattern.empty()) current_group_->skip_from.push_back(std::move(pattern));
}

void StatConfig::EndGroup(const Line&) {
  StatGroup& group = *current_group_;
  if (!group.template_name) {
    // Name the group by its description, or by its patterns when it has none.
    const std::string name = UpperCase(group.description ? *group.description : group.echotag);
    Write(std::string(kBranch) + " Template file name not defined for group [" + name + "].\r\n");
    Write(std::string(kStem) + "  " + std::string(kLast) + " File ~" +
          std::string(kDefaultTemplate) + "~ will be used as template file.\r\n");
    group.template_name = std::string(kDefaultTemplate);
  }
  if (!group.description) group.description = DefaultDescription();
  // A group joins the configuration once; a second end only repeats the
  // default checks.
  if (pending_) groups_.push_back(std::move(pending_));
}

// --- Posting.

void StatConfig::SetAddress(const Line& line) { posting_.address = NoneIfEmpty(line.value); }

void StatConfig::SetOrigin(const Line& line) {
  posting_.origin = NoneIfEmpty(QuotedText(line.text));
}

void StatConfig::SetEchotosslog(const Line& line) {
  posting_.echotosslog = NoneIfEmpty(line.value);
}

// Without a directory, the fidoconfig's LocalInbound (report/report_poster.h).
void StatConfig::SetPostpkt(const Line& line) { posting_.postpkt = line.value; }

void StatConfig::SetPktpassword(const Line& line) { posting_.pktpassword = line.value; }

void StatConfig::SetMsgidfile(const Line& line) { posting_.msgidfile = NoneIfEmpty(line.value); }

void StatConfig::SetNewsprefix(const Line& line) {
  news_naming_.configured = true;
  news_naming_.prefixes.clear();
  const std::string rest = RestAfterNthBlank(line.text, 1);
  const int count = WordCount(rest, kBlanks);
  for (int i = 1; i <= count; ++i) news_naming_.prefixes.push_back(ExtractWord(i, rest, kBlanks));
}

void StatConfig::AddPost(const Line& line) {
  if (!line.value.empty()) current_group_->posting.areas.push_back(line.value);
}

void StatConfig::SetPostfrom(const Line& line) {
  current_group_->posting.from = NoneIfEmpty(QuotedText(line.text));
}

void StatConfig::SetPostto(const Line& line) {
  current_group_->posting.to = NoneIfEmpty(QuotedText(line.text));
}

void StatConfig::SetPostsubject(const Line& line) {
  current_group_->posting.subject = NoneIfEmpty(QuotedText(line.text));
}

void StatConfig::SetPostsplit(const Line& line) {
  // Less than a kilobyte a message is no sensible size: the default holds.
  int32_t kilobytes = 0;
  NumberOf(line.value, kilobytes, true);
  current_group_->posting.split_kilobytes =
      kilobytes >= 1 ? kilobytes : GroupPosting::kDefaultSplitKilobytes;
}

}  // namespace zendra
