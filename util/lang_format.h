// Layout of the language file, little-endian:
//
//   signature  4 bytes  0x33 0x60 0xD0 0xF1
//   count      4 bytes  number of records, unsigned
//   records    count times: number (4 bytes, signed), length L (1 byte),
//              L bytes of text, no terminator
//
// Bytes behind the last record are ignored.
#ifndef ZENDRA_UTIL_LANG_FORMAT_H_
#define ZENDRA_UTIL_LANG_FORMAT_H_

#include <cstddef>

namespace zendra::lang_format {

inline constexpr unsigned char kSignature[4] = {0x33, 0x60, 0xD0, 0xF1};
inline constexpr size_t kHeaderSize = 8;
inline constexpr size_t kRecordFixedSize = 5;  // number and length byte

}  // namespace zendra::lang_format

#endif  // ZENDRA_UTIL_LANG_FORMAT_H_
