#include "stats/line_census.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "msgbase/text_lines.h"
#include "stats/text_facts.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZENDRA_BLOCK_CENSUS 1
#include <immintrin.h>
#endif

namespace zendra {

#if defined(ZENDRA_BLOCK_CENSUS)

namespace {

// A block is 64 bytes; the lines starting in its first kStep are counted,
// and the next block starts there. The rest is the room the quote mark
// search looks ahead (a mark counts among a line's first 11 characters).
constexpr size_t kBlock = 64;
constexpr size_t kStep = 54;

// Bit i of each mask stands for byte i of the block.
struct BlockMasks {
  uint64_t ends;      // NUL, LF, CR
  uint64_t cr_lfs;    // a CR that a LF follows
  uint64_t quotes;    // ">"
  uint64_t openings;  // ^A, "-", "@", "*": a line that opens with one, or
                      // with any byte and "*", needs a look
};

[[gnu::target("avx2")]] inline __m256i Equal(__m256i v, char c) {
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

[[gnu::target("avx2")]] inline uint64_t Bits(__m256i low, __m256i high) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

// The sorting looks each byte up by its two halves in two tables of 16
// bytes and keeps the bits both give: bit 7 a line end (NUL, LF, CR), bit 6
// a quote mark, bit 5 a LF, bits 0 to 2 an opening byte (^A; "*" and "-";
// "@", one bit for each first half). Bytes from 0x80 up have none.
constexpr char kEnd = '\x80';
constexpr char kQuote = 0x40;
constexpr char kLf = 0x20;
[[gnu::target("avx2")]] inline __m256i Classes(__m256i v) {
  const __m256i by_low_half = _mm256_setr_epi8(
      kEnd | 0x04, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, kEnd | kLf | 0x02, 0, 0, kEnd | 0x02, kQuote, 0,
      kEnd | 0x04, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, kEnd | kLf | 0x02, 0, 0, kEnd | 0x02, kQuote, 0);
  const __m256i by_high_half =
      _mm256_setr_epi8(kEnd | kLf | 0x01, 0, 0x02, kQuote, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                       kEnd | kLf | 0x01, 0, 0x02, kQuote, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i high_half = _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
  return _mm256_and_si256(_mm256_shuffle_epi8(by_low_half, v),
                          _mm256_shuffle_epi8(by_high_half, high_half));
}

// The mask of class bit 7 - kShift.
template <int kShift>
[[gnu::target("avx2")]] inline uint64_t BitsAt(__m256i classes_low, __m256i classes_high) {
  return Bits(_mm256_slli_epi16(classes_low, kShift), _mm256_slli_epi16(classes_high, kShift));
}

[[gnu::target("avx2")]] inline BlockMasks Sort(const char* p) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  const __m256i classes_low = Classes(low);
  const __m256i classes_high = Classes(high);
  BlockMasks m;
  m.ends = Bits(classes_low, classes_high);
  // Most blocks hold plain text and line ends alone: no quote mark, LF or
  // opening byte to sort out.
  const __m256i rare = _mm256_set1_epi8(kQuote | kLf | 0x07);
  if (_mm256_testz_si256(_mm256_or_si256(classes_low, classes_high), rare)) {
    m.cr_lfs = 0;
    m.quotes = 0;
    m.openings = 0;
    return m;
  }
  m.quotes = BitsAt<1>(classes_low, classes_high);
  // Fido text ends its lines with CR alone: LF is rare.
  const uint64_t lfs = BitsAt<2>(classes_low, classes_high);
  m.cr_lfs = lfs != 0 ? Bits(Equal(low, '\r'), Equal(high, '\r')) & lfs >> 1 : 0;
  const __m256i opening_bits = _mm256_set1_epi8(0x07);
  const __m256i carry_up = _mm256_set1_epi8(0x7F);
  m.openings = Bits(_mm256_add_epi8(_mm256_and_si256(classes_low, opening_bits), carry_up),
                    _mm256_add_epi8(_mm256_and_si256(classes_high, opening_bits), carry_up));
  return m;
}

// The bits of the positions from which a quote mark lies within 11 bytes
// with no line end before it: widths doubled from one (`marks`: a mark
// within the width; `open`: no line end within it).
inline uint64_t QuoteReach(uint64_t quotes, uint64_t ends) {
  const uint64_t marks1 = quotes;
  const uint64_t open1 = ~ends;
  const uint64_t marks2 = marks1 | (open1 & marks1 >> 1);
  const uint64_t open2 = open1 & open1 >> 1;
  const uint64_t marks3 = marks2 | (open2 & marks1 >> 2);
  const uint64_t marks4 = marks2 | (open2 & marks2 >> 2);
  const uint64_t open4 = open2 & open2 >> 2;
  const uint64_t marks8 = marks4 | (open4 & marks4 >> 4);
  const uint64_t open8 = open4 & open4 >> 4;
  return marks8 | (open8 & marks3 >> 8);
}

// The masks of a block shifted down by `n` bytes: the bytes above are
// none of those sorted out.
inline BlockMasks ShiftDown(const BlockMasks& m, unsigned n) {
  return {m.ends >> n, m.cr_lfs >> n, m.quotes >> n, m.openings >> n};
}

// Counts the lines of one piece of the text, [p, stop), a line starting at
// p: whole blocks first, then the rest (fewer than 64 bytes) as a block of
// its own, read where the piece is long enough as its last 64 bytes.
[[gnu::target("avx2")]] void CountPiece(const char* p, const char* const stop, TextFacts& facts) {
  const char* const first = p;
  uint64_t carry = 1;  // a line starts at the first byte of the block
  int32_t lines = 0;
  int32_t quoted = 0;
  // Counts the lines that start at the bytes of `counted` (the low bits)
  // of the block at p.
  auto take = [&](const BlockMasks& m, uint64_t counted, const char* block_end) {
    // A line ends at each line end, except that a CR followed by LF ends
    // the line at the LF; the next line starts behind it, unless that is
    // the end of the text.
    const uint64_t line_ends = m.ends & ~m.cr_lfs;
    const uint64_t starts = (line_ends << 1 | carry) & counted;
    carry = line_ends >> (kStep - 1) & 1;
    lines += __builtin_popcountll(starts);
    if (m.quotes != 0) quoted += __builtin_popcountll(starts & QuoteReach(m.quotes, m.ends));
    // Lines that open with one of those bytes, and " * Origin" lines.
    uint64_t opening = starts & (m.openings | m.openings >> 1);
    if (opening == 0) return;
    facts.lines += lines;
    lines = 0;
    do {
      const int k = __builtin_ctzll(opening);
      opening &= opening - 1;
      const char* const start = p + k;
      const uint64_t ends_after = m.ends >> k;
      const char* const end =
          ends_after != 0 ? start + __builtin_ctzll(ends_after) : FindTextLineEnd(block_end, stop);
      facts.TakeOpeningLine(
          std::string_view(start, std::min(static_cast<size_t>(end - start), kLineBufferSize - 1)));
    } while (opening != 0);
  };
  while (static_cast<size_t>(stop - p) >= kBlock) {
    take(Sort(p), (uint64_t{1} << kStep) - 1, p + kBlock);
    p += kStep;
  }
  const size_t left = static_cast<size_t>(stop - p);
  if (left > 0) {
    BlockMasks m;
    if (static_cast<size_t>(stop - first) >= kBlock) {
      m = ShiftDown(Sort(stop - kBlock), static_cast<unsigned>(kBlock - left));
    } else {
      char last[kBlock];
      std::memset(last, 'x', sizeof last);
      std::memcpy(last, p, left);
      m = Sort(last);
    }
    take(m, (uint64_t{1} << left) - 1, stop);
  }
  facts.lines += lines;
  facts.quoted += quoted;
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

}  // namespace

bool CanCountLinesByBlocks() {
  static const bool can = HasAvx2();
  return can;
}

void CountLinesByBlocks(const TextLines& text, TextFacts& facts) {
  // The pieces as TextLines::ForEach walks them: a CR that ends a piece
  // and an LF that opens the next are one line end.
  bool after_cr = false;
  for (size_t i = 0; i < TextLines::kMaxPieces; ++i) {
    const std::string_view piece = text.pieces()[i];
    if (piece.empty()) continue;
    const char* p = piece.data();
    const char* const stop = p + piece.size();
    if (after_cr && *p == '\n') ++p;
    after_cr = false;
    if (p == stop) continue;
    const std::span<const uint32_t> ends = text.known_line_ends(i);
    if (!ends.empty() && p == piece.data()) {
      // Lines whose ends the reader told: taken as they are.
      facts.TakeKnownLines(piece, ends, kLineBufferSize - 1);
    } else {
      const bool was_in_trail = facts.in_trail;
      CountPiece(p, stop, facts);
      // Behind an origin line, SEEN-BY lines are no text: the few lines
      // there are looked at once more.
      if (facts.in_trail) facts.UncountSeenByLines(was_in_trail ? p : facts.trail_start, stop);
    }
    after_cr = stop[-1] == '\r';
  }
}

#else

bool CanCountLinesByBlocks() { return false; }

void CountLinesByBlocks(const TextLines&, TextFacts&) {}

#endif

}  // namespace zendra
