#include "msgbase/nntp_response.h"

namespace zendra {

bool ParseNntpStatus(std::string_view line, NntpStatus& status) {
  if (line.size() < 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
  }
  if (line[0] < '1' || line[0] > '5') return false;
  if (line.size() > 3 && line[3] != ' ') return false;
  status.code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
  std::string_view text = line.size() > 4 ? line.substr(4) : std::string_view();
  status.text.assign(text.substr(0, kNntpMaxLine));
  return true;
}

void NntpLineBuffer::Feed(std::string_view bytes) {
  // What was handed out goes before more is appended.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  if (dropping_) {
    const size_t end = bytes.find('\n');
    if (end == std::string_view::npos) return;
    dropping_ = false;
    bytes.remove_prefix(end);  // the LF ends the line kept
  }
  buffer_.append(bytes);
  // The line still open at the end may be over the cap: its head is kept
  // (and a byte for a CR), the rest of it dropped as it comes.
  const size_t last_end = buffer_.rfind('\n');
  const size_t open = last_end == std::string::npos ? 0 : last_end + 1;
  if (buffer_.size() - open > max_line_ + 1) {
    buffer_.resize(open + max_line_);
    dropping_ = true;
  }
}

bool NntpLineBuffer::NextLine(std::string_view& line) {
  const std::string_view rest = std::string_view(buffer_).substr(start_);
  const size_t end = rest.find('\n');
  if (end == std::string_view::npos) return false;
  std::string_view whole = rest.substr(0, end);
  start_ += end + 1;
  if (!whole.empty() && whole.back() == '\r') whole.remove_suffix(1);
  line = whole.substr(0, max_line_);
  return true;
}

NntpBlock::Step NntpBlock::TakeLine(std::string_view line) {
  if (line == ".") return Step::kDone;
  if (!line.empty() && line[0] == '.') line.remove_prefix(1);
  if (text_.size() + line.size() + 1 > max_size_) return Step::kTooLarge;
  text_.append(line);
  text_.push_back('\n');
  ++lines_;
  return Step::kMore;
}

bool ParseArticleNumber(std::string_view text, int64_t& number) {
  if (text.empty() || text.size() > 19) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > static_cast<uint64_t>(INT64_MAX)) return false;
  number = static_cast<int64_t>(value);
  return true;
}

}  // namespace zendra
