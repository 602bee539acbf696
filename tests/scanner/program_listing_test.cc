/*
 * Checks the bytes a listing writes: how a source line is numbered, cut to the width and moved to
 * a new page. Three of the tests go through listOne, which sends a single line through a new sink,
 * page state and listing. The page-break test wires the same parts itself, because its lines must
 * share one page state.
 */
#include "scanner/program_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/scan_rig.h"

namespace kelda {
namespace {

// The bytes that listing one line writes at the given width.
std::string listOne(std::string_view line, std::int32_t number, int width, bool listSource = true) {
  RunOptions options;
  options.listSource = listSource;
  options.lineWidth = static_cast<std::int16_t>(width);
  test::StringOutput output;
  ListingSink sink(output);
  PageState pages(sink, options, "PROG.PAS", StartStamp{"01-02-2024", "10:30"});
  ProgramListing listing(sink, pages, options);
  listing.listSourceLine(line, number);
  // Finish before reading the bytes, so that nothing the sink still holds is missed.
  sink.finish();
  return output.bytes;
}

TEST(ProgramListing, CutsLinesIntoPiecesOfWidthLessEight) {
  const std::string s72(72, 'a');
  const std::string s145 = std::string(72, 'b') + std::string(72, 'c') + "d";
  struct Case {
    std::string line;
    std::int32_t number;
    int width;
    std::string expected;
  };
  // The number fills five columns and two blanks follow, so continuation lines are indented by
  // seven. At width 80 a piece holds 72 characters: 145 give pieces of 72, 72 and 1. Width 20
  // leaves 12, so fourteen letters split into 12 and 2.
  const std::vector<Case> cases = {
      {"", 2, 80, "    2  \r\n"},
      {s72, 1, 80, "    1  " + s72 + "\r\n"},
      {s72 + "z", 12, 80, "   12  " + s72 + "\r\n       z\r\n"},
      {s145, 40000, 80,
       "40000  " + std::string(72, 'b') + "\r\n       " + std::string(72, 'c') +
           "\r\n       d\r\n"},
      {"\tx\x01", 3, 80, "    3  \tx\x01\r\n"},
      {"abcdefghijklmn", 7, 20, "    7  abcdefghijkl\r\n       mn\r\n"},
      // No room for text after the number: one character a line, and done.
      {"abc", 1, 8, "    1  a\r\n       b\r\n       c\r\n"},
      {"ab", 1, 3, "    1  a\r\n       b\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(listOne(c.line, c.number, c.width), c.expected)
        << "line of " << c.line.size() << " at width " << c.width;
  }
}

TEST(ProgramListing, WritesNothingWhenTheListingIsOff) {
  EXPECT_EQ(listOne("program P;", 1, 80, false), "");
}

TEST(ProgramListing, ANumberWiderThanItsFieldKeepsTheTextOnItsLine) {
  const std::string bytes = listOne("abc", 12345678, 80);
  // The first line end found is also the final two bytes, so the text did not wrap.
  EXPECT_EQ(bytes.find("\r\n"), bytes.size() - 2) << bytes;
  EXPECT_TRUE(bytes.ends_with("12345678 abc\r\n")) << bytes;
}

TEST(ProgramListing, APageBreakComesBeforeTheLineNumber) {
  RunOptions options;
  options.listSource = true;
  options.printerMode = true;
  options.pageLength = 6;  // the heading counts 4: two listed lines fit
  test::StringOutput output;
  ListingSink sink(output);
  PageState pages(sink, options, "PROG.PAS", StartStamp{"01-02-2024", "10:30"});
  ProgramListing listing(sink, pages, options);
  pages.writeListHeader();
  listing.listSourceLine("a", 1);
  listing.listSourceLine("b", 2);
  listing.listSourceLine("c", 3);
  sink.finish();
  const std::string& bytes = output.bytes;
  const std::size_t formFeed = bytes.find('\f');
  ASSERT_NE(formFeed, std::string::npos);
  EXPECT_TRUE(bytes.substr(0, formFeed).ends_with("    1  a\r\n    2  b\r\n")) << bytes;
  EXPECT_EQ(bytes.find("    3  c"), bytes.size() - 10) << bytes;
  EXPECT_GT(bytes.find("    3  c"), formFeed);
  EXPECT_EQ(pages.pageNumber(), 2);
}

}  // namespace
}  // namespace kelda
