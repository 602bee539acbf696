/*
 * Drives a ListingSink into an in-memory output and checks both the bytes that arrive and the
 * column the sink reports on the way. Text, number fields and line ends collect in the sink's
 * buffer, so the output holds the whole listing only after finish() has flushed the rest. The
 * later tests make the output refuse writes, or drop the sink unfinished, and check through the
 * close count that a partial listing is never committed.
 */
#include "system/listing_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/report_fixture.h"

namespace kelda {
namespace {

using test::MemoryOutput;

// Finishes the sink before copying the bytes, since short output is still in the buffer until
// then.
std::string finished(ListingSink& sink, MemoryOutput& out) {
  EXPECT_TRUE(sink.finish());
  return out.bytes;
}

TEST(ListingSink, AdvanceToColumnWritesBlanksOrEndsTheLineFirst) {
  struct Case {
    int startColumn;
    int target;
    std::string expected;  // after the text that brings the sink to startColumn
    int column;
  };
  const Case cases[] = {
      {1, 5, "    ", 5},      // blanks up to the target
      {5, 5, "", 5},          // already there: nothing
      {1, 1, "", 1},          // column 1 is never passed
      {1, 0, "", 1},          // below 1 counts as 1
      {3, -7, "\r\n", 1},     // below 1 from further right ends the line
      {8, 5, "\r\n    ", 5},  // past the target: line end, then blanks
      {9, 15, "      ", 15},
  };
  for (const Case& c : cases) {
    MemoryOutput out;
    ListingSink sink(out);
    // Columns count from 1, so a start column of 8 takes seven characters of lead. From there
    // target 5 lies behind: the line end returns to column 1 and four blanks lead to 5.
    const std::string lead(static_cast<std::size_t>(c.startColumn - 1), 'x');
    sink.writeText(lead);
    sink.advanceToColumn(c.target);
    EXPECT_EQ(sink.currentColumn(), c.column) << c.startColumn << " -> " << c.target;
    EXPECT_EQ(finished(sink, out), lead + c.expected) << c.startColumn << " -> " << c.target;
  }
}

// The sign takes up width too: -100 is four characters, so in a field of 3 it comes out whole as
// "%-100".
TEST(ListingSink, NumberFieldIsRightAlignedOrWholeAfterPercent) {
  struct Case {
    long number;
    int width;
    std::string expected;
  };
  const Case cases[] = {
      {3, 5, "    3"},        {120, 5, "  120"},  {99999, 5, "99999"},
      {123456, 5, "%123456"}, {-12, 5, "  -12"},  {0, 3, "  0"},
      {999, 3, "999"},        {1000, 3, "%1000"}, {-100, 3, "%-100"},
  };
  for (const Case& c : cases) {
    MemoryOutput out;
    ListingSink sink(out);
    sink.writeText("ab");
    sink.writeNumberField(c.number, c.width);
    // "ab" leaves the sink at column 3, and the percent sign counts as a column: 123456 adds seven
    // characters and ends at 10.
    EXPECT_EQ(sink.currentColumn(), 3 + static_cast<int>(c.expected.size())) << c.number;
    EXPECT_EQ(finished(sink, out), "ab" + c.expected) << c.number;
  }
}

TEST(ListingSink, NumberRunIsWrittenAsItsNumbersOneByOne) {
  // Numbers too wide or below zero among them, and runs that cross the end
  // of the buffer at every offset of a field.
  const std::vector<long> numbers = {7, 42, 99999, 100000, -3, 12345, 0, 31, 1000000, 8};
  // With fields of 5, these leads put byte 65536 two bytes into the third field, four into the
  // second, exactly after the first, and one byte into the first.
  for (const std::size_t lead : {std::size_t{0}, std::size_t{65536 - 12}, std::size_t{65536 - 9},
                                 std::size_t{65536 - 5}, std::size_t{65536 - 1}}) {
    MemoryOutput one;
    MemoryOutput run;
    ListingSink byOne(one);
    ListingSink byRun(run);
    byOne.writeText(std::string(lead, 'x'));
    byRun.writeText(std::string(lead, 'x'));
    for (const long number : numbers) byOne.writeNumberField(number, 5);
    byRun.writeNumberFields(numbers.data(), numbers.size(), 5);
    EXPECT_EQ(byRun.currentColumn(), byOne.currentColumn()) << lead;
    EXPECT_EQ(finished(byRun, run), finished(byOne, one)) << lead;
  }
}

TEST(ListingSink, LinesEndWithCarriageReturnLineFeedAndFormFeedIsOneByte) {
  MemoryOutput out;
  ListingSink sink(out);
  sink.writeText("one");
  EXPECT_EQ(sink.currentColumn(), 4);
  sink.endLine();
  EXPECT_EQ(sink.currentColumn(), 1);
  sink.writeText("two");
  sink.writeFormFeed();
  sink.endLine();
  EXPECT_EQ(finished(sink, out), "one\r\ntwo\f\r\n");
}

TEST(ListingSink, OutputGoesOutInLargePiecesAndArrivesWhole) {
  MemoryOutput out;
  ListingSink sink(out);
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    sink.writeNumberField(i, 5);
    sink.endLine();
    // Each line is five columns plus two bytes of line end, 7 * 20000 = 140000 in all. The largest
    // number, 19999, has five digits, so the padding never goes below zero.
    expected += std::string(5 - std::to_string(i).size(), ' ') + std::to_string(i) + "\r\n";
  }
  // Counted before finish(), so the final flush is not among these writes.
  EXPECT_LE(out.writes, 3);  // 140000 bytes: not a call per line
  EXPECT_TRUE(sink.finish());
  EXPECT_EQ(out.bytes, expected);
  EXPECT_EQ(out.closes, 1);
}

TEST(ListingSink, FirstFailedWriteIsKeptAndLaterOutputDropped) {
  MemoryOutput out;
  out.failFromWrite = 1;
  ListingSink sink(out);
  sink.writeText(std::string(70000, 'a'));  // forces a write, which fails
  EXPECT_TRUE(sink.failed());
  sink.writeText("more");
  sink.endLine();
  EXPECT_FALSE(sink.finish());
  EXPECT_EQ(out.writes, 1);  // nothing more was handed on
  EXPECT_EQ(out.closes, 0);  // and a listing cut short is never committed
  EXPECT_EQ(sink.error(), (FileError{FailedFile::Listing, FileOperation::Write, "OUT.LST",
                                     "No space left on device", ENOSPC}));
  // A second finish() must repeat the failure, not take the emptied or dropped buffer for success.
  EXPECT_FALSE(sink.finish());
  EXPECT_EQ(out.closes, 0);
}

// Five bytes force no write, so the error first shows in finish(); a caller that checked failed()
// just before would have missed it.
TEST(ListingSink, FailureAtTheFinalFlushMakesFinishFalse) {
  MemoryOutput out;
  out.failFromWrite = 1;
  {
    ListingSink sink(out);
    sink.writeText("short");
    EXPECT_FALSE(sink.failed());  // still buffered
    EXPECT_FALSE(sink.finish());
    EXPECT_TRUE(sink.failed());
  }
  EXPECT_EQ(out.closes, 0);
}

TEST(ListingSink, SinkThatIsNeverFinishedCommitsNothing) {
  MemoryOutput out;
  {
    ListingSink sink(out);
    sink.writeText(std::string(70000, 'a'));
    sink.writeText("left over");
  }
  // The 70000 bytes may have gone out in part, but the tail still buffered when the sink is
  // destroyed must not follow.
  EXPECT_EQ(out.bytes.find("left over"), std::string::npos);
  EXPECT_EQ(out.closes, 0);
}

}  // namespace
}  // namespace kelda
