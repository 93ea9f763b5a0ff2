// Zendra: echomail statistics reports for FidoNet systems.
//
// Usage: zendra [<ConfigFile>]. Always exits with code 0; problems are
// reported on the console.
#include <cstdint>
#include <memory>
#include <string_view>

#include "app/stat_app.h"
#include "util/console.h"
#include "util/heap_counter.h"
#include "util/text.h"

int main(int argc, char** argv) {
  int64_t heap_use = 0;
  zendra::MarkHeapUse(heap_use);
  zendra::ConsoleWrite("Zendra/OS2 v0.3.4a.\r\n");
  {
    auto app = std::make_unique<zendra::StatApp>();
    app->Init(argc > 1 ? std::string_view(argv[1]) : std::string_view());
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
