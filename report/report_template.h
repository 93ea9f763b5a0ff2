// A group's report template: the template file with its named sections, the
// symbol table its lines are expanded with, and the per-line variables the
// report sets before each line of a list.
//
// Template file syntax:
//   #define NAME      opens section NAME (names ignore letter case); a name
//                     already stored is reopened and its lines continue
//   #end              (the whole line, any case) stores the open section
//   ;comment          a line starting with ";" is skipped
//   empty lines are skipped; lines outside sections are ignored; a section
//   still open at the next #define or at the end of the file is dropped.
//
// Use: construct (defines every variable), OpenTemplateFile; when that fails
// the report uses its built-in texts and the template is destroyed, else
// ReadSections, then FindSection / RenderSection / RunSectionSilently and
// the setters while the report is written.
#ifndef ZENDRA_REPORT_REPORT_TEMPLATE_H_
#define ZENDRA_REPORT_REPORT_TEMPLATE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/stat_group.h"
#include "report/report_output.h"
#include "report/template_evaluator.h"
#include "stats/stat_tables.h"
#include "util/charset.h"
#include "util/text_file.h"

namespace zendra {

struct TemplateSection {
  std::string name;                // as written on its #define line
  std::vector<std::string> lines;  // in file order, exactly as read
};

class ReportTemplate {
 public:
  // Bar widths used when a list section does not define @linelength. The
  // built-in lines (report/report_sections.cc) draw their bars as wide,
  // except the weekdays', which are as wide as the days'.
  static constexpr int32_t kTotalBarWidth = 42;
  static constexpr int32_t kWriterBarWidth = 42;
  static constexpr int32_t kReaderBarWidth = 42;
  static constexpr int32_t kSizeBarWidth = 34;
  static constexpr int32_t kDayBarWidth = 62;
  static constexpr int32_t kWeekdayBarWidth = 64;
  static constexpr int32_t kProgramBarWidth = 30;
  static constexpr int32_t kNetBarWidth = 40;
  static constexpr int32_t kQuoterBarWidth = 18;  // for a share of 100%
  static constexpr int32_t kPairBarWidth = 14;
  static constexpr int32_t kHourBarWidth = 20;

  // The template's Init: creates the symbol table (@nothing, the functions,
  // the clock variables), then defines the report-wide variables from the
  // group's settings and its scan's run totals, and the per-line variables,
  // empty.
  ReportTemplate(const StatGroup& group, const RunTotals& totals);
  ~ReportTemplate();

  ReportTemplate(const ReportTemplate&) = delete;
  ReportTemplate& operator=(const ReportTemplate&) = delete;

  // Opens `path` + `name` (no separator added; the name alone for an empty
  // path), or `name` in the installed data directory when the first does
  // not exist. On failure writes "done.\r\nUnable to open template file ~" name
  // "~. Using default templates... " to the console and returns false.
  bool OpenTemplateFile(std::string_view path, std::string_view name);
  // Reads every section of the opened file (once, after OpenTemplateFile
  // returned true).
  void ReadSections();

  // The first stored section whose name equals `name` without regard to
  // case; nullptr when there is none.
  const TemplateSection* FindSection(std::string_view name) const;
  // Writes each line's non-empty expansion followed by CR LF. False, writing
  // nothing, for nullptr; true otherwise.
  bool RenderSection(ReportOutput& output, const TemplateSection* section);
  // Expands every line and discards the results: only the effects of the
  // function lines remain. Nothing for nullptr.
  void RunSectionSilently(const TemplateSection* section);

  // The per-line variables of the list sections, set before each list line.
  // `top` is the largest key of the list, `position` the 0-based position of
  // the line.
  void SetTotalLineVariables(const UserEntry& entry, int64_t top, int32_t position);
  void SetWriterReaderLineVariables(const UserEntry& entry, int64_t top, int32_t position);
  void SetSizeLineVariables(const UserEntry& entry, int64_t top, int32_t position);
  void SetSubjectLineVariables(const SubjectEntry& entry, int64_t top, int32_t position);
  // The days list passes the day's JulianDay where the other lists pass the
  // position, so @num on a bydayslist line is that day number plus 1.
  void SetDayLineVariables(const DayEntry& entry, int64_t top, int32_t day_number);
  // `count` is the day's counter, `position` 0 (Sunday) to 6 (Saturday).
  void SetWeekdayLineVariables(int64_t count, int64_t top, int32_t position);
  // Sets @charset, the name a web page declares for the report's character
  // set (the one its file is written in): the WHATWG label where browsers
  // know one (IBM866, windows-1251, UTF-8...), else the iconv name. Before
  // it is called @charset names code page 866.
  void SetCharset(const Charset& charset);
  // The lists of programs, nets, quoters and sender-receiver pairs. A
  // program or net the messages did not name comes as `unknown`.
  void SetProgramLineVariables(std::string_view program, int64_t count, int64_t top,
                               int32_t position);
  void SetNetLineVariables(const NetEntry& entry, std::string_view net, int64_t top,
                           int32_t position);
  // The quoters' bar shows the share itself: 100% is the full width.
  void SetQuoterLineVariables(const UserEntry& entry, int32_t position);
  void SetPairLineVariables(const PairEntry& entry, int64_t top, int32_t position);
  // A bytimelist line: `count` messages written in `hour` (0 to 23).
  void SetHourLineVariables(int64_t count, int64_t top, int32_t hour);

  // A report in another character set than code page 866: the bars are
  // drawn in it by `drawing` (from code page 866, borrowed). In UTF-8
  // (`in_utf8`), values also count their characters rather than their
  // bytes, and a template file that is not UTF-8 is read as code page 866.
  // Before ReadSections.
  void ConvertOwnTexts(CharsetConverter* drawing, bool in_utf8);

  TemplateEvaluator& evaluator() { return *evaluator_; }
  const std::string& file_name() const { return file_name_; }
  bool is_open() const { return reader_.IsOpen(); }
  const std::vector<std::unique_ptr<TemplateSection>>& sections() const { return sections_; }

 private:
  // The bar width a list section asks for: @linelength as the section
  // defines it when run silently, else `default_width`.
  int64_t BarWidth(std::string_view section_name, int32_t default_width);
  // Sets the variable when it exists (a template may have destroyed it).
  void SetVariable(std::string_view name, std::string_view value);
  // BarText as the report writes it.
  std::string Bar(int64_t value, int64_t width, int64_t maximum);

  std::unique_ptr<TemplateEvaluator> evaluator_;
  std::vector<std::unique_ptr<TemplateSection>> sections_;
  TextFileReader reader_;
  // Names in the template's lines that no variable or function begins,
  // each with the line it first stands in.
  struct UnknownNames {
    std::vector<std::string> defined;  // by the template's own function lines
    std::vector<std::pair<std::string, size_t>> names;
  };
  void NoteUnknownNames(std::string_view line, size_t number, UnknownNames& unknown);
  void SayUnknownNames(const UnknownNames& unknown);

  std::string file_name_;
  CharsetConverter* drawing_ = nullptr;
  bool in_utf8_ = false;
};

}  // namespace zendra

#endif  // ZENDRA_REPORT_REPORT_TEMPLATE_H_
