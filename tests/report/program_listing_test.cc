/*
 * Checks how source lines become listing lines: a number field, two blanks, then the text cut into
 * pieces that fit the width. The tests feed whole lines through listSourceLine or parts of lines
 * through sourcePiece, with a ListingSink and a PageState over an output kept in memory, and
 * compare the exact bytes once the sink is finished. They also cover include files opened inside a
 * line and the order of page break and line number.
 */
#include "report/program_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/scan_rig.h"

namespace kelda {
namespace {

// The bytes that listing one line writes at the given width.
std::string listOne(std::string_view line, LineNumber number, int width, bool listSource = true) {
  RunOptions options;
  options.listSource = listSource;
  options.lineWidth = static_cast<std::int16_t>(width);
  test::StringOutput output;
  ListingSink sink(output);
  // No heading is asked for and printer mode is left off, so the bytes hold the listed line alone.
  PageState pages(sink, options, "PROG.PAS", StartStamp{"01-02-2024", "10:30"});
  ProgramListing listing(sink, pages, options);
  listing.listSourceLine(line, number);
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
  // Five columns of number, two blanks and one column left free leave 72 of 80 for text. The 145
  // bytes therefore make pieces of 72, 72 and 1, the later ones behind 7 blanks. An empty line
  // still gets its number.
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

TEST(ProgramListing, ANumberWiderThanItsFieldKeepsTheTextOnItsLineAfterOneBlank) {
  // Five digits fill the field; a sixth brings the percent sign and leaves one of the two blanks.
  // 2147483648 is one past the largest signed 32-bit value, so the number must not be narrowed to
  // that on its way.
  const std::pair<LineNumber, std::string> cases[] = {
      {99999, "99999  abc\r\n"},
      {100000, "%100000 abc\r\n"},
      {12345678, "%12345678 abc\r\n"},
      {2147483648, "%2147483648 abc\r\n"},
  };
  for (const auto& [number, expected] : cases) {
    EXPECT_EQ(listOne("abc", number, 80), expected) << number;
  }
}

// A piece of 12 bytes at width 20: where the cut falls inside a character.
TEST(ProgramListing, APieceNeverEndsInsideAUtf8Character) {
  const std::string e = "\xc3\xa9";             // é, two bytes
  const std::string euro = "\xe2\x82\xac";      // three bytes
  const std::string clef = "\xf0\x9d\x84\x9e";  // four bytes
  const std::string eleven(11, 'a');
  const std::string ten(10, 'a');
  struct Case {
    const char* label;
    std::string line;
    int width;
    std::string expected;
  };
  // Eleven a's and a two-byte character make 13 bytes, so the cut at 12 moves back to 11; after
  // ten a's the character ends exactly at 12 and stays. In a malformed sequence the cut remains at
  // 12. At width 9 a piece is 1 byte, and moving back would leave nothing to write.
  const std::vector<Case> cases = {
      {"two bytes across the cut", eleven + e + "z", 20,
       "    1  " + eleven + "\r\n       " + e + "z\r\n"},
      {"two bytes that end the piece", ten + e + "z", 20, "    1  " + ten + e + "\r\n       z\r\n"},
      {"three bytes", ten + euro, 20, "    1  " + ten + "\r\n       " + euro + "\r\n"},
      {"four bytes", eleven + clef, 20, "    1  " + eleven + "\r\n       " + clef + "\r\n"},
      {"characters only", e + e + e + e + e + e + e, 20,
       "    1  " + e + e + e + e + e + e + "\r\n       " + e + "\r\n"},
      // Not well-formed: cut by bytes as ever.
      {"a lone lead byte", eleven + "\xc3z", 20, "    1  " + eleven + "\xc3\r\n       z\r\n"},
      {"an overlong form", eleven + "\xc0\xaf", 20, "    1  " + eleven + "\xc0\r\n       \xaf\r\n"},
      {"a surrogate", ten + "\xed\xa0\x80", 20, "    1  " + ten + "\xed\xa0\r\n       \x80\r\n"},
      {"past U+10FFFF", ten + "\xf4\x90\x80\x80", 20,
       "    1  " + ten + "\xf4\x90\r\n       \x80\x80\r\n"},
      {"code page 437 bytes", eleven + "\xb3\xb3", 20,
       "    1  " + eleven + "\xb3\r\n       \xb3\r\n"},
      // A character wider than the whole piece is written whole.
      {"no room for it", "a" + euro + "b", 9, "    1  a\r\n       " + euro + "\r\n       b\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(listOne(c.line, 1, c.width), c.expected) << c.label;
  }
}

// A line read in pieces may split a character between them; the listing
// still cuts it whole, wherever the pieces end.
TEST(ProgramListing, ACharacterSplitBetweenPiecesOfALineIsKeptWhole) {
  // The three-byte character takes bytes 12 to 14 of 25, across the cut at 12. The expected pieces
  // are 11 a's, the character with nine b's, and the last two b's.
  const std::string line = std::string(11, 'a') + "\xe2\x82\xac" + std::string(11, 'b');
  const std::string whole = listOne(line, 1, 20);
  // Tries each ordered pair of split points, equal ones and both ends included, so the first,
  // middle and last piece are each empty in some rounds.
  for (std::size_t first = 0; first <= line.size(); ++first) {
    for (std::size_t second = first; second <= line.size(); ++second) {
      RunOptions options;
      options.listSource = true;
      options.lineWidth = 20;
      test::StringOutput output;
      ListingSink sink(output);
      PageState pages(sink, options, "PROG.PAS", StartStamp{"01-02-2024", "10:30"});
      ProgramListing listing(sink, pages, options);
      const std::string_view text(line);
      listing.sourcePiece(text.substr(0, first), SourceLine{1}, true, false);
      listing.sourcePiece(text.substr(first, second - first), SourceLine{1}, false, false);
      listing.sourcePiece(text.substr(second), SourceLine{1}, false, true);
      sink.finish();
      EXPECT_EQ(output.bytes, whole) << "pieces end at " << first << " and " << second;
    }
  }
}

TEST(ProgramListing, AnIncludeFileInsideALineBreaksItAndItsRestGoesOnUnnumbered) {
  RunOptions options;
  options.listSource = true;
  options.lineWidth = 30;
  test::StringOutput output;
  ListingSink sink(output);
  PageState pages(sink, options, "PROG.PAS", StartStamp{"01-02-2024", "10:30"});
  ProgramListing listing(sink, pages, options);
  listing.sourcePiece("{$I a.inc} x", SourceLine{7}, true, false);
  listing.fileBegins(1, "a_long_directory/a.inc");
  listing.sourcePiece("left out", SourceLine{1, 1, false}, true, true);
  // Width 30 leaves 22 columns for text, so the 30 b's split into 22 and 8. The dash that marks
  // these lines is repeated on the continuation, where the number is left blank.
  listing.sourcePiece(std::string(30, 'b'), SourceLine{123456, 1, false}, true, true);
  listing.fileEnds(1, 0, "PROG.PAS");
  listing.sourcePiece(" := 1;", SourceLine{7}, false, true);
  sink.finish();
  EXPECT_EQ(output.bytes,
            "    7  {$I a.inc} x\r\n"
            // A heading wider than the line goes on as the text of a line does.
            "       ---- a_long_directory/\r\n"
            "       a.inc\r\n"
            "    1- left out\r\n"
            "%123456- bbbbbbbbbbbbbbbbbbbbbb\r\n"
            "     - bbbbbbbb\r\n"
            "       ---- end of a_long_dir\r\n"
            "       ectory/a.inc, back in \r\n"
            "       PROG.PAS\r\n"
            "        := 1;\r\n");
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
