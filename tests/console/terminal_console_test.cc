#include "console/terminal_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "console/memory_console.h"
#include "console/system_console.h"

namespace kelda {
namespace {

// A pipe the console writes into; the test reads what arrived so far.
class OutputPipe {
 public:
  OutputPipe() {
    EXPECT_EQ(pipe(fds_), 0);
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
  }
  ~OutputPipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int writeEnd() const { return fds_[1]; }
  std::string drain() const {
    std::string text;
    char buffer[4096];
    ssize_t count;
    while ((count = read(fds_[0], buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
  }

 private:
  int fds_[2] = {-1, -1};
};

constexpr std::string_view Hide = "\x1b[?25l";

struct TerminalOutput : testing::Test {
  OutputPipe output;
  std::unique_ptr<TerminalConsole> console =
      std::make_unique<TerminalConsole>(output.writeEnd(), true, true, nullptr);

  // What the console wrote after hiding the cursor at its start.
  std::string written() {
    console->flush();
    std::string text = output.drain();
    if (text.starts_with(Hide)) text.erase(0, Hide.size());
    return text;
  }
};

TEST_F(TerminalOutput, ScreenOperationsWriteTheirSequences) {
  console->clearScreen();
  console->moveCursor(10, 12);
  console->writeText("AB\x1d");
  console->showCursor();
  EXPECT_EQ(written(), "\x1b[2J\x1b[H\x1b[10;12HAB\x1b[D\x1b[?25h");
}

TEST_F(TerminalOutput, PaletteNumbersBecomeTheirSgrColours) {
  const int expected[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int color = 0; color < 16; ++color) EXPECT_EQ(foregroundSgr(color), expected[color]);

  console->setColors(14, 1);
  console->setColors(14);  // nothing new
  console->setColors(15);
  console->setColors(15, 0);
  EXPECT_EQ(written(), "\x1b[93;44m\x1b[97m\x1b[40m");
}

TEST(TerminalConsole, NoColorWritesNoColourSequenceAtAll) {
  OutputPipe output;
  {
    TerminalConsole console(output.writeEnd(), false, true, nullptr);
    console.setColors(14, 1);
    console.clearScreen();
    console.writeText("Hi");
    console.setColors(7, 0);
  }
  const std::string text = output.drain();
  EXPECT_EQ(text.find('m'), std::string::npos) << testing::PrintToString(text);
  EXPECT_EQ(text, "\x1b[?25l\x1b[2J\x1b[HHi\x1b[?25h\r\n");
}

TEST_F(TerminalOutput, TextIsConvertedForTheLocaleAndControlsNeverPassThrough) {
  console->writeText("\xCD\x1b[2J");
  EXPECT_EQ(written(), "\u2550\u2190[2J");

  OutputPipe asciiOutput;
  TerminalConsole ascii(asciiOutput.writeEnd(), true, false, nullptr);
  ascii.writeText("\xCD\xC4\x1b.");
  ascii.flush();
  EXPECT_EQ(asciiOutput.drain(), std::string(Hide) + "=-?.");
}

TEST_F(TerminalOutput, CursorFollowsTheMemoryConsole) {
  // The same operations on both consoles leave the cursor at the same place.
  MemoryConsole memory;
  auto both = [&](auto operation) {
    operation(static_cast<Console&>(*console));
    operation(static_cast<Console&>(memory));
    EXPECT_EQ(console->cursorRow(), memory.cursorRow());
    EXPECT_EQ(console->cursorColumn(), memory.cursorColumn());
  };
  both([](Console& c) { c.moveCursor(3, 75); });
  both([](Console& c) { c.writeText("1234567890"); });  // wraps at column 80
  both([](Console& c) { c.moveToColumn(10); });         // blanks up to it
  both([](Console& c) { c.writeText("X"); });
  both([](Console& c) { c.moveToColumn(10); });       // past it: next row
  both([](Console& c) { c.writeText("\x1d\x1d"); });  // left, stopping at column 1
  both([](Console& c) { c.endLine(); });
  both([](Console& c) { c.moveCursor(30, 99); });  // clamped
  both([](Console& c) { c.writeText(std::string(3, 'z')); });
  both([](Console& c) { c.clearScreen(); });
}

TEST_F(TerminalOutput, WrapAndColumnMovesWriteExplicitRowEnds) {
  console->moveCursor(3, 78);
  console->writeText("abcd");
  console->moveToColumn(5);
  console->moveToColumn(3);
  EXPECT_EQ(written(), "\x1b[3;78Habc\r\nd   \r\n\x1b[3G");
}

TEST_F(TerminalOutput, OutputWaitsInTheBufferUntilFlushOrAWaitForAKey) {
  console->writeText("Hello");
  EXPECT_EQ(output.drain(), "");
  // No keyboard: the wait answers Escape, but only after the output went.
  EXPECT_EQ(console->waitKey(), KeyPress::character(EscapeCode));
  EXPECT_EQ(output.drain(), std::string(Hide) + "Hello");
}

TEST_F(TerminalOutput, RestoreResetsAttributesOnceAfterTheLastColours) {
  console->setColors(7, 0);
  console->writeText("Done");
  console->restore();
  console->restore();
  EXPECT_EQ(output.drain(), std::string(Hide) + "\x1b[37;40mDone\x1b[0m\x1b[?25h\r\n");
  console.reset();  // the destructor restores no second time
  EXPECT_EQ(output.drain(), "");
}

// Runs body in a child whose standard streams are a pseudo-terminal; returns
// what the child wrote, its wait status, and whether the terminal's settings
// afterwards are those from before.
struct ChildRun {
  std::string output;
  int status = 0;
  bool settingsRestored = false;
};

template <class Body>
ChildRun runOnTerminal(Body body) {
  ChildRun run;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  grantpt(master);
  unlockpt(master);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  EXPECT_GE(terminal, 0);
  termios before{};
  tcgetattr(terminal, &before);

  const pid_t child = fork();
  if (child == 0) {
    dup2(terminal, STDIN_FILENO);
    dup2(terminal, STDOUT_FILENO);
    setenv("TERM", "xterm", 1);
    unsetenv("NO_COLOR");
    setenv("LC_ALL", "C", 1);
    body();
    _exit(99);
  }
  fcntl(master, F_SETFL, O_NONBLOCK);
  waitpid(child, &run.status, 0);
  char buffer[4096];
  ssize_t count;
  while ((count = read(master, buffer, sizeof buffer)) > 0) {
    run.output.append(buffer, static_cast<std::size_t>(count));
  }
  termios after{};
  tcgetattr(terminal, &after);
  run.settingsRestored = after.c_lflag == before.c_lflag && after.c_iflag == before.c_iflag &&
                         after.c_cc[VMIN] == before.c_cc[VMIN];
  close(terminal);
  close(master);
  return run;
}

TEST(SystemConsole, SignalRestoresTheTerminalAndEndsTheProcessByTheSignal) {
  const ChildRun run = runOnTerminal([] {
    auto console = openSystemConsole();
    console->setColors(14, 1);
    console->writeText("Working");
    console->flush();
    raise(SIGTERM);
  });
  ASSERT_TRUE(WIFSIGNALED(run.status));
  EXPECT_EQ(WTERMSIG(run.status), SIGTERM);
  EXPECT_TRUE(run.settingsRestored);
  EXPECT_TRUE(run.output.ends_with("Working\x1b[0m\x1b[?25h"))
      << testing::PrintToString(run.output);
}

TEST(SystemConsole, ExitWithoutRestoreStillFlushesAndRestores) {
  const ChildRun run = runOnTerminal([] {
    auto console = openSystemConsole();
    console->setColors(14, 1);
    console->writeText("Bye");
    std::exit(1);
  });
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 1);
  EXPECT_TRUE(run.settingsRestored);
  EXPECT_NE(run.output.find("Bye\x1b[0m\x1b[?25h"), std::string::npos)
      << testing::PrintToString(run.output);
}

}  // namespace
}  // namespace kelda
