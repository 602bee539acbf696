#include "report/cross_reference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/report_fixture.h"

namespace kelda {
namespace {

using test::expectGolden;
using test::makeWordLists;
using test::printerOptions;
using test::record;
using test::ReportRig;

// A small program's symbols of every class.
void recordSample(SymbolTable& table) {
  record(table, "program", {1});
  record(table, "Sample", {1});
  record(table, "var", {2});
  record(table, "Count", {3, 17, 120});
  record(table, "integer", {3});
  record(table, "procedure", {5});
  record(table, "Show", {5, 30}, 1);
  record(table, "begin", {6, 31});
  record(table, "writeln", {7, 32});
  record(table, "end", {8, 33});
}

const WordLists sampleWords =
    makeWordLists({"BEGIN", "END", "PROCEDURE", "PROGRAM", "VAR"}, {"READLN", "WRITELN"});

// The whole report: listing heading, two listing lines, lists 1 to 4.
std::string fullReport(const RunOptions& options) {
  SymbolTable table(StandardTableSize, sampleWords.classifier());
  recordSample(table);
  ReportRig rig(options);
  CrossReferenceWriter writer(table, rig.sink, rig.pages, rig.options);
  rig.pages.writeListHeader();
  rig.listingLine(1, "program Sample;");
  rig.listingLine(2, "var");
  for (int list = 1; list <= 4; ++list) writer.writeList(list);
  return rig.finish();
}

TEST(CrossReference, FileModeFramesEveryHeadingWithRulesAndNoFormFeed) {
  const std::string bytes = fullReport(RunOptions{});
  EXPECT_EQ(bytes.find('\f'), std::string::npos);
  expectGolden("file_mode_report.lst", bytes);
}

TEST(CrossReference, PrinterModeStartsEveryHeadingAfterTheFirstOnANewPage) {
  const std::string bytes = fullReport(printerOptions());
  EXPECT_EQ(bytes.substr(0, 13), "Source file: ");
  expectGolden("printer_mode_report.lst", bytes);
}

// Writes one list of the given symbols with the given options.
std::string oneList(SymbolTable& table, const RunOptions& options, int list) {
  ReportRig rig(options);
  CrossReferenceWriter writer(table, rig.sink, rig.pages, rig.options);
  writer.writeList(list);
  return rig.finish();
}

TEST(CrossReference, NameLengthsSetWhereTheNumbersStart) {
  SymbolTable table;
  record(table, "A", {1, 2});
  record(table, "TwelveLetter", {3});
  record(table, "ThirteenChars", {4});
  record(table, "FourteenLetter", {5});
  record(table, "EighteenCharacters", {6});
  record(table, "ThirtyTwoCharactersNameOfAnItem_", {1, 2, 3, 4, 5, 6, 7, 8, 9});
  const std::string bytes = oneList(table, RunOptions{}, 1);
  EXPECT_NE(bytes.find("\r\nA ------------    1    2\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("\r\nThirteenChars     4\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("\r\nFourteenLetter ----    5\r\n"), std::string::npos);
  expectGolden("name_lengths.lst", bytes);
}

TEST(CrossReference, ThirteenthNumberStartsAContinuationLineAtColumn15) {
  SymbolTable table;
  record(table, "Twelve", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  record(table, "Thirteen", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
  const std::string bytes = oneList(table, RunOptions{}, 1);
  EXPECT_NE(bytes.find("\r\n" + std::string(14, ' ') + "   13\r\n"), std::string::npos);
  expectGolden("twelve_and_thirteen_numbers.lst", bytes);
}

TEST(CrossReference, WidthSetsHowManyNumbersFitOnALine) {
  SymbolTable table;
  record(table, "Busy", {});
  for (int line = 1; line <= 30; ++line) {
    ASSERT_TRUE(table.addReference(1, line * 10));
  }
  RunOptions wide;
  wide.lineWidth = 132;
  expectGolden("width_132.lst", oneList(table, wide, 1));
  RunOptions narrow;
  narrow.lineWidth = 40;
  expectGolden("width_40.lst", oneList(table, narrow, 1));
}

TEST(CrossReference, NumberFieldsWidenWithTheDigitsOfTheLastLine) {
  const std::string blanks14(14, ' ');
  std::string nine;  // seven-column fields at 80 columns: nine on the first line
  for (int line = 1; line <= 9; ++line) nine += "     " + std::to_string(line * 10);
  struct Case {
    LineNumber last;
    std::vector<LineNumber> lines;
    int width;
    std::string entry;
  };
  const std::vector<Case> cases = {
      {9999, {1, 9999}, 80, "X ------------    1 9999\r\n"},  // as ever below five digits
      {10000, {1, 10000}, 80, "X ------------     1 10000\r\n"},
      {10000, {5}, 80, "X ------------     5\r\n"},  // the last line decides, not the entry
      {123456, {7, 123456}, 80, "X ------------      7 123456\r\n"},
      {2147483649, {2147483648, 2147483649}, 80, "X ------------ 2147483648 2147483649\r\n"},
      {100000,
       {10, 20, 30, 40, 50, 60, 70, 80, 90, 100},
       80,
       "X ------------" + nine + "\r\n" + blanks14 + "    100\r\n"},
      // At 40 columns fields start only before column 33: three a line.
      {100000,
       {1, 2, 3, 4},
       40,
       "X ------------      1      2      3\r\n" + blanks14 + "      4\r\n"},
      // Too narrow for a field past column 15: one number a line, none lost.
      {9999,
       {1, 2, 3},
       18,
       "X ------------    1\r\n" + blanks14 + "    2\r\n" + blanks14 + "    3\r\n"},
  };
  for (const Case& c : cases) {
    SymbolTable table;
    record(table, "X", {});
    for (LineNumber line : c.lines) ASSERT_TRUE(table.addReference(1, line));
    RunOptions options;
    options.lineWidth = static_cast<std::int16_t>(c.width);
    ReportRig rig(options);
    CrossReferenceWriter writer(table, rig.sink, rig.pages, rig.options);
    writer.setLastLineNumber(c.last);
    writer.writeList(VariableClass);
    const std::string bytes = rig.finish();
    EXPECT_TRUE(bytes.ends_with("=\r\n" + c.entry)) << c.last << "\n" << bytes;
  }
}

TEST(CrossReference, TablesFullLineFollowsTheLastList) {
  SymbolTable table;
  record(table, "X", {1});
  ReportRig rig(printerOptions(6));
  CrossReferenceWriter writer(table, rig.sink, rig.pages, rig.options);
  writer.writeList(VariableClass);
  writer.writeTablesFull(12);
  EXPECT_EQ(rig.pages.lineCount(), 6);  // counted like any line of the page
  EXPECT_TRUE(rig.finish().ends_with(
      "X ------------    1\r\nTables full: 12 identifier occurrences could not be recorded.\r\n"));
}

TEST(CrossReference, PageBreakBetweenTwoLinesOfAnEntryEndsItsOpenLine) {
  SymbolTable table;
  record(table, "First", {1});
  record(table, "Second", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  // Page of 6: after the heading (4) the two entry lines fill it; the
  // continuation line breaks the page.
  const std::string bytes = oneList(table, printerOptions(6), 1);
  EXPECT_NE(bytes.find("   12\f\r\nSource file: "), std::string::npos);
  expectGolden("page_break_inside_entry.lst", bytes);
}

TEST(CrossReference, ANameLongerThanAKeyStandsOnItsOwnLine) {
  SymbolTable table(LargeTableSize);
  const std::string name = "Query_Credentials_Attributes_Fn_W";  // 33 characters
  record(table, name, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
  record(table, "Z", {4});
  // Page of 6: the heading (4), the name, and its first line of numbers fill
  // it; the thirteenth number breaks the page.
  const std::string bytes = oneList(table, printerOptions(6), 1);
  const std::string numbers = "    1    2    3    4    5    6    7    8    9   10   11   12";
  EXPECT_NE(bytes.find("\r\n" + name + "\r\n" + std::string(14, ' ') + numbers + "\f\r\n"),
            std::string::npos)
      << bytes;
  EXPECT_NE(bytes.find("\r\n" + std::string(14, ' ') + "   13\r\nZ ------------    4\r\n"),
            std::string::npos)
      << bytes;
}

TEST(CrossReference, UnreferencedOnlyKeepsSymbolsOfAtMostOneLineInEveryList) {
  const WordLists words = makeWordLists({"BEGIN", "END"}, {"READLN", "WRITELN"});
  SymbolTable table(StandardTableSize, words.classifier());
  record(table, "begin", {2});
  record(table, "Once", {3});
  record(table, "Twice", {3, 4});
  record(table, "Helper", {5}, 1);
  record(table, "Worker", {6, 9}, 1);
  record(table, "writeln", {7});
  record(table, "readln", {7, 8});
  record(table, "end", {8, 10});
  RunOptions options;
  options.unreferencedOnly = true;
  ReportRig rig(options);
  CrossReferenceWriter writer(table, rig.sink, rig.pages, rig.options);
  for (int list = 1; list <= 4; ++list) writer.writeList(list);
  expectGolden("unreferenced_only.lst", rig.finish());
}

TEST(CrossReference, ProcedureNamedLikeABuiltinIsListedAsBuiltin) {
  const WordLists words = makeWordLists({}, {"EXIT", "HALT"});
  SymbolTable table(StandardTableSize, words.classifier());
  record(table, "Halt", {4, 9}, 1);
  record(table, "Tidy", {5}, 1);
  ReportRig rig(RunOptions{});
  CrossReferenceWriter writer(table, rig.sink, rig.pages, rig.options);
  writer.writeList(2);
  writer.writeList(3);
  const std::string bytes = rig.finish();
  EXPECT_EQ(bytes.find("Halt"), bytes.rfind("Halt"));  // one entry only
  expectGolden("builtin_named_procedure.lst", bytes);
}

TEST(CrossReference, WordsOutOfOrderOrInSmallLettersGoUnrecognised) {
  // READ stands after the greater WRITE, so it is never matched. The reserved
  // words are in small letters and so never equal a key.
  const WordLists words = makeWordLists({"begin", "end"}, {"WRITE", "READ"});
  SymbolTable table(StandardTableSize, words.classifier());
  record(table, "begin", {1});
  record(table, "end", {3});
  record(table, "read", {2});
  record(table, "write", {2});
  ReportRig rig(RunOptions{});
  CrossReferenceWriter writer(table, rig.sink, rig.pages, rig.options);
  for (int list = 1; list <= 4; ++list) writer.writeList(list);
  expectGolden("word_lists_out_of_order.lst", rig.finish());
}

TEST(CrossReference, EmptyTableGivesHeadingsOnly) {
  SymbolTable table(StandardTableSize, sampleWords.classifier());
  ReportRig rig(RunOptions{});
  CrossReferenceWriter writer(table, rig.sink, rig.pages, rig.options);
  for (int list = 1; list <= 4; ++list) writer.writeList(list);
  EXPECT_EQ(rig.pages.pageNumber(), 4);
  expectGolden("empty_table.lst", rig.finish());
}

TEST(CrossReference, ClassificationFollowsTheWordListsByExactField) {
  // Each row: a symbol, whether it follows PROCEDURE, the list it lands in.
  struct Case {
    const char* name;
    int routineFlag;
    int list;
  };
  const Case cases[] = {
      {"BlockRea", 0, BuiltinClass},    // the cut entry matches its cut text...
      {"BlockRead", 0, VariableClass},  // ...and not the longer name
      {"Both", 0, BuiltinClass},        // builtin and reserved: builtin wins
      {"Inline", 1, RoutineClass},      // a routine is never checked as reserved
      {"Mod", 0, ReservedClass},
      {"Modulo", 0, VariableClass},  // a longer word than the entry
      {"Writeln", 1, BuiltinClass},
  };
  const WordLists words =
      makeWordLists({"BOTH", "INLINE", "MOD"}, {"BLOCKREAD", "BOTH", "WRITELN"});
  SymbolTable table(StandardTableSize, words.classifier());
  int line = 1;
  for (const Case& c : cases) record(table, c.name, {line++}, c.routineFlag);
  for (int list = 1; list <= 4; ++list) {
    const std::string bytes = oneList(table, RunOptions{}, list);
    for (const Case& c : cases) {
      const bool written = bytes.find(std::string("\r\n") + c.name + " ") != std::string::npos;
      EXPECT_EQ(written, c.list == list) << c.name << " in list " << list;
    }
  }
}

// Keys that differ only past their first eight bytes, or in bytes above 127,
// sort as unsigned bytes whatever order they were filed in; each name keeps
// its own lines, however the lines of the names interleave.
TEST(CrossReference, NamesFiledInAnyOrderAreWalkedInKeyOrder) {
  std::vector<std::string> sorted;
  for (int i = 0; i < MaxSymbols - 2; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "LONGNAME%04d", i);
    sorted.push_back(name);
  }
  sorted.insert(sorted.begin(), "LONGNAME");  // a prefix sorts before its extensions
  sorted.push_back("\xC9TAT");                // above every ASCII byte
  const std::size_t count = sorted.size();
  struct Order {
    const char* name;
    std::size_t (*filed)(std::size_t index, std::size_t count);
  };
  const Order orders[] = {
      {"ascending", [](std::size_t i, std::size_t) { return i; }},
      {"descending", [](std::size_t i, std::size_t n) { return n - 1 - i; }},
      {"scattered", [](std::size_t i, std::size_t n) { return i * 1237 % n; }},
  };
  for (const Order& order : orders) {
    SCOPED_TRACE(order.name);
    std::vector<LineNumber> firstLine(count);  // of each name, by its place in key order
    for (std::size_t i = 0; i < count; ++i) {
      firstLine[order.filed(i, count)] = static_cast<LineNumber>(i) + 1;
    }
    SymbolTable table;
    // Three rounds over the names: each gets three lines, far apart in the
    // order the references came.
    for (int round = 0; round < 3; ++round) {
      for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = sorted[order.filed(i, count)];
        const LineNumber line =
            round * static_cast<LineNumber>(count) + static_cast<LineNumber>(i) + 1;
        const SymbolTable::Occurrence seen = table.record(makeField(name), name, 0, line);
        ASSERT_TRUE(seen.stored);
      }
    }
    ASSERT_EQ(table.symbolCount(), MaxSymbols);
    CrossReference walk(table);
    ASSERT_EQ(table.keyOrder().size(), count);
    for (std::size_t k = 0; k < count; ++k) {
      const SymbolEntry& entry = table.symbol(table.keyOrder()[k]);
      ASSERT_EQ(std::string(entry.key.data(), sorted[k].size()), sorted[k]) << k;
      const auto n = static_cast<LineNumber>(count);
      const LineNumber at = firstLine[k];
      EXPECT_EQ(std::vector<LineNumber>(table.lines(entry).begin(), table.lines(entry).end()),
                (std::vector<LineNumber>{at, n + at, 2 * n + at}))
          << sorted[k];
    }
  }
}

}  // namespace
}  // namespace kelda
