// zendra_lngc: compiles a language text source into a language file
// (Zendra.Lng, layout in util/lang_format.h).
//
//   zendra_lngc <source> <output>
//
// The source is a text file of lines like
//
//   30044 = "Processing area %s... "
//   30004 = " " "\xC4" * 76
//
// A line holds a number (decimal, optional minus sign), "=" and the text:
// one or more double-quoted parts, each optionally followed by "*" and a
// repeat count, joined without separators. Inside the quotes a backslash
// starts an escape: \\ \" \r \n \t or \xHH (two hexadecimal digits); other
// bytes from 0x20 up are taken as they are, so texts stay single bytes of
// the code page they are written for. Empty lines and lines whose first
// non-blank character is "#" are comments; a "#" after the text starts a
// comment as well. The records are written in source order.
//
// A malformed line, a number given twice or a text longer than 255 bytes is
// reported as "<source>:<line>: <reason>" and no output is written; the exit
// code is then 1 (2 for wrong arguments or unreadable/unwritable files).
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "util/coding.h"
#include "util/file_system.h"
#include "util/lang_format.h"

namespace zendra {
namespace {

constexpr size_t kMaxTextLength = 255;
constexpr int64_t kMaxRepeat = 255;

struct Record {
  int32_t number;
  std::string text;
};

// Parses one line at a time; the first problem ends the line with `error`.
class LineParser {
 public:
  explicit LineParser(std::string_view line) : line_(line) {}

  // False with `error` set when the line is malformed; true with `blank`
  // set for comments and empty lines.
  bool Parse(Record& record, bool& blank, std::string& error) {
    SkipBlanks();
    blank = AtEnd() || Peek() == '#';
    if (blank) return true;
    if (!ParseNumber(record.number, error)) return false;
    SkipBlanks();
    if (AtEnd() || Peek() != '=') return Fail("expected \"=\" after the number", error);
    ++pos_;
    SkipBlanks();
    if (AtEnd() || Peek() != '"') return Fail("expected a quoted text after \"=\"", error);
    record.text.clear();
    while (!AtEnd() && Peek() == '"') {
      std::string part;
      if (!ParseQuoted(part, error)) return false;
      SkipBlanks();
      int64_t repeat = 1;
      if (!AtEnd() && Peek() == '*') {
        ++pos_;
        SkipBlanks();
        if (!ParseRepeat(repeat, error)) return false;
        SkipBlanks();
      }
      for (int64_t i = 0; i < repeat && record.text.size() <= kMaxTextLength; ++i) {
        record.text += part;
      }
      if (record.text.size() > kMaxTextLength) {
        return Fail("text longer than 255 bytes", error);
      }
    }
    if (!AtEnd() && Peek() != '#') return Fail("unexpected characters after the text", error);
    return true;
  }

