// Little-endian integer coding for the binary file formats, byte by byte.
#ifndef ZENDRA_UTIL_CODING_H_
#define ZENDRA_UTIL_CODING_H_

#include <cstdint>

namespace zendra {

// Reads single bytes, so `p` needs no alignment: the bytes 0x34 0x12 give 0x1234 on any host.
inline uint16_t DecodeLE16(const void* p) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

// Each byte is widened before its shift; promoted to a signed int, a top byte of 0x80 or more
// would overflow when shifted by 24.
inline uint32_t DecodeLE32(const void* p) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

inline void EncodeLE16(void* p, uint16_t v) {
  unsigned char* b = static_cast<unsigned char*>(p);
  b[0] = static_cast<unsigned char>(v);
  b[1] = static_cast<unsigned char>(v >> 8);
}

// Each cast keeps the low eight bits, so 0x12345678 is stored as 78 56 34 12.
inline void EncodeLE32(void* p, uint32_t v) {
  unsigned char* b = static_cast<unsigned char*>(p);
  b[0] = static_cast<unsigned char>(v);
  b[1] = static_cast<unsigned char>(v >> 8);
  b[2] = static_cast<unsigned char>(v >> 16);
  b[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace zendra

#endif  // ZENDRA_UTIL_CODING_H_
