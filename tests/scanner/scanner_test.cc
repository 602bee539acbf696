#include "scanner/scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/scan_rig.h"

namespace kelda {
namespace {

using test::ScanRig;
using test::Token;
using test::TokenRecorder;

struct TokenCase {
  const char* source;
  std::vector<Token> tokens;  // every token the scan hands over, ScanEnd last
};

std::vector<Token> scanTokensOf(std::string_view source) {
  ScanRig rig(source);
  TokenRecorder recorder;
  EXPECT_EQ(scanTokens(rig.reader, recorder), ScanOutcome::Finished);
  return recorder.tokens;
}

TEST(Scanner, CutsTheSourceIntoIdentifiersNumbersStringsCommentsAndColons) {
  const Token end{ScanEnd, ""};
  const std::vector<TokenCase> cases = {
      {"", {end}},
      {"x:integer\n", {{IdentifierDone, "x"}, {ColonDone, ":"}, {IdentifierDone, "integer"}, end}},
      {"x : integer\n",
       {{IdentifierDone, "x"}, {ColonDone, ":"}, {IdentifierDone, "integer"}, end}},
      {"a:=b\n", {{IdentifierDone, "a"}, {AssignDone, ":"}, {IdentifierDone, "b"}, end}},
      {"rec.field\n", {{IdentifierDone, "rec"}, {IdentifierDone, "field"}, end}},
      {"1..10\n", {{NumberDone, "1..10"}, end}},
      {"3.14\n", {{NumberDone, "3.14"}, end}},
      {"1E5 10div\n", {{NumberDone, "1E5"}, {NumberDone, "10div"}, end}},
      {"#13#10\n", {{NumberDone, "#13#10"}, end}},
      {"A#1 _x @p\n",
       {{IdentifierDone, "A#1"}, {IdentifierDone, "_x"}, {IdentifierDone, "@p"}, end}},
      {"$FF $0A\n", {{IdentifierDone, "FF"}, {NumberDone, "0A"}, end}},
      // The closing apostrophe is consumed. Of a string or a comment only the
      // opening character is kept: its body never matters.
      {"'It''s'\n", {{StringDone, "'"}, {StringDone, "'"}, end}},
      {"(* words *)\n", {{IdentifierDone, "words"}, end}},
      {"x{c}y\n", {{IdentifierDone, "x"}, {CommentDone, "{"}, {IdentifierDone, "y"}, end}},
      {"{ a\nb }c\n", {{CommentDone, "{"}, {IdentifierDone, "c"}, end}},
      {"s := 'a\nb';\n", {{IdentifierDone, "s"}, {AssignDone, ":"}, {StringDone, "'"}, end}},
      // Still open at the end of the input: completed by it.
      {"'abc\n", {{StringDone, "'"}, end}},
      {"abc", {{IdentifierDone, "abc"}, end}},
      {"x\r\ny\r\n", {{IdentifierDone, "x"}, {IdentifierDone, "y"}, end}},
      {"\xe4x\xfe\n", {{IdentifierDone, "x"}, end}},
  };
  for (const TokenCase& c : cases) {
    EXPECT_EQ(scanTokensOf(c.source), c.tokens) << "source: " << c.source;
  }
}

TEST(Scanner, UnclosedCommentEndsTheScan) {
  EXPECT_EQ(scanTokensOf("a { open\nb c\n"),
            (std::vector<Token>{{IdentifierDone, "a"}, {ScanEnd, ""}}));
  EXPECT_EQ(scanTokensOf("{"), (std::vector<Token>{{ScanEnd, ""}}));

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
  rig.console.pushIdlePolls(1);
  rig.console.pushKeys("\x1b");
  EXPECT_EQ(rig.scan(), ScanOutcome::Escaped);
  EXPECT_NE(rig.slotOf("ALPHA"), 0);
  EXPECT_NE(rig.slotOf("BETA"), 0);
  EXPECT_EQ(rig.slotOf("GAMMA"), 0);

  const ConsoleColors colors;
  showEscapeStop(rig.console, "== KELDA ==", colors);
  EXPECT_EQ(rig.console.rowText(1), "== KELDA ==");
  EXPECT_EQ(rig.console.cell(1, 1).foreground, colors.bannerColor);
  EXPECT_EQ(rig.console.rowText(10), "         KELDA was terminated with the Escape key.");
  EXPECT_EQ(rig.console.cell(10, 10).foreground, colors.textColor);
  EXPECT_EQ(rig.console.cell(10, 10).background, ColorBlack);
  EXPECT_EQ(rig.console.rowText(12), "");  // the progress line is gone
  EXPECT_EQ(rig.console.foreground(), ColorLightGrey);
  EXPECT_EQ(rig.console.background(), ColorBlack);
}

TEST(Scanner, EscapeLeftWaitingWhenTheScanEndsStillStopsIt) {
  // Three tokens, three polls: the Escape behind the other keys is found at
  // the end, before any report.
  ScanRig rig("a b\n");
  rig.console.pushKeys("xyz\x1b");
  EXPECT_EQ(rig.scan(), ScanOutcome::Escaped);
  EXPECT_TRUE(rig.console.pollKey().none());
}

TEST(Scanner, KeysOtherThanEscapeAreThrownAway) {
  ScanRig rig("a b c d e\n");
  rig.console.pushKeys("xq");
  rig.console.pushKey(KeyPress::extended(59));
  EXPECT_EQ(rig.scan(), ScanOutcome::Finished);
  EXPECT_EQ(rig.table.symbolCount(), 5);
  EXPECT_TRUE(rig.console.pollKey().none());
}

TEST(Scanner, ReportsAFailedSourceRead) {
  test::TempDir dir;
  // Reading a directory fails with the system's reason.
  LineReader input(::open(".", O_RDONLY));
  RunOptions options;
  test::StringOutput output;
  ListingSink sink(output);
  PageState pages(sink, options, "PROG.PAS", StartStamp{"01-02-2024", "10:30"});
  ProgramListing listing(sink, pages, options);
  MemoryConsole console;
  SourceReader reader(input, listing, console, sink);
  SymbolTable table;
  TokenHandler tokens(table, reader, console);
  EXPECT_EQ(scanSource(reader, tokens), ScanOutcome::Failed);
  EXPECT_TRUE(reader.failed());
}

TEST(Scanner, AFailedListingEndsTheScan) {
  std::string source;
  for (int i = 0; i < 20000; ++i)
    source += "x := 12345678901234567890123456789012345678901234567890;\n";
  ScanRig rig(source, test::listingOn());
  rig.output.failWrites = true;
  EXPECT_EQ(rig.scan(), ScanOutcome::Failed);
  EXPECT_LT(rig.reader.lineNumber(), 20000);
}

}  // namespace
}  // namespace kelda
