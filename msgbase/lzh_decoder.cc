#include "msgbase/lzh_decoder.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "util/coding.h"

namespace zendra {

namespace {

constexpr size_t kDictionarySize = 4096;
constexpr size_t kLongestMatch = 60;
constexpr size_t kShortestMatch = 3;  // a match of 3 bytes is symbol 256
// Literal bytes, then one symbol per match length.
constexpr size_t kSymbols = 256 + kLongestMatch - kShortestMatch + 1;  // 314
// The Huffman tree's nodes: the leaves (one per symbol) and the inner
// nodes, the root last.
constexpr size_t kNodes = 2 * kSymbols - 1;  // 627
constexpr size_t kRoot = kNodes - 1;
// When the root's count reaches this, every count is halved.
constexpr uint16_t kMaxCount = 0x8000;
// Fewest bits a match costs: one for its symbol, nine for its position.
constexpr size_t kFewestMatchBits = 10;

// The code of the upper six bits of a match position: 1 code of 3 bits,
// 3 of 4, 8 of 5, 12 of 6, 24 of 7 and 16 of 8, given out in order.
// kPositionHigh[b] and kPositionBits[b] are the value and the code length of
// the code with which the byte b starts.
struct PositionCodes {
  std::array<uint8_t, 256> high{};
  std::array<uint8_t, 256> bits{};
};
constexpr PositionCodes kPositionCodes = [] {
  PositionCodes codes;
  constexpr int kCounts[] = {1, 3, 8, 12, 24, 16};  // of 3 to 8 bits
  size_t byte = 0;
  uint8_t value = 0;
  for (int length = 3; length <= 8; ++length) {
    for (int n = 0; n < kCounts[length - 3]; ++n, ++value) {
      for (size_t k = 0; k < (256u >> length); ++k, ++byte) {
        codes.high[byte] = value;
        codes.bits[byte] = static_cast<uint8_t>(length);
      }
    }
  }
  return codes;
}();

// The bits of the input, most significant first; none behind its end.
class BitReader {
 public:
  explicit BitReader(std::string_view bytes) : bytes_(bytes) {}
  unsigned Bit() {
    if (position_ >= bytes_.size() * 8) {
      overrun_ = true;
      return 0;
    }
    const unsigned byte = static_cast<unsigned char>(bytes_[position_ >> 3]);
    const unsigned bit = byte >> (7 - (position_ & 7)) & 1;
    ++position_;
    return bit;
  }
  unsigned Bits(int count) {
    unsigned value = 0;
    for (int i = 0; i < count; ++i) value = value << 1 | Bit();
    return value;
  }
  // Whether a bit beyond the input was asked for.
  bool overrun() const { return overrun_; }

 private:
  std::string_view bytes_;
  size_t position_ = 0;
  bool overrun_ = false;
};

// The adaptive Huffman code of the symbols. The nodes are kept in order of
// their counts (a node's count is the sum of its children's); a leaf's
// `child_` is its symbol + kNodes, an inner node's the first of its two
// children, which are neighbours. Encoder and decoder change the tree
// alike after every symbol, so it stays the encoder's whatever the input.
class AdaptiveCode {
 public:
  AdaptiveCode() {
    for (size_t i = 0; i < kSymbols; ++i) {
      count_[i] = 1;
      child_[i] = static_cast<uint16_t>(i + kNodes);
      parent_[i + kNodes] = static_cast<uint16_t>(i);
    }
    for (size_t i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
      count_[j] = static_cast<uint16_t>(count_[i] + count_[i + 1]);
      child_[j] = static_cast<uint16_t>(i);
      parent_[i] = parent_[i + 1] = static_cast<uint16_t>(j);
    }
    count_[kNodes] = 0xffff;  // stops the searches for a greater count
    parent_[kRoot] = 0;
  }

  // The next symbol, and the tree counted on.
  unsigned Decode(BitReader& bits) {
    unsigned node = child_[kRoot];
    // From the root down: the first child for a 0 bit, the second for a 1.
    for (size_t depth = 0; node < kNodes && depth < kNodes; ++depth) {
      node = child_[node + bits.Bit()];
    }
    const unsigned symbol = node >= kNodes ? node - static_cast<unsigned>(kNodes) : 0;
    Count(symbol);
    return symbol;
  }

