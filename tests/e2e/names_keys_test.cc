// Names the prompts and the command line refuse before the run fails on them,
// and keys that must neither be lost nor mistaken: the real program in a
// pseudo-terminal, and with its keys and screen on pipes.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "e2e/session_support.h"
#include "e2e/terminal_session.h"

namespace kelda::e2e {
namespace {

// The blank at the end is part of the prompt, so typed text can be appended directly, as in
// InputPrompt + "AB". The prompt is 34 characters long; started at column 10 it ends at column 43,
// and the first typed character lands in column 44.
const std::string InputPrompt = "Enter the input Pascal file name: ";
const std::string ListingPrompt = "Enter the listing file name (Press Enter for PROG.LST): ";
const std::string EscapeStop = "KELDA was terminated with the Escape key.";

// Nine blanks in front put the text at column 10. A whole row compared with the result also proves
// that nothing stands to the left of the text.
std::string at10(const std::string& text) {
  return std::string(9, ' ') + text;
}

// Cuts the blanks at the end, for comparing a prompt with a screen row on which nothing has been
// typed yet. For a text of blanks alone find_last_not_of gives npos, npos + 1 wraps to 0, and the
// whole text is erased.
std::string shown(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// A pseudo-terminal normally turns a line feed written to it into carriage return and line feed,
// so the raw bytes need this before they can equal texts with plain line feeds.
std::string withoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

// prog.pas, a file NOTES where a directory could stand, and a directory SUB.
void makeNames(const RunDir& dir) {
  dir.write("prog.pas", SmallProgram);
  dir.write("NOTES", "notes\n");
  std::filesystem::create_directory(dir / "SUB");
}

TEST(NamesAndKeys, ListingNameUnderAFileOrAMissingDirectoryIsRefusedOnTheCommandLine) {
  // The three names fail at different places: notes is a regular file, nodir does not exist, and
  // sub exists but holds no nodir. A fresh directory per name keeps one run from affecting the
  // next.
  for (const std::string listing : {"notes\\out", "nodir\\out", "sub\\nodir\\out"}) {
    SCOPED_TRACE(listing);
    RunDir dir;
    makeNames(dir);
    TerminalSession session(runIn(dir, {"prog", listing}));
    ASSERT_TRUE(session.waitForExit()) << session.screen();
    EXPECT_EQ(session.exitStatus(), 1);
    std::string upper = listing;
    // toupper is undefined for negative values other than EOF, hence the detour through unsigned
    // char. The message shows the name in capitals with the default extension: notes\out becomes
    // NOTES\OUT.LST.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(session.row(10), at10(upper + ".LST is an invalid file name.")) << session.screen();
    EXPECT_EQ(session.row(14), "");  // no run screen: the name never reached an open
    expectTerminalRestored(session);
    EXPECT_EQ(dir.read("NOTES"), "notes\n");
    EXPECT_FALSE(dir.exists("nodir"));
  }
}

TEST(NamesAndKeys, ListingNameUnderAFileOrAMissingDirectoryIsAskedAgainAtThePrompt) {
  RunDir dir;
  makeNames(dir);
  TerminalSession session(runIn(dir));
  ASSERT_TRUE(session.waitForText(10, shown(InputPrompt))) << session.screen();
  session.type("prog\r");
  ASSERT_TRUE(session.waitForText(10, shown(ListingPrompt))) << session.screen();
  session.type("notes\\out\r");
  const std::string first = "NOTES\\OUT.LST IS INVALID.  TRY AGAIN: ";
  ASSERT_TRUE(session.waitForText(11, shown(first))) << session.screen();
  session.type("nodir\\out\r");
  const std::string second = "NODIR\\OUT.LST IS INVALID.  TRY AGAIN: ";
  ASSERT_TRUE(session.waitForText(12, shown(second))) << session.screen();
  session.type("sub\\out\r");
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.row(18), at10("The program is finished.")) << session.screen();
  expectTerminalRestored(session);
  EXPECT_NE(dir.read("SUB/OUT.LST").find("KELDA Variables List"), std::string::npos);
  EXPECT_EQ(dir.read("NOTES"), "notes\n");
}

// A scan far shorter than the keyboard's look interval and the escape time.
TEST(NamesAndKeys, EscapeTypedAheadStopsEvenTheShortestScan) {
  RunDir dir;
  dir.write("prog.pas", SmallProgram);
  TerminalSession session(runIn(dir, {"prog", "/l"}));
  // Typed right after the start, without waiting for a screen. An Escape byte also begins the
  // sequences of other keys, so it can be taken for the Escape key once nothing has followed it
  // for a while.
  session.type("\x1b");  // one Escape, nothing after it
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.row(10), at10(EscapeStop)) << session.screen();
  expectTerminalRestored(session);
  // What the listing received stays; no report follows.
  const std::string listing = dir.read("PROG.LST");
  EXPECT_NE(listing.find("KELDA Program Listing"), std::string::npos);
  EXPECT_EQ(listing.find("KELDA Variables List"), std::string::npos);
}

TEST(NamesAndKeys, EscapeFromAPipeStopsTheScan) {
  struct Case {
    std::string keys;
    bool stops;
    std::string dialect = "/ms";
  };
  const Case cases[] = {
      {"\x1b", true},
      {"\x1b", true, "/fpc"},   // the other lexer ends its scan the same way
      {"xy\x1b", true},         // behind other keys
      {"\x1b\x1b", true},       // twice
      {"\x1bx", false},         // Alt+x
      {"\xe2\x86\x90", false},  // the left arrow glyph, code 27 in code page 437
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys) + " " + c.dialect);
    RunDir dir;
    dir.write("prog.pas", SmallProgram);
    // No TERM is set here and the streams are pipes, so the messages come as plain lines and the
    // test searches the text rather than screen rows. runProcess puts the keys into the pipe
    // before the program starts, so they are waiting at its first look.
    ProcessRequest request;
    request.directory = dir.path();
    request.arguments = {"prog", c.dialect};
    request.input = c.keys;
    const ProcessResult result = runProcess(request);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exitStatus, 0) << result.describe();
    // Both sides are truth values, so one line demands the stop message where stops is true and
    // forbids it where it is false. The next check is its opposite: a run shows exactly one of the
    // two endings.
    EXPECT_EQ(result.output.find(EscapeStop) != std::string::npos, c.stops) << result.describe();
    EXPECT_EQ(result.output.find("The program is finished.") != std::string::npos, !c.stops)
        << result.describe();
  }
}

