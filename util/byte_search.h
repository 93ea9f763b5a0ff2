// The byte searches of the readers and the scan, the narrow loops that look
// at every byte of the texts: each one in a fast version, used where the
// processor has SSE2 (every x86-64), and a plain version, byte by byte,
// which is always compiled and which the fast one must agree with
// (tests/util/byte_search_test.cc compares them). A build without SSE2
// (.ci/test builds one) takes the word-at-a-time paths, eight bytes at a
// time, where a search has one.
//
// All of them are inline: the scan calls some of them once per line.
// The block-wise line count of the scan, which picks its processor at run
// time, is stats/line_census.cc.
#ifndef ZENDRA_UTIL_BYTE_SEARCH_H_
#define ZENDRA_UTIL_BYTE_SEARCH_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZENDRA_BYTE_SEARCH_SSE2 1
#endif

namespace zendra {

namespace byte_search_internal {

// Whether one of the bytes of `word` is `c`.
template <typename Word>
inline bool HasByte(Word word, char c) {
  constexpr Word kOnes = static_cast<Word>(~Word{0}) / 0xFF;
  constexpr Word kHighBits = kOnes * 0x80;
  word ^= kOnes * static_cast<unsigned char>(c);
  return ((word - kOnes) & ~word & kHighBits) != 0;
}

// Whether `c` is among the `n` bytes from `p`, read as two words that
// overlap (a word's size <= n <= twice that).
template <typename Word>
inline bool HasByteInWords(const char* p, size_t n, char c) {
  Word first;
  Word last;
  std::memcpy(&first, p, sizeof first);
  std::memcpy(&last, p + n - sizeof last, sizeof last);
  return HasByte(first, c) || HasByte(last, c);
}

}  // namespace byte_search_internal

// A text line ends at NUL, LF or CR.
inline bool IsTextLineEnd(char c) {
  // Most bytes are above CR, so one comparison settles them.
  const unsigned char u = static_cast<unsigned char>(c);
  return u <= '\r' && (u == '\0' || u == '\n' || u == '\r');
}

// The first line end (NUL, LF, CR) from `p` on, or `end`.
inline const char* FindTextLineEndPlain(const char* p, const char* end) {
  while (p < end && !IsTextLineEnd(*p)) ++p;
  return p;
}

// The same. With SSE2, sixteen bytes at a time are looked at for any byte up
// to CR: the line ends are such bytes, and text holds few others (a tab,
// the ^A of a kludge line), which are passed over one by one. Then eight
// bytes at a time are tested for any byte below 14, and only such words are
// looked at byte by byte.
inline const char* FindTextLineEnd(const char* p, const char* end) {
#if defined(ZENDRA_BYTE_SEARCH_SSE2)
  const __m128i cr = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, cr), v)));
    while (mask != 0) {
      const int k = __builtin_ctz(mask);
      // The bits of NUL, LF and CR among the bytes up to CR.
      constexpr unsigned kEnds = 1u << '\0' | 1u << '\n' | 1u << '\r';
      if ((kEnds >> static_cast<unsigned char>(p[k]) & 1) != 0) return p + k;
      mask &= mask - 1;
    }
    p += 16;
  }
#endif
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (((word - kOnes * 14) & ~word & kHighBits) != 0) {
      for (int k = 0; k < 8; ++k) {
        if (IsTextLineEnd(p[k])) return p + k;
      }
    }
    p += 8;
  }
  return FindTextLineEndPlain(p, end);
}

// The first 0x01 or zero byte from `p` on, or `end`.
inline const char* FindControlMarkPlain(const char* p, const char* end) {
  while (p < end && *p != '\x01' && *p != '\0') ++p;
  return p;
}

// The same, with SSE2 sixteen bytes at a time.
inline const char* FindControlMark(const char* p, const char* end) {
#if defined(ZENDRA_BYTE_SEARCH_SSE2)
  const __m128i one = _mm_set1_epi8('\x01');
  const __m128i nul = _mm_setzero_si128();
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, one), _mm_cmpeq_epi8(v, nul)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  return FindControlMarkPlain(p, end);
}

// How many of the `n` bytes at `data` come before the first zero byte (`n`
// when none is zero); `line_end` is set when an LF or a CR lies among them,
// and left as it is otherwise.
inline size_t CutAtZeroPlain(const char* data, size_t n, bool& line_end) {
  for (size_t k = 0; k < n; ++k) {
    if (data[k] == '\0') return k;
    if (data[k] == '\n' || data[k] == '\r') line_end = true;
  }
  return n;
}

// The same for bytes in a read window: with SSE2 32 bytes at a time are
// looked at, the first 32 whatever `n` (the texts are mostly shorter), so
// the bytes up to `data` + 32, or up to `n` rounded up to 32, are read.
inline size_t CutAtZero(const char* data, size_t n, bool& line_end) {
#if defined(ZENDRA_BYTE_SEARCH_SSE2)
  const __m128i cr = _mm_set1_epi8('\r');
  // The bytes up to CR among the 32 at `at` that are the text's.
  auto low_bytes = [&](size_t at) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 16));
    const uint32_t bits =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(low, cr), low))) |
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(high, cr), high)))
            << 16;
    return bits & static_cast<uint32_t>((uint64_t{1} << std::min<size_t>(n - at, 32)) - 1);
  };
  size_t at = 0;
  uint32_t mask = low_bytes(0);
  for (;;) {
    for (; mask != 0; mask &= mask - 1) {
      const size_t k = at + static_cast<size_t>(__builtin_ctz(mask));
      if (data[k] == '\0') return k;
      if (data[k] == '\n' || data[k] == '\r') line_end = true;
    }
    at += 32;
    if (at >= n) break;
    mask = low_bytes(at);
  }
  return n;
