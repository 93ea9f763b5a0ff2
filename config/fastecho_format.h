// Layout of FastEcho's configuration file (FASTECHO.CFG), little-endian.
//
//   header       4644 bytes; the fields read:
//                  6     2 bytes  number of node records
//                  908   text     directory of the busy flag, zero-terminated
//                  4638  2 bytes  size of one node record
//                  4640  4 bytes  size of the extension data behind the header
//   extension    as long as the header says; skipped
//   nodes        count times size bytes; skipped
//   areas        190-byte records up to the end of the file; the fields read:
//                  0     52 bytes  echo tag, zero-terminated
//                  62    1 byte    storage; low 4 bits: 0 Hudson, 1 *.MSG,
//                                  2 Squish, 3 JAM, 8 pass-through; the high
//                                  4 bits are flags of FastEcho's own
//                  82    56 bytes  message base path, zero-terminated
//                  138   52 bytes  description, zero-terminated
//
// The number of area records is not stored: every full record up to the end
// of the file counts. While FastEcho or its utility works on the file, the
// busy flag "febusy.0" exists in the flag directory.
#ifndef ZENDRA_CONFIG_FASTECHO_FORMAT_H_
#define ZENDRA_CONFIG_FASTECHO_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zendra::fastecho_format {

inline constexpr size_t kHeaderSize = 4644;
inline constexpr size_t kNodeCountOffset = 6;
inline constexpr size_t kBusyDirOffset = 908;
inline constexpr size_t kNodeRecordSizeOffset = 4638;
inline constexpr size_t kExtensionSizeOffset = 4640;

inline constexpr size_t kAreaRecordSize = 190;
inline constexpr size_t kAreaTagOffset = 0;
inline constexpr size_t kAreaTagSize = 52;
inline constexpr size_t kAreaStorageOffset = 62;
inline constexpr size_t kAreaPathOffset = 82;
inline constexpr size_t kAreaPathSize = 56;
inline constexpr size_t kAreaDescriptionOffset = 138;
inline constexpr size_t kAreaDescriptionSize = 52;

// Low 4 bits of the storage byte.
inline constexpr uint8_t kStorageMask = 0x0F;
inline constexpr uint8_t kStorageHudson = 0;
inline constexpr uint8_t kStorageMsg = 1;
inline constexpr uint8_t kStorageSquish = 2;
inline constexpr uint8_t kStorageJam = 3;
inline constexpr uint8_t kStoragePassThrough = 8;

inline constexpr std::string_view kBusyFlagName = "febusy.0";

}  // namespace zendra::fastecho_format

#endif  // ZENDRA_CONFIG_FASTECHO_FORMAT_H_
