/*
 * Makes a scratch directory with mkdtemp, removes it recursively in the destructor, and reads and
 * writes whole files in binary mode. A failed step shows as an empty path, a false result or an
 * empty string.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace zendra::test {

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
  pattern += "/zendra-test-XXXXXX";
  // mkdtemp fills in the X's inside the buffer, so `pattern` holds the real name only after the
  // call.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  // With an error_code a failed removal is not thrown out of the destructor.
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

std::string TempDir::PathOf(std::string_view name) const {
  std::string result = path_;
  result += '/';
  result += name;
  return result;
}

bool WriteTestFile(const std::string& path, std::string_view contents) {
  std::error_code error;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // Closing flushes the buffer, so a write error found only then still counts.
  out.close();
  return static_cast<bool>(out);
}

std::string ReadTestFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TestFileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace zendra::test
