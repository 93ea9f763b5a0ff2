/*
 * Scans the process environment in its own order and returns the first entry whose name matches
 * once both are upper-cased; a variable set to nothing looks like a missing one.
 */
#include "util/environment.h"

#include "util/text.h"

extern char** environ;

namespace zendra {

std::string GetEnvironment(std::string_view name) {
  const std::string wanted = UpperCase(name);
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    if (UpperCase(text.substr(0, equals)) == wanted) return std::string(text.substr(equals + 1));
  }
  return std::string();
}

}  // namespace zendra
