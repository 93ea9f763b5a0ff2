// The fast byte searches give what their plain versions give: on tables of
// the inputs where a word or a register boundary matters, with known
// answers, and on random texts of every length up to 100 at every offset
// from a 64-byte boundary, from texts without the bytes searched for to
// texts full of them.
#include "util/byte_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace zendra {
namespace {

constexpr size_t kMaxLength = 100;
constexpr size_t kOffsets = 64;
// Room behind the longest text at the last offset for the searches that
// read (or copy) whole blocks of 32 bytes behind a text.
constexpr size_t kSlack = 64;

// The bytes the searches look for, and the bytes next to them in value.
constexpr unsigned char kSpecial[] = {0x00, 0x01, 0x02, '\t', '\n', 0x0B, 0x0C, '\r', 0x0E, '>',
                                      '?',  '=',  0x7F, 0x80, 0x81, 0x8D, 0x8E, 0xE0, 0xFF};

bool IsSpecial(unsigned char c) {
  for (const unsigned char s : kSpecial) {
    if (c == s) return true;
  }
  return false;
}

// Calls check(text) for random texts of every length up to kMaxLength at
// every offset from the start of a buffer aligned to 64 bytes, each text
// followed by random bytes. One special byte in `1 << shift` bytes, for
// each of a few shifts (none at all for the first).
template <typename Check>
void ForEachRandomText(Check check) {
  std::mt19937 random(31);
  alignas(64) static char buffer[kOffsets + kMaxLength + kSlack];
  for (const int shift : {-1, 7, 4, 2, 0}) {
    auto next_byte = [&]() {
      if (shift >= 0 && (random() & ((1u << shift) - 1)) == 0) {
        return static_cast<char>(kSpecial[random() % sizeof kSpecial]);
      }
      unsigned char c;
      do {
        c = static_cast<unsigned char>(random());
      } while (IsSpecial(c));
      return static_cast<char>(c);
    };
    for (size_t offset = 0; offset < kOffsets; ++offset) {
      for (size_t length = 0; length <= kMaxLength; ++length) {
        for (char& c : buffer) c = next_byte();
        check(std::string_view(buffer + offset, length));
        if (testing::Test::HasFailure()) return;
      }
    }
  }
}

std::string Shown(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) {
      shown += c;
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += kHex[u >> 4];
      shown += kHex[u & 15];
    }
  }
  return shown;
}

// A text of `n` letters with the bytes `inserted` at `at`.
std::string With(size_t n, size_t at, std::string_view inserted) {
  std::string text(n, 'x');
  return text.insert(at, inserted);
}

TEST(ByteSearchTest, FindTextLineEnd) {
  struct Case {
    std::string text;
    size_t end;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"abc", 3},
      {"abc\r", 3},
      {std::string("\0x", 2), 0},
      // Bytes up to CR that end no line, and CR's neighbours.
      {"\t\x01\x0B\x0C\x0E\x0F\x02 abcdefghijklmnopqrstuvwxyz\n", 34},
      // High bytes, which the word test must not take for small ones.
      {"\x80\x8D\xFF\xE0\x8E\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\r", 17},
      // A line end at each place around the word and register boundaries.
      {With(7, 7, "\n"), 7},
      {With(8, 8, "\r"), 8},
      {With(15, 15, std::string(1, '\0')), 15},
      {With(16, 16, "\n"), 16},
      {With(17, 17, "\r"), 17},
      {With(31, 31, "\n"), 31},
      {With(32, 32, "\r"), 32},
      // Passed-over bytes up to CR in the register that holds the end.
      {With(20, 3, "\t\x01\t") + "\r", 23},
  };
  for (const Case& c : cases) {
    const char* p = c.text.data();
    const char* end = p + c.text.size();
    EXPECT_EQ(FindTextLineEndPlain(p, end) - p, static_cast<ptrdiff_t>(c.end)) << Shown(c.text);
    EXPECT_EQ(FindTextLineEnd(p, end) - p, static_cast<ptrdiff_t>(c.end)) << Shown(c.text);
  }
  ForEachRandomText([](std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    ASSERT_EQ(FindTextLineEnd(p, end), FindTextLineEndPlain(p, end)) << Shown(text);
  });
}

