#include "system/line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kelda {
namespace {

std::vector<std::string> linesOf(LineReader& reader) {
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.nextLine(line)) lines.emplace_back(line);
  EXPECT_FALSE(reader.failed());
  return lines;
}

// The lines of the bytes read from a file; held bytes give the same.
std::vector<std::string> readAll(const std::string& bytes) {
  test::TempDir dir;
  dir.write("in.txt", bytes);
  LineReader reader(open("in.txt", O_RDONLY));
  std::vector<std::string> lines = linesOf(reader);
  LineReader held{std::string_view(bytes)};
  EXPECT_EQ(linesOf(held), lines);
  return lines;
}

TEST(LineReader, SplitsLinesAtLfAndCrLf) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a\nlast", {"a", "last"}},  // a last line without a line end
      {"\n", {""}},
      {"x\ry\r", {"x\ry\r"}},  // a lone CR is no line end
      {std::string("nul\0byte\n", 9), {std::string("nul\0byte", 8)}},
  };
  for (const Case& c : cases) EXPECT_EQ(readAll(c.bytes), c.lines) << c.bytes;
}

TEST(LineReader, KeepsLinesLongerThanItsBuffer) {
  const std::string longLine(200 * 1024 + 7, 'x');
  const auto lines = readAll("a\r\n" + longLine + "\r\nb");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], longLine);
  EXPECT_EQ(lines[2], "b");
}

TEST(LineReader, CrLfSplitAcrossBufferFill) {
  // The CR falls at the last byte of the first 64 KiB read, its LF after it.
  const std::string first(64 * 1024 - 1, 'y');
  const auto lines = readAll(first + "\r\nz\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(lines[1], "z");
}

TEST(LineReader, ReportsAReadError) {
  test::TempDir dir;
  LineReader reader(open(".", O_RDONLY | O_DIRECTORY));
  std::string_view line;
  EXPECT_FALSE(reader.nextLine(line));
  EXPECT_TRUE(reader.failed());
  EXPECT_EQ(reader.error(), "Is a directory");
}

}  // namespace
}  // namespace kelda

namespace kelda {
namespace {

TEST(LineReader, HandsOutALongLineInPiecesOfItsBuffer) {
  test::TempDir dir;
  // The CR of the line end falls on the buffer's last byte: it is held back.
  const std::string first(64 * 1024 - 1, 'x');
  dir.write("in.txt", first + "\r\nend");
  LineReader reader(open("in.txt", O_RDONLY));
  std::string_view piece;
  bool lineEnds = true;
  ASSERT_TRUE(reader.nextPiece(piece, lineEnds));
  EXPECT_EQ(piece.size(), first.size());
  EXPECT_FALSE(lineEnds);
  ASSERT_TRUE(reader.nextPiece(piece, lineEnds));
  EXPECT_EQ(piece, "");
  EXPECT_TRUE(lineEnds);
  ASSERT_TRUE(reader.nextPiece(piece, lineEnds));
  EXPECT_EQ(piece, "end");
  EXPECT_TRUE(lineEnds);
  EXPECT_FALSE(reader.nextPiece(piece, lineEnds));
}

TEST(LineReader, LongLastLineWithoutLineEndStillEnds) {
  test::TempDir dir;
  dir.write("in.txt", std::string(64 * 1024, 'y'));
  LineReader reader(open("in.txt", O_RDONLY));
  std::string_view piece;
  bool lineEnds = true;
  ASSERT_TRUE(reader.nextPiece(piece, lineEnds));
  EXPECT_FALSE(lineEnds);
  ASSERT_TRUE(reader.nextPiece(piece, lineEnds));
  EXPECT_TRUE(piece.empty());
  EXPECT_TRUE(lineEnds);
  EXPECT_FALSE(reader.nextPiece(piece, lineEnds));
}

}  // namespace
}  // namespace kelda
