// Every way out of a run leaves the terminal as the program found it: its
// settings, the cursor shown, the attributes reset.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "e2e/session_support.h"
#include "e2e/terminal_session.h"

namespace kelda::e2e {
namespace {

TEST(TerminalRestore, EscapeAtEitherPromptEndsTheRunAtOnce) {
  struct Case {
    std::string keysBefore;
    int promptRow;
    std::string prompt;
  };
  // With no keys before, the run is still at the first prompt; "prog" and Return lead on to the
  // second. Both prompts stand in row 10.
  const Case cases[] = {
      {"", 10, "Enter the input Pascal file name:"},
      {"prog\r", 10, "Enter the listing file name (Press Enter for PROG.LST):"},
  };
  for (const Case& c : cases) {
    RunDir dir;
    dir.write("prog.pas", SmallProgram);
    TerminalSession session(runIn(dir));
    ASSERT_TRUE(session.waitForText(10, "Enter the input Pascal file name:")) << session.screen();
    session.type(c.keysBefore);
    ASSERT_TRUE(session.waitForText(c.promptRow, c.prompt)) << session.screen();
    // The letters come before Escape so that the row can show them, in capitals, after the program
    // has ended.
    session.type("ab\x1b");
    ASSERT_TRUE(session.waitForExit()) << session.screen();
    EXPECT_EQ(session.exitStatus(), 0);
    // Nothing more is written: the prompt and what was typed stay.
    EXPECT_EQ(session.row(10), std::string(9, ' ') + c.prompt + " AB");
    EXPECT_FALSE(dir.read("PROG.LST").size() > 0);
    expectTerminalRestored(session);
  }
}

TEST(TerminalRestore, SignalsWhileAPromptWaitsRestoreAndEndByTheSignal) {
  struct Case {
    int signal;
    bool colors;
  };
  const Case cases[] = {{SIGTERM, true}, {SIGHUP, true}, {SIGINT, true}, {SIGTERM, false}};
  for (const Case& c : cases) {
    RunDir dir;
    SessionOptions options = runIn(dir);
    // Without colours the check expects "none", which means no SGR sequence anywhere in the
    // output, not even a reset.
    if (!c.colors) options.environment = {{"NO_COLOR", "1"}};
    TerminalSession session(options);
    ASSERT_TRUE(session.waitForText(10, "Enter the input Pascal file name:")) << session.screen();
    session.type("half");
    // Seeing the typed text on the screen proves that the program is reading at the prompt before
    // the signal is sent.
    ASSERT_TRUE(session.waitForText(10, "HALF")) << session.screen();
    session.signal(c.signal);
    ASSERT_TRUE(session.waitForExit()) << session.screen();
    // termSignal() gives 0 for a program that exits by itself, so cleaning up and then calling
    // exit would not pass.
    EXPECT_EQ(session.termSignal(), c.signal);
    expectTerminalRestored(session, c.colors);
  }
}

TEST(TerminalRestore, SignalDuringTheWordListKeyWaitRestores) {
  RunDir dir;
  dir.write("prog.pas", SmallProgram);
  SessionOptions options = runIn(dir, {"prog"});
  // This replaces the default program with the copy in bin/, which has no data directory beside
  // it.
  options.binary = dir.copyOfTheBinary();
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForText(6, "Press any key to continue...")) << session.screen();
  session.signal(SIGHUP);
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.termSignal(), SIGHUP);
  expectTerminalRestored(session);
}

}  // namespace
}  // namespace kelda::e2e
