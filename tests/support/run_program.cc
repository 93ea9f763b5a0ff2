/*
 * Starts a child program, gathers what it writes until its output ends or a monotonic deadline
 * passes, and reaps it. Both run functions build the child's words and environment before forking,
 * then read in the parent. One uses two pipes and keeps the streams apart; the other uses a pseudo
 * terminal, where they arrive mixed in one stream. A child that runs past the deadline is killed
 * before the wait. Two further helpers check captured error lines against the captured output and
 * look a program name up in the search path.
 */
#include "tests/support/run_program.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zendra::test {
namespace {

// Marks a closed descriptor with -1, which makes a second call do nothing and which poll skips as
// a negative descriptor.
void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The monotonic clock is used so that setting the system time during a run does not move a
// deadline.
int64_t MonotonicMillis() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// In the child: only async-signal-safe calls and exec; exits 127 on failure.
[[noreturn]] void ExecChild(const ProgramRun& run, char* const* argv, char* const* envp, int out_fd,
                            int err_fd) {
  int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) {
    // _exit skips the exit handlers and stdio flushing, which would run on state copied from the
    // parent and could write its buffered output a second time.
    _exit(127);
  }
  // The change comes before execve, so a relative program path is looked up from the new
  // directory.
  if (!run.directory.empty() && chdir(run.directory.c_str()) != 0) _exit(127);
  execve(run.program.c_str(), argv, envp);
  _exit(127);
}

// The parent's environment in the C locale, with the run's changes applied.
std::vector<std::string> ChildEnvironment(const ProgramRun& run) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("LC_ALL=")) entries.emplace_back(*entry);
  }
  entries.emplace_back("LC_ALL=C");
  for (const auto& [name, value] : run.environment) {
    // clang 14 cannot capture a structured binding by name.
    std::erase_if(entries, [&name = name](const std::string& entry) {
      // The character behind the name must be '=', so a change to PAT leaves PATH=/bin alone:
      // entry[3] is 'H'. The old entry goes in either case; without a value nothing takes its
      // place.
      return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
             entry[name.size()] == '=';
    });
    if (value.has_value()) entries.push_back(name + "=" + *value);
  }
  return entries;
}

