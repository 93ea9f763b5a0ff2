/*
 * Turns a group's template file into named sections and expands their lines with the report's
 * values. The constructor fills the symbol table, the file is then opened and read, and before a
 * list line is rendered a setter puts in that line's values. All steps share one evaluator, so
 * what a function line defines in one section remains for later ones until it is changed or
 * removed. The setters that draw a bar first run the list's section silently to learn how wide it
 * wants the bar. The character set choice has to be made before the sections are read, because
 * reading, setting values and drawing bars depend on it.
 */
#include "report/report_template.h"

#include <optional>

#include "msgbase/fido_address.h"
#include "report/template_functions.h"
#include "stats/quoter_ranking.h"
#include "util/console.h"
#include "util/day_number.h"
#include "util/file_system.h"
#include "util/installed_data.h"
#include "util/text.h"
#include "util/version.h"

namespace zendra {

namespace {

// Size of the template file's read buffer.
constexpr size_t kTemplateBufferSize = 61440;

// The per-line variables, defined empty in this order.
constexpr const char* kLineVariables[] = {
    "@num",
    "@username",
    "@usersize",
    "@userquote",
    "@subjectline",
    "@subjecttotal",
    "@statdateday",
    "@statdatemonth",
    "@statdateyear",
    "@datemessages",
    "@dayofweek",
    "@dowmsgs",
    "@usermessagesfrom",
    "@usermessagesto",
    "@usertotalmessages",
    "@useraddress",
    "@linedow",
    "@linefrom",
    "@lineto",
    "@linesize",
    "@lineday",
    "@linebytotal",
    // The programs, nets, quoters and pairs lists, and bytimelist.
    "@progname",
    "@progmsgs",
    "@lineprog",
    "@netaddress",
    "@netmsgs",
    "@netsenders",
    "@linenet",
    "@textlines",
    "@quotedlines",
    "@linequote",
    "@fromname",
    "@toname",
    "@pairmsgs",
    "@linepair",
    "@timehour",
    "@timemsgs",
    "@linetime",
};

// The first section whose name equals `name` without regard to case.
TemplateSection* FindIn(const std::vector<std::unique_ptr<TemplateSection>>& sections,
                        std::string_view name) {
  // Both names are folded to lower case, so "ByTotalList" finds "bytotallist". The result points
  // at the section object itself, not at its slot in the vector, so it stays valid when later
  // sections are added.
  const std::string key = LowerCase(name);
  for (const auto& section : sections) {
    if (LowerCase(section->name) == key) return section.get();
  }
  return nullptr;
}

// A missing date gives question marks as wide as the digits they replace, so a template's date
// columns keep their width.
std::string DayText(const std::optional<CalendarDate>& date) {
  return date ? ZeroPad2(date->day) : "??";
}
std::string MonthText(const std::optional<CalendarDate>& date) {
  return date ? ZeroPad2(date->month) : "??";
}
std::string YearText(const std::optional<CalendarDate>& date) {
  return date ? IntText(date->year) : "????";
}

// The at-rules of a web page's style sheet, which a template for the web
// holds as text (@font-face is read as far as its hyphen).
bool IsStyleSheetWord(std::string_view name) {
  // The words are compared whole and in upper case, so a new entry has to be written in capitals
  // with its "@". A longer word such as "@medias" does not match and is still reported as unknown.
  static constexpr std::string_view kWords[] = {"@MEDIA",    "@IMPORT",   "@FONT",
                                                "@PAGE",     "@KEYFRAMES", "@SUPPORTS",
                                                "@NAMESPACE", "@LAYER",    "@CONTAINER"};
  const std::string upper = UpperCase(name);
  for (std::string_view word : kWords) {
    if (upper == word) return true;
  }
  return false;
}

// The name a web page's <meta charset> gives: the WHATWG Encoding label of
// the iconv name where browsers know the character set. CP437, CP850, CP852
// and CP1125 have none; their iconv name is declared and the browser falls
// back on its own default.
std::string_view WebCharsetName(const Charset& charset) {
  static constexpr struct {
    std::string_view iconv;
    std::string_view web;
  } kNames[] = {
      {"CP866", "IBM866"},          {"CP1250", "windows-1250"},   {"CP1251", "windows-1251"},
      {"CP1252", "windows-1252"},   {"MACINTOSH", "macintosh"},   {"ISO-8859-1", "ISO-8859-1"},
      {"ISO-8859-2", "ISO-8859-2"}, {"ISO-8859-9", "ISO-8859-9"}, {"ISO-8859-15", "ISO-8859-15"},
      {"KOI8-R", "KOI8-R"},         {"KOI8-U", "KOI8-U"},         {"UTF-8", "UTF-8"},
      {"ASCII", "US-ASCII"},
  };
  // The iconv name is compared exactly, letter case included. Without a match the returned view
  // refers to the charset's own name, so it must not be kept longer than that.
  for (const auto& name : kNames) {
    if (name.iconv == charset.iconv) return name.web;
  }
  return charset.iconv;
}

}  // namespace

ReportTemplate::ReportTemplate(const StatGroup& group, const RunTotals& totals)
    : evaluator_(std::make_unique<TemplateEvaluator>()), reader_(kTemplateBufferSize) {
  // Only a starting capacity: a template with more sections makes the vector grow.
  sections_.reserve(10);
  TemplateEvaluator& e = *evaluator_;
  // The report's values are inserted as they are: a description, like a
  // name or subject, is never read as template text.
  constexpr ByteOrigin kValue = ByteOrigin::kValue;
  e.DefineVariable("@version", kProgramVersion, kValue);
  e.DefineVariable("@program", kProgramName, kValue);
  // A group that is not a single area has no one tag to show, so @echo is empty there.
  e.DefineVariable("@echo", group.IsSingleArea() ? group.SingleAreaTag() : std::string(), kValue);
  e.DefineVariable("@description", group.description.value_or(std::string()), kValue);
  e.DefineVariable("@statfromday", DayText(totals.stat_from), kValue);
  e.DefineVariable("@statfrommonth", MonthText(totals.stat_from), kValue);
  e.DefineVariable("@statfromyear", YearText(totals.stat_from), kValue);
  e.DefineVariable("@stattoday", DayText(totals.stat_to), kValue);
  e.DefineVariable("@stattomonth", MonthText(totals.stat_to), kValue);
  e.DefineVariable("@stattoyear", YearText(totals.stat_to), kValue);
  e.DefineVariable("@messages", IntText(totals.messages), kValue);
  e.DefineVariable("@totalusers", IntText(totals.total_users), kValue);
  e.DefineVariable("@days", IntText(totals.days), kValue);
  e.DefineVariable("@averagemessages", IntText(totals.average_messages), kValue);
  e.DefineVariable("@averagedeliveringtime", IntText(totals.average_delivering_time), kValue);
  // These exist before the file is read so that NoteUnknownNames recognises them and the setters
  // find a symbol to fill. Until a setter runs, such a name in a header section expands to nothing
  // instead of standing there as written.
  for (const char* name : kLineVariables) e.DefineVariable(name, "");
  e.DefineVariable("@charset", WebCharsetName(DefaultCharset()), ByteOrigin::kValue);
  DefineMarkupFunctions(e);
}

// ReadSections does not close the file itself; the reader is closed here, when the template goes.
ReportTemplate::~ReportTemplate() { reader_.Close(); }

// The two parts are joined as they are, so the path has to end in its own separator: "tpl/" and
// "web.tpl" give "tpl/web.tpl", but "tpl" would give "tplweb.tpl".
bool ReportTemplate::OpenTemplateFile(std::string_view path, std::string_view name) {
  std::string full_name(path);
  full_name.append(name);
  file_name_ = CutText(std::move(full_name));
  // A template that templatepath does not hold may be one installed with
  // the program.
  if (!FileExists(file_name_)) {
    // The installed name replaces the first one only when that file exists. Otherwise file_name_
    // keeps the configured path, and the open below is tried on that.
    std::string installed = CutText(FindProgramData().templates + std::string(name));
    if (FileExists(installed)) file_name_ = std::move(installed);
  }
  if (!reader_.Open(file_name_)) {
    ConsoleWriteProgress("done.\r\n");
    std::string message = "Unable to open template file ~";
    message.append(name);
    message.append("~. Using default templates... ");
    ConsoleWrite(message);
    return false;
  }
  return true;
}

// Works in two passes. The whole file is loaded first, because one line that is not UTF-8, even
// the last, changes how all the lines before it are read; only then are the lines sorted into
// sections.
void ReportTemplate::ReadSections() {
  if (!reader_.IsOpen()) return;
  std::vector<std::string> lines;
  std::string read;
  bool utf8 = true;
  while (reader_.ReadLine(read)) {
    CutTextInPlace(read);
    // Tested only for a UTF-8 report and only until the first failure. Plain ASCII lines are valid
    // UTF-8, so a template without other characters is never converted.
    if (utf8 && in_utf8_ && !IsValidUtf8(read)) utf8 = false;
    lines.push_back(read);
  }
  // A UTF-8 report's template that is not UTF-8 is in code page 866, as
  // the shipped templates are.
  if (!utf8 && drawing_ != nullptr) {
    std::string converted;
    for (std::string& text : lines) {
      drawing_->Convert(text, converted);
      text.swap(converted);
    }
  }
  // The open section: either one already stored (reopened) or a new one,
  // owned here until its #end.
  TemplateSection* current = nullptr;
  // Set only while a new section is open, and then `current` points into it. For a reopened
  // section it is null and `current` points at the stored one, which is how #end knows whether
  // there is anything to store.
  std::unique_ptr<TemplateSection> pending;
  UnknownNames unknown;
  for (size_t number = 1; number <= lines.size(); ++number) {
    std::string& line = lines[number - 1];
    // Only the first column counts for the semicolon. Skipped lines still advance `number`, so the
    // line numbers reported later are those of the file.
    if (line.empty() || line[0] == ';') continue;
    // Only the first word is compared here, and text after the name is ignored. #end is stricter:
    // "#end of list" is an ordinary line of the section.
    if (LowerCase(ExtractWord(1, line, kBlanks)) == "#define") {
      std::string name = ExtractWord(2, line, kBlanks);
      // This may free the object `current` points to, so `current` must be assigned anew before it
      // is used again. Lines added to a reopened section went straight into the stored one and
      // stay there even without an #end.
      pending.reset();  // an unterminated new section is dropped
      current = FindIn(sections_, name);
      if (current == nullptr) {
        pending = std::make_unique<TemplateSection>();
        // The name may be moved away only now, after the lookup has used it.
        pending->name = std::move(name);
        current = pending.get();
      }
      continue;
    }
    // Also passes over an #end that closes nothing. Names in lines outside sections are not
    // checked.
    if (current == nullptr) continue;
    if (LowerCase(line) == "#end") {
      // Moving the pointer leaves `pending` null, so the next #define has nothing to drop. A
      // section that never gets here is destroyed with `pending` when the method returns.
      if (pending) sections_.push_back(std::move(pending));
      current = nullptr;
      continue;
    }
    // Has to come before the line is moved into the section, which leaves `line` without its text.
    NoteUnknownNames(line, number, unknown);
    current->lines.push_back(std::move(line));
  }
  // Waits until all lines are seen, because a variable may be defined further down than its first
  // use. Names noted in a section that was dropped are reported too.
  SayUnknownNames(unknown);
}

void ReportTemplate::NoteUnknownNames(std::string_view line, size_t number,
                                      UnknownNames& unknown) {
  // A function line's second word is a variable the template defines
  // itself (@assign @zname ...): known from here on.
  const std::string_view first = ExtractWordView(1, line, kBlanks);
  // Only a first word that is a function's name makes the second one a definition. "@assign @zname
  // 5" records "@ZNAME", in capitals because SayUnknownNames compares in capitals.
  if (!first.empty() && first[0] == '@' &&
      evaluator_->FindSymbolOfKind(first, SymbolKind::kFunction) != nullptr) {
    const std::string_view target = ExtractWordView(2, line, kBlanks);
    if (!target.empty() && target[0] == '@') unknown.defined.push_back(UpperCase(target));
  }
  auto is_name_char = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '_';
  };
  // The search goes on one character after each mark, so several names in one line are all looked
  // at. In "@@num" the first mark has no name behind it and the second follows a mark, so neither
  // is noted.
  for (size_t at = line.find('@'); at != std::string_view::npos; at = line.find('@', at + 1)) {
    // An address (sysop@example.org) or a doubled mark is no variable.
    if (at > 0 && (is_name_char(line[at - 1]) || line[at - 1] == '@')) continue;
    // The name ends at the first character that is not a letter, digit or underscore: "@usrname:
    // 5" yields "@usrname".
    size_t end = at + 1;
    while (end < line.size() && is_name_char(line[end])) ++end;
    if (end == at + 1) continue;
    const std::string_view name = line.substr(at, end - at);
    // A known name at the start is enough: with @num defined, "@number" is not noted, since it
    // reads as @num followed by text.
    if (evaluator_->NamesStartOf(name) || IsStyleSheetWord(name)) continue;
    unknown.names.emplace_back(std::string(name), number);
  }
}

