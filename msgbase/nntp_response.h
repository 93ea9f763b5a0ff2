// The answers of a news server (NNTP, RFC 3977) as bytes come in: the
// status line ("211 12 1 12 fido7.su.linux"), and the multi-line blocks
// behind some of them, whose lines end in CR LF, whose end is a line of a
// lone dot and whose lines that begin with a dot carry one more.
//
// Bounded against a hostile or broken server: a line longer than the
// buffer's cap keeps its first bytes and the rest is dropped; a block
// larger than its cap is refused as soon as it grows past it, so memory
// never goes beyond the caps whatever the server sends.
#ifndef ZENDRA_MSGBASE_NNTP_RESPONSE_H_
#define ZENDRA_MSGBASE_NNTP_RESPONSE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zendra {

// The longest line kept whole (the status line, a line of a block).
inline constexpr size_t kNntpMaxLine = 16384;
// The largest block kept: a list of every newsgroup or an article.
inline constexpr size_t kNntpMaxBlock = 64 << 20;

struct NntpStatus {
  int code = 0;      // 100..599
  std::string text;  // behind the code and its blank, cut to kNntpMaxLine
};

// Reads a status line: three digits, the first 1 to 5, then the end or a
// blank and the text. False for anything else.
bool ParseNntpStatus(std::string_view line, NntpStatus& status);

// Cuts the bytes received into lines. A line ends at LF (a CR before it is
// dropped); bytes behind the last LF wait for more. A line longer than the
// cap keeps its first `max_line` bytes, the rest is dropped as it comes.
class NntpLineBuffer {
 public:
  explicit NntpLineBuffer(size_t max_line = kNntpMaxLine) : max_line_(max_line) {}

  // Takes bytes as they came.
  void Feed(std::string_view bytes);
  // The next whole line, without its line end, valid until the next call;
  // false when no whole line is buffered.
  bool NextLine(std::string_view& line);
  // Bytes kept that make no whole line yet and lines not yet handed out.
  size_t pending() const { return buffer_.size() - start_; }

 private:
  size_t max_line_;
  std::string buffer_;  // bytes not yet handed out, from start_
  size_t start_ = 0;
  // Bytes are dropped up to the next LF: the line in hand is over the cap.
  bool dropping_ = false;
};

// Gathers the lines of one multi-line block, without their dot-stuffing,
// each ended by LF.
class NntpBlock {
 public:
  enum class Step { kMore, kDone, kTooLarge };

  explicit NntpBlock(size_t max_size = kNntpMaxBlock) : max_size_(max_size) {}

  // Takes the next line of the block (as NntpLineBuffer gives it). kDone
  // at the lone dot; kTooLarge once the block would exceed its cap (the
  // lines taken are kept, nothing more is).
  Step TakeLine(std::string_view line);
  const std::string& text() const { return text_; }
  std::string& text() { return text_; }
  size_t lines() const { return lines_; }
  void Clear() {
    text_.clear();
    lines_ = 0;
  }

 private:
  size_t max_size_;
  std::string text_;
  size_t lines_ = 0;
};

// Calls take(line) for every line of a block's text (lines ended by LF).
template <typename Take>
void ForEachBlockLine(std::string_view text, Take&& take) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      take(text);
      return;
    }
    take(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
}

// An article number of a server's answer: decimal digits alone, up to
// 2^63 - 1. False for anything else.
bool ParseArticleNumber(std::string_view text, int64_t& number);

}  // namespace zendra

#endif  // ZENDRA_MSGBASE_NNTP_RESPONSE_H_
