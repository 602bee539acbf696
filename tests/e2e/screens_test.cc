// The screens of a run as a person sees them in a real terminal: typed keys,
// rendered cells, colours and the cursor.
#include <gtest/gtest.h>

#include <string>

#include "e2e/session_support.h"
#include "e2e/terminal_session.h"

namespace kelda::e2e {
namespace {

constexpr int Blue = 1;
constexpr int TextColour = 15;

std::string at10(const std::string& text) {
  return std::string(9, ' ') + text;
}

// A text as a row shows it: without its trailing blanks.
std::string shown(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(Screens, WholeInteractiveRunTypedAsAPersonWould) {
  RunDir dir;
  dir.write("prog.pas", SmallProgram);
  dir.write("OLD.LST", "old contents\n");
  TerminalSession session(runIn(dir));

  const std::string inputPrompt = "Enter the input Pascal file name: ";
  ASSERT_TRUE(session.waitForText(10, shown(inputPrompt))) << session.screen();
  EXPECT_EQ(session.row(1), Utf8Banner);
  EXPECT_EQ(session.foreground(1, 1), 10);
  EXPECT_EQ(session.row(10), at10(shown(inputPrompt)));
  EXPECT_EQ(session.foreground(10, 10), TextColour);
  EXPECT_EQ(session.background(10, 10), Blue);
  EXPECT_EQ(session.background(25, 80), Blue);
  EXPECT_TRUE(session.cursorVisible());
  EXPECT_EQ(session.cursorRow(), 10);
  EXPECT_EQ(session.cursorColumn(), 10 + static_cast<int>(inputPrompt.size()));

  // A name that is not there: asked again on the next row, in capitals.
  session.type("nosuch\r");
  const std::string notFound = "NOSUCH was not found.  Try again: ";
  ASSERT_TRUE(session.waitForText(11, shown(notFound))) << session.screen();
  // Backspace arrives as byte 127 and takes the last character back.
  session.type("prx");
  ASSERT_TRUE(session.waitForText(11, notFound + "PRX")) << session.screen();
  session.type("\x7f");
  session.type("og");
  ASSERT_TRUE(session.waitForText(11, notFound + "PROG")) << session.screen();
  EXPECT_EQ(session.row(11), at10(notFound + "PROG"));
  EXPECT_EQ(session.cursorColumn(), 10 + static_cast<int>(notFound.size()) + 4);
  session.type("\r");

  // The listing prompt on a fresh screen: nothing of the first one is left.
  const std::string listingPrompt = "Enter the listing file name (Press Enter for PROG.LST): ";
  ASSERT_TRUE(session.waitForText(10, shown(listingPrompt))) << session.screen();
  EXPECT_EQ(session.row(10), at10(shown(listingPrompt)));
  EXPECT_EQ(session.row(11), "");
  // An arrow key appends one character, 128 + its scan code: Up is 200.
  session.type("\x1b[A");
  ASSERT_TRUE(session.waitForText(10, listingPrompt + "╚")) << session.screen();
  session.type("\x7f");
  session.type("bad*\r");
  const std::string invalid = "BAD*.LST IS INVALID.  TRY AGAIN: ";
  ASSERT_TRUE(session.waitForText(11, shown(invalid))) << session.screen();
  EXPECT_EQ(session.row(10), at10(listingPrompt + "BAD*"));  // the arrow's character went

  // An existing listing: the question, another key asks again, N asks for
  // the name again, Y takes it.
  session.type("old\r");
  const std::string question = "Do you want to erase and reuse it? (Y/N): ";
  ASSERT_TRUE(session.waitForText(13, shown(question))) << session.screen();
  EXPECT_EQ(session.row(12), at10("OLD.LST already exists."));
  session.type("x");
  ASSERT_TRUE(session.waitForText(14, shown(question))) << session.screen();
  EXPECT_EQ(session.row(13), at10(question + "x"));
  session.type("n");
  ASSERT_TRUE(session.waitForText(15, shown(listingPrompt))) << session.screen();
  EXPECT_EQ(session.row(14), at10(question + "n"));
  session.type("old\r");
  ASSERT_TRUE(session.waitForText(17, shown(question))) << session.screen();
  session.type("Y");

  ASSERT_TRUE(session.waitForText(18, "The program is finished.")) << session.screen();
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitStatus(), 0);
  // The run screen replaced every prompt row.
  EXPECT_EQ(session.row(10), at10("Generating cross reference for PROG.PAS"));
  for (int row : {11, 13, 15, 17}) EXPECT_EQ(session.row(row), "") << session.screen();
  EXPECT_EQ(session.row(12), at10("Processing line  5"));
  EXPECT_EQ(session.row(14), at10("Producing report."));
  EXPECT_EQ(session.row(16), at10(" 7  symbols and  8  references were found."));
  expectTerminalRestored(session);
  EXPECT_NE(dir.read("OLD.LST"), "old contents\n");
  EXPECT_NE(dir.read("OLD.LST").find("KELDA Variables List"), std::string::npos);
}

TEST(Screens, CommandLineRunEndsWithTheSummaryLeftOnTheScreen) {
  RunDir dir;
  dir.write("prog.pas", SmallProgram);
  TerminalSession session(runIn(dir, {"prog"}));
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.row(16), at10(" 7  symbols and  8  references were found."));
  EXPECT_EQ(session.row(18), at10("The program is finished."));
  EXPECT_EQ(session.foreground(18, 10), TextColour);
  EXPECT_EQ(session.background(18, 10), Blue);
  // The cursor below the last message, where the shell goes on.
  EXPECT_EQ(session.cursorRow(), 19);
  EXPECT_EQ(session.cursorColumn(), 1);
  expectTerminalRestored(session);
}

// The closing line counts the warnings, which the listing ends with; they
// leave the status alone.
TEST(Screens, WarningsAreCountedOnTheClosingLineAndEndTheListing) {
  RunDir dir;
  dir.write("prog.pas", "program P;\n{$I gone.inc}\n{$IFDEF X}\nbegin end.\n");
  TerminalSession session(runIn(dir, {"prog", "/FPC"}));
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.row(18), at10("The program is finished; 2 warnings are in the listing."));
  const std::string listing = dir.read("PROG.LST");
  EXPECT_NE(listing.find("\nWarning: PROG.PAS:2: include file gone.inc not found\r\n"
                         "Warning: PROG.PAS:3: {$IFDEF X} is not closed\r\n"),
            std::string::npos)
      << listing;
  // The page lists them after its counts.
  TerminalSession page(runIn(dir, {"prog", "/FPC", "/HTML"}));
  ASSERT_TRUE(page.waitForExit()) << page.screen();
  EXPECT_EQ(page.exitStatus(), 0);
  EXPECT_NE(dir.read("PROG.HTM").find("<li>Warning: PROG.PAS:3: {$IFDEF X} is not closed</li>"),
            std::string::npos);
  expectTerminalRestored(session);
}