void ReportTemplate::SayUnknownNames(const UnknownNames& unknown) {
  // A misspelt variable would stand in the report as written: named on the
  // console (once, with the first line it stands in), the report is
  // written all the same. A variable the template defines anywhere is
  // known everywhere.
  std::vector<const std::pair<std::string, size_t>*> named;
  for (const auto& entry : unknown.names) {
    const std::string name = UpperCase(entry.first);
    bool known = false;
    for (const std::string& defined : unknown.defined) {
      // The same rule of beginnings as for the built-in names: a defined "@TAB" makes "@TABLE"
      // known, but a defined "@TABLE" does not make "@TAB" known.
      if (name.compare(0, defined.size(), defined) == 0) known = true;
    }
    // Entries are in file order, so the one kept for a repeated name is its first occurrence.
    // Letter case makes no difference, and the message shows the spelling found there.
    for (const auto* seen : named) {
      if (UpperCase(seen->first) == name) known = true;
    }
    // Keeps a pointer into unknown.names, which must not change until the message is built.
    if (!known) named.push_back(&entry);
  }
  if (named.empty()) return;
  std::string message =
      named.size() == 1 ? "unknown template variable " : "unknown template variables ";
  // Two names come out as "@foo at line: 3, @bar at line: 9", followed by the file's name once for
  // them all.
  for (size_t i = 0; i < named.size(); ++i) {
    if (i > 0) message.append(", ");
    message.append(named[i]->first);
    message.append(" at line: ");
    message.append(IntText(static_cast<int64_t>(named[i]->second)));
  }
  message.append(" of \"");
  message.append(file_name_);
  message.append("\"... ");
  ConsoleWrite(message);
}

