// Zendra: echomail statistics reports for FidoNet systems.
//
// Usage: zendra [<ConfigFile>] | --help | --version. Problems are reported
// on the console; the exit code is 0 but for an option the program does not
// know (1).
#include <cstdint>
#include <memory>
#include <string_view>

#include "app/command_line.h"
#include "app/stat_app.h"
#include "util/console.h"
#include "util/heap_counter.h"
#include "util/text.h"
#include "util/version.h"

int main(int argc, char** argv) {
  int64_t heap_use = 0;
  zendra::MarkHeapUse(heap_use);
  zendra::ConsoleWrite(zendra::kProgramName);
  zendra::ConsoleWrite(" v");
  zendra::ConsoleWrite(zendra::kProgramVersion);
  zendra::ConsoleWrite(".\r\n");
  const zendra::CommandLine command = zendra::ParseCommandLine(argc, argv);
  if (command.request != zendra::CommandLine::Request::kRun) {
    const int exit_code = zendra::AnswerCommandLine(command);
    zendra::ConsoleFlush();
    return exit_code;
  }
  {
    auto app = std::make_unique<zendra::StatApp>();
    app->Init(command.config_file);
    if (app->ready()) app->Run();
    app->Done();
  }
  zendra::HeapUseSince(heap_use);
  if (heap_use != 0) {
    zendra::ConsoleWrite("[Leak: " + zendra::IntText(heap_use) + " bytes]\r\n");
  }
  zendra::ConsoleFlush();
  return 0;
}
