// The program's command line: an optional configuration file name, or one
// of the options --help (also -h) and --version. Any other argument that
// starts with "-" is refused, so a mistyped option never runs as a
// configuration name; a configuration whose name starts with "-" is given
// as "./-name".
#ifndef ZENDRA_APP_COMMAND_LINE_H_
#define ZENDRA_APP_COMMAND_LINE_H_

#include <string_view>

namespace zendra {

struct CommandLine {
  enum class Request { kRun, kHelp, kVersion, kBadOption };
  Request request = Request::kRun;
  // kRun: the first argument, empty when there is none; later arguments
  // that are not options are ignored.
  std::string_view config_file;
  // kBadOption: the argument that was not understood.
  std::string_view bad_option;
};

// Reads the arguments after the program name; the first option decides.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// Answers a request other than kRun on the console (after the banner) and
// returns the exit code: kExitDone for --help and --version, kExitNothingRan
// for a bad option.
int AnswerCommandLine(const CommandLine& command);

}  // namespace zendra

#endif  // ZENDRA_APP_COMMAND_LINE_H_