TEST(NamesAndKeys, AltWithALetterAtAPromptIsNoEscape) {
  RunDir dir;
  dir.write("prog.pas", SmallProgram);
  TerminalSession session(runIn(dir));
  ASSERT_TRUE(session.waitForText(10, shown(InputPrompt))) << session.screen();
  // The hexadecimal escape in the literal ends at x, which is no hexadecimal digit; a letter from
  // a to f there would be read as part of the byte's number. The bytes go out in one call, so x
  // follows the Escape at once.
  session.type("a\x1bx");  // a, then Alt+x as a terminal sends it
  session.type("b");
  ASSERT_TRUE(session.waitForText(10, InputPrompt + "AB")) << session.screen();
  // The wait above ends as soon as AB is on the row. Pumping on gives a late x or a late exit the
  // chance to show before the row is compared exactly.
  session.pump(100);
  EXPECT_FALSE(session.exited());
  EXPECT_EQ(session.row(10), at10(InputPrompt + "AB"));
  session.type("\x1b");
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  expectTerminalRestored(session);
}

TEST(NamesAndKeys, PastedGlyphsWithControlCodesAreIgnoredByTheLineEditor) {
  RunDir dir;
  dir.write("prog.pas", SmallProgram);
  TerminalSession session(runIn(dir));
  ASSERT_TRUE(session.waitForText(10, shown(InputPrompt))) << session.screen();
  // The note (13), the left arrow (27) and the heart (3) between the letters.
  session.type("pr\xe2\x99\xaao\xe2\x86\x90g\xe2\x99\xa5");
  // Had the glyphs been reduced to their codes and taken as keys, the 13 would have ended the name
  // at PR and the 27 would have ended the run. PROG on one row shows that neither happened.
  ASSERT_TRUE(session.waitForText(10, InputPrompt + "PROG")) << session.screen();
  session.pump(100);
  EXPECT_EQ(session.row(10), at10(InputPrompt + "PROG"));
  session.type("\r");
  ASSERT_TRUE(session.waitForText(10, shown(ListingPrompt))) << session.screen();
  session.type("\x1b");
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  expectTerminalRestored(session);
}

