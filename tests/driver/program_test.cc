// Whole runs of the program on the in-memory console.
#include "driver/program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/memory_console.h"
#include "support/temp_dir.h"

namespace kelda {
namespace {

const StartStamp Stamp{"12-22-2026", "09:30"};
// The counts expected on the summary screen come from this text. Its eight words are program, P,
// var, Count, integer, begin, Count and end, which makes 8 references; Count stands twice, so
// there are 7 symbols. It has five lines, the last number the progress line shows.
const std::string Source = "program P;\nvar Count: integer;\nbegin\n  Count := 1\nend.\n";

// The search resumes one character after the start of the last match, so overlapping matches count
// too: "aa" is found twice in "aaa".
int countOf(const std::string& text, const std::string& what) {
  int count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(Program, BannerIs78CharactersOfDoubleLinesAndTitle) {
  const std::string banner = buildBanner();
  // The parts add up as 16 + 46 + 16 = 78. The size is asserted first because substr(62) throws on
  // a string shorter than 62 characters.
  ASSERT_EQ(banner.size(), 78u);
  EXPECT_EQ(banner.substr(0, 16), std::string(16, '\xcd'));
  EXPECT_EQ(banner.substr(16, 46), " Pascal Cross Reference Utility - Version 1.0 ");
  EXPECT_EQ(banner.substr(62), std::string(16, '\xcd'));
}

TEST(Program, MissingWordListsShowTwoBlocksAndWaitTwice) {
  MemoryConsole console;
  // One key for each of the two blocks. Each call must take exactly one, so the poll below finds
  // the queue empty.
  console.pushKeys("xy");
  showMissingWordList(console, {WordListKind::Reserved, "MSRESERV.DAT"});
  showMissingWordList(console, {WordListKind::Builtins, "FPCBUILT.DAT"});
  EXPECT_EQ(console.waitCount(), 2);
  EXPECT_TRUE(console.pollKey().none());  // both keys were taken
  const std::vector<std::string> screen = {
      "",
      "",
      "The file MSRESERV.DAT is missing.",
      "Pascal reserved words will be included in the cross reference list.",
      "Press any key to continue...",
      "",
      "",
      "The file FPCBUILT.DAT is missing.",
      "Pascal Builtin functions will be included in the cross reference list.",
      "Press any key to continue...",
  };
  // Console rows count from 1 and the vector from 0, hence the + 1.
  for (std::size_t row = 0; row < screen.size(); ++row) {
    EXPECT_EQ(console.rowText(static_cast<int>(row) + 1), screen[row]) << "row " << row + 1;
  }
  // Ten rows were written and the last one ends its line too, so the cursor waits at the start of
  // row 11.
  EXPECT_EQ(console.cursorRow(), 11);
  EXPECT_EQ(console.cursorColumn(), 1);
}

TEST(Program, RefusalScreenShowsTheTailBelowTheCursorInTheErrorColour) {
  MemoryConsole console;
  console.setColors(ColorWhite, ColorBlue);
  console.clearScreen();
  // The row comes first, then the column. From row 6 the refusal leaves three rows empty and puts
  // its message on row 9.
  console.moveCursor(6, 1);
  showCommandLineRefusal(console, ConsoleColors{}, "/X PROG /B");
  for (int row = 6; row <= 8; ++row) EXPECT_EQ(console.rowText(row), "") << row;
  EXPECT_EQ(console.rowText(9), "Invalid command line parameter: /X PROG /B");
  EXPECT_EQ(console.rowText(10), "Program aborted.");
  EXPECT_EQ(console.cell(9, 1).foreground, ColorYellow);
  EXPECT_EQ(console.cell(9, 1).background, ColorBlue);
  // "Program aborted." has 16 characters, so this is its full stop: the error colour reaches to
  // the end of the message.
  EXPECT_EQ(console.cell(10, 16).foreground, ColorYellow);
  EXPECT_EQ(console.cursorRow(), 11);
  EXPECT_EQ(console.cursorColumn(), 1);
  // The error colour holds for the message alone; the colours set before the call are back
  // afterwards.
  EXPECT_EQ(console.foreground(), ColorWhite);
  EXPECT_EQ(console.background(), ColorBlue);
}

TEST(Program, FailedFileOperationsAreWordedWithTheVerbPathAndReason) {
  // The number that closes each error, 5 or 0 here, does not show in the text. The reason comes
  // from the string before it.
  EXPECT_EQ(fileErrorMessage({FailedFile::Configuration, FileOperation::Read, "KELDA.DAT",
                              "Input/output error", 5}),
            "Cannot read KELDA.DAT: Input/output error");
  EXPECT_EQ(fileErrorMessage(
                {FailedFile::Listing, FileOperation::Open, "LPT1: (lp)", "lp was not found", 0}),
            "Cannot open LPT1: (lp): lp was not found");
}

TEST(Program, RunFromTheCommandLineShowsItsScreenAndWritesTheListing) {
  test::TempDir dir;
  dir.write("prog.pas", Source);
  MemoryConsole console;
  // The bare name gets .PAS and is shown in capitals, yet the file on disk is prog.pas, so the
  // lookup does not depend on case. The listing takes its name from the source and becomes
  // PROG.LST.
  EXPECT_EQ(runProgram(console, "prog /l", Stamp), ExitFinished);

  EXPECT_EQ(console.rowText(1), buildBanner());
  EXPECT_EQ(console.cell(1, 1).foreground, ColorLightGreen);
  EXPECT_EQ(console.rowText(10), "         Generating cross reference for PROG.PAS");
  EXPECT_EQ(console.rowText(12), "         Processing line  5");
  EXPECT_EQ(console.rowText(14), "         Producing report.");
  EXPECT_EQ(console.rowText(16), "          7  symbols and  8  references were found.");
  EXPECT_EQ(console.rowText(18), "         The program is finished.");
  // Ten blanks stand before the 7, so column 11 is the count itself, which has its own colour.
  EXPECT_EQ(console.cell(16, 11).foreground, ColorWhite);
  EXPECT_EQ(console.cell(25, 80).background, ColorBlue);
  // The end of a run sets light grey on black.
  EXPECT_EQ(console.foreground(), ColorLightGrey);
  EXPECT_EQ(console.background(), ColorBlack);

  const std::string listing = dir.read("PROG.LST");
  EXPECT_EQ(countOf(listing, "Source file: PROG.PAS"), 3);  // listing, variables, routines
  EXPECT_NE(listing.find("    1  program P;\r\n"), std::string::npos);
  EXPECT_NE(listing.find("Count ---"), std::string::npos);
  EXPECT_EQ(listing.find('\f'), std::string::npos);
}

TEST(Program, BuiltinAndReservedListsFollowInOrder) {
  test::TempDir dir;
  dir.write("prog.pas", Source);
  MemoryConsole console;
  // The switches come as /r /b, but the builtins still precede the reserved words: the order of
  // the lists is fixed, not taken from the command line.
  EXPECT_EQ(runProgram(console, "prog out /r /b", Stamp), ExitFinished);
  const std::string listing = dir.read("OUT.LST");
  const auto variables = listing.find("KELDA Variables List");
  const auto routines = listing.find("KELDA Procedures and Functions List");
  const auto builtins = listing.find("KELDA Builtin Procedures List");
  const auto reserved = listing.find("KELDA Reserved Words List");
  // find gives npos, the largest value, for a missing heading. With this one known to be present,
  // the chain of comparisons below also proves that the other three are there.
  ASSERT_NE(reserved, std::string::npos);
  EXPECT_LT(variables, routines);
  EXPECT_LT(routines, builtins);
  EXPECT_LT(builtins, reserved);
  // The shipped word lists put BEGIN among the reserved words.
  EXPECT_GT(listing.find("BEGIN"), reserved);
}

TEST(Program, DialectFromTheConfigurationFileChoosesTheWordLists) {
  test::TempDir dir;
  dir.write("prog.pas", "FOO; BAR;\n");
  // The lists in the working directory are the ones the run uses. FOO is a builtin for one dialect
  // and BAR for the other, so the list a name lands in tells which files were read. The empty
  // reserved lists keep both names from being reserved words.
  dir.write("MSRESERV.DAT", "");
  dir.write("TPRESERV.DAT", "");
  dir.write("MSBUILT.DAT", "BAR\r\n");
  dir.write("TPBUILT.DAT", "FOO\r\n");
  dir.write("KELDA.DAT", "/tp /b\n");
  MemoryConsole console;
  EXPECT_EQ(runProgram(console, "prog", Stamp), ExitFinished);
  const std::string listing = dir.read("PROG.LST");
  const auto builtins = listing.find("KELDA Builtin Procedures List");
  ASSERT_NE(builtins, std::string::npos);
  EXPECT_GT(listing.find("FOO -"), builtins);
  // Under /tp BAR is an ordinary name, so it is listed before the builtins' heading.
  EXPECT_LT(listing.find("BAR -"), builtins);

  // The command line has the last word.
  MemoryConsole again;
  // KELDA.DAT still says /tp /b. Only the dialect is overridden, so the builtins list is still
  // printed and FOO now stands before it.
  EXPECT_EQ(runProgram(again, "prog /ms", Stamp), ExitFinished);
  const std::string second = dir.read("PROG.LST");
  EXPECT_LT(second.find("FOO -"), second.find("KELDA Builtin Procedures List"));
}

TEST(Program, RefusedNamesFromTheCommandLineEndTheRunWithStatusOne) {
  struct Case {
    std::string tail;
    std::string message;
  };
  const Case cases[] = {
      {"nope", "         NOPE.PAS was not found."},
      {"bad$name", "         BAD$NAME.PAS was not found."},  // a wrong form too
      {"prog bad$name", "         BAD$NAME.LST is an invalid file name."},
      {"prog sub", "         SUB.LST is an invalid file name."},  // a directory
      {"prog nodir\\out", "         NODIR\\OUT.LST is an invalid file name."},
      {"prog notes\\out", "         NOTES\\OUT.LST is an invalid file name."},  // a file
      // A Pascal source is never replaced by a listing, existing or not.
      {"unit1 unit2.pas", "         UNIT2.PAS is an invalid file name."},
      {"prog prog.pas", "         PROG.PAS is an invalid file name."},
      {"prog new.pp", "         NEW.PP is an invalid file name."},
      {"prog defs.inc", "         DEFS.INC is an invalid file name."},
      {"prog proj.dpr", "         PROJ.DPR is an invalid file name."},
      {"prog proj.lpr", "         PROJ.LPR is an invalid file name."},
  };
  for (const Case& c : cases) {
    // A new directory for each case keeps a file left by one run from changing the outcome of the
    // next.
    test::TempDir dir;
    dir.write("prog.pas", Source);
    dir.write("unit1.pas", Source);
    dir.write("unit2.pas", "unit two\n");
    // The directory takes the very name that "prog sub" would write, and the plain file NOTES
    // below stands where "prog notes\out" needs a directory.
    std::filesystem::create_directory("SUB.LST");
    dir.write("NOTES", "");
    MemoryConsole console;
    EXPECT_EQ(runProgram(console, c.tail, Stamp), ExitFailed) << c.tail;
    // A refusal has to come before any output is opened, so both sources must still hold their
    // text.
    EXPECT_EQ(dir.read("prog.pas"), Source) << c.tail;
    EXPECT_EQ(dir.read("unit2.pas"), "unit two\n") << c.tail;
    EXPECT_EQ(console.rowText(10), c.message) << c.tail;
    EXPECT_EQ(console.cursorRow(), 12) << c.tail;  // the message and one empty line
    EXPECT_EQ(console.foreground(), ColorWhite);
    EXPECT_EQ(console.background(), ColorBlue);
  }
}

TEST(Program, RefusedCommandLineEndsWithStatusTwo) {
  test::TempDir dir;
  MemoryConsole console;
  // There is no prog.pas here, yet the status is that of a refused command line: the switch is
  // judged before the source is looked for. The tail is shown in capitals.
  EXPECT_EQ(runProgram(console, "/x prog", Stamp), ExitRefused);
  EXPECT_EQ(console.rowText(5), "Invalid command line parameter: /X PROG");
  EXPECT_FALSE(dir.exists("PROG.LST"));
}

TEST(Program, AnExistingListingNamedOnTheCommandLineIsReplaced) {
  test::TempDir dir;
  dir.write("prog.pas", Source);
  dir.write("PROG.LST", "old listing");
  MemoryConsole console;
  EXPECT_EQ(runProgram(console, "prog", Stamp), ExitFinished);
  EXPECT_EQ(dir.read("PROG.LST").find("old listing"), std::string::npos);
}

TEST(Program, ListingThatIsTheInputIsNeverOpenedForWriting) {
  test::TempDir dir;
  dir.write("prog.pas", Source);
  MemoryConsole console;
  // A hard link gives one file two unrelated names, so comparing paths cannot reveal the clash;
  // the files themselves must be compared. Opening alias.lst with truncation would empty the
  // source.
  std::filesystem::create_hard_link("prog.pas", "alias.lst");
  EXPECT_EQ(runProgram(console, "prog.pas alias.lst", Stamp), ExitFailed);
  EXPECT_EQ(dir.read("prog.pas"), Source);
  // The message stands where the refusals of command-line names do.
  EXPECT_NE(console.rowText(10).find("         Cannot "), std::string::npos) << console.rowText(10);
  EXPECT_NE(console.rowText(10).find("ALIAS.LST"), std::string::npos);
  EXPECT_EQ(console.cell(10, 10).foreground, ColorYellow);
  for (int row = 11; row <= 25; ++row) EXPECT_EQ(console.rowText(row), "");  // no summary
}

TEST(Program, WithoutNamesEscapeAtThePromptEndsTheRun) {
  test::TempDir dir;
  MemoryConsole console;  // an empty script answers the prompt with Escape
  // Leaving at the prompt is a normal end, not a failure, so the status is ExitFinished.
  EXPECT_EQ(runProgram(console, "", Stamp), ExitFinished);
  EXPECT_EQ(console.rowText(10), "         Enter the input Pascal file name:");
}

TEST(Program, NamesTypedAtThePromptsRunTheCrossReference) {
  test::TempDir dir;
  dir.write("prog.pas", Source);
  MemoryConsole console;
  console.pushKeys("prog\r\r");  // the input name, then the default listing
  // The tail holds a switch but no names. The prompts supply the names, and /b still applies to
  // the run they start.
  EXPECT_EQ(runProgram(console, "/b", Stamp), ExitFinished);
  EXPECT_EQ(console.rowText(18), "         The program is finished.");
  EXPECT_NE(dir.read("PROG.LST").find("KELDA Builtin Procedures List"), std::string::npos);
}

TEST(Program, HtmlFromTheConfigurationFileOrThePromptsWritesThePage) {
  test::TempDir dir;
  dir.write("prog.pas", Source);
  dir.write("KELDA.DAT", "/html\n");
  MemoryConsole console;
  EXPECT_EQ(runProgram(console, "prog", Stamp), ExitFinished);
  EXPECT_EQ(dir.read("PROG.HTM").rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_FALSE(dir.exists("PROG.LST"));

  // The prompt offers the page's name; the command line has the last word.
  MemoryConsole asked;
  asked.pushKeys("prog\r\r");
  EXPECT_EQ(runProgram(asked, "", Stamp), ExitFinished);
  EXPECT_EQ(asked.rowText(10), "         Enter the listing file name (Press Enter for PROG.HTM):");
  MemoryConsole text;
  // /nohtml undoes the /html of KELDA.DAT, and the default name goes back to .LST with it. A text
  // listing opens with a rule of equals signs.
  EXPECT_EQ(runProgram(text, "prog /nohtml", Stamp), ExitFinished);
  EXPECT_EQ(dir.read("PROG.LST").rfind("=====", 0), 0u);
}

TEST(Program, EscapeDuringTheScanStopsWithItsOwnScreen) {
  test::TempDir dir;
  dir.write("prog.pas", Source);
  MemoryConsole console;
  // Three polls find no key before Escape arrives, so the scan is under way and the listing has
  // already received its heading.
  console.pushIdlePolls(3);
  console.pushKeys("\x1b");
  EXPECT_EQ(runProgram(console, "prog /l", Stamp), ExitFinished);
  EXPECT_EQ(console.rowText(1), buildBanner());
  EXPECT_EQ(console.rowText(10), "         KELDA was terminated with the Escape key.");
  // The Escape screen keeps the configured text colours but puts them on black, not on the blue of
  // a finished run.
  EXPECT_EQ(console.cell(1, 1).background, ColorBlack);
  const ConsoleColors colors;
  EXPECT_EQ(console.cell(1, 1).foreground, colors.bannerColor);
  EXPECT_EQ(console.cell(10, 10).foreground, colors.textColor);
  EXPECT_EQ(console.cell(10, 10).background, ColorBlack);
  EXPECT_EQ(console.rowText(12), "");  // the progress line is gone
  EXPECT_EQ(console.rowText(16), "");  // no summary
  EXPECT_EQ(console.foreground(), ColorLightGrey);
  EXPECT_EQ(console.background(), ColorBlack);
  // What the listing had received stays in it.
  EXPECT_NE(dir.read("PROG.LST").find("KELDA Program Listing"), std::string::npos);
}

TEST(Program, EscapeWithAListingThatCannotBeWrittenIsAFailure) {
  test::TempDir dir;
  dir.write("prog.pas", Source);
  // Every write to /dev/full fails with "No space left on device". The variable sends LPT1 there,
  // so the listing can be opened but not written.
  setenv("KELDA_LPT1", "/dev/full", 1);
  MemoryConsole console;
  console.pushKeys("\x1b");
  // Escape alone would end with ExitFinished; the failed write outweighs it.
  EXPECT_EQ(runProgram(console, "prog lpt1 /l", Stamp), ExitFailed);
  // The environment belongs to the whole process, so the variable has to go before other tests
  // run. EXPECT carries on after a failure, so this line is still reached.
  unsetenv("KELDA_LPT1");
  EXPECT_EQ(console.rowText(14),
            "         Cannot write LPT1: (/dev/full): No space left on device");
  EXPECT_EQ(console.cell(14, 10).foreground, ColorYellow);
}

TEST(Program, FullTablesAreReportedAfterACompleteListing) {
  test::TempDir dir;
  std::string source;
  // The names run from N10000 to N13004, one to a line and all of one length, so no name is the
  // beginning of another. 3000 fit, up to N12999, and the last five are the ones reported.
  for (int i = 0; i < 3005; ++i) source += "N" + std::to_string(10000 + i) + "\n";
  dir.write("prog.pas", source);
  MemoryConsole console;
  EXPECT_EQ(runProgram(console, "prog", Stamp), ExitFailed);
  EXPECT_EQ(console.rowText(16), "          3000  symbols and  3000  references were found.");
  EXPECT_EQ(console.rowText(18), "         The program is finished.");
  EXPECT_EQ(console.rowText(19),
            "         Tables full: 5 identifier occurrences could not be recorded.");
  EXPECT_EQ(console.cell(19, 10).foreground, ColorYellow);
  const std::string listing = dir.read("PROG.LST");
  EXPECT_NE(listing.find("N12999"), std::string::npos);
  EXPECT_EQ(listing.find("N13000"), std::string::npos);
  // A reader of the listing alone learns that it is incomplete.
  EXPECT_TRUE(
      listing.ends_with("\r\nTables full: 5 identifier occurrences could not be recorded.\r\n"));
}

TEST(Program, NumbersOfALargeSourceNeverTouch) {
  test::TempDir dir;
  std::string source;
  for (int line = 1; line <= 100005; ++line) {
    // x stands on ten lines: 1, 9999, 10000 and 99999 to 100005. These are the points where a
    // number gains a digit. The other lines are empty and only push the count up.
    source += line == 1 || line == 9999 || line == 10000 || line >= 99999 ? "x;\n" : "\n";
  }
  dir.write("big.pas", source);
  MemoryConsole console;
  ASSERT_EQ(runProgram(console, "big /l", Stamp), ExitFinished);
  EXPECT_EQ(console.rowText(12), "         Processing line  100005");
  const std::string listing = dir.read("BIG.LST");
  // The lists: seven columns a number, for the six digits of the last line.
  EXPECT_NE(listing.find("\r\nx ------------      1   9999  10000  99999 100000 100001 100002"
                         " 100003 100004\r\n" +
                         std::string(14, ' ') + " 100005\r\n"),
            std::string::npos);
  // The program listing keeps its five columns; a wider number, one blank.
  EXPECT_NE(listing.find("\r\n 9999  x;\r\n10000  x;\r\n"), std::string::npos);
  // A six-digit number is led by a percent sign and so takes seven columns; with its one blank the
  // source text starts one column further right.
  EXPECT_NE(listing.find("\r\n99999  x;\r\n%100000 x;\r\n"), std::string::npos);
  EXPECT_NE(listing.find("\r\n%100005 x;\r\n"), std::string::npos);
}

TEST(Program, BundledSampleFillsAllFourLists) {
  test::TempDir dir;
  dir.write("payroll.pas", test::readFile(KELDA_SOURCE_DIR "/examples/payroll.pas"));
  MemoryConsole console;
  ASSERT_EQ(runProgram(console, "payroll /l /b /r", Stamp), ExitFinished);
  const std::string listing = dir.read("PAYROLL.LST");
  const char* titles[] = {"KELDA Variables List", "KELDA Procedures and Functions List",
                          "KELDA Builtin Procedures List", "KELDA Reserved Words List", nullptr};
  for (int i = 0; titles[i] != nullptr; ++i) {
    const auto heading = listing.find(titles[i]);
    ASSERT_NE(heading, std::string::npos) << titles[i];
    // The title line, the closing rule, then the list's first entry.
    const auto rule = listing.find("\r\n", heading) + 2;
    const auto entry = listing.find("\r\n", rule) + 2;
    // This keeps the index below within the text. An equals sign at that place would be the next
    // rule, which means a list without entries.
    ASSERT_LT(entry, listing.size()) << titles[i];
    EXPECT_NE(listing[entry], '=') << titles[i];
  }
}

}  // namespace
}  // namespace kelda

namespace kelda {
namespace {

// A line far longer than any buffer arrives in pieces; neither its tokens nor
// its listing may notice where they were cut.
TEST(Program, VeryLongLineIsScannedAndListedWhole) {
  test::TempDir dir;
  // The whole line has 285549 characters: a name of 65537, then zz, a comment with 150000 dots, a
  // string of 70000 letters, and yy.
  std::string line(65535, 'a');  // the read buffer's edge falls inside the name
  line += "bc zz {";
  line += std::string(150000, '.');
  line += "} '";
  line += std::string(70000, 'q');
  line += "' yy";
  dir.write("prog.pas", line + "\r\nzz\r\n");
  MemoryConsole console;
  ASSERT_EQ(runProgram(console, "prog /l", Stamp), ExitFinished);
  EXPECT_EQ(console.rowText(16), "          3  symbols and  4  references were found.");

  const std::string listing = dir.read("PROG.LST");
  std::string expected = "    1  " + line.substr(0, 72) + "\r\n";
  // Only the first row carries the number; the others are indented by its seven columns. 285549
  // characters make 3966 rows, the last with 69. The strict comparison adds no empty row when the
  // length is a multiple of 72.
  for (std::size_t at = 72; at < line.size(); at += 72) {
    expected += "       " + line.substr(at, 72) + "\r\n";
  }
  expected += "    2  zz\r\n";
  const auto start = listing.find("    1  ");
  ASSERT_NE(start, std::string::npos);
  EXPECT_EQ(listing.substr(start, expected.size()), expected);
  // yy follows the comment and the string, so it is found only if both were closed correctly
  // across the pieces. The entry for zz shows that the long line still counts as one.
  EXPECT_NE(listing.find("yy -"), std::string::npos);
  EXPECT_NE(listing.find("zz -----------    1    2"), std::string::npos);
}

}  // namespace
}  // namespace kelda
