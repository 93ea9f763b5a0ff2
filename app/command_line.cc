/*
 * Turns the program's arguments into one request and answers the requests that need no run. main
 * parses first and calls AnswerCommandLine only when the request is not kRun, then ends with the
 * exit code it returns.
 */
#include "app/command_line.h"

#include <string>

#include "config/stat_config.h"
#include "util/console.h"
#include "util/run_status.h"

namespace zendra {
namespace {

constexpr std::string_view kOptionsText =
    "       Zendra --help    - this text (also -h).\r\n"
    "       Zendra --version - name and version.\r\n";

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine command;
  // Both views in the result point into argv, so argv must outlive the CommandLine.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument.starts_with('-')) {
      if (argument == "--help" || argument == "-h") {
        command.request = CommandLine::Request::kHelp;
      } else if (argument == "--version") {
        command.request = CommandLine::Request::kVersion;
      } else {
        command.request = CommandLine::Request::kBadOption;
        command.bad_option = argument;
      }
      // A name taken at i == 1 is dropped again: for "a.cfg --version" the first pass stores
      // a.cfg, the second sets kVersion and clears it.
      command.config_file = std::string_view();
      return command;
    }
    if (i == 1) command.config_file = argument;
  }
  return command;
}

int AnswerCommandLine(const CommandLine& command) {
  switch (command.request) {
    case CommandLine::Request::kRun:
    case CommandLine::Request::kVersion:
      // The banner names the program and its version.
      return kExitDone;
    case CommandLine::Request::kHelp:
      ConsoleWriteProgress(StatConfig::kUsageText);
      ConsoleWriteProgress(kOptionsText);
      return kExitDone;
    case CommandLine::Request::kBadOption:
      ConsoleWrite("Unknown option: " + std::string(command.bad_option) + "\r\n");
      ConsoleWrite(StatConfig::kUsageText);
      ConsoleWrite(kOptionsText);
      return kExitNothingRan;
  }
  // Reached only if request holds none of the enumerators.
  return kExitNothingRan;
}

}  // namespace zendra
