// Fuzzes the regular-expression compiler and matcher. The input is the
// pattern up to its first zero byte and the subject after it; the subject
// is matched in both modes, and a match in the exact-case mode must also be
// one in the case-insensitive mode.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "regexp/reg_exp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t zero = input.find('\0');
  std::string_view pattern = input.substr(0, zero);
  std::string_view subject =
      zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1);

  zendra::RegExp expression(pattern);
  const bool exact = expression.Match(true, subject);
  if (exact) {
    // The subject ends at its first zero byte and after 255 characters.
    const size_t end = std::min(subject.find('\0'), std::min<size_t>(subject.size(), 255));
    const int limit = static_cast<int>(end);
    if (expression.match_start() < 0 || expression.match_start() > expression.match_end() ||
        expression.match_end() > limit) {
      std::abort();
    }
  }
  const bool folded = expression.Match(false, subject);
  if (exact && !folded) std::abort();
  if (!expression.compiled() && (exact || folded)) std::abort();
  return 0;
}
