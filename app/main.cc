// Zendra: echomail statistics reports for FidoNet systems.
//
// Usage: zendra [<ConfigFile>] | --help | -h | --version. Problems are
// reported on the console, also on standard error (and in the log file when
// the configuration names one);
// the exit status tells what became of the run (util/run_status.h), and an
// option the program does not know ends it with 1.
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>

#include "app/command_line.h"
#include "app/stat_app.h"
#include "util/console.h"
#include "util/console_log.h"
#include "util/heap_counter.h"
#include "util/run_status.h"
#include "util/text.h"
#include "util/version.h"

int main(int argc, char** argv) {
  zendra::PrepareConsole();
  int64_t heap_use = 0;
  zendra::MarkHeapUse(heap_use);
  zendra::StartConsoleLog();
  zendra::ConsoleWriteProgress(zendra::kProgramName);
  zendra::ConsoleWriteProgress(" v");
  zendra::ConsoleWriteProgress(zendra::kProgramVersion);
  zendra::ConsoleWriteProgress(".\r\n");
  const zendra::CommandLine command = zendra::ParseCommandLine(argc, argv);
  if (command.request != zendra::CommandLine::Request::kRun) {
    zendra::StopKeepingConsoleLines();
    const int exit_code = zendra::AnswerCommandLine(command);
    zendra::ConsoleEnd();
    return exit_code;
  }
  int exit_code = zendra::kExitDone;
  try {
    auto app = std::make_unique<zendra::StatApp>(command.config_file);
    if (app->ready()) app->Run();
    app->Finish();
    exit_code = app->status().ExitCode();
  } catch (const std::bad_alloc&) {
    // The application is gone without writing the data file, and a report
    // being written was dropped: the files stay as they were.
    zendra::ConsoleWrite("\r\nOut of memory! The run ends here; the report files and the data file stay as they were.\r\n");
    zendra::StopKeepingConsoleLines();
    exit_code = zendra::kExitFailed;
  }
  zendra::HeapUseSince(heap_use);
  if (heap_use != 0) {
    zendra::ConsoleWrite("[Leak: " + zendra::IntText(heap_use) + " bytes]\r\n");
  }
  zendra::ConsoleEnd();
  zendra::CloseConsoleLog(exit_code);
  return exit_code;
}
