/*
 * Checks the bytes a PlainConsole writes to a pipe when screen operations have to become plain
 * lines of text. The PlainOutput fixture owns the pipe and the console; drain() reads what has
 * arrived so far, and finished() restores the console first so that a pending line is included.
 * The tests cover when a cursor move starts a new line, what cursor-left does to text before and
 * after it is written, and when output leaves the buffer.
 */
#include "console/plain_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace kelda {
namespace {

struct PlainOutput : testing::Test {
  int fds[2] = {-1, -1};
  std::unique_ptr<PlainConsole> console;

  PlainOutput() {
    EXPECT_EQ(pipe(fds), 0);
    // The write end stays open during the test, so a blocking read on the empty pipe would wait
    // forever; this way it returns -1 and drain() ends.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    console = std::make_unique<PlainConsole>(fds[1], true, nullptr);
  }
  ~PlainOutput() override {
    // Destroying a console can still write the end of a line, so it must go before its descriptor
    // is closed.
    console.reset();
    close(fds[0]);
    close(fds[1]);
  }
  std::string drain() const {
    std::string text;
    char buffer[4096];
    ssize_t count;
    while ((count = read(fds[0], buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
  }
  // Everything the console wrote, once it is restored.
  std::string finished() {
    console->restore();
    return drain();
  }
};

TEST_F(PlainOutput, NoEscapeByteIsEverWritten) {
  console->setColors(14, 1);
  console->clearScreen();
  console->showCursor();
  console->moveCursor(10, 10);
  console->writeText("Text with \x1b[31m in it\x1d\x1d!");
  console->moveToColumn(10);
  console->writeNumber(-5);
  const std::string text = finished();
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << testing::PrintToString(text);
  EXPECT_FALSE(console->showsProgress());
}

TEST_F(PlainOutput, MessagesComeInOrderEachOnALineAndTheBannerOnce) {
  const ConsoleColors colors;
  // The second call with the same banner, further down, must add nothing to the output.
  showBannerScreen(*console, "KELDA \xCD\xCD", colors);
  console->moveCursor(10, 10);
  console->writeText("Enter the input Pascal file name: ");
  console->writeText("PROG");
  console->moveToColumn(10);
  console->writeText("PROG was not found.");
  showBannerScreen(*console, "KELDA \xCD\xCD", colors);
  console->moveCursor(10, 10);
  console->writeText("Processing line ");
  // The number brings a blank on each side, hence the two blanks before 12 in the expected line.
  console->writeNumber(12);
  console->endLine();
  console->moveCursor(12, 10);  // the line is empty: no new line
  console->writeText("Done");
  EXPECT_EQ(finished(),
            "KELDA \u2550\u2550\n"
            "Enter the input Pascal file name: PROG\n"
            "PROG was not found.\n"
            "Processing line  12 \n"
            "Done\n");
}

TEST_F(PlainOutput, CursorLeftOverwritesTheLineNotYetWritten) {
  // Cursor-left steps onto B, the blank replaces it and the second cursor-left steps back, so C
  // lands where B was.
  console->writeText("AB\x1d \x1d");  // the erase of a Backspace
  console->writeText("C");
  console->endLine();
  console->endLine();  // an empty line stays one
  EXPECT_EQ(finished(), "AC\n\n");
}

TEST_F(PlainOutput, BackspaceOverWrittenTextWritesTheLineAgainAsEdited) {
  // The echo of "prx", Backspace, "og", a wait after every key.
  console->writeText("Name: ");
  // The flush after X has already sent "PRX", which cannot be taken back. The edited line is
  // therefore written again in full on a new line.
  for (std::string_view echo : {"P", "R", "X", "\x1d \x1d", "O", "G"}) {
    console->writeText(echo);
    console->flush();
  }
  console->endLine();
  EXPECT_EQ(finished(), "Name: PRX\nName: PROG\n");
}

TEST_F(PlainOutput, OutputIsWrittenOnFlushAndBeforeAWait) {
  console->writeText("Press a key: ");
  EXPECT_EQ(drain(), "");
  EXPECT_EQ(console->waitKey(), KeyPress::character(EscapeCode));  // no keyboard
  EXPECT_EQ(drain(), "Press a key: ");
  console->writeText("more");
  console->flush();
  EXPECT_EQ(drain(), "more");
  // The line "Press a key: more" is still open, so restoring ends it.
  EXPECT_EQ(finished(), "\n");
  EXPECT_EQ(finished(), "");  // a second restore writes nothing
}

TEST(PlainConsole, AsciiLocaleGetsStandInsForBoxLines) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    PlainConsole console(fds[1], false, nullptr);
    // The code 0x82 comes out as a question mark, while the box codes get look-alike characters.
    // The final line end comes from the destructor, which is why the console has its own block.
    console.writeText("\xC9\xCD\xBB \x82");
  }
  char buffer[64];
  const ssize_t count = read(fds[0], buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)), "+=+ ?\n");
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace kelda
