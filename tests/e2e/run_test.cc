// The real program in a pseudo-terminal: the screens of a run as a user sees
// them.
#include <gtest/gtest.h>

#include <string>

#include "e2e/session_support.h"
#include "e2e/terminal_session.h"

namespace kelda::e2e {
namespace {

TEST(EndToEnd, CommandLineRunShowsEveryRowOfTheRunScreen) {
  RunDir dir;
  dir.write("prog.pas", "program P;\nvar Count: integer;\nbegin\n  Count := 1\nend.\n");
  TerminalSession session(runIn(dir, {"prog", "/l"}));
  ASSERT_TRUE(session.waitForText(18, "The program is finished.")) << session.screen();
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitStatus(), 0);

  EXPECT_EQ(session.row(1), Utf8Banner);
  EXPECT_EQ(session.row(10), "         Generating cross reference for PROG.PAS");
  EXPECT_EQ(session.row(12), "         Processing line  5");
  EXPECT_EQ(session.row(14), "         Producing report.");
  EXPECT_EQ(session.row(16), "          7  symbols and  8  references were found.");
  EXPECT_EQ(session.foreground(1, 1), 10);
  EXPECT_EQ(session.background(1, 1), 1);
  EXPECT_EQ(session.foreground(16, 11), 15);
  EXPECT_EQ(session.background(20, 40), 1);  // the whole screen went blue
  expectTerminalRestored(session);
  EXPECT_NE(dir.read("PROG.LST").find("KELDA Program Listing"), std::string::npos);
}

TEST(EndToEnd, RefusedOptionWordIsShownInTheErrorColour) {
  RunDir dir;
  TerminalSession session(runIn(dir, {"/x", "prog"}));
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitStatus(), 2);
  EXPECT_EQ(session.row(5), "Invalid command line parameter: /X PROG") << session.screen();
  EXPECT_EQ(session.row(6), "Program aborted.");
  EXPECT_EQ(session.foreground(5, 1), 14);
  EXPECT_EQ(session.foreground(6, 1), 14);
  expectTerminalRestored(session);
}

TEST(EndToEnd, EscapeDuringTheScanStopsTheRun) {
  RunDir dir;
  std::string big;
  for (int i = 0; i < 400000; ++i) big += "x := y + z; { comment } 'text'\n";
  dir.write("big.pas", big);
  TerminalSession session(runIn(dir, {"big"}));
  // Typed ahead: the scan is too quick to be caught while it runs. The keys
  // wait in the terminal until the scan looks; the second Escape makes the
  // first one whole at once.
  session.type("\x1b\x1b");
  ASSERT_TRUE(session.waitForText(10, "KELDA was terminated with the Escape key."))
      << session.screen();
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.row(1), Utf8Banner);
  EXPECT_EQ(session.background(1, 1), 0);
  expectTerminalRestored(session);
}

}  // namespace
}  // namespace kelda::e2e
