// Runs a program as a child process and captures what it writes, for the
// end-to-end tests that drive the real binary.
#ifndef ZENDRA_TESTS_SUPPORT_RUN_PROGRAM_H_
#define ZENDRA_TESTS_SUPPORT_RUN_PROGRAM_H_

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zendra::test {

struct ProgramRun {
  std::string program;                 // path of the executable
  std::vector<std::string> arguments;  // without the program name
  std::string directory;               // working directory; empty keeps the current one
  // Environment changes: a value sets the variable, nullopt removes it. The
  // program runs in the C locale (LC_ALL=C) unless they set LC_ALL, so
  // what it writes does not depend on the locale of whoever runs the tests.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  int timeout_seconds = 60;  // the child is killed after this time
  // Standard output is a pipe whose reading end is already closed, as for
  // `zendra | head` once head has ended; nothing of it is captured.
  bool stdout_reader_closed = false;
  // Called in the parent with the child's process id right after it
  // started (a test may signal it); the run then waits as usual.
  std::function<void(int pid)> on_start;
};

struct ProgramResult {
  bool started = false;  // false when the child could not be run at all
  bool timed_out = false;
  int exit_code = -1;  // -1 when the child did not exit normally
  int signal = 0;      // the signal that ended it, if any
  std::string out;     // standard output, as bytes
  std::string err;     // standard error, as bytes
};

// Runs the program with standard input from /dev/null and waits for it.
ProgramResult RunProgram(const ProgramRun& run);

// Whether standard error holds nothing but copies of whole lines of
// standard output, in their order, with LF line ends: the program's
// warning and error lines, copied in the C locale (a report written on
// standard output may stand between a line's "... " and its end). The
// sanitizers' own notes are passed over.
::testing::AssertionResult ErrCopiesConsoleLines(const ProgramResult& result);

// Runs the program with standard input, output and error on a new pseudo
// terminal (raw, so the bytes arrive as written) and waits for it. `out`
// receives everything written to the terminal; `err` stays empty.
ProgramResult RunProgramOnTerminal(const ProgramRun& run);

// The full name of the executable `name` found on $PATH (/usr/bin:/bin
// without one); empty when there is none.
std::string FindProgram(const std::string& name);

}  // namespace zendra::test

#endif  // ZENDRA_TESTS_SUPPORT_RUN_PROGRAM_H_
