/*
 * Points descriptor 1 at an unnamed temporary file and later back again, so stdio output and
 * direct writes to the descriptor are both caught. Take and the destructor both end the capture
 * through Restore, which does nothing the second time.
 */
#include "tests/support/console_capture.h"

#include <unistd.h>

namespace zendra::test {

ConsoleCapture::ConsoleCapture() {
  std::fflush(stdout);
  file_ = std::tmpfile();
  if (file_ == nullptr) return;
  saved_fd_ = dup(STDOUT_FILENO);
  if (saved_fd_ < 0 || dup2(fileno(file_), STDOUT_FILENO) < 0) {
    if (saved_fd_ >= 0) close(saved_fd_);
    saved_fd_ = -1;
    std::fclose(file_);
    file_ = nullptr;
  }
}

ConsoleCapture::~ConsoleCapture() {
  Restore();
  if (file_ != nullptr) std::fclose(file_);
}

void ConsoleCapture::Restore() {
  if (saved_fd_ < 0) return;
  // Bytes still in the stdio buffer belong to the capture, so they must go out before the
  // descriptor is switched back.
  std::fflush(stdout);
  dup2(saved_fd_, STDOUT_FILENO);
  close(saved_fd_);
  saved_fd_ = -1;
}

std::string ConsoleCapture::Take() {
  Restore();
  std::string bytes;
  if (file_ == nullptr) return bytes;
  std::rewind(file_);
  char buffer[4096];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file_)) > 0) bytes.append(buffer, count);
  std::fclose(file_);
  file_ = nullptr;
  return bytes;
}

}  // namespace zendra::test