 private:
  // Adds one to the counts from the symbol's leaf to the root, keeping the
  // nodes in order: a node whose count passes its right neighbours' changes
  // place with the last of them that it passes.
  void Count(unsigned symbol) {
    if (count_[kRoot] == kMaxCount) Rebuild();
    unsigned node = parent_[symbol + kNodes];
    do {
      const uint16_t count = ++count_[node];
      if (node < kRoot && count > count_[node + 1]) {
        unsigned last = node + 1;
        while (last < kRoot && count > count_[last + 1]) ++last;
        count_[node] = count_[last];
        count_[last] = count;
        const uint16_t moved = child_[node];
        parent_[moved] = static_cast<uint16_t>(last);
        if (moved < kNodes) parent_[moved + 1] = static_cast<uint16_t>(last);
        const uint16_t other = child_[last];
        child_[last] = moved;
        parent_[other] = static_cast<uint16_t>(node);
        if (other < kNodes) parent_[other + 1] = static_cast<uint16_t>(node);
        child_[node] = other;
        node = last;
      }
      node = parent_[node];
    } while (node != 0);
  }

  // Halves the leaves' counts and builds the inner nodes anew.
  void Rebuild() {
    size_t leaves = 0;
    for (size_t i = 0; i < kNodes; ++i) {
      if (child_[i] >= kNodes) {
        count_[leaves] = static_cast<uint16_t>((count_[i] + 1) / 2);
        child_[leaves] = child_[i];
        ++leaves;
      }
    }
    for (size_t i = 0, j = kSymbols; j < kNodes; i += 2, ++j) {
      const uint16_t count = static_cast<uint16_t>(count_[i] + count_[i + 1]);
      count_[j] = count;
      size_t at = j;
      while (at > 0 && count < count_[at - 1]) --at;
      std::memmove(&count_[at + 1], &count_[at], (j - at) * sizeof count_[0]);
      std::memmove(&child_[at + 1], &child_[at], (j - at) * sizeof child_[0]);
      count_[at] = count;
      child_[at] = static_cast<uint16_t>(i);
    }
    for (size_t i = 0; i < kNodes; ++i) {
      const uint16_t k = child_[i];
      parent_[k] = static_cast<uint16_t>(i);
      if (k < kNodes) parent_[k + 1] = static_cast<uint16_t>(i);
    }
  }

  std::array<uint16_t, kNodes + 1> count_{};
  std::array<uint16_t, kNodes + kSymbols> parent_{};
  std::array<uint16_t, kNodes + 1> child_{};
};

}  // namespace

bool LzhDecode(std::string_view input, size_t max_size, std::string& out) {
  if (input.size() < 4) return false;
  const uint32_t size = DecodeLE32(input.data());
  input.remove_prefix(4);
  if (size > max_size) return false;
  // Every byte out costs at least a bit, and a match of at most
  // kLongestMatch bytes at least kFewestMatchBits bits.
  const uint64_t most =
      (static_cast<uint64_t>(input.size()) * 8 / kFewestMatchBits + 1) * kLongestMatch;
  if (size > most) return false;
  if (size == 0) return true;

  const size_t start = out.size();
  out.resize(start + size);
  char* const text = out.data() + start;
  // The dictionary starts as blanks, its last kLongestMatch bytes zero.
  std::array<char, kDictionarySize> dictionary{};
  std::memset(dictionary.data(), ' ', kDictionarySize - kLongestMatch);
  size_t at = kDictionarySize - kLongestMatch;
  // The decoder's tables are some 4 KB: on the stack with the dictionary.
  AdaptiveCode code;
  BitReader bits(input);
  size_t count = 0;
  while (count < size) {
    const unsigned symbol = code.Decode(bits);
    if (symbol < 256) {
      text[count++] = static_cast<char>(symbol);
      dictionary[at] = static_cast<char>(symbol);
      at = (at + 1) % kDictionarySize;
    } else {
      const unsigned first = bits.Bits(8);
      unsigned position = kPositionCodes.high[first];
      // The byte holds the code and the first of the six lower bits; the
      // rest follow.
      const unsigned low =
          (first << (kPositionCodes.bits[first] - 2) | bits.Bits(kPositionCodes.bits[first] - 2)) &
          0x3f;
      position = position << 6 | low;
      size_t from = (at + kDictionarySize - position - 1) % kDictionarySize;
      const size_t length = symbol - 256 + kShortestMatch;
      for (size_t k = 0; k < length && count < size; ++k) {
        const char c = dictionary[from];
        from = (from + 1) % kDictionarySize;
        text[count++] = c;
        dictionary[at] = c;
        at = (at + 1) % kDictionarySize;
      }
    }
    if (bits.overrun()) {
      out.resize(start);
      return false;
    }
  }
  return true;
}

}  // namespace zendra
