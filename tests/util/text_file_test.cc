/*
 * Checks that a text file is split at LF, CR LF and a lone CR, whatever the size of the read
 * buffer. A last line without a line end is still returned.
 */
#include "util/text_file.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace zendra {
namespace {

TEST(TextFileReaderTest, LineEndsAndLongLines) {
  test::TempDir dir;
  std::string long_line(300, 'x');
  ASSERT_TRUE(test::WriteTestFile(dir.PathOf("t"), "a\r\nb\nc\rd\n\n" + long_line + "\nlast"));
  // A tiny buffer makes a CR LF pair straddle two reads.
  for (size_t buffer_size : {61440u, 2u, 1u}) {
    TextFileReader reader(buffer_size);
    ASSERT_TRUE(reader.Open(dir.PathOf("t")));
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line)) lines.push_back(line);
    // The long line loses its last 45 characters; they do not come back as a line of their own.
    // The LF of a split CR LF adds no empty line.
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d", "", std::string(255, 'x'),
                                               "last"}))
        << buffer_size;
  }
  TextFileReader reader;
  EXPECT_FALSE(reader.Open(dir.PathOf("missing")));
}

}  // namespace
}  // namespace zendra
