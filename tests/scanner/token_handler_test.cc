#include "scanner/token_handler.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "scanner/scan_rig.h"

namespace kelda {
namespace {

using test::ScanRig;
using Lines = std::vector<std::int32_t>;

int routineFlagOf(const ScanRig& rig, std::string_view name) {
  const int slot = rig.slotOf(name);
  EXPECT_NE(slot, 0) << name;
  return slot == 0 ? -1 : rig.table.symbol(slot).routineFlag;
}

std::string displayNameOf(const ScanRig& rig, std::string_view name) {
  return std::string(rig.table.nameText(rig.table.symbol(rig.slotOf(name))));
}

TEST(TokenHandling, ProcedureAndFunctionMarkTheNextNewSymbol) {
  for (const char* source : {"procedure Foo;", "Procedure Foo;", "PROCEDURE FOO;", "function foo;",
                             "FuNcTiOn fOO: integer;"}) {
    ScanRig rig(source);
    ASSERT_EQ(rig.scan(), ScanOutcome::Finished);
    EXPECT_EQ(routineFlagOf(rig, "FOO"), 1) << source;
    // The keywords are recorded like every other identifier.
    const bool isProcedure = rig.slotOf("PROCEDURE") != 0;
    EXPECT_EQ(routineFlagOf(rig, isProcedure ? "PROCEDURE" : "FUNCTION"), 0) << source;
  }
}

TEST(TokenHandling, OnlyTheTokenRightAfterTheKeywordIsMarked) {
  ScanRig rig(
      "PROCEDURE {draw} Foo;\n"
      "function F(x: integer): integer;\n"
      "Bar; procedure Bar;\n"
      "procedure\n"
      "  Baz;\n"
      "function 12 Qux;\n");
  ASSERT_EQ(rig.scan(), ScanOutcome::Finished);
  EXPECT_EQ(routineFlagOf(rig, "FOO"), 0);  // the comment token cleared the mark
  EXPECT_EQ(routineFlagOf(rig, "F"), 1);
  EXPECT_EQ(routineFlagOf(rig, "X"), 0);
  EXPECT_EQ(routineFlagOf(rig, "INTEGER"), 0);
  EXPECT_EQ(routineFlagOf(rig, "BAR"), 0);  // first met as a plain identifier
  EXPECT_EQ(routineFlagOf(rig, "BAZ"), 1);  // a line end is no token
  EXPECT_EQ(routineFlagOf(rig, "QUX"), 0);  // a number is
}

TEST(TokenHandling, CaseFormsAreOneSymbolShownAsFirstWritten) {
  ScanRig rig("x := SizeOf(a) + sizeof(b);\nSIZEOF zone ZONE\n");
  ASSERT_EQ(rig.scan(), ScanOutcome::Finished);
  EXPECT_EQ(displayNameOf(rig, "SIZEOF"), "SizeOf");
  EXPECT_EQ(rig.linesOf("SIZEOF"), (Lines{1, 2}));
  EXPECT_EQ(displayNameOf(rig, "ZONE"), "zone");
  EXPECT_EQ(rig.linesOf("ZONE"), (Lines{2}));
}

TEST(TokenHandling, LongIdentifiersAreCutTo32Characters) {
  const std::string base(32, 'l');
  ScanRig rig(base + "First\n" + "\n" + base + "Second\n");
  ASSERT_EQ(rig.scan(), ScanOutcome::Finished);
  EXPECT_EQ(rig.table.symbolCount(), 1);
  EXPECT_EQ(rig.linesOf(std::string(32, 'L')), (Lines{1, 3}));
  EXPECT_EQ(displayNameOf(rig, std::string(32, 'L')), base);
}

TEST(TokenHandling, NamesOfEveryLengthAreFiledUnderTheirCapitals) {
  // Each a prefix of the next, so that a byte taken from beside the name or
  // lost at a word's edge shows; the table is then searched by keys made
  // apart from the scan.
  const std::string letters = "aZ_b9@cYd8xE7fW6gV5hU4iT3jS2kR1lQ0mP";
  std::string source;
  for (std::size_t length = 1; length <= 33; ++length) {
    source += letters.substr(0, length) + " ";
  }
  source += "\n" + std::string("AZ_B9@CY") + "\n";
  ScanRig rig(source);
  ASSERT_EQ(rig.scan(), ScanOutcome::Finished);
  EXPECT_EQ(rig.table.symbolCount(), 32);  // the 33-character name is the 32-character one
  for (std::size_t length = 1; length <= 32; ++length) {
    std::string capitals = letters.substr(0, length);
    for (char& c : capitals) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const int slot = rig.table.find(makeField(capitals));
    ASSERT_NE(slot, 0) << capitals;
    EXPECT_EQ(rig.table.keyText(rig.table.symbol(slot)), capitals);
    EXPECT_EQ(rig.table.nameText(rig.table.symbol(slot)), letters.substr(0, length));
    EXPECT_EQ(rig.linesOf(capitals), length == 8 ? (Lines{1, 2}) : (Lines{1})) << capitals;
  }
}

TEST(TokenHandling, CountsSymbolsAndReferences) {
  ScanRig rig("a a a b\nb\na");
  ASSERT_EQ(rig.scan(), ScanOutcome::Finished);
  EXPECT_EQ(rig.table.symbolCount(), 2);
  EXPECT_EQ(rig.table.referenceCount(), 4);
  EXPECT_EQ(rig.linesOf("A"), (Lines{1, 3}));
  EXPECT_EQ(rig.linesOf("B"), (Lines{1, 2}));
  EXPECT_EQ(rig.tokens.unrecordedOccurrences(), 0);
}

TEST(TokenHandling, LineNumbersGoOnPast32767) {
  ScanRig rig("first\n" + std::string(39998, '\n') + "late\n");
  ASSERT_EQ(rig.scan(), ScanOutcome::Finished);
  EXPECT_EQ(rig.linesOf("LATE"), (Lines{40000}));
}

TEST(TokenHandling, ASymbolThatNoLongerFitsIsCountedNotRecorded) {
  std::string source;
  for (int i = 1; i <= MaxSymbols + 1; ++i) source += "v" + std::to_string(i) + "\n";
  source += "v3001 v1\n";
  ScanRig rig(source);
  ASSERT_EQ(rig.scan(), ScanOutcome::Finished);
  EXPECT_EQ(rig.table.symbolCount(), MaxSymbols);
  EXPECT_EQ(rig.slotOf("V3001"), 0);
  EXPECT_EQ(rig.tokens.unrecordedOccurrences(), 2);
  EXPECT_EQ(rig.linesOf("V1"), (Lines{1, MaxSymbols + 2}));  // known symbols still gain lines
}

TEST(TokenHandling, AReferenceThatNoLongerFitsIsCountedNotRecorded) {
  std::string source;
  for (int i = 0; i < MaxReferences + 1; ++i) source += "a\n";
  source += "b a\n";
  ScanRig rig(source);
  ASSERT_EQ(rig.scan(), ScanOutcome::Finished);
  EXPECT_EQ(rig.table.referenceCount(), MaxReferences);
  EXPECT_EQ(rig.tokens.unrecordedOccurrences(), 3);
  // A new symbol with no room for its reference would be listed without
  // lines: it is not stored either.
  EXPECT_EQ(rig.slotOf("B"), 0);
  EXPECT_EQ(rig.table.symbolCount(), 1);
}

}  // namespace
}  // namespace kelda
