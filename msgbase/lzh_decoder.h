// The LZH compression of message texts in SMB bases (LHarc's scheme: a
// 4096-byte sliding dictionary with matches of 3 to 60 bytes, the literals
// and match lengths in one adaptive Huffman code, the upper six bits of a
// match position in a fixed code and the lower six as they are).
//
// A compressed text starts with its decoded size (32 bits, little-endian).
// Decoding is bounded: whatever the bytes, it reads none outside the input,
// writes none beyond the decoded size, which must not exceed the limit the
// caller gives, and ends after at most that many bytes of output.
#ifndef ZENDRA_MSGBASE_LZH_DECODER_H_
#define ZENDRA_MSGBASE_LZH_DECODER_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace zendra {

// Appends the text decoded from `input` to `out`. False, with `out` as it
// was, when the input is cut short or damaged, or its decoded size is above
// `max_size` or more than a stream of its size can give.
bool LzhDecode(std::string_view input, size_t max_size, std::string& out);

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_LZH_DECODER_H_