const TemplateSection* ReportTemplate::FindSection(std::string_view name) const {
  return FindIn(sections_, name);
}

// The result says whether the section exists, not whether anything was written. A section without
// lines gives true, so a template can silence a part by defining its section empty.
bool ReportTemplate::RenderSection(ReportOutput& output, const TemplateSection* section) {
  if (section == nullptr) return false;
  for (const std::string& line : section->lines) {
    // The lines are expanded in order, and a function line takes effect for the lines after it. A
    // line that expands to nothing leaves no blank line in the report.
    std::string expanded = evaluator_->ExpandLine(line);
    if (!expanded.empty()) output.WriteLine(expanded);
  }
  return true;
}

void ReportTemplate::RunSectionSilently(const TemplateSection* section) {
  if (section == nullptr) return;
  // Only the function lines do anything here: the text of the others is
  // not seen.
  for (const std::string& line : section->lines) evaluator_->RunFunctionLine(line);
}

void ReportTemplate::SetVariable(std::string_view name, std::string_view value) {
  TemplateSymbol* symbol = evaluator_->FindSymbol(name);
  // In the other character sets each byte is one character, so the value needs no marking.
  if (!in_utf8_) {
    evaluator_->SetSymbolValue(symbol, value, ByteOrigin::kValue);
    return;
  }
  // In UTF-8 the bytes that continue a character are no characters of
  // their own: widths and lengths count characters.
  TemplateText text(value, ByteOrigin::kValue);
  // `origins` holds one entry for each byte of the text. A Cyrillic letter such as D0 94 keeps its
  // first byte as a value, while the second, whose top bits are 10, is marked; a name of four such
  // letters takes eight bytes but counts as four.
  for (size_t i = 0; i < text.text.size(); ++i) {
    if ((static_cast<unsigned char>(text.text[i]) & 0xC0) == 0x80) {
      text.origins[i] = static_cast<char>(ByteOrigin::kReference);
    }
  }
  evaluator_->SetSymbolText(symbol, std::move(text));
}

