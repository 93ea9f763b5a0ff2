// read_msg_files: the input floor of a *.MSG scan for bench/run. Lists each
// directory given and opens, reads and closes every *.MSG file in it, the
// least work any program reading those messages must do. It uses the system
// calls directly, without the program's file layer, so that the figure is
// the operating system's cost alone.
//
//   read_msg_files DIR...
//
// Prints the number of files and bytes read.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("Usage: read_msg_files DIR...\n", stderr);
    return 2;
  }
  static char buffer[1 << 16];
  unsigned long long files = 0;
  unsigned long long bytes = 0;
  for (int i = 1; i < argc; ++i) {
    DIR* dir = opendir(argv[i]);
    if (dir == nullptr) {
      std::fprintf(stderr, "read_msg_files: cannot list %s\n", argv[i]);
      return 1;
    }
    const std::string prefix = std::string(argv[i]) + "/";
    while (const dirent* entry = readdir(dir)) {
      size_t length = std::strlen(entry->d_name);
      if (length < 5 || strcasecmp(entry->d_name + length - 4, ".msg") != 0) continue;
      int fd = open((prefix + entry->d_name).c_str(), O_RDONLY);
      if (fd < 0) continue;
      ssize_t got;
      while ((got = read(fd, buffer, sizeof buffer)) > 0) bytes += static_cast<size_t>(got);
      close(fd);
      ++files;
    }
    closedir(dir);
  }
  std::printf("%llu files, %llu bytes\n", files, bytes);
  return 0;
}
