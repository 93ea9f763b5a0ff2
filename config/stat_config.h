// The configuration file: global settings and the statistics groups.
//
// The file is a list of keyword lines, comments skipped
// (config/comment_line.h). The global keywords are areafile, datafile,
// logfile, templatepath and the character set keywords (charset,
// inputcharset, areacharset, consolecharset) and for posting address,
// origin, echotosslog, postpkt and pktpassword, and newsprefix for news
// sources; a group begins with "define
// <patterns>" and becomes part of the configuration at its "end" line, and
// the keywords between them set the group's report options. The global
// keyword threads sets how many areas of a group are scanned at a time.
// A line that cannot mean what it says (an unknown keyword, a pattern that
// does not compile, a word where a number belongs, ...) is named with the
// file and line and skipped. Such a mistake inside a group refuses that
// group, which is then not run; one outside the groups makes the whole
// configuration unusable, as do a file that cannot be opened and a file
// without a group that can run (CheckUsable).
//
// Construction reads and writes nothing; Load reads the file and reports
// through the configuration's message sink, the console unless another one
// is given (a test collects the messages in a string).
#ifndef ZENDRA_CONFIG_STAT_CONFIG_H_
#define ZENDRA_CONFIG_STAT_CONFIG_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/news_naming.h"
#include "config/posting_settings.h"
#include "config/stat_group.h"
#include "util/charset.h"
#include "util/console.h"
#include "util/lang_table.h"

namespace zendra {

class StatConfig {
 public:
  // The configuration file used when the command line names none.
  static constexpr std::string_view kDefaultFileName = "Zendra.Cfg";
  // The data file used when the configuration names none.
  static constexpr std::string_view kDefaultDataFile = "Zendra.Dat";
  // The template file of a group that names none.
  static constexpr std::string_view kDefaultTemplate = "Default.Tpl";
  // The template name (in any case) that asks for the language file's
  // built-in layout: no file is read, and none is missed.
  static constexpr std::string_view kBuiltinTemplate = "builtin";
  // The command line's usage, written when the configuration cannot be
  // opened (and for --help).
  static constexpr std::string_view kUsageText =
      "Usage: Zendra [<ConfigFile>]\r\n"
      "       ConfigFile - configuration file name.\r\n";

  // Receives the loading messages, in order.
  using MessageSink = std::function<void(std::string_view text)>;

  // An empty configuration: no groups, no global settings. `lang` supplies
  // the default group description and must outlive the configuration. The
  // loading messages go to the console, the loading line and its "done."
  // as progress; or all of them to `messages`.
  explicit StatConfig(const LangTable& lang);
  StatConfig(const LangTable& lang, MessageSink messages);
  ~StatConfig();
  StatConfig(const StatConfig&) = delete;
  StatConfig& operator=(const StatConfig&) = delete;

  // Writes the loading line, reads every line of `file_name`
  // (kDefaultFileName when empty) and applies the defaults. False when the
  // file cannot be opened: the failure lines and the usage text are written
  // and the defaults applied all the same. Problems in single lines are
  // reported and never make it fail. Called once.
  bool Load(std::string_view file_name);
  // After Load: whether the configuration can be run, that is it has no
  // mistake outside its groups and at least one group without one. When it
  // cannot, a line saying why is written.
  bool CheckUsable();
  // Whether a group was refused or dropped for a mistake in its lines.
  bool has_group_mistakes() const { return group_mistakes_; }

  // The file Load read, or tried to.
  const std::string& file_name() const { return file_name_; }

  // The finished groups, in the order of their end lines. The importers add
  // areas to them.
  std::vector<std::unique_ptr<StatGroup>>& groups() { return groups_; }
  const std::vector<std::unique_ptr<StatGroup>>& groups() const { return groups_; }

  // The tosser whose configuration lists the echo areas; empty when the file
  // has no areafile line.
  const std::string& area_file_type() const { return area_file_type_; }
  const std::string& area_file_path() const { return area_file_path_; }
  // Data file name; set (by default kDefaultDataFile) once Load has run.
  const std::string& data_file() const;
  // The log file that every console line is also appended to; empty when
  // the file has no logfile line.
  const std::string& log_file() const { return log_file_; }
  // Directory of the template files, ending with a backslash or a slash;
  // set (by default the current directory) once Load has run.
  const std::string& template_path() const;
  // The report charset: what the charset line names, code page 866 without
  // one.
  const Charset& report_charset() const { return charset_ ? *charset_ : DefaultCharset(); }
  // Whether a charset line names the report charset. Only then are names and
  // subjects converted into it before they are counted.
  bool converts_names() const { return charset_ != nullptr; }
  // The charset of mail that names none and whose area has none: what the
  // inputcharset line names, else the report charset.
  const Charset& input_charset() const {
    return input_charset_ ? *input_charset_ : report_charset();
  }
  // The charset of an area, by the first areacharset line whose patterns
  // select it (patterns as in define); null when none does.
  const Charset* AreaCharset(const EchoArea& area) const;
  // The charset of the console texts: what the consolecharset line names,
  // code page 866 without one.
  const Charset& console_charset() const {
    return console_charset_ ? *console_charset_ : DefaultCharset();
  }
  // How many areas of a group are scanned at a time: the threads line, or
  // the number of processors when there is none (or it is not above 0).
  // Set once Load has run.
  int threads() const { return threads_; }
  // The BBS's zone in minutes east of UTC for the written dates of SMB
  // bases older than format 3.10 (the smbtimezone line); none: local time.
  std::optional<int> smb_time_zone() const { return smb_time_zone_; }
  // The global posting keywords.
  const PostingSettings& posting() const { return posting_; }
  // How newsgroups become tags: the newsprefix line.
  const NewsNaming& news_naming() const { return news_naming_; }
  // Number of lines read so far (16 bits, wrapping).
  uint16_t line_number() const { return line_number_; }