// The bar is built in code page 866 and converted afterwards, so its width is settled before a
// character can become several bytes.
std::string ReportTemplate::Bar(int64_t value, int64_t width, int64_t maximum) {
  std::string bar = BarText(value, width, maximum);
  if (drawing_ == nullptr) return bar;
  std::string converted;
  drawing_->Convert(bar, converted);
  return converted;
}

void ReportTemplate::ConvertOwnTexts(CharsetConverter* drawing, bool in_utf8) {
  drawing_ = drawing;
  in_utf8_ = in_utf8;
}

int64_t ReportTemplate::BarWidth(std::string_view section_name, int32_t default_width) {
  // Without this the width set by another list's section, or by the previous line, would be taken
  // for this one's. A section that sets no @linelength, or does not exist, then gets the default.
  evaluator_->RemoveSymbol("@linelength");
  // The section's function lines run here and once more when the section is rendered, so an effect
  // that builds on its own earlier result happens more than once for a line.
  RunSectionSilently(FindSection(section_name));
  const TemplateSymbol* length = evaluator_->FindSymbol("@linelength");
  if (length != nullptr && !length->value.empty()) return TextToInt(length->value);
  return default_width;
}

void ReportTemplate::SetTotalLineVariables(const UserEntry& entry, int64_t top, int32_t position) {
  // Widened before the addition, so the sum is formed in 64 bits.
  const int64_t total = static_cast<int64_t>(entry.written) + entry.received;
  SetVariable("@num", IntText(static_cast<int64_t>(position) + 1));
  SetVariable("@username", entry.name);
  SetVariable("@usermessagesfrom", IntText(entry.written));
  SetVariable("@usermessagesto", IntText(entry.received));
  SetVariable("@usertotalmessages", IntText(total));
  SetVariable("@usersize", IntText(entry.bytes));
  SetVariable("@userquote", QuoteText(entry) + "%");
  SetVariable("@useraddress", AddressText(entry.address));
  // Called after the line's other values are set, so a section can compute its @linelength from
  // them. With the default of 42, an entry whose total equals `top` gets the full width.
  int64_t width = BarWidth("bytotallist", kTotalBarWidth);
  SetVariable("@linebytotal", Bar(total, width, top));
}

