// The comment rule shared by Zendra's configuration file and the tosser
// configurations that the text importers read.
#ifndef ZENDRA_CONFIG_COMMENT_LINE_H_
#define ZENDRA_CONFIG_COMMENT_LINE_H_

#include <string_view>

namespace zendra {

// Whether the line is a comment: empty, or "%", "/" or ";" in column 1.
inline bool IsCommentLine(std::string_view line) {
  if (line.empty()) return true;
  const char first = line.front();
  return first == '%' || first == '/' || first == ';';
}

}  // namespace zendra

#endif  // ZENDRA_CONFIG_COMMENT_LINE_H_
