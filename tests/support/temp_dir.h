// Test helpers for files: a scratch directory that is removed with its
// contents, and whole-file reading and writing with plain bytes.
//
// These helpers use the C++ library directly, not the program's file layer,
// so tests of that layer and end-to-end tests do not depend on the code they
// check.
#ifndef ZENDRA_TESTS_SUPPORT_TEMP_DIR_H_
#define ZENDRA_TESTS_SUPPORT_TEMP_DIR_H_

#include <string>
#include <string_view>

namespace zendra::test {

// A new empty directory under $TMPDIR (or /tmp), removed with everything in
// it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory, without a trailing slash; empty when it could not be
  // created.
  const std::string& path() const { return path_; }
  // The directory followed by "/" and `name`.
  std::string PathOf(std::string_view name) const;

 private:
  std::string path_;
};

// Writes `contents` to `path` byte for byte, creating missing parent
// directories and replacing an existing file. False on any failure.
bool WriteTestFile(const std::string& path, std::string_view contents);
// The bytes of the file; empty when it cannot be read.
std::string ReadTestFile(const std::string& path);
bool TestFileExists(const std::string& path);

}  // namespace zendra::test

#endif  // ZENDRA_TESTS_SUPPORT_TEMP_DIR_H_
