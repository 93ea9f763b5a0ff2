// Where the files installed with the program live: the language file and
// the shipped templates, in <prefix>/share/zendra/.
//
// The prefix is the one the program was built for. A program that runs
// from the bin directory of another tree (installed with
// `cmake --install --prefix P`, or a package unpacked elsewhere) takes that
// tree's prefix instead, so its files move with it. The program run from
// the build tree it was built in takes the language file built there and
// the templates of its source tree.
#ifndef ZENDRA_UTIL_INSTALLED_DATA_H_
#define ZENDRA_UTIL_INSTALLED_DATA_H_

#include <string>
#include <string_view>

namespace zendra {

// The installed data directory of the running program, ending in "/".
std::string InstalledDataDirectory();

// The layout the program was built for: the prefix and, relative to it,
// the directories of programs and of data ("bin", "share"); either of the
// latter may be absolute.
struct InstallLayout {
  std::string_view prefix;
  std::string_view bindir;
  std::string_view datadir;
};

// The installed data directory, ending in "/", for a program whose own
// absolute path is `program` (empty when unknown).
std::string InstalledDataDirectoryFor(std::string_view program, const InstallLayout& layout);

// Where the running program's own files are, each directory ending in "/".
struct ProgramDataDirectories {
  std::string language;   // of the language file
  std::string templates;  // of the shipped templates
};

// The build tree the program was built in and its source tree, absolute.
struct BuildTrees {
  std::string_view build;
  std::string_view source;
};

// The directories of a program whose own absolute path is `program`: those
// of `trees` when the program lies in the build tree's top directory
// (`build` empty: never), else the installed data directory for both.
ProgramDataDirectories DataDirectoriesFor(std::string_view program, const InstallLayout& layout,
                                          const BuildTrees& trees);

// The directories of the running program.
ProgramDataDirectories FindProgramData();

}  // namespace zendra

#endif  // ZENDRA_UTIL_INSTALLED_DATA_H_