void ReportTemplate::SetWriterReaderLineVariables(const UserEntry& entry, int64_t top,
                                                  int32_t position) {
  SetVariable("@num", IntText(static_cast<int64_t>(position) + 1));
  SetVariable("@username", entry.name);
  SetVariable("@usermessagesfrom", IntText(entry.written));
  SetVariable("@usermessagesto", IntText(entry.received));
  // One setter serves both lists, so both bars are prepared whichever list is being written, each
  // with its own section's width but both measured against the same `top`.
  int64_t width = BarWidth("topwriterslist", kWriterBarWidth);
  SetVariable("@linefrom", Bar(entry.written, width, top));
  width = BarWidth("topreaderslist", kReaderBarWidth);
  // The readers' section ran last. Its @linelength is removed so that it is not still defined when
  // the line itself, perhaps one of the writers' list, is expanded.
  evaluator_->RemoveSymbol("@linelength");
  SetVariable("@lineto", Bar(entry.received, width, top));
}

void ReportTemplate::SetSizeLineVariables(const UserEntry& entry, int64_t top, int32_t position) {
  SetVariable("@num", IntText(static_cast<int64_t>(position) + 1));
  SetVariable("@username", entry.name);
  SetVariable("@usersize", IntText(entry.bytes));
  SetVariable("@userquote", QuoteText(entry) + "%");
  int64_t width = BarWidth("topsizeslist", kSizeBarWidth);
  SetVariable("@linesize", Bar(entry.bytes, width, top));
}

// A subject line has no bar variable, so no section is run for a width and `top` is not needed.
void ReportTemplate::SetSubjectLineVariables(const SubjectEntry& entry, int64_t /*top*/,
                                             int32_t position) {
  SetVariable("@num", IntText(static_cast<int64_t>(position) + 1));
  SetVariable("@subjectline", entry.subject);
  SetVariable("@subjecttotal", IntText(entry.count));
}

