#include "scanner/source_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "scanner/scan_rig.h"

namespace kelda {
namespace {

using test::ScanRig;

constexpr int Sep = LineSeparator;
constexpr int End = EndOfInput;

// Every value the reader delivers up to the end and twice beyond.
std::vector<int> drain(SourceReader& reader) {
  std::vector<int> values;
  int ends = 0;
  while (ends < 3 && values.size() < 10000) {
    values.push_back(reader.nextChar());
    if (values.back() == End) ++ends;
  }
  return values;
}

TEST(SourceReader, DeliversLinesWithSeparatorsThenTheEndForEver) {
  struct Case {
    const char* source;
    std::vector<int> values;
  };
  const std::vector<Case> cases = {
      {"", {End, End, End}},
      {"a\n\nb\n", {'a', Sep, 'b', Sep, End, End, End}},
      {"ab", {'a', 'b', Sep, End, End, End}},
      {"ab\r\n}\n", {'a', 'b', Sep, '}', Sep, End, End, End}},
      {"x\n\n\n", {'x', Sep, End, End, End}},
      {"\xff\t\n", {0xff, '\t', Sep, End, End, End}},
  };
  for (const Case& c : cases) {
    ScanRig rig(c.source);
    EXPECT_EQ(drain(rig.reader), c.values) << "source: " << c.source;
    EXPECT_FALSE(rig.reader.failed());
  }
}

TEST(SourceReader, LineNumberIsThatOfTheLineBeingDelivered) {
  ScanRig rig("ab\n\nc\n");
  EXPECT_EQ(rig.reader.lineNumber(), 0);
  std::vector<std::pair<int, std::int32_t>> seen;
  for (int i = 0; i < 6; ++i) {
    const int c = rig.reader.nextChar();
    seen.emplace_back(c, rig.reader.lineNumber());
  }
  EXPECT_EQ(seen, (std::vector<std::pair<int, std::int32_t>>{
                      {'a', 1}, {'b', 1}, {Sep, 1}, {'c', 3}, {Sep, 3}, {End, 3}}));
}

TEST(SourceReader, ListsEveryLineAndShowsProgress) {
  ScanRig rig("a\n\nb\n", test::listingOn());
  drain(rig.reader);
  EXPECT_EQ(rig.listed(), "    1  a\r\n    2  \r\n    3  b\r\n");
  EXPECT_EQ(rig.console.rowText(12), "         Processing line  3");
  EXPECT_EQ(rig.console.cursorRow(), 13);
  EXPECT_EQ(rig.console.cursorColumn(), 1);
}

TEST(SourceReader, AnEmptySourceListsAndShowsNothing) {
  ScanRig rig("", test::listingOn());
  drain(rig.reader);
  EXPECT_EQ(rig.listed(), "");
  EXPECT_EQ(rig.console.rowText(12), "");
}

class QuietConsole : public MemoryConsole {
 public:
  bool showsProgress() const override { return false; }
};

TEST(SourceReader, ShowsNoProgressWhereTheConsoleHasNone) {
  test::TempDir dir;
  LineReader input(test::openSource(dir, "a\nb\n"));
  RunOptions options;
  test::StringOutput output;
  ListingSink sink(output);
  PageState pages(sink, options, "PROG.PAS", StartStamp{"01-02-2024", "10:30"});
  ProgramListing listing(sink, pages, options);
  QuietConsole console;
  ConsoleScanControl control(console);
  SourceReader reader(input, listing, control);
  drain(reader);
  for (int row = 1; row <= Console::Rows; ++row) EXPECT_EQ(console.rowText(row), "") << row;
  EXPECT_EQ(reader.lineNumber(), 2);
}

}  // namespace
}  // namespace kelda