 private:
  // The words of one configuration line that the keyword handlers use.
  struct Line {
    std::string_view text;  // the whole line as read
    std::string value;      // word 2 under blanks and quotes, trimmed
  };
  struct Keyword;
  static const Keyword kKeywords[];

  void Write(std::string_view text) const { messages_(text); }
  void WriteProgress(std::string_view text) const { (progress_ ? progress_ : messages_)(text); }
  // " at line: N of "file"", naming the line `line` (by default the one
  // being read).
  std::string AtLine() const { return AtLine(line_number_); }
  std::string AtLine(uint16_t line) const;
  // A mistake of the line being read refuses the current group when it is
  // `in_group` and there is one, and the whole configuration otherwise.
  void NoteMistake(bool in_group);
  // Writes "<what> at line: N of "file"<detail>." as a line of the loading
  // tree and notes the mistake.
  void Mistake(std::string_view what, std::string_view detail, bool in_group);
  // The number `text` stands for; false, with a mistake named, when it is
  // none (empty text included).
  bool NumberOf(std::string_view text, int32_t& number, bool in_group);
  // Names a pattern of `patterns` that can select no area as a mistake.
  void CheckPatterns(std::string_view patterns, bool in_group);
  // The group that was defined and never ended is dropped, and named.
  void DropPendingGroup();
  void ReadLine(std::string_view text);
  void ApplyDefaults();
  void ConvertUtf8Texts();

  // Global keywords.
  void SetAreafile(const Line& line);
  void SetDatafile(const Line& line);
  void SetLogfile(const Line& line);
  void Define(const Line& line);
  void SetTemplatepath(const Line& line);
  void SetCharset(const Line& line);
  void SetInputcharset(const Line& line);
  void AddAreacharset(const Line& line);
  void SetConsolecharset(const Line& line);
  void SetThreads(const Line& line);
  void SetSmbtimezone(const Line& line);
  void SetAddress(const Line& line);
  void SetOrigin(const Line& line);
  void SetEchotosslog(const Line& line);
  void SetPostpkt(const Line& line);
  void SetPktpassword(const Line& line);
  void SetMsgidfile(const Line& line);
  void SetNewsprefix(const Line& line);
  // Group keywords; called only while there is a current group.
  void SetUsedatafile(const Line& line);
  void SetOut(const Line& line);
  void SetDescription(const Line& line);
  void SetStatperiod(const Line& line);
  void SetByfrom(const Line& line);
  void SetByto(const Line& line);
  void SetBysubjects(const Line& line);
  void SetBysize(const Line& line);
  void SetBydays(const Line& line);
  void SetBydayofweek(const Line& line);
  void SetBytime(const Line& line);
  void SetBytotal(const Line& line);
  void SetTemplate(const Line& line);
  void AddAlias(const Line& line);
  void SetSkipmessageifdateaftercurrent(const Line& line);
  void SetOutcharset(const Line& line);
  void SetByprograms(const Line& line);
  void SetBynets(const Line& line);
  void SetByquoters(const Line& line);
  void SetByfromto(const Line& line);
  void AddSkipfrom(const Line& line);
  void EndGroup(const Line& line);
  void AddPost(const Line& line);
  void SetPostfrom(const Line& line);
  void SetPostto(const Line& line);
  void SetPostsubject(const Line& line);
  void SetPostsplit(const Line& line);

  // The default description text, or none when the language file lacks it.
  std::optional<std::string> DefaultDescription() const;
  // The charset `name` names; null, with a console line, when the table
  // does not know it.
  const Charset* CharsetOfLine(std::string_view name, bool in_group);

  const LangTable& lang_;
  MessageSink messages_;
  MessageSink progress_;  // empty: the same as messages_
  std::vector<std::unique_ptr<StatGroup>> groups_;
  std::string area_file_type_;
  std::string area_file_path_;
  std::optional<std::string> data_file_;
  std::string log_file_;
  std::optional<std::string> template_path_;
  int threads_ = 0;  // 0: not given
  std::optional<int> smb_time_zone_;
  PostingSettings posting_;
  NewsNaming news_naming_;
  uint16_t line_number_ = 0;
  // Character sets: table rows, null where the configuration names none.
  const Charset* charset_ = nullptr;
  const Charset* input_charset_ = nullptr;
  const Charset* console_charset_ = nullptr;
  struct AreaCharsetLine {
    std::string patterns;  // upper-cased, separated by blanks
    const Charset* charset;
  };
  std::vector<AreaCharsetLine> area_charsets_;
  // The group that group keywords change. It is either `pending_` (defined,
  // not yet ended) or a group of `groups_` (ended, still current).
  StatGroup* current_group_ = nullptr;
  std::unique_ptr<StatGroup> pending_;
  uint16_t pending_line_ = 0;  // the define line of `pending_`
  bool has_lines_ = false;     // a line other than a comment was read
  bool global_mistakes_ = false;
  bool group_mistakes_ = false;
  std::string file_name_;
};

}  // namespace zendra

#endif  // ZENDRA_CONFIG_STAT_CONFIG_H_