void ReportTemplate::SetDayLineVariables(const DayEntry& entry, int64_t top, int32_t day_number) {
  const std::string day = ZeroPad2(entry.day);
  const std::string month = ZeroPad2(entry.month);
  // The day's year has two digits, unlike the report-wide @statfromyear and @stattoyear. The three
  // texts are made once and used both joined and singly: 7 March 2024 gives "07.03.24" for the
  // joined form.
  const std::string year = TwoDigitYear(entry.year);
  SetVariable("@num", IntText(static_cast<int64_t>(day_number) + 1));
  SetVariable("@statdate", day + "." + month + "." + year);
  SetVariable("@statdateday", day);
  SetVariable("@statdatemonth", month);
  SetVariable("@statdateyear", year);
  SetVariable("@datemessages", IntText(entry.count));
  int64_t width = BarWidth("bydayslist", kDayBarWidth);
  SetVariable("@lineday", Bar(entry.count, width, top));
}

void ReportTemplate::SetWeekdayLineVariables(int64_t count, int64_t top, int32_t position) {
  // @num runs from 1 for Sunday to 7 for Saturday, while the day's name is looked up by the
  // position counted from 0.
  SetVariable("@num", IntText(static_cast<int64_t>(position) + 1));
  int64_t width = BarWidth("bydayofweeklist", kWeekdayBarWidth);
  SetVariable("@linedow", Bar(count, width, top));
  SetVariable("@dayofweek", DayOfWeekName(position));
  SetVariable("@dowmsgs", IntText(count));
}

void ReportTemplate::SetCharset(const Charset& charset) {
  // Replaces the value the constructor gave, so it takes effect only for sections rendered after
  // this call.
  SetVariable("@charset", WebCharsetName(charset));
}

void ReportTemplate::SetProgramLineVariables(std::string_view program, int64_t count, int64_t top,
                                             int32_t position) {
  SetVariable("@num", IntText(static_cast<int64_t>(position) + 1));
  SetVariable("@progname", program);
  SetVariable("@progmsgs", IntText(count));
  int64_t width = BarWidth("byprogramslist", kProgramBarWidth);
  SetVariable("@lineprog", Bar(count, width, top));
}

void ReportTemplate::SetNetLineVariables(const NetEntry& entry, std::string_view net, int64_t top,
                                         int32_t position) {
  SetVariable("@num", IntText(static_cast<int64_t>(position) + 1));
  SetVariable("@netaddress", net);
  SetVariable("@netmsgs", IntText(entry.messages));
  SetVariable("@netsenders", IntText(entry.senders));
  int64_t width = BarWidth("bynetslist", kNetBarWidth);
  // The bar follows the messages; the number of senders is only given as text.
  SetVariable("@linenet", Bar(entry.messages, width, top));
}

void ReportTemplate::SetQuoterLineVariables(const UserEntry& entry, int32_t position) {
  SetVariable("@num", IntText(static_cast<int64_t>(position) + 1));
  SetVariable("@username", entry.name);
  SetVariable("@useraddress", AddressText(entry.address));
  SetVariable("@usermessagesfrom", IntText(entry.written));
  SetVariable("@textlines", IntText(entry.lines));
  SetVariable("@quotedlines", IntText(entry.quoted));
  SetVariable("@userquote", QuoteText(entry) + "%");
  int64_t width = BarWidth("byquoterslist", kQuoterBarWidth);
  // The scale is fixed at 1000 thousandths and not at the list's largest share, so bars can be
  // compared between reports. A share of 50% is 500, half of the default width of 18, which is 9.
  SetVariable("@linequote", Bar(QuotePermille(entry), width, 1000));
}

void ReportTemplate::SetPairLineVariables(const PairEntry& entry, int64_t top, int32_t position) {
  SetVariable("@num", IntText(static_cast<int64_t>(position) + 1));
  SetVariable("@fromname", entry.from);
  SetVariable("@toname", entry.to);
  SetVariable("@pairmsgs", IntText(entry.count));
  int64_t width = BarWidth("byfromtolist", kPairBarWidth);
  SetVariable("@linepair", Bar(entry.count, width, top));
}

void ReportTemplate::SetHourLineVariables(int64_t count, int64_t top, int32_t hour) {
  // @num counts from 1 and @timehour from 0: the hour after midnight has @num 1 and @timehour
  // "00", the last of the day 24 and "23".
  SetVariable("@num", IntText(static_cast<int64_t>(hour) + 1));
  SetVariable("@timehour", ZeroPad2(hour));
  SetVariable("@timemsgs", IntText(count));
  int64_t width = BarWidth("bytimelist", kHourBarWidth);
  SetVariable("@linetime", Bar(count, width, top));
}

}  // namespace zendra
