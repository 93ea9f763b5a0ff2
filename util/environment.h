// Environment variables.
#ifndef ZENDRA_UTIL_ENVIRONMENT_H_
#define ZENDRA_UTIL_ENVIRONMENT_H_

#include <string>
#include <string_view>

namespace zendra {

// The value of the variable whose name equals `name` without regard to
// case; empty when there is none.
std::string GetEnvironment(std::string_view name);

}  // namespace zendra

#endif  // ZENDRA_UTIL_ENVIRONMENT_H_
