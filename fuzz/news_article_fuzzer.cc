// Fuzzes the news article parser and the spool reader.
//
// Input: a mode byte, then the rest. Mode 0: the rest is one article, read
// in memory as the spool reader reads a file (its text walked line by line
// as the scan walks it); mode 1: the rest is header fields alone, as an
// overview line gives them; any other mode: the rest is chunks
// (fuzz_support.h), at most eight, each an article file of one newsgroup
// directory in memory, named 1, 2, ... and walked through OpenMsgReader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "msgbase/news_article.h"
#include "msgbase/text_lines.h"
#include "util/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string group = "/spool/fido7/su/linux";
  zendra::fuzz::PrepareBaseHarness();
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (mode <= 1) {
    static zendra::NewsArticle article;
    // A copy of its own, so that reading past the input is caught.
    const std::string bytes(rest);
    if (mode == 0) {
      article.Parse(bytes, 1798959600);
    } else {
      article.ParseHeader(bytes);
    }
    zendra::TextLines text;
    article.Text(text);
    size_t total = article.from().size() + article.to().size() + article.subject().size();
    text.ForEach(zendra::kLineBufferSize - 1,
                 [&total](std::string_view line) { total += line.size(); });
    return total == SIZE_MAX ? 1 : 0;
  }
  zendra::MemoryFileSystem fs;
  fs.CreateDirectories(group);
  int number = 1;
  for (std::string_view chunk : zendra::fuzz::SplitChunks(data + 1, size - 1, 8)) {
    fs.AddFile(group + "/" + std::to_string(number++), chunk);
  }
  zendra::fuzz::WalkMsgBase("N" + group, fs);
  return 0;
}
