/*
 * Checks how source text becomes tokens and how a scan ends. The token tests feed scanTokens
 * straight into a recorder, so no symbol table or keyboard takes part. The others run the whole
 * scan and then look at its outcome, the symbol table, the console's remaining keys or the reader.
 * A scan can finish, be stopped by Escape, or fail on its input or its listing.
 */
#include "scanner/scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/scan_rig.h"

namespace kelda {
namespace {

using test::ScanRig;
using test::TokenRecorder;
using test::Told;

struct TokenCase {
  const char* source;
  std::vector<Told> tokens;  // every token the scan hands over, Told::End last
};

// Each source gets its own rig, so no state carries over between cases. The recorder drops
// end-of-line tokens, which is why the expected lists show none.
std::vector<Told> scanTokensOf(std::string_view source) {
  ScanRig rig(source);
  TokenRecorder recorder;
  EXPECT_EQ(scanTokens(rig.reader, recorder), ScanOutcome::Finished);
  return recorder.tokens;
}

TEST(Scanner, CutsTheSourceIntoIdentifiersNumbersStringsCommentsAndColons) {
  const Told end{Told::End, ""};
  // Characters that belong to no token just separate: the dot in rec.field, the semicolon, the
  // parentheses and stars, and bytes such as 0xe4. The first character after them picks the kind,
  // so $FF gives the identifier FF while $0A gives the number 0A. A doubled apostrophe closes one
  // string and opens the next, hence two strings for 'It''s'.
  const std::vector<TokenCase> cases = {
      {"", {end}},
      {"x:integer\n",
       {{Told::Identifier, "x"}, {Told::Symbol, ":"}, {Told::Identifier, "integer"}, end}},
      {"x : integer\n",
       {{Told::Identifier, "x"}, {Told::Symbol, ":"}, {Told::Identifier, "integer"}, end}},
      {"a:=b\n", {{Told::Identifier, "a"}, {Told::Symbol, ":="}, {Told::Identifier, "b"}, end}},
      {"rec.field\n", {{Told::Identifier, "rec"}, {Told::Identifier, "field"}, end}},
      {"1..10\n", {{Told::Number, "1..10"}, end}},
      {"3.14\n", {{Told::Number, "3.14"}, end}},
      {"1E5 10div\n", {{Told::Number, "1E5"}, {Told::Number, "10div"}, end}},
      {"#13#10\n", {{Told::Number, "#13#10"}, end}},
      {"A#1 _x @p\n",
       {{Told::Identifier, "A#1"}, {Told::Identifier, "_x"}, {Told::Identifier, "@p"}, end}},
      {"$FF $0A\n", {{Told::Identifier, "FF"}, {Told::Number, "0A"}, end}},
      // The closing apostrophe is consumed. Of a string or a comment only the
      // opening character is kept: its body never matters.
      {"'It''s'\n", {{Told::String, "'"}, {Told::String, "'"}, end}},
      {"(* words *)\n", {{Told::Identifier, "words"}, end}},
      {"x{c}y\n", {{Told::Identifier, "x"}, {Told::Comment, "{"}, {Told::Identifier, "y"}, end}},
      {"{ a\nb }c\n", {{Told::Comment, "{"}, {Told::Identifier, "c"}, end}},
      {"s := 'a\nb';\n", {{Told::Identifier, "s"}, {Told::Symbol, ":="}, {Told::String, "'"}, end}},
      // Still open at the end of the input: completed by it.
      {"'abc\n", {{Told::String, "'"}, end}},
      {"abc", {{Told::Identifier, "abc"}, end}},
      {"x\r\ny\r\n", {{Told::Identifier, "x"}, {Told::Identifier, "y"}, end}},
      {"\xe4x\xfe\n", {{Told::Identifier, "x"}, end}},
  };
  for (const TokenCase& c : cases) {
    EXPECT_EQ(scanTokensOf(c.source), c.tokens) << "source: " << c.source;
  }
}

TEST(Scanner, UnclosedCommentEndsTheScan) {
  // The comment ends with the input; nothing in it is recorded.
  const Told comment{Told::Comment, "{"};
  EXPECT_EQ(scanTokensOf("a { open\nb c\n"),
            (std::vector<Told>{{Told::Identifier, "a"}, comment, {Told::End, ""}}));
  EXPECT_EQ(scanTokensOf("{"), (std::vector<Told>{comment, {Told::End, ""}}));

  // The same through the full scan: y and z lie inside the open comment, so x is the one symbol
  // filed. slotOf gives 0 for a name that is absent.
  ScanRig rig("x {never closed\ny z\n");
  EXPECT_EQ(rig.scan(), ScanOutcome::Finished);
  EXPECT_EQ(rig.table.symbolCount(), 1);
  EXPECT_NE(rig.slotOf("X"), 0);
}

TEST(Scanner, RecordsIdentifiersUnderTheirLines) {
  ScanRig rig("program P;\nvar a: integer;\n\nbegin a := 1 end.\n");
  EXPECT_EQ(rig.scan(), ScanOutcome::Finished);
  EXPECT_EQ(rig.linesOf("PROGRAM"), (std::vector<std::int32_t>{1}));
  EXPECT_EQ(rig.linesOf("A"), (std::vector<std::int32_t>{2, 4}));
  EXPECT_EQ(rig.linesOf("END"), (std::vector<std::int32_t>{4}));
  // PROGRAM P VAR A INTEGER BEGIN END
  EXPECT_EQ(rig.table.symbolCount(), 7);
  EXPECT_EQ(rig.table.referenceCount(), 8);
}

TEST(Scanner, EscapeStopsAfterTheTokenUnderWay) {
  ScanRig rig("alpha beta gamma delta\n");
  // The poll after alpha finds nothing and the one after beta finds the Escape. Beta is already
  // filed by then; gamma is never reached.
  rig.console.pushIdlePolls(1);
  rig.console.pushKeys("\x1b");
  EXPECT_EQ(rig.scan(), ScanOutcome::Escaped);
  EXPECT_NE(rig.slotOf("ALPHA"), 0);
  EXPECT_NE(rig.slotOf("BETA"), 0);
  EXPECT_EQ(rig.slotOf("GAMMA"), 0);
}

TEST(Scanner, EscapeLeftWaitingWhenTheScanEndsStillStopsIt) {
  // Three tokens, three polls: the Escape behind the other keys is found at
  // the end, before any report.
  ScanRig rig("a b\n");
  rig.console.pushKeys("xyz\x1b");
  EXPECT_EQ(rig.scan(), ScanOutcome::Escaped);
  // The Escape itself has been taken too, so it cannot answer whatever asks for a key next.
  EXPECT_TRUE(rig.console.pollKey().none());
}

TEST(Scanner, KeysOtherThanEscapeAreThrownAway) {
  ScanRig rig("a b c d e\n");
  rig.console.pushKeys("xq");
  // An extended key carries no Escape either and must be discarded like the plain ones.
  rig.console.pushKey(KeyPress::extended(59));
  EXPECT_EQ(rig.scan(), ScanOutcome::Finished);
  EXPECT_EQ(rig.table.symbolCount(), 5);
  EXPECT_TRUE(rig.console.pollKey().none());
}

// Wired by hand because ScanRig reads the PROG.PAS it has just written, and this input has to be a
// directory.
TEST(Scanner, ReportsAFailedSourceRead) {
  test::TempDir dir;
  // Reading a directory fails with the system's reason.
  LineReader input(::open(".", O_RDONLY));
  RunOptions options;
  test::StringOutput output;
  ListingSink sink(output);
  PageState pages(sink, options, "PROG.PAS", StartStamp{"01-02-2024", "10:30"});
  ProgramListing listing(sink, pages, options);
  UnwatchedScan control;
  SourceReader reader(input, listing, control);
  SymbolTable table;
  TokenHandler tokens(table);
  NoTokenTap nobody;
  ScanConsumer consumer(tokens, control, reader, nobody);
  EXPECT_EQ(scanSource(reader, consumer, Dialect::MS), ScanOutcome::Failed);
  EXPECT_TRUE(reader.failed());
}

TEST(Scanner, AFailedListingEndsTheScan) {
  std::string source;
  // A listed line takes 7 + 56 + 2 = 65 bytes, 1.3 million for the whole source. That much output
  // meets the failing write long before the last line, even if the sink collects bytes first.
  for (int i = 0; i < 20000; ++i)
    source += "x := 12345678901234567890123456789012345678901234567890;\n";
  ScanRig rig(source, test::listingOn());
  rig.output.failWrites = true;
  EXPECT_EQ(rig.scan(), ScanOutcome::Failed);
  // Stopping short of the last line shows that the failure ends the scan itself and is not merely
  // noticed when the listing is finished.
  EXPECT_LT(rig.reader.lineNumber(), 20000);
}

}  // namespace
}  // namespace kelda
