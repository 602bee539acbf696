/*
 * Checks where page headings put their fields and when counted lines start a new page. Apart from
 * the clock test, a test builds a ReportRig, has its PageState write a heading, then compares page
 * number, line count or finished bytes with what the page size implies. A heading counts as 4
 * lines, and in printer mode the line that would pass the page length opens the next page without
 * being counted there.
 */
#include "report/page_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "report/report_fixture.h"

namespace kelda {
namespace {

using test::expectGolden;
using test::printerOptions;
using test::ReportRig;

// Only text closed by CR LF becomes an entry, so the size is the number of ended lines and an
// unfinished tail is dropped.
std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  return lines;
}

TEST(PageLayout, PageBreakInsideTheProgramListingRepeatsItsHeading) {
  ReportRig rig(printerOptions(7));
  rig.pages.writeListHeader();
  for (int line = 1; line <= 8; ++line) rig.listingLine(line, "writeln('line');");
  EXPECT_EQ(rig.pages.pageNumber(), 3);
  expectGolden("page_break_in_listing.lst", rig.finish());
}

TEST(PageLayout, HeadingAtWidth132PutsItsFieldsAtTheWideColumns) {
  RunOptions options;
  options.lineWidth = 132;
  ReportRig rig(options);
  rig.pages.setListNumber(1);
  rig.pages.writeListHeader();
  const std::string bytes = rig.finish();
  expectGolden("heading_width_132.lst", bytes);
  const std::vector<std::string> lines = linesOf(bytes);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].find("Page   1"), 123u);  // columns 124 to 131
  EXPECT_EQ(lines[2].find("13:05"), 113u);     // columns 114 to 118
  EXPECT_EQ(lines[2].find("07-04-1989"), 121u);
  EXPECT_EQ(lines[3].size(), 131u);
}

TEST(PageLayout, NarrowWidthPutsTimeAndDateOnTheLineAfterALongTitle) {
  RunOptions options;
  // The time starts 18 columns below the width: column 114 of 132 above, column 22 of 40 here.
  options.lineWidth = 40;
  ReportRig rig(options);
  rig.pages.setListNumber(2);  // a 35-character title, beyond column 21
  rig.pages.writeListHeader();
  EXPECT_EQ(rig.pages.lineCount(), 4);  // the extra line is not counted
  expectGolden("heading_width_40.lst", rig.finish());
}

TEST(PageLayout, LongSourceNamePushesThePageFieldToItsOwnLine) {
  struct Case {
    std::size_t nameLength;
    std::vector<std::string> expected;  // the first heading lines
  };
  // "Source file: " and the name end at column 13 + length; the page field
  // starts at column 72 of the 80-column page.
  const Case cases[] = {
      {57, {"Source file: " + std::string(57, 'N') + " Page   1"}},
      {58, {"Source file: " + std::string(58, 'N') + "Page   1"}},
      {59, {"Source file: " + std::string(59, 'N'), std::string(71, ' ') + "Page   1"}},
  };
  for (const Case& c : cases) {
    ReportRig rig(printerOptions(), std::string(c.nameLength, 'N'));
    rig.pages.writeListHeader();
    // Still 4 in the third case, where the page field takes a second line: the extra line does not
    // shorten the page.
    EXPECT_EQ(rig.pages.lineCount(), 4);
    const std::vector<std::string> lines = linesOf(rig.finish());
    ASSERT_GE(lines.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(lines[i], c.expected[i]) << "name of " << c.nameLength;
    }
    EXPECT_EQ(lines[c.expected.size()].substr(0, 21), "KELDA Program Listing");
  }
}

TEST(PageLayout, PrinterModeBreaksAfterFiftyFourLinesThenFiftyFive) {
  ReportRig rig(printerOptions());
  rig.pages.writeListHeader();
  struct Step {
    int lines;  // counted so far
    int page;
  };
  const Step steps[] = {{54, 1}, {55, 2}, {109, 2}, {110, 3}};
  int counted = 0;
  for (const Step& step : steps) {
    while (counted < step.lines) {
      rig.pages.countLine();
      ++counted;
    }
    EXPECT_EQ(rig.pages.pageNumber(), step.page) << "after " << step.lines << " lines";
  }
  EXPECT_EQ(rig.pages.lineCount(), 4);  // the 110th line broke the page
}

TEST(PageLayout, TinyPageLengthGivesEveryCountedLineItsOwnPage) {
  ReportRig rig(printerOptions(4));
  rig.pages.writeListHeader();
  for (int line = 1; line <= 3; ++line) rig.listingLine(line, "x");
  EXPECT_EQ(rig.pages.pageNumber(), 4);
  const std::string bytes = rig.finish();
  // The heading alone fills the page, so each listed line breaks first; page 1 itself opens
  // without a form feed.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\f'), 3);
  EXPECT_EQ(bytes.substr(0, 13), "Source file: ");
}

TEST(PageLayout, FileModeCountsButNeverBreaks) {
  ReportRig rig(RunOptions{});
  rig.pages.writeListHeader();
  for (int line = 1; line <= 200; ++line) rig.listingLine(line, "x");
  EXPECT_EQ(rig.pages.pageNumber(), 1);
  EXPECT_EQ(rig.pages.lineCount(), 204);
  const std::string bytes = rig.finish();
  EXPECT_EQ(bytes.find('\f'), std::string::npos);
  EXPECT_EQ(linesOf(bytes).size(), 4u + 200u);
}

TEST(PageLayout, PageNumberAbove999IsWrittenWholeAfterPercent) {
  ReportRig rig(RunOptions{});
  // Each heading advances the page number, so 1000 of them reach page 1000 without a listed line.
  for (int page = 1; page <= 1000; ++page) rig.pages.writeListHeader();
  const std::string bytes = rig.finish();
  EXPECT_NE(bytes.find("Page 999\r\n"), std::string::npos);
  // The field is at column 72; "Page %1000" runs to column 81.
  EXPECT_NE(bytes.find("Source file: PROG.PAS" + std::string(50, ' ') + "Page %1000\r\n"),
            std::string::npos);
}

TEST(PageLayout, StampFromClockHasTheHeadingForms) {
  const StartStamp stamp = stampFromClock();
  // The match must cover the whole string, so a missing leading zero or trailing text fails.
  EXPECT_TRUE(std::regex_match(stamp.startDate, std::regex("(0[1-9]|1[0-2])-[0-3][0-9]-[0-9]{4}")))
      << stamp.startDate;
  EXPECT_TRUE(std::regex_match(stamp.startTime, std::regex("([01][0-9]|2[0-3]):[0-5][0-9]")))
      << stamp.startTime;
}

}  // namespace
}  // namespace kelda