TEST(ByteSearchTest, FindControlMark) {
  struct Case {
    std::string text;
    size_t mark;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"\x01MSGID: 1:2/3 abcd", 0},
      {"MSGID: 1:2/3 abcd", 17},
      // Bytes that share bits with 0x01: found only by an exact compare.
      {"\x81\x02\x03\x11\x21\x41\x80\xFF\r\n\t abcdef\x01", 18},
      {With(16, 16, std::string(1, '\0')), 16},
      {With(15, 15, "\x01"), 15},
      {With(40, 33, "\x01"), 33},
  };
  for (const Case& c : cases) {
    const char* p = c.text.data();
    const char* end = p + c.text.size();
    EXPECT_EQ(FindControlMarkPlain(p, end) - p, static_cast<ptrdiff_t>(c.mark)) << Shown(c.text);
    EXPECT_EQ(FindControlMark(p, end) - p, static_cast<ptrdiff_t>(c.mark)) << Shown(c.text);
  }
  ForEachRandomText([](std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    ASSERT_EQ(FindControlMark(p, end), FindControlMarkPlain(p, end)) << Shown(text);
  });
}

TEST(ByteSearchTest, CutAtZero) {
  struct Case {
    std::string text;
    size_t cut;
    bool line_end;
  };
  const std::vector<Case> cases = {
      {"", 0, false},
      {"abc", 3, false},
      {"a\rb", 3, true},
      {"a\nb", 3, true},
      // Only the line ends before the zero byte count.
      {std::string("ab\0\r", 4), 2, false},
      {std::string("a\rb\0\n", 5), 3, true},
      {"\t\x01\x0B\x0C\x0E", 5, false},
      // Across the first block of 32 bytes.
      {With(31, 31, "\r"), 32, true},
      {With(40, 32, std::string(1, '\0')), 32, false},
      {With(70, 33, "\n") + std::string(1, '\0'), 71, true},
  };
  for (const Case& c : cases) {
    // Room for the blocks read behind the text.
    std::string room = c.text + std::string(64, '\0');
    for (const bool fast : {false, true}) {
      bool line_end = false;
      const size_t cut = fast ? CutAtZero(room.data(), c.text.size(), line_end)
                              : CutAtZeroPlain(room.data(), c.text.size(), line_end);
      EXPECT_EQ(cut, c.cut) << Shown(c.text) << (fast ? " fast" : " plain");
      EXPECT_EQ(line_end, c.line_end) << Shown(c.text) << (fast ? " fast" : " plain");
    }
  }
  ForEachRandomText([](std::string_view text) {
    for (const bool before : {false, true}) {
      bool fast_line_end = before;
      bool plain_line_end = before;
      ASSERT_EQ(CutAtZero(text.data(), text.size(), fast_line_end),
                CutAtZeroPlain(text.data(), text.size(), plain_line_end))
          << Shown(text);
      ASSERT_EQ(fast_line_end, plain_line_end) << Shown(text);
    }
  });
}

// Both copies write the same bytes, those behind the count among them.
TEST(ByteSearchTest, CopyInChunks) {
  ForEachRandomText([](std::string_view text) {
    char fast[kMaxLength + kSlack];
    char plain[kMaxLength + kSlack];
    std::memset(fast, '#', sizeof fast);
    std::memset(plain, '#', sizeof plain);
    CopyInChunks(fast, text.data(), text.size());
    CopyInChunksPlain(plain, text.data(), text.size());
    ASSERT_EQ(std::string_view(plain, text.size()), text);
    ASSERT_EQ(std::string_view(fast, sizeof fast), std::string_view(plain, sizeof plain))
        << text.size() << " bytes";
  });
}

