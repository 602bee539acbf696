// Output that is no terminal, or a terminal that cannot take control
// sequences: the same messages in the same order, one a line, and no escape
// byte at all.
#include <gtest/gtest.h>

#include <string>

#include "e2e/session_support.h"
#include "e2e/terminal_session.h"

namespace kelda::e2e {
namespace {

// The whole output of a successful run, compared for equality, so a lost, added or swapped line
// fails the test. The counts 7 and 8 belong to SmallProgram and change with it.
const std::string RunMessages = Utf8Banner +
                                "\n"
                                "Generating cross reference for PROG.PAS\n"
                                "Producing report.\n"
                                " 7  symbols and  8  references were found.\n"
                                "The program is finished.\n";

// The terminal driver puts a carriage return before a line feed on its way out; RunMessages has
// none.
std::string withoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

TEST(PlainOutput, OutputToAFileHoldsTheMessagesAndTheTerminalNothing) {
  RunDir dir;
  dir.write("prog.pas", SmallProgram);
  SessionOptions options = runIn(dir, {"prog"});
  options.outputFile = dir / "screen.txt";
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitStatus(), 0);
  // No carriage returns are removed here: a file receives the bytes as the program wrote them.
  EXPECT_EQ(dir.read("screen.txt"), RunMessages);
  EXPECT_EQ(session.output(), "");
  // The keyboard was still the terminal, in raw mode while the run lasted.
  const termios now = session.currentTermios();
  // The local flags hold echo and line editing, which raw mode switches off, and the input flags
  // the treatment of Enter; both must be back at their first values.
  EXPECT_EQ(now.c_lflag, session.initialTermios().c_lflag);
  EXPECT_EQ(now.c_iflag, session.initialTermios().c_iflag);
}

TEST(PlainOutput, DumbOrUnsetTermGetsPlainLines) {
  for (const std::string term : {"dumb", ""}) {
    RunDir dir;
    dir.write("prog.pas", SmallProgram);
    SessionOptions options = runIn(dir, {"prog"});
    options.term = term;
    TerminalSession session(options);
    ASSERT_TRUE(session.waitForExit());
    EXPECT_EQ(session.exitStatus(), 0);
    EXPECT_EQ(session.output().find('\x1b'), std::string::npos) << "TERM=" << term;
    EXPECT_EQ(withoutCarriageReturns(session.output()), RunMessages) << "TERM=" << term;
    // The run prints five lines from row 1 on, so the last one stands on row 5.
    EXPECT_EQ(session.row(5), "The program is finished.");
  }
}

TEST(PlainOutput, PromptsTypedAtADumbTerminalComeOutInOrder) {
  RunDir dir;
  dir.write("prog.pas", SmallProgram);
  // The existing listing is what brings up the question whether to erase it.
  dir.write("PROG.LST", "old\n");
  SessionOptions options = runIn(dir);
  options.term = "dumb";
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForText(2, "Enter the input Pascal file name:")) << session.screen();
  session.type("nosuch\r");
  ASSERT_TRUE(session.waitForText(3, "NOSUCH was not found.  Try again:")) << session.screen();
  session.type("prog\r");
  ASSERT_TRUE(session.waitForText(4, "Enter the listing file name")) << session.screen();
  session.type("\r");
  // Row 4 holds the answered listing prompt and row 5 the message that PROG.LST exists, so the
  // question is on row 6.
  ASSERT_TRUE(session.waitForText(6, "Do you want to erase and reuse it? (Y/N):"))
      << session.screen();
  // One key answers the question, without Enter, and the expected output below shows no echo of
  // it.
  session.type("y");
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.output().find('\x1b'), std::string::npos);
  EXPECT_EQ(withoutCarriageReturns(session.output()),
            Utf8Banner +
                "\n"
                "Enter the input Pascal file name: NOSUCH\n"
                "NOSUCH was not found.  Try again: PROG\n"
                "Enter the listing file name (Press Enter for PROG.LST): \n"
                "PROG.LST already exists. \n"
                "Do you want to erase and reuse it? (Y/N): \n"
                "Generating cross reference for PROG.PAS\n"
                "Producing report.\n"
                " 7  symbols and  8  references were found.\n"
                "The program is finished.\n");
  expectTerminalRestored(session, false);
}

}  // namespace
}  // namespace kelda::e2e
