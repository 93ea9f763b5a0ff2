#include "util/installed_data.h"

#include <gtest/gtest.h>

#include <string>

namespace zendra {
namespace {

TEST(InstalledDataTest, DirectoryFollowsTheTreeTheProgramRunsFrom) {
  struct Case {
    const char* program;
    InstallLayout layout;
    const char* directory;
  };
  const InstallLayout usr_local{"/usr/local", "bin", "share"};
  const Case cases[] = {
      // Installed where it was built for, or into another prefix.
      {"/usr/local/bin/zendra", usr_local, "/usr/local/share/zendra/"},
      {"/usr/bin/zendra", usr_local, "/usr/share/zendra/"},
      {"/tmp/root/usr/bin/zendra", usr_local, "/tmp/root/usr/share/zendra/"},
      {"/bin/zendra", usr_local, "/share/zendra/"},
      // Not in a bin directory (the build tree), or unknown: the built-in prefix.
      {"/home/me/zendra/build/zendra", usr_local, "/usr/local/share/zendra/"},
      {"/home/me/robin/zendra", usr_local, "/usr/local/share/zendra/"},
      {"", usr_local, "/usr/local/share/zendra/"},
      // Other layouts: nested and slash-ended directories, a root prefix.
      {"/opt/z/lib/x86/bin/zendra", {"/usr", "lib/x86/bin/", "data/"}, "/opt/z/data/zendra/"},
      {"/sbin/zendra", {"/", "sbin", "share"}, "/share/zendra/"},
      // An absolute data directory stays where it was built for.
      {"/tmp/p/bin/zendra", {"/usr", "bin", "/var/lib/z"}, "/var/lib/z/zendra/"},
      {"/tmp/p/bin/zendra", {"/usr", "/usr/bin", "share"}, "/usr/share/zendra/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InstalledDataDirectoryFor(c.program, c.layout), c.directory)
        << c.program << " built for " << c.layout.prefix << " " << c.layout.bindir << " "
        << c.layout.datadir;
  }
}

// The program in the top directory of its build tree takes the build's
// language file and the source tree's templates; anywhere else, even below
// the build tree, its installed files.
TEST(InstalledDataTest, BuildTreeProgramTakesTheFilesOfItsTrees) {
  struct Case {
    const char* program;
    const char* build;
    const char* language;
    const char* templates;
  };
  const InstallLayout usr_local{"/usr/local", "bin", "share"};
  const Case cases[] = {
      {"/src/z/build/zendra", "/src/z/build", "/src/z/build/", "/src/z/templates/"},
      {"/src/z/build/zendra", "/src/z/build/", "/src/z/build/", "/src/z/templates/"},
      {"/src/z/build/sub/zendra", "/src/z/build", "/usr/local/share/zendra/",
       "/usr/local/share/zendra/"},
      {"/src/z/build2/zendra", "/src/z/build", "/usr/local/share/zendra/",
       "/usr/local/share/zendra/"},
      {"/usr/bin/zendra", "/src/z/build", "/usr/share/zendra/", "/usr/share/zendra/"},
      {"/src/z/build/zendra", "", "/usr/local/share/zendra/", "/usr/local/share/zendra/"},
      {"", "/src/z/build", "/usr/local/share/zendra/", "/usr/local/share/zendra/"},
  };
  for (const Case& c : cases) {
    const ProgramDataDirectories found =
        DataDirectoriesFor(c.program, usr_local, {c.build, "/src/z"});
    EXPECT_EQ(found.language, c.language) << c.program << " built in " << c.build;
    EXPECT_EQ(found.templates, c.templates) << c.program << " built in " << c.build;
  }
}

}  // namespace
}  // namespace zendra