TEST(ByteSearchTest, CopyFidoText) {
  struct Case {
    std::string text;
    std::string copied;
  };
  const Case cases[] = {
      {"", ""},
      {"one\r\ntwo\r\n", "one\rtwo\r"},
      {"\nlone\nfeeds\n\n", "\nlone\nfeeds\n\n"},
      {"\x01"
       "Bred\x01"
       "1one\r\n",
       "redone\r"},
      {"code at the end\x01", "code at the end"},
      {"code before a line end\x01\r\nnext", "code before a line end\rnext"},
      {"\r\x01\n", "\r"},
      {With(40, 17,
            "\r\n\x01"
            "A"),
       With(40, 17, "\r")},
      {With(40, 15, "\r\n"), With(40, 15, "\r")},
      {With(40, 16,
            "\x01\x01"
            "xy"),
       With(40, 16, "xy")},
  };
  for (const Case& c : cases) {
    char out[128];
    EXPECT_EQ(std::string_view(out, CopyFidoText(out, c.text.data(), c.text.size())), c.copied)
        << Shown(c.text);
    EXPECT_EQ(std::string_view(out, CopyFidoTextPlain(out, c.text.data(), c.text.size())), c.copied)
        << Shown(c.text);
  }
  ForEachRandomText([](std::string_view text) {
    char fast[kMaxLength + kSlack];
    char plain[kMaxLength + kSlack];
    const size_t n = CopyFidoText(fast, text.data(), text.size());
    const size_t m = CopyFidoTextPlain(plain, text.data(), text.size());
    ASSERT_EQ(std::string_view(fast, n), std::string_view(plain, m)) << Shown(text);
  });
}

TEST(ByteSearchTest, HasEitherByte) {
  struct Case {
    std::string text;
    char a;
    char b;
    bool has;
  };
  const std::vector<Case> cases = {
      {"", '\x8D', '\xE0', false},
      {"\x8D", '\x8D', '\xE0', true},
      {"\x8C\x8E\xE1\xDF\x0D\x60\x8D\x8D\xE0\xE0", '\x0D', '\x60', true},
      // Neighbours in value only; high bits in every byte.
      {"\x8C\x8E\xE1\xDF\x0D\x60\x80\xFF\x8C\x8E\xE1\xDF\x0D\x60\x80\xFF\x8C", '\x8D', '\xE0',
       false},
      // In the last bytes, read where they end, of a text of 17 to 31.
      {With(16, 16, "\xE0"), '\x8D', '\xE0', true},
      {With(30, 30, "\x8D"), '\x8D', '\xE0', true},
      {With(15, 0, "\x8D"), '\x8D', '\xE0', true},
      {std::string(3, '\0'), '\0', '\0', true},
      {std::string(40, 'x'), 'y', 'z', false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasEitherBytePlain(c.text, c.a, c.b), c.has) << Shown(c.text);
    EXPECT_EQ(HasEitherByte(c.text, c.a, c.b), c.has) << Shown(c.text);
  }
  ForEachRandomText([](std::string_view text) {
    ASSERT_EQ(HasEitherByte(text, '\x8D', '\xE0'), HasEitherBytePlain(text, '\x8D', '\xE0'))
        << Shown(text);
    ASSERT_EQ(HasEitherByte(text, '\0', '\x01'), HasEitherBytePlain(text, '\0', '\x01'))
        << Shown(text);
  });
}

template <size_t kHead>
void ExpectHeadsAgree(std::string_view text, char c) {
  ASSERT_EQ(HasByteInHead<kHead>(text, c), HasByteInHeadPlain<kHead>(text, c))
      << Shown(text) << ", the first " << kHead;
}

TEST(ByteSearchTest, HasByteInHead) {
  struct Case {
    std::string text;
    bool has;  // a ">" among the first 11 bytes
  };
  const std::vector<Case> cases = {
      {"", false},
      {">", true},
      {" > ", true},
      {"  >", true},
      {"ab>", true},
      {"abcd", false},
      {"abcdefghij>", true},
      {"abcdefghijk>", false},
      {"abcdefghijk>>>>>>>>>>>", false},
      {"          >          ", true},
      {"\xBE\x3F\x3D\x7E\xBE\x3F\x3D\x7E\xBE\x3F\x3D", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasByteInHeadPlain<11>(c.text, '>'), c.has) << Shown(c.text);
    EXPECT_EQ(HasByteInHead<11>(c.text, '>'), c.has) << Shown(c.text);
  }
  ForEachRandomText([](std::string_view text) {
    ExpectHeadsAgree<11>(text, '>');
    ExpectHeadsAgree<1>(text, '>');
    ExpectHeadsAgree<4>(text, '\x8D');
    ExpectHeadsAgree<8>(text, '\0');
    ExpectHeadsAgree<16>(text, '\x01');
  });
}

}  // namespace
}  // namespace zendra
