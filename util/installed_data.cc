#include "util/installed_data.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

// Set by the build for this file only, from the install directories.
#ifndef ZENDRA_INSTALL_PREFIX
#define ZENDRA_INSTALL_PREFIX "/usr/local"
#endif
#ifndef ZENDRA_INSTALL_BINDIR
#define ZENDRA_INSTALL_BINDIR "bin"
#endif
#ifndef ZENDRA_INSTALL_DATADIR
#define ZENDRA_INSTALL_DATADIR "share"
#endif
// The build tree and source tree; empty when not known.
#ifndef ZENDRA_BUILD_TREE
#define ZENDRA_BUILD_TREE ""
#endif
#ifndef ZENDRA_SOURCE_TREE
#define ZENDRA_SOURCE_TREE ""
#endif

namespace zendra {
namespace {

constexpr std::string_view kPackageDirectory = "zendra/";

bool IsAbsolute(std::string_view path) { return !path.empty() && path[0] == '/'; }

// `a` and `b` joined by one "/".
std::string JoinPath(std::string_view a, std::string_view b) {
  while (!a.empty() && a.back() == '/') a.remove_suffix(1);
  while (!b.empty() && b.front() == '/') b.remove_prefix(1);
  std::string path(a);
  path += '/';
  path.append(b);
  return path;
}

// The path of the running program, resolved through every symbolic link;
// empty when the system does not tell.
std::string ProgramPath() {
  char buffer[4096];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return std::string();
  return std::string(buffer, static_cast<size_t>(length));
}

// `path` with every symbolic link resolved; itself when it does not exist.
std::string RealPath(std::string_view path) {
  if (path.empty()) return std::string();
  char buffer[PATH_MAX];
  const std::string name(path);
  return realpath(name.c_str(), buffer) != nullptr ? std::string(buffer) : name;
}

constexpr InstallLayout kLayout{ZENDRA_INSTALL_PREFIX, ZENDRA_INSTALL_BINDIR,
                                ZENDRA_INSTALL_DATADIR};

}  // namespace

std::string InstalledDataDirectoryFor(std::string_view program, const InstallLayout& layout) {
  std::string datadir = IsAbsolute(layout.datadir) ? std::string(layout.datadir)
                                                   : JoinPath(layout.prefix, layout.datadir);
  if (!IsAbsolute(layout.bindir) && !IsAbsolute(layout.datadir) && IsAbsolute(program)) {
    // <prefix>/<bindir>/<program>: the prefix of the tree the program runs from.
    std::string_view directory = program.substr(0, program.rfind('/'));
    std::string_view bindir = layout.bindir;
    while (!bindir.empty() && bindir.back() == '/') bindir.remove_suffix(1);
    const std::string suffix = "/" + std::string(bindir);
    if (!bindir.empty() && directory.ends_with(suffix)) {
      datadir = JoinPath(directory.substr(0, directory.size() - suffix.size()), layout.datadir);
    }
  }
  return JoinPath(datadir, kPackageDirectory);
}

std::string InstalledDataDirectory() {
  // Found anew on each call: a cached copy would outlive the run's heap
  // count and show as a leak.
  return InstalledDataDirectoryFor(ProgramPath(), kLayout);
}

ProgramDataDirectories DataDirectoriesFor(std::string_view program, const InstallLayout& layout,
                                          const BuildTrees& trees) {
  std::string_view build = trees.build;
  while (build.size() > 1 && build.back() == '/') build.remove_suffix(1);
  const size_t slash = program.rfind('/');
  if (!build.empty() && slash != std::string_view::npos &&
      program.substr(0, slash == 0 ? 1 : slash) == build) {
    return {JoinPath(build, ""), JoinPath(JoinPath(trees.source, "templates"), "")};
  }
  std::string installed = InstalledDataDirectoryFor(program, layout);
  return {installed, installed};
}

ProgramDataDirectories FindProgramData() {
  // The program's path is resolved through its links; so is the build
  // tree's, which may be named through one.
  const std::string build = RealPath(ZENDRA_BUILD_TREE);
  return DataDirectoriesFor(ProgramPath(), kLayout, {build, ZENDRA_SOURCE_TREE});
}

}  // namespace zendra
