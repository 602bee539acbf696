// A name's positions as the lines of the files they come from.
#include "report/file_lines.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kelda {
namespace {

using Groups = std::vector<std::pair<FileNumber, std::vector<LineNumber>>>;

Groups asPairs(std::span<const FileLines> files) {
  Groups pairs;
  for (const FileLines& file : files) pairs.emplace_back(file.file, file.lines);
  return pairs;
}

// main.pas includes b.inc at its line 2 and a.inc, then b.inc again, at its
// line 4; a.inc includes b.inc at its line 1. Positions: 1-2 main 1-2, 3-4
// b 1-2, 5-6 main 3-4, 7 a 1, 8-9 b 1-2, 10 a 2, 11-12 b 1-2, 13 main 5.
SourceMap readingTwice() {
  SourceMap map("main.pas");
  const FileNumber b = map.fileNumber("b.inc");
  const FileNumber a = map.fileNumber("a.inc");
  map.resume(3, b, 1);
  map.resume(5, 0, 3);
  map.resume(7, a, 1);
  map.resume(8, b, 1);
  map.resume(10, a, 2);
  map.resume(11, b, 1);
  map.resume(13, 0, 5);
  return map;
}

TEST(FileLineGroups, PositionsBecomeEachFilesOwnLinesSourceFirst) {
  const SourceMap map = readingTwice();
  struct Case {
    std::vector<LineNumber> positions;
    Groups expected;
  };
  const std::vector<Case> cases = {
      // A file read twice gives its lines again, and before ones it gave.
      {{1, 3, 4, 8, 11, 12, 13}, {{0, {1, 5}}, {1, {1, 2}}}},
      {{4, 7, 9, 10}, {{0, {}}, {1, {2}}, {2, {1, 2}}}},
      {{2, 5, 6}, {{0, {2, 3, 4}}}},
      {{}, {{0, {}}}},
      // Out of order they still land in their files.
      {{12, 1, 7, 3}, {{0, {1}}, {1, {1, 2}}, {2, {1}}}},
  };
  FileLineGroups groups;
  // One object through every case: what a name leaves must not reach the next.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      EXPECT_EQ(asPairs(groups.group(c.positions, &map)), c.expected);
      EXPECT_EQ(asPairs(linesByFile(c.positions, &map)), c.expected);
    }
  }
}

TEST(FileLineGroups, WithoutIncludesThePositionsAreTheSourcesLines) {
  const SourceMap alone("main.pas");
  const std::vector<LineNumber> positions = {2, 2, 7};
  FileLineGroups groups;
  EXPECT_EQ(asPairs(groups.group(positions, &alone)), (Groups{{0, {2, 2, 7}}}));
  EXPECT_EQ(asPairs(groups.group(positions, nullptr)), (Groups{{0, {2, 2, 7}}}));
}

}  // namespace
}  // namespace kelda