 private:
  bool AtEnd() const { return pos_ >= line_.size(); }
  char Peek() const { return line_[pos_]; }
  void SkipBlanks() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t')) ++pos_;
  }
  static bool Fail(std::string_view reason, std::string& error) {
    error = reason;
    return false;
  }
  static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool ParseNumber(int32_t& number, std::string& error) {
    bool negative = false;
    if (Peek() == '-') {
      negative = true;
      ++pos_;
    }
    if (AtEnd() || Peek() < '0' || Peek() > '9') {
      return Fail("a line must begin with a text number", error);
    }
    int64_t value = 0;
    while (!AtEnd() && Peek() >= '0' && Peek() <= '9') {
      value = value * 10 + (Peek() - '0');
      if (value > int64_t{INT32_MAX} + 1) return Fail("text number out of range", error);
      ++pos_;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return Fail("text number out of range", error);
    number = static_cast<int32_t>(value);
    return true;
  }

  bool ParseRepeat(int64_t& repeat, std::string& error) {
    if (AtEnd() || Peek() < '0' || Peek() > '9') {
      return Fail("expected a repeat count after \"*\"", error);
    }
    repeat = 0;
    while (!AtEnd() && Peek() >= '0' && Peek() <= '9') {
      repeat = repeat * 10 + (Peek() - '0');
      if (repeat > kMaxRepeat) return Fail("repeat count larger than 255", error);
      ++pos_;
    }
    return true;
  }

  // Reads "..." at the current position into `part`.
  bool ParseQuoted(std::string& part, std::string& error) {
    ++pos_;  // the opening quote
    for (;;) {
      if (AtEnd()) return Fail("missing closing double quote", error);
      unsigned char c = static_cast<unsigned char>(Peek());
      ++pos_;
      if (c == '"') return true;
      if (c < 0x20 || c == 0x7F) {
        return Fail("control character in a text (write it as an escape)", error);
      }
      if (c != '\\') {
        part += static_cast<char>(c);
        continue;
      }
      if (AtEnd()) return Fail("backslash at the end of the line", error);
      char escape = Peek();
      ++pos_;
      switch (escape) {
        case '\\':
          part += '\\';
          break;
        case '"':
          part += '"';
          break;
        case 'r':
          part += '\r';
          break;
        case 'n':
          part += '\n';
          break;
        case 't':
          part += '\t';
          break;
        case 'x': {
          int high = pos_ < line_.size() ? HexValue(line_[pos_]) : -1;
          int low = pos_ + 1 < line_.size() ? HexValue(line_[pos_ + 1]) : -1;
          if (high < 0 || low < 0) return Fail("\\x needs two hexadecimal digits", error);
          part += static_cast<char>(high * 16 + low);
          pos_ += 2;
          break;
        }
        default:
          return Fail(std::string("unknown escape \\") + escape, error);
      }
    }
  }

  std::string_view line_;
  size_t pos_ = 0;
};

// Splits the source into lines (LF or CR LF) and parses them. Reports every
// malformed line on standard error; false when there was any.
bool ParseSource(std::string_view source_name, std::string_view source,
                 std::vector<Record>& records) {
  bool ok = true;
  std::map<int32_t, size_t> first_line_of;
  size_t line_number = 0;
  size_t start = 0;
  while (start < source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(start, end - start);
    start = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    Record record;
    bool blank = false;
    std::string error;
    if (LineParser(line).Parse(record, blank, error)) {
      if (blank) continue;
      auto [it, inserted] = first_line_of.emplace(record.number, line_number);
      if (inserted) {
        records.push_back(std::move(record));
        continue;
      }
      error = "text number " + std::to_string(record.number) + " already given at line " +
              std::to_string(it->second);
    }
    std::fprintf(stderr, "%.*s:%zu: %s\n", static_cast<int>(source_name.size()), source_name.data(),
                 line_number, error.c_str());
    ok = false;
  }
  return ok;
}

std::string EncodeLangFile(const std::vector<Record>& records) {
  std::string out(lang_format::kHeaderSize, '\0');
  for (size_t i = 0; i < 4; ++i) out[i] = static_cast<char>(lang_format::kSignature[i]);
  EncodeLE32(out.data() + 4, static_cast<uint32_t>(records.size()));
  for (const Record& record : records) {
    char fixed[lang_format::kRecordFixedSize];
    EncodeLE32(fixed, static_cast<uint32_t>(record.number));
    fixed[4] = static_cast<char>(record.text.size());
    out.append(fixed, sizeof fixed);
    out += record.text;
  }
  return out;
}

int Main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: zendra_lngc <source> <output>\n");
    return 2;
  }
  std::string source;
  if (!ReadWholeFile(argv[1], source)) {
    std::fprintf(stderr, "%s: cannot read the file\n", argv[1]);
    return 2;
  }
  std::vector<Record> records;
  if (!ParseSource(argv[1], source, records)) return 1;
  if (!WriteFileAtomically(argv[2], EncodeLangFile(records))) {
    std::fprintf(stderr, "%s: cannot write the file\n", argv[2]);
    return 2;
  }
  return 0;
}

}  // namespace
}  // namespace zendra

int main(int argc, char** argv) { return zendra::Main(argc, argv); }