TEST(NamesAndKeys, BackspaceTakesBackTheCharacterOnTheRowAbove) {
  RunDir dir;
  TerminalSession session(runIn(dir));
  ASSERT_TRUE(session.waitForText(10, shown(InputPrompt))) << session.screen();
  // The text starts at column 44: the 37th character fills column 80, the
  // 38th starts row 11.
  session.type(std::string(38, 'a'));
  ASSERT_TRUE(session.waitForText(11, "A")) << session.screen();
  // The first takes back the 38th character on row 11, the second the 37th in column 80 of row 10.
  // That leaves 36 in columns 44 to 79, and b fills column 80.
  session.type("\x7f\x7f");
  session.type("b");
  ASSERT_TRUE(session.waitForText(10, InputPrompt + std::string(36, 'A') + "B"))
      << session.screen();
  session.pump(50);
  EXPECT_EQ(session.row(10), at10(InputPrompt + std::string(36, 'A') + "B"));
  EXPECT_EQ(session.row(11), "");
  EXPECT_EQ(session.cursorRow(), 11);
  EXPECT_EQ(session.cursorColumn(), 1);
  // These take B from column 80 and the 36th A from column 79. 35 remain, c goes to column 79, and
  // the cursor rests in column 80 of the same row.
  session.type("\x7f\x7f");
  session.type("c");
  ASSERT_TRUE(session.waitForText(10, InputPrompt + std::string(35, 'A') + "C"))
      << session.screen();
  session.pump(50);
  EXPECT_EQ(session.row(10), at10(InputPrompt + std::string(35, 'A') + "C"));
  EXPECT_EQ(session.cursorRow(), 10);
  EXPECT_EQ(session.cursorColumn(), 80);
  session.type("\x1b");
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  expectTerminalRestored(session);
}

TEST(NamesAndKeys, PlainOutputShowsTheNameAsEditedWithKeysFromAPipe) {
  RunDir dir;
  dir.write("prog.pas", SmallProgram);
  ProcessRequest request;
  request.directory = dir.path();
  request.input = "prx\x7fog\n\n";
  const ProcessResult result = runProcess(request);
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.exitStatus, 0) << result.describe();
  // Written lines cannot be taken back. At the Backspace the line with PRX is therefore ended and
  // the prompt is written again with what is left, PR, to which o and g are added.
  EXPECT_EQ(result.output, Utf8Banner +
                               "\n"
                               "Enter the input Pascal file name: PRX\n"
                               "Enter the input Pascal file name: PROG\n"
                               "Enter the listing file name (Press Enter for PROG.LST): \n"
                               "Generating cross reference for PROG.PAS\n"
                               "Producing report.\n"
                               " 7  symbols and  8  references were found.\n"
                               "The program is finished.\n");
  EXPECT_TRUE(dir.exists("PROG.LST"));
}