// Reads `fd` into `out` until it ends (EOF or, for a terminal, EIO once the
// child has closed it) or the deadline passes; false on the deadline.
bool ReadUntilEnd(int fd, std::string& out, int64_t deadline) {
  for (;;) {
    int64_t left = deadline - MonotonicMillis();
    if (left <= 0) return false;
    pollfd poll_fd = {fd, POLLIN, 0};
    int ready = poll(&poll_fd, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return true;
    // A timeout or an interrupted poll goes back to the top, where the time left is worked out
    // afresh and ends the loop once it is used up.
    if (ready <= 0) continue;
    char buffer[65536];
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count > 0) {
      out.append(buffer, static_cast<size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      return true;
    }
  }
}

// Reaps the child and fills one of two fields: a child that exits with 3 gives exit_code 3 and
// leaves signal 0, one ended by SIGKILL gives that signal and leaves exit_code -1.
void WaitForChild(pid_t child, ProgramResult& result) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

// argv and the environment of a child, built before the fork so the child
// does not allocate. The pointers lead into the texts held here.
struct ChildArguments {
  explicit ChildArguments(const ProgramRun& run) : environment(ChildEnvironment(run)) {
    words.push_back(run.program);
    words.insert(words.end(), run.arguments.begin(), run.arguments.end());
    // The words are complete before pointers are taken: a later push_back could move the strings,
    // and with them short texts stored inside the string objects.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }
  // The pointers in a copy would lead into the texts of the object it was copied from.
  ChildArguments(const ChildArguments&) = delete;
  ChildArguments& operator=(const ChildArguments&) = delete;

  std::vector<std::string> words;
  std::vector<std::string> environment;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

}  // namespace

ProgramResult RunProgramOnTerminal(const ProgramRun& run) {
  ProgramResult result;
  const ChildArguments child_arguments(run);

  termios raw;
  cfmakeraw(&raw);
  int master = -1;
  // forkpty makes the terminal the child's streams 0 to 2, so no dup2 is needed here.
  pid_t child = forkpty(&master, nullptr, &raw, nullptr);
  if (child < 0) return result;
  if (child == 0) {
    if (!run.directory.empty() && chdir(run.directory.c_str()) != 0) _exit(127);
    execve(run.program.c_str(), child_arguments.argv.data(), child_arguments.envp.data());
    _exit(127);
  }
  result.started = true;
  const int64_t deadline = MonotonicMillis() + int64_t{run.timeout_seconds} * 1000;
  if (!ReadUntilEnd(master, result.out, deadline)) {
    result.timed_out = true;
    // Without the kill, the wait below would block for as long as the child runs.
    kill(child, SIGKILL);
  }
  close(master);
  WaitForChild(child, result);
  return result;
}

ProgramResult RunProgram(const ProgramRun& run) {
  ProgramResult result;
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return result;
  }

  // Closed before the fork, so the child never has a reader.
  if (run.stdout_reader_closed) CloseIfOpen(out_pipe[0]);

  const ChildArguments child_arguments(run);

  pid_t child = fork();
  if (child == 0) {
    ExecChild(run, child_arguments.argv.data(), child_arguments.envp.data(), out_pipe[1],
              err_pipe[1]);
  }
  // The parent must drop its writing ends: while one is open, the reading end does not report end
  // of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  // With stdout_reader_closed, fds[0] is already -1 and the loop reads standard error alone.
  int fds[2] = {out_pipe[0], err_pipe[0]};
  if (child < 0) {
    CloseIfOpen(fds[0]);
    CloseIfOpen(fds[1]);
    return result;
  }
  // Set once the fork has worked; a failed execve still counts as started and shows as exit code
  // 127.
  result.started = true;
  if (run.on_start) run.on_start(child);

  std::string* sinks[2] = {&result.out, &result.err};
  // Taken after on_start returns, so time spent in that call does not count against the timeout.
  const int64_t deadline = MonotonicMillis() + int64_t{run.timeout_seconds} * 1000;
  // Both pipes are polled together, because a child blocked on one full pipe would stall if the
  // parent waited on the other.
  while (fds[0] >= 0 || fds[1] >= 0) {
    int64_t left = deadline - MonotonicMillis();
    if (left <= 0) {
      result.timed_out = true;
      kill(child, SIGKILL);
      break;
    }
    pollfd polls[2];
    for (int i = 0; i < 2; ++i) polls[i] = {fds[i], POLLIN, 0};
    int ready = poll(polls, 2, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // After an interrupted poll revents is still 0 and nothing is read. A hang-up can come with
      // bytes left in the pipe, so the descriptor stays open until read returns 0.
      if (fds[i] < 0 || (polls[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[65536];
      ssize_t count = read(fds[i], buffer, sizeof buffer);
      if (count > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        CloseIfOpen(fds[i]);
      }
    }
  }
  CloseIfOpen(fds[0]);
  CloseIfOpen(fds[1]);

  WaitForChild(child, result);
  return result;
}

namespace {

bool IsSanitizerLine(const std::string& line) {
  if (!line.starts_with("==")) return false;
  // For "==1234==ERROR" the scan stops at i = 6, where the second "==" stands; "====" leaves i at
  // 2 and fails for want of digits.
  size_t i = 2;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  return i > 2 && line.compare(i, 2, "==") == 0;
}

}  // namespace

::testing::AssertionResult ErrCopiesConsoleLines(const ProgramResult& result) {
  std::vector<std::string> out_lines;
  std::string line;
  for (char c : result.out) {
    // Dropped so that a line ending in CR LF here compares equal to its copy ending in LF.
    if (c == '\r') continue;
    if (c == '\n') {
      out_lines.push_back(std::move(line));
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) out_lines.push_back(std::move(line));
  // This index moves forward and is not reset, which makes the order count: with output lines A, B
  // the error lines B, A fail, as A is sought behind B.
  size_t next = 0;
  size_t start = 0;
  while (start < result.err.size()) {
    const size_t end = result.err.find('\n', start);
    if (end == std::string::npos) {
      return ::testing::AssertionFailure() << "standard error ends without a line end:\n"
                                           << result.err;
    }
    const std::string err_line = result.err.substr(start, end - start);
    // A note of the sanitizers' runtime ("==1234==..."), such as the leak
    // check's when a thread ends under it, is none of the program's lines;
    // what the sanitizers find fails the run by its exit status.
    if (IsSanitizerLine(err_line)) {
      start = end + 1;
      continue;
    }
    // A report written on standard output may stand between a line's
    // "... " and the rest of it.
    const size_t cut = err_line.rfind("... ");
    // The head keeps the "... ": "Packing... done" gives "Packing... " and "done". The tail is
    // looked for anywhere in the output, since a report may have pushed it to a later line.
    const std::string head = cut == std::string::npos ? err_line : err_line.substr(0, cut + 4);
    const std::string tail = cut == std::string::npos ? "" : err_line.substr(cut + 4);
    auto matches = [&](const std::string& out_line) {
      return out_line == err_line ||
             (out_line.starts_with(head) && result.out.find(tail) != std::string::npos);
    };
    while (next < out_lines.size() && !matches(out_lines[next])) ++next;
    if (next == out_lines.size()) {
      return ::testing::AssertionFailure() << "not a console line of standard output: \""
                                           << err_line << "\"\nstandard output:\n"
                                           << result.out;
    }
    ++next;
    start = end + 1;
  }
  return ::testing::AssertionSuccess();
}

std::string FindProgram(const std::string& name) {
  const char* path = getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The first executable hit wins. The last entry has no colon behind it, so the size stands in
  // for one: for "/a:/b" start goes 0, 3, 6, and 6 ends the loop.
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    std::string candidate = dirs.substr(start, colon - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  return std::string();
}

}  // namespace zendra::test
