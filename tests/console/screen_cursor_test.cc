/*
 * Runs the same cursor moves on a MemoryConsole and a TerminalConsole and expects the same final
 * position from both. Each case in the table has a function that performs the moves, the expected
 * row and column, and one row of text to check. Only the memory console can be asked for its text,
 * so the terminal is compared by cursor alone.
 */
#include "console/screen_cursor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "console/memory_console.h"
#include "console/terminal_console.h"

namespace kelda {
namespace {

// A string rather than a character, so that it can be joined to other text with +.
const std::string Left(1, static_cast<char>(CursorLeftCode));

// The memory screen of the tests and the terminal move their cursors alike.
TEST(ScreenCursor, MemoryAndTerminalScreensMoveAlike) {
  struct Case {
    const char* label;
    std::function<void(Console&)> moves;
    int row;
    int column;
    int textRow;  // a row of the memory screen and what it holds
    std::string text;
  };
  // Exactly one screen width. The cases capture it by reference, so it must outlive the loop
  // below.
  const std::string fullRow(80, 'x');
  const Case cases[] = {
      {"text wraps at the right edge", [&](Console& c) { c.writeText(fullRow + "ab"); }, 2, 3, 2,
       "ab"},
      {"a row filled to its end puts the cursor on the next one",
       [&](Console& c) { c.writeText(fullRow); }, 2, 1, 1, fullRow},
      {"cursor-left from column 1 goes to the end of the row above",
       [&](Console& c) { c.writeText(fullRow + Left + Left + "yz"); }, 2, 1, 1,
       std::string(78, 'x') + "yz"},
      {"cursor-left stops at the top left corner",
       [](Console& c) { c.writeText(Left + Left + "a"); }, 1, 2, 1, "a"},
      {"moving to a column behind goes to the next row",
       [](Console& c) {
         // Column 10 lies left of column 20, so the move goes down to row 4.
         c.moveCursor(3, 20);
         c.moveToColumn(10);
       },
       4, 10, 4, ""},
      {"moving to a column ahead writes blanks over what was there",
       [](Console& c) {
         c.writeText("abcdef");
         c.moveCursor(1, 2);
         c.moveToColumn(5);
       },
       1, 5, 1, "a   ef"},
      {"moves are clamped to the screen",
       [](Console& c) {
         // Row 99 becomes 25 and column 0 becomes 1; writing "q" then moves the cursor to column
         // 2.
         c.moveCursor(99, 0);
         c.writeText("q");
       },
       25, 2, 25, "q"},
      {"writing past the bottom row scrolls the screen up",
       [](Console& c) {
         // "ab" fills columns 79 and 80, and "c" needs a new row. Row 25 therefore scrolls up to
         // row 24, and "c" stands alone at the start of the bottom row.
         c.moveCursor(25, 79);
         c.writeText("abc");
       },
       25, 2, 24,
       "                                                                              ab"},
      {"a line end on the bottom row scrolls",
       [](Console& c) {
         c.moveCursor(25, 1);
         c.writeText("last");
         c.endLine();
       },
       25, 1, 24, "last"},
  };
  // The terminal needs a descriptor to write to, but its bytes are not looked at here.
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(devNull, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // New consoles for every case, so that no cursor position or text carries over.
    MemoryConsole memory;
    TerminalConsole terminal(devNull, true, true, nullptr);
    for (Console* console : {static_cast<Console*>(&memory), static_cast<Console*>(&terminal)}) {
      console->clearScreen();
      c.moves(*console);
    }
    EXPECT_EQ(memory.cursorRow(), c.row);
    EXPECT_EQ(memory.cursorColumn(), c.column);
    EXPECT_EQ(terminal.cursorRow(), c.row);
    EXPECT_EQ(terminal.cursorColumn(), c.column);
    EXPECT_EQ(memory.rowText(c.textRow), c.text);
  }
  ::close(devNull);
}

}  // namespace
}  // namespace kelda