TEST(Screens, BannerIsADoubleLineInUtf8AndAnAsciiStandInOtherwise) {
  for (const bool utf8 : {true, false}) {
    RunDir dir;
    dir.write("prog.pas", SmallProgram);
    SessionOptions options = runIn(dir, {"prog"});
    options.utf8 = utf8;
    TerminalSession session(options);
    ASSERT_TRUE(session.waitForExit()) << session.screen();
    EXPECT_EQ(session.row(1), utf8 ? Utf8Banner : AsciiBanner);
    EXPECT_EQ(session.row(18), at10("The program is finished.")) << session.screen();
    if (!utf8) {
      // Nothing but ASCII reaches a terminal whose locale is not UTF-8.
      for (char c : session.output()) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    }
  }
}

TEST(Screens, NoColorLeavesEveryCellInTheTerminalsOwnColours) {
  RunDir dir;
  dir.write("prog.pas", SmallProgram);
  SessionOptions options = runIn(dir, {"prog"});
  options.environment = {{"NO_COLOR", "1"}};
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.row(18), at10("The program is finished."));
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(session.foreground(row, column), -1) << row << "," << column;
      ASSERT_EQ(session.background(row, column), -1) << row << "," << column;
    }
  }
  expectTerminalRestored(session, false);
}

TEST(Screens, MissingWordListsShowTheirBlocksAndWaitForAKeyEach) {
  struct Case {
    std::vector<std::string> arguments;
    std::string reserved;
    std::string builtin;
  };
  const Case cases[] = {{{"prog"}, "MSRESERV.DAT", "MSBUILT.DAT"},
                        {{"prog", "/tp"}, "TPRESERV.DAT", "TPBUILT.DAT"}};
  for (const Case& c : cases) {
    RunDir dir;
    dir.write("prog.pas", SmallProgram);
    SessionOptions options = runIn(dir, c.arguments);
    options.binary = dir.copyOfTheBinary();
    TerminalSession session(options);

    ASSERT_TRUE(session.waitForText(6, "Press any key to continue...")) << session.screen();
    EXPECT_EQ(session.row(1), Utf8Banner);
    EXPECT_EQ(session.row(2), "");
    EXPECT_EQ(session.row(3), "");
    EXPECT_EQ(session.row(4), "The file " + c.reserved + " is missing.");
    EXPECT_EQ(session.row(5),
              "Pascal reserved words will be included in the cross reference list.");
    EXPECT_EQ(session.foreground(4, 1), TextColour);
    EXPECT_EQ(session.background(4, 1), Blue);
    // It waits: nothing more comes until a key is pressed.
    session.pump(300);
    EXPECT_FALSE(session.exited());
    EXPECT_EQ(session.row(9), "");
    EXPECT_EQ(session.cursorRow(), 7);
    EXPECT_EQ(session.cursorColumn(), 1);

    session.type("q");
    ASSERT_TRUE(session.waitForText(11, "Press any key to continue...")) << session.screen();
    EXPECT_EQ(session.row(9), "The file " + c.builtin + " is missing.");
    EXPECT_EQ(session.row(10),
              "Pascal Builtin functions will be included in the cross reference list.");
    session.pump(300);
    EXPECT_FALSE(session.exited());

    session.type("\r");
    ASSERT_TRUE(session.waitForText(18, "The program is finished.")) << session.screen();
    ASSERT_TRUE(session.waitForExit());
    EXPECT_EQ(session.exitStatus(), 0);
    EXPECT_EQ(session.row(4), "");  // the run screen cleared the blocks
    expectTerminalRestored(session);
  }
}

