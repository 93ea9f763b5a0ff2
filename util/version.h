// The program's name and version, as the start line, the report signature
// and the template variables @program and @version show them. The name
// says which system the program was built for; posted messages name the
// program without it (PID, tear line).
#ifndef ZENDRA_UTIL_VERSION_H_
#define ZENDRA_UTIL_VERSION_H_

#include <string_view>

namespace zendra {

#if defined(__linux__)
inline constexpr std::string_view kProgramName = "Zendra/Linux";
#elif defined(__FreeBSD__)
inline constexpr std::string_view kProgramName = "Zendra/FreeBSD";
#elif defined(__APPLE__)
inline constexpr std::string_view kProgramName = "Zendra/macOS";
#else
inline constexpr std::string_view kProgramName = "Zendra/Unix";
#endif
inline constexpr std::string_view kProgramVersion = "0.3.4a";

}  // namespace zendra

#endif  // ZENDRA_UTIL_VERSION_H_