TEST(NamesAndKeys, PlainOutputShowsTheNameAsEditedAtADumbTerminal) {
  RunDir dir;
  dir.write("prog.pas", SmallProgram);
  SessionOptions options = runIn(dir);
  options.term = "dumb";
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForText(2, shown(InputPrompt))) << session.screen();
  session.type("prx");
  ASSERT_TRUE(session.waitForText(2, InputPrompt + "PRX")) << session.screen();
  session.type("\x7f");
  ASSERT_TRUE(session.waitForText(3, InputPrompt + "PR")) << session.screen();
  session.type("og\r");
  ASSERT_TRUE(session.waitForText(4, shown(ListingPrompt))) << session.screen();
  EXPECT_EQ(session.row(3), InputPrompt + "PROG");
  session.type("\x1b");
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.output().find('\x1b'), std::string::npos);
  expectTerminalRestored(session, false);
}

TEST(NamesAndKeys, PromptsGoToTheTerminalWhenTheOutputIsAFile) {
  for (const std::string term : {"xterm", "dumb"}) {
    SCOPED_TRACE(term);
    RunDir dir;
    dir.write("prog.pas", SmallProgram);
    SessionOptions options = runIn(dir);
    options.term = term;
    options.outputFile = dir / "screen.txt";
    TerminalSession session(options);
    const int promptRow = term == "xterm" ? 10 : 2;
    ASSERT_TRUE(session.waitForText(promptRow, shown(InputPrompt))) << session.screen();
    session.type("prog\r");
    ASSERT_TRUE(session.waitForText(term == "xterm" ? 10 : 3, shown(ListingPrompt)))
        << session.screen();
    session.type("\r");
    ASSERT_TRUE(session.waitForExit()) << session.screen();
    EXPECT_EQ(session.exitStatus(), 0);
    if (term == "xterm") {
      EXPECT_EQ(session.row(1), Utf8Banner);
      EXPECT_EQ(session.row(10), at10(shown(ListingPrompt)));
      EXPECT_EQ(session.foreground(10, 10), 15);
      EXPECT_EQ(session.background(10, 10), 1);
    } else {
      // The raw bytes are compared here, so the prompts keep their trailing blanks, unlike the
      // screen rows compared through shown. Equality also proves that no message of the run
      // reached the terminal.
      EXPECT_EQ(withoutCarriageReturns(session.output()),
                Utf8Banner + "\n" + InputPrompt + "PROG\n" + ListingPrompt + "\n");
    }
    expectTerminalRestored(session, term == "xterm");
    // The file holds the run, not the prompts.
    EXPECT_EQ(dir.read("screen.txt"), Utf8Banner +
                                          "\n"
                                          "Generating cross reference for PROG.PAS\n"
                                          "Producing report.\n"
                                          " 7  symbols and  8  references were found.\n"
                                          "The program is finished.\n");
    EXPECT_TRUE(dir.exists("PROG.LST"));
  }
}

TEST(NamesAndKeys, SignalDuringPromptsOnTheTerminalRestoresIt) {
  RunDir dir;
  SessionOptions options = runIn(dir);
  options.outputFile = dir / "screen.txt";
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForText(10, shown(InputPrompt))) << session.screen();
  session.type("pr");
  ASSERT_TRUE(session.waitForText(10, InputPrompt + "PR")) << session.screen();
  session.signal(SIGTERM);
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  // The program must restore the terminal and still die of the signal; an exit with a status would
  // leave termSignal without SIGTERM.
  EXPECT_EQ(session.termSignal(), SIGTERM);
  expectTerminalRestored(session);
}

TEST(NamesAndKeys, PromptsStayInTheOutputWhenTheKeysComeFromAPipe) {
  RunDir dir;
  dir.write("prog.pas", SmallProgram);
  SessionOptions options = runIn(dir);
  options.outputFile = dir / "screen.txt";
  options.keysFromPipe = true;
  TerminalSession session(options);
  session.type("prog\r\r");
  session.closeKeys();
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.output(), "");  // nobody types at the terminal: nothing is shown there
  EXPECT_NE(dir.read("screen.txt").find(InputPrompt + "PROG\n"), std::string::npos)
      << dir.read("screen.txt");
}

}  // namespace
}  // namespace kelda::e2e