TEST(Screens, RefusedCommandLineNamesEndTheRunBelowTheBanner) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"nosuch"}, "NOSUCH.PAS was not found."},
      {{"prog", "bad*"}, "BAD*.LST is an invalid file name."},
  };
  for (const Case& c : cases) {
    RunDir dir;
    dir.write("prog.pas", SmallProgram);
    TerminalSession session(runIn(dir, c.arguments));
    ASSERT_TRUE(session.waitForExit()) << session.screen();
    EXPECT_EQ(session.exitStatus(), 1);
    EXPECT_EQ(session.row(1), Utf8Banner);
    EXPECT_EQ(session.row(10), at10(c.message)) << session.screen();
    EXPECT_EQ(session.foreground(10, 10), TextColour);
    EXPECT_EQ(session.background(10, 10), Blue);
    // The message, one empty row, and the shell's row.
    EXPECT_EQ(session.cursorRow(), 12);
    expectTerminalRestored(session);
  }
}

TEST(Screens, EscapeStopScreenIsGreyOnBlack) {
  RunDir dir;
  std::string big;
  for (int i = 0; i < 400000; ++i) big += "x := y + z; { comment } 'text'\n";
  dir.write("big.pas", big);
  TerminalSession session(runIn(dir, {"big"}));
  // Typed ahead, as the scan of this file is over in a few tens of
  // milliseconds: the keys wait in the terminal until the scan looks. The
  // second Escape makes the first one whole at once.
  session.type("\x1b\x1b");
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.row(10), at10("KELDA was terminated with the Escape key."));
  EXPECT_EQ(session.row(12), "");  // the progress went with the clear
  EXPECT_EQ(session.foreground(10, 10), TextColour);
  EXPECT_EQ(session.background(10, 10), 0);
  EXPECT_EQ(session.background(25, 80), 0);
  expectTerminalRestored(session);
}

TEST(Screens, KeysFromAPipeDriveThePromptsUntilTheyEnd) {
  {
    // LF is Enter: the input name, then Enter for the default listing.
    RunDir dir;
    dir.write("prog.pas", SmallProgram);
    SessionOptions options = runIn(dir);
    options.keysFromPipe = true;
    TerminalSession session(options);
    session.type("prog\n\n");
    session.closeKeys();
    ASSERT_TRUE(session.waitForExit()) << session.screen();
    EXPECT_EQ(session.exitStatus(), 0);
    EXPECT_EQ(session.row(18), at10("The program is finished.")) << session.screen();
    EXPECT_NE(dir.read("PROG.LST").find("KELDA Variables List"), std::string::npos);
    expectTerminalRestored(session);
  }
  {
    // Input that ends at a prompt answers it with Escape.
    RunDir dir;
    SessionOptions options = runIn(dir);
    options.keysFromPipe = true;
    TerminalSession session(options);
    session.type("nosuch\n");
    session.closeKeys();
    ASSERT_TRUE(session.waitForExit()) << session.screen();
    EXPECT_EQ(session.exitStatus(), 0);
    EXPECT_EQ(session.row(11), at10("NOSUCH was not found.  Try again:")) << session.screen();
    expectTerminalRestored(session);
  }
}

}  // namespace
}  // namespace kelda::e2e
