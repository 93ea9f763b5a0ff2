// The program's name and version, as the start line, the report signature
// and the template variables @program and @version show them.
#ifndef ZENDRA_UTIL_VERSION_H_
#define ZENDRA_UTIL_VERSION_H_

#include <string_view>

namespace zendra {

inline constexpr std::string_view kProgramName = "Zendra/OS2";
inline constexpr std::string_view kProgramVersion = "0.3.4a";

}  // namespace zendra

#endif  // ZENDRA_UTIL_VERSION_H_
