// Captures what the program writes to the console (standard output) while a
// test runs, by pointing the standard output descriptor at a scratch file.
#ifndef ZENDRA_TESTS_SUPPORT_CONSOLE_CAPTURE_H_
#define ZENDRA_TESTS_SUPPORT_CONSOLE_CAPTURE_H_

#include <cstdio>
#include <string>

namespace zendra::test {

// Standard output goes to a scratch file from construction until Take or
// destruction. Captures do not nest.
class ConsoleCapture {
 public:
  ConsoleCapture();
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  // Ends the capture and returns the bytes written since it began; empty on
  // a second call.
  std::string Take();

 private:
  void Restore();
  int saved_fd_ = -1;
  std::FILE* file_ = nullptr;
};

}  // namespace zendra::test

#endif  // ZENDRA_TESTS_SUPPORT_CONSOLE_CAPTURE_H_
