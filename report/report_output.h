// Where a report's lines go: a file or standard output (the report writer
// provides those), or a string for tests.
#ifndef ZENDRA_REPORT_REPORT_OUTPUT_H_
#define ZENDRA_REPORT_REPORT_OUTPUT_H_

#include <string>
#include <string_view>

namespace zendra {

class ReportOutput {
 public:
  virtual ~ReportOutput() = default;
  // Writes the bytes as they are. Failures are the output's own business:
  // what cannot be written is lost and the report goes on.
  virtual void Write(std::string_view text) = 0;
  // Writes the line followed by CR LF.
  virtual void WriteLine(std::string_view line) {
    Write(line);
    Write("\r\n");
  }
};

// Collects everything written in a string.
class StringReportOutput : public ReportOutput {
 public:
  void Write(std::string_view text) override { text_.append(text); }
  const std::string& text() const { return text_; }
  void Clear() { text_.clear(); }

 private:
  std::string text_;
};

}  // namespace zendra

#endif  // ZENDRA_REPORT_REPORT_OUTPUT_H_