#else
  const char* const stop = data + n;
  const char* end = FindTextLineEnd(data, stop);
  if (end < stop && *end != '\0') {
    line_end = true;
    const void* zero = std::memchr(end, '\0', static_cast<size_t>(stop - end));
    end = zero != nullptr ? static_cast<const char*>(zero) : stop;
  }
  return static_cast<size_t>(end - data);
#endif
}

// Copies the `count` bytes at `from` to `to`: the first 32 whatever
// `count`, the rest sixteen at a time, so up to 31 bytes more are read
// behind them and written behind them (the same bytes as CopyInChunks).
inline void CopyInChunksPlain(char* to, const char* from, size_t count) {
  std::memcpy(to, from, 32);
  for (size_t done = 32; done < count; done += 16) std::memcpy(to + done, from + done, 16);
}

// The same, with SSE2 registers (most copies are short: the first 32 bytes
// need no loop).
inline void CopyInChunks(char* to, const char* from, size_t count) {
#if defined(ZENDRA_BYTE_SEARCH_SSE2)
  auto copy16 = [&](size_t at) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
  };
  copy16(0);
  copy16(16);
  for (size_t done = 32; done < count; done += 16) copy16(done);
#else
  CopyInChunksPlain(to, from, count);
#endif
}

// Whether `text` holds the byte `a` or the byte `b`.
inline bool HasEitherBytePlain(std::string_view text, char a, char b) {
  for (const char c : text) {
    if (c == a || c == b) return true;
  }
  return false;
}

// The same: with SSE2 16 bytes at a time, the last 16 read where they end
// (overlapping the ones before); else, and for a text shorter than 16
// bytes, eight bytes at a time.
inline bool HasEitherByte(std::string_view text, char a, char b) {
  const char* p = text.data();
  size_t left = text.size();
#if defined(ZENDRA_BYTE_SEARCH_SSE2)
  if (left >= 16) {
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    auto any_at = [&](const char* at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb))) != 0;
    };
    for (; left > 16; p += 16, left -= 16) {
      if (any_at(p)) return true;
    }
    return any_at(p + left - 16);
  }
#endif
  for (; left >= 8; p += 8, left -= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (byte_search_internal::HasByte(word, a) || byte_search_internal::HasByte(word, b)) {
      return true;
    }
  }
  return HasEitherBytePlain(std::string_view(p, left), a, b);
}

// Whether the byte `c` is among the first `kHead` bytes of `text` (all of
// them when it is shorter).
template <size_t kHead>
inline bool HasByteInHeadPlain(std::string_view text, char c) {
  return text.substr(0, kHead).find(c) != std::string_view::npos;
}

// The same: with SSE2 the first 16 bytes of a text that has them are
// compared at once; a shorter text's head is read as two words that
// overlap, without a loop.
template <size_t kHead>
inline bool HasByteInHead(std::string_view text, char c) {
  static_assert(kHead <= 16, "the head is read as at most 16 bytes");
#if defined(ZENDRA_BYTE_SEARCH_SSE2)
  if (text.size() >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data()));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
    return (mask & ((1 << kHead) - 1)) != 0;
  }
#endif
  const char* const p = text.data();
  const size_t head = std::min(text.size(), kHead);
  if (head >= 8) return byte_search_internal::HasByteInWords<uint64_t>(p, head, c);
  if (head >= 4) return byte_search_internal::HasByteInWords<uint32_t>(p, head, c);
  return (head > 0 && p[0] == c) || (head > 1 && p[1] == c) || (head > 2 && p[2] == c);
}

namespace byte_search_internal {

// The copy of CopyFidoText from `p` on, writing at `out`, where the copy
// began at `to`; returns the end of what it wrote.
inline char* CopyFidoTextRest(char* to, char* out, const char* p, const char* end) {
  while (p < end) {
    const char c = *p++;
    if (c == '\n') {
      if (out == to || out[-1] != '\r') *out++ = c;
    } else if (c == '\x01') {
      if (p < end && !IsTextLineEnd(*p)) ++p;
    } else {
      *out++ = c;
    }
  }
  return out;
}

}  // namespace byte_search_internal

// Copies the `n` bytes at `from` to `to` as a FidoNet text, out of one
// stored with CR LF line ends and colour codes (Synchronet's): an LF right
// behind a CR that was written is left out, and so is each 0x01 with the
// byte behind it, unless that byte ends a line (then the 0x01 alone).
// Returns the number of bytes written, at most `n`.
inline size_t CopyFidoTextPlain(char* to, const char* from, size_t n) {
  return static_cast<size_t>(byte_search_internal::CopyFidoTextRest(to, to, from, from + n) - to);
}

// The same; with SSE2 sixteen bytes at a time are copied up to the next LF
// or 0x01, so `to` must have room for n + 15 bytes (those behind the count
// may be overwritten).
inline size_t CopyFidoText(char* to, const char* from, size_t n) {
  char* out = to;
  const char* p = from;
  const char* const end = from + n;
#if defined(ZENDRA_BYTE_SEARCH_SSE2)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i one = _mm_set1_epi8('\x01');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, one)));
    if (mask == 0) {
      out += 16;
      p += 16;
      continue;
    }
    const int k = __builtin_ctz(static_cast<unsigned>(mask));
    out += k;
    p += k;
    if (*p++ == '\n') {
      if (out == to || out[-1] != '\r') *out++ = '\n';
    } else if (p < end && !IsTextLineEnd(*p)) {
      ++p;
    }
  }
#endif
  return static_cast<size_t>(byte_search_internal::CopyFidoTextRest(to, out, p, end) - to);
}

}  // namespace zendra

#endif  // ZENDRA_UTIL_BYTE_SEARCH_H_
