/*
 * Checks the terminal backend by the bytes it sends. SideBySide applies the same operations to a
 * TerminalConsole and a MemoryConsole, feeds the bytes collected by OutputPipe to
 * RenderedTerminal, and lets showsTheSame compare the two screens. The comparison sees only what
 * has been fed, so render() must come before same(). Other tests compare exact byte sequences, and
 * the last two run openSystemConsole in a forked child on a pseudo-terminal to see what a signal
 * or an exit leaves behind.
 */
#include "console/terminal_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "console/memory_console.h"
#include "console/system_console.h"
#include "system/code_page.h"

namespace kelda {
namespace {

// A pipe the console writes into; the test reads what arrived so far.
class OutputPipe {
 public:
  OutputPipe() {
    EXPECT_EQ(pipe(fds_), 0);
    // drain() reads until nothing is left; a blocking read would hang there, because the write end
    // is still open.
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    // Asks for 1 MiB. The same thread writes and reads, so a flush larger than the pipe's capacity
    // would block with nobody to empty it.
    fcntl(fds_[1], F_SETPIPE_SZ, 1 << 20);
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

// A 25 x 80 terminal that understands the ECMA-48 subset the backend may send
// (cursor position and forward, erase in display and line, SGR colours,
// cursor visibility, CR, LF, UTF-8 text) with xterm's deferred wrap at the
// last column. Anything else is a failure: no control byte may reach it.
class RenderedTerminal {
 public:
  struct Cell {
    // The start values match no expected cell, so a cell the backend forgot to paint is reported
    // instead of passing as a blank.
    char32_t character = U'#';  // untouched
    int foreground = -2;        // PC palette numbers; -1 the terminal's own
    int background = -2;
  };

  // Takes whole sequences and whole characters only: one cut off at the end of bytes counts as a
  // failure, since no partial input is kept for the next call. Cursor, colours and cells do carry
  // over between calls.
  void feed(std::string_view bytes) {
    while (!bytes.empty()) {
      const auto lead = static_cast<unsigned char>(bytes[0]);
      if (lead == 0x1b) {
        bytes.remove_prefix(1);
        // Receives the view by reference and removes what it has used, so the loop goes on behind
        // the sequence.
        sequence(bytes);
      } else if (lead == '\r') {
        column_ = 1;
        wrapPending_ = false;
        bytes.remove_prefix(1);
      } else if (lead == '\n') {
        lineFeed();
        bytes.remove_prefix(1);
      } else if (lead < 0x20 || lead == 0x7f) {
        ADD_FAILURE() << "control byte " << int{lead} << " reached the terminal";
        bytes.remove_prefix(1);
      } else {
        char32_t codePoint = 0;
        const int length = decodeUtf8(bytes, codePoint);
        if (length <= 0) {
          ADD_FAILURE() << "invalid UTF-8";
          // Without a valid length there is no telling where the next character starts, so the
          // rest is dropped.
          return;
        }
        print(codePoint);
        bytes.remove_prefix(static_cast<std::size_t>(length));
      }
    }
  }

  const Cell& cell(int row, int column) const {
    // Rows and columns count from 1 as in the console interface, the arrays from 0.
    return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  }
  int row() const { return row_; }
  int column() const { return column_; }
  bool cursorVisible() const { return cursorVisible_; }

 private:
  void sequence(std::string_view& bytes) {
    if (bytes.empty() || bytes[0] != '[') {
      ADD_FAILURE() << "not a control sequence";
      return;
    }
    bytes.remove_prefix(1);
    const bool privateMode = !bytes.empty() && bytes[0] == '?';
    if (privateMode) bytes.remove_prefix(1);
    std::vector<int> numbers;
    std::string current;
    // Collects the parameters: "12;27H" gives {12, 27}, an empty place counts as 0, and a plain
    // "H" gives an empty list.
    while (!bytes.empty() &&
           (std::isdigit(static_cast<unsigned char>(bytes[0])) || bytes[0] == ';')) {
      if (bytes[0] == ';') {
        numbers.push_back(current.empty() ? 0 : std::stoi(current));
        current.clear();
      } else {
        current += bytes[0];
      }
      bytes.remove_prefix(1);
    }
    // The last number has no semicolon behind it, so it is still waiting in current.
    if (!current.empty() || !numbers.empty())
      numbers.push_back(current.empty() ? 0 : std::stoi(current));
    if (bytes.empty()) {
      ADD_FAILURE() << "unfinished sequence";
      return;
    }
    const char final = bytes[0];
    bytes.remove_prefix(1);
    // A parameter that is missing or 0 takes the default, so both "H" and "0;0H" mean row 1,
    // column 1.
    const auto number = [&](std::size_t i, int otherwise) {
      return i < numbers.size() && numbers[i] != 0 ? numbers[i] : otherwise;
    };
    // Here any sequence cancels a pending wrap and leaves the cursor in column 80. A backend that
    // sent a colour change after a full row and then simply went on writing would overwrite that
    // column and fail the comparison.
    wrapPending_ = false;
    if (privateMode) {
      // ASSERT leaves the function on failure, which is possible because it returns void. Only
      // mode 25, the cursor's visibility, is accepted.
      ASSERT_TRUE((final == 'h' || final == 'l') && numbers == std::vector<int>{25});
      cursorVisible_ = final == 'h';
    } else if (final == 'H') {
      row_ = std::clamp(number(0, 1), 1, 25);
      column_ = std::clamp(number(1, 1), 1, 80);
    } else if (final == 'C') {
      column_ = std::min(80, column_ + number(0, 1));
    } else if (final == 'J') {
      // Only the erasure of the whole screen is accepted. It fills the cells with the current
      // colours and does not move the cursor.
      ASSERT_EQ(number(0, 0), 2);
      for (auto& row : cells_) row.fill(blank());
    } else if (final == 'K') {
      ASSERT_EQ(number(0, 0), 0);
      // Erases from the cursor's own column to the right edge.
      for (int column = column_; column <= 80; ++column) {
        cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column - 1)] = blank();
      }
    } else if (final == 'm') {
      // A sequence without numbers, "\x1b[m", means the same as code 0.
      if (numbers.empty()) numbers.push_back(0);
      for (int code : numbers) selectGraphic(code);
    } else {
      ADD_FAILURE() << "unexpected sequence ending in " << final;
    }
  }

  void selectGraphic(int code) {
    // The PC palette number of each ANSI colour.
    constexpr int pcFromAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (code == 0) {
      foreground_ = background_ = -1;
    } else if (code >= 30 && code <= 37) {
      // For example, 34 is ANSI blue: index 4 gives PC colour 1.
      foreground_ = pcFromAnsi[code - 30];
    } else if (code >= 90 && code <= 97) {
      // The bright half of the palette lies 8 higher, so 94 gives 1 + 8 = 9.
      foreground_ = pcFromAnsi[code - 90] + 8;
    } else if (code >= 40 && code <= 47) {
      background_ = pcFromAnsi[code - 40];
    } else if (code >= 100 && code <= 107) {
      background_ = pcFromAnsi[code - 100] + 8;
    } else if (code == 39) {
      foreground_ = -1;
    } else if (code == 49) {
      background_ = -1;
    } else {
      ADD_FAILURE() << "unexpected SGR " << code;
    }
  }

  // Erased cells take the colours in force at that moment, so the backend must send its colours
  // before it clears.
  Cell blank() const { return Cell{U' ', foreground_, background_}; }

  // A character in column 80 leaves the cursor there, and the wrap happens only when the next one
  // arrives. MemoryConsole moves on to the next row at once, so after a full row the backend has
  // to position the cursor itself for the two to agree.
  void print(char32_t codePoint) {
    if (wrapPending_) {
      column_ = 1;
      lineFeed();
    }
    cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] =
        Cell{codePoint, foreground_, background_};
    if (column_ == 80) {
      wrapPending_ = true;
    } else {
      ++column_;
    }
  }

  // Keeps the column, as only CR returns to column 1. On the bottom row everything moves up by one
  // and the new row gets the current colours.
  void lineFeed() {
    wrapPending_ = false;
    if (row_ < 25) {
      ++row_;
      return;
    }
    std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
    cells_.back().fill(blank());
  }

  std::array<std::array<Cell, 80>, 25> cells_{};
  int row_ = 1;
  int column_ = 1;
  bool wrapPending_ = false;
  bool cursorVisible_ = true;
  int foreground_ = -1;
  int background_ = -1;
};

// The glyph a code page 437 code shows as.
char32_t glyph(unsigned char code) {
  // The conversion functions work on UTF-8, so the code goes through a short string to become a
  // single code point.
  std::string utf8;
  appendUtf8(utf8, std::string_view(reinterpret_cast<const char*>(&code), 1));
  char32_t codePoint = 0;
  decodeUtf8(utf8, codePoint);
  return codePoint;
}

// Whether the terminal shows what the memory console holds, cursor included.
testing::AssertionResult showsTheSame(const RenderedTerminal& terminal, const MemoryConsole& memory,
                                      bool colors = true) {
  // Stops at the first difference and names the cell, both characters and both colour pairs,
  // because a mismatch in 2000 cells would be hard to find otherwise.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const auto& shown = terminal.cell(row, column);
      const auto& wanted = memory.cell(row, column);
      // Without colours the terminal must keep its own, which are -1 here, whatever the memory
      // console recorded.
      const int foreground = colors ? wanted.foreground : -1;
      const int background = colors ? wanted.background : -1;
      if (shown.character != glyph(wanted.character) || shown.foreground != foreground ||
          shown.background != background) {
        return testing::AssertionFailure()
               << "cell " << row << "," << column << ": shows U+" << std::hex
               << static_cast<unsigned>(shown.character) << std::dec << " " << shown.foreground
               << "/" << shown.background << ", memory has " << int{wanted.character} << " "
               << foreground << "/" << background << "; row " << row << " is \""
               << memory.rowText(row) << "\"";
      }
    }
  }
  // This check also catches a cursor left waiting in column 80 where memory is already on the next
  // row.
  if (terminal.row() != memory.cursorRow() || terminal.column() != memory.cursorColumn()) {
    return testing::AssertionFailure()
           << "cursor at " << terminal.row() << "," << terminal.column() << ", memory at "
           << memory.cursorRow() << "," << memory.cursorColumn();
  }
  if (terminal.cursorVisible() != memory.cursorVisible()) {
    return testing::AssertionFailure() << "cursor visibility differs";
  }
  return testing::AssertionSuccess();
}

// The terminal backend and the memory console side by side: the same
// operations on both, and the terminal fed whatever the backend sent.
struct SideBySide {
  explicit SideBySide(bool withColors = true)
      : terminal(output.writeEnd(), withColors, true, nullptr), colors(withColors) {}

  // Runs the operation twice, once for each console. Random values must therefore be drawn before
  // the call; drawn inside, they would differ between the two screens.
  template <class Operation>
  void both(Operation operation) {
    operation(static_cast<Console&>(terminal));
    operation(static_cast<Console&>(memory));
  }
  // Flushes and renders; returns the bytes sent.
  std::string render() {
    terminal.flush();
    std::string bytes = output.drain();
    rendered.feed(bytes);
    return bytes;
  }
  testing::AssertionResult same() { return showsTheSame(rendered, memory, colors); }

  // The order of the members matters: terminal is constructed with this pipe's write end, and
  // being declared later it is destroyed before the pipe closes.
  OutputPipe output;
  TerminalConsole terminal;
  MemoryConsole memory;
  RenderedTerminal rendered;
  bool colors;
};

// The clear paints every cell. Without it the unwritten cells of RenderedTerminal would stay '#'
// and could not match memory's blanks.
void startScreen(Console& console) {
  console.setColors(7, 1);
  console.clearScreen();
}

TEST(TerminalConsole, PaletteNumbersMapToThePcColoursSgr) {
  // Blue and red change places between the two numberings: PC colour 1 is 34 and PC colour 4 is
  // 31. From 8 on the same order repeats from 90.
  const int expected[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int color = 0; color < 16; ++color) EXPECT_EQ(foregroundSgr(color), expected[color]);
}

TEST(TerminalConsole, RandomOperationsShowWhatTheMemoryConsoleHolds) {
  // Text with cursor-lefts, wraps, scrolling past the bottom row, colour
  // changes and clears, flushed at random points: after every flush the
  // terminal shows exactly the memory console's screen.
  std::mt19937 random(2024);
  // The generator starts from a fixed number, so a failing round and step can be repeated.
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  // Repeated blanks, equals signs and cursor-lefts are picked more often, which gives many cells
  // that are overwritten with the same content. The control codes must show as glyphs.
  const std::string alphabet = "AB c  ==\x1d\x1d\xcd\xc4\x1b\x07\x01\x7f\xfe";
  for (int round = 0; round < 40; ++round) {
    SideBySide screens;
    screens.both(startScreen);
    for (int step = 0; step < 300; ++step) {
      switch (pick(0, 9)) {
        case 0:
          // One step in 60 on average, about five clears per round, so that text has time to build
          // up and scroll in between.
          if (pick(0, 5) == 0) screens.both([](Console& c) { c.clearScreen(); });
          break;
        case 1: {
          const int foreground = pick(0, 15);
          const int background = pick(-1, 15);
          screens.both([&](Console& c) { c.setColors(foreground, background); });
          break;
        }
        case 2: {
          // The ranges reach beyond the 25 rows and 80 columns on purpose, to try the clamping as
          // well.
          const int row = pick(0, 27);
          const int column = pick(0, 83);
          screens.both([&](Console& c) { c.moveCursor(row, column); });
          break;
        }
        case 3: {
          const int column = pick(1, 80);
          screens.both([&](Console& c) { c.moveToColumn(column); });
          break;
        }
        case 4:
        case 5:
        case 6: {
          std::string text;
          // Up to 90 characters, more than a row holds, so that wraps occur.
          for (int i = pick(0, 90); i > 0; --i) {
            text +=
                alphabet[static_cast<std::size_t>(pick(0, static_cast<int>(alphabet.size()) - 1))];
          }
          screens.both([&](Console& c) { c.writeText(text); });
          break;
        }
        case 7:
          screens.both([](Console& c) { c.endLine(); });
          break;
        case 8:
          if (pick(0, 20) == 0) screens.both([](Console& c) { c.showCursor(); });
          break;
        default:
          // Only here are the screens compared; the steps since the last flush have piled up and
          // must be merged correctly into one update.
          screens.render();
          ASSERT_TRUE(screens.same()) << "round " << round << ", step " << step;
      }
    }
    // The last steps of a round may have come after its last flush.
    screens.render();
    ASSERT_TRUE(screens.same()) << "round " << round;
  }
}

TEST(TerminalConsole, ARewrittenProgressRowSendsOnlyWhatChanged) {
  SideBySide screens;
  const auto progress = [&](long line) {
    screens.both([&](Console& c) {
      c.moveCursor(12, 10);
      // The 16 characters take columns 10 to 25 and the number's leading blank column 26, so the
      // first digit stands in column 27, as the expected bytes show.
      c.writeText("Processing line ");
      c.writeNumber(line);
      c.endLine();
    });
  };
  screens.both(startScreen);
  progress(1);
  screens.render();
  progress(2);
  // " 1 " became " 2 ": the changed digit, the cursor back below it.
  EXPECT_EQ(screens.render(), "\x1b[12;27H2\x1b[13H");
  // Thousands of rewrites cost about one update, however the timed flushes
  // of a slow machine fall among them.
  for (long line = 3; line <= 20000; ++line) progress(line);
  // The loop makes 19998 rewrites, which at 30 bytes each would be about 600,000 bytes.
  EXPECT_LT(screens.render().size(), 4000u);  // each rewrite alone would be 30 bytes
  EXPECT_TRUE(screens.same());
  progress(20001);
  // 20000 became 20001: only the fifth digit differs, in column 27 + 4 = 31.
  EXPECT_EQ(screens.render(), "\x1b[12;31H1\x1b[13H");
}

TEST(TerminalConsole, ClearIsSentOnlyWhenMostOfTheScreenChanges) {
  SideBySide screens;
  const std::string banner(78, '\xcd');
  const auto bannerScreen = [&](Console& c) {
    c.clearScreen();
    c.setColors(10);
    c.writeText(banner);
    c.endLine();
    c.setColors(15);
  };
  // The program's start: the whole screen blue, then the banner screen, whose
  // blanks take the text colour.
  screens.both(startScreen);
  screens.both(bannerScreen);
  EXPECT_NE(screens.render().find("\x1b[2J"), std::string::npos);
  // The first banner screen was cleared in colour 7, this one in the 15 that the first left
  // behind. Drawing it again here brings the blanks to the colour they will have in the comparison
  // below.
  screens.both(bannerScreen);
  screens.both([](Console& c) {
    c.moveCursor(10, 10);
    c.writeText("Enter the input Pascal file name: ");
  });
  screens.render();
  // The same screen again with another prompt: no clear, only the new text.
  screens.both(bannerScreen);
  screens.both([](Console& c) {
    c.moveCursor(10, 10);
    c.writeText("Enter the listing file name: ");
  });
  const std::string bytes = screens.render();
  EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
  // Both prompts begin with "Enter the ", so columns 10 to 19 need not be sent again.
  EXPECT_LT(bytes.size(), 40u) << testing::PrintToString(bytes);
  EXPECT_TRUE(screens.same());

  // A full screen of text cleared: one clear, not 2000 blanks.
  for (int row = 2; row <= 24; ++row) {
    screens.both([&](Console& c) {
      c.moveCursor(row, 1);
      c.writeText(std::string(80, 'x'));
    });
  }
  screens.render();
  screens.both([](Console& c) {
    c.setColors(7, 0);
    c.clearScreen();
  });
  // The colours come before the clear, because the erased cells take them.
  EXPECT_EQ(screens.render(), "\x1b[37;40m\x1b[2J\x1b[H");
  EXPECT_TRUE(screens.same());
}

TEST(TerminalConsole, NoColorSendsNoColourAndLeavesTheTerminalsOwn) {
  SideBySide screens(false);
  screens.both(startScreen);
  screens.both([](Console& c) {
    c.setColors(14, 4);
    c.writeText("Hi");
    c.moveCursor(20, 70);
    // From column 70, 11 characters fit on row 20 and the other 19 wrap to row 21.
    c.writeText(std::string(30, 'w'));
    c.setColors(7, 0);
    c.clearScreen();
    c.writeText("Bye");
  });
  const std::string bytes = screens.render();
  // None of the texts written above contains an "m", so one in the output could only be the end of
  // a colour sequence.
  EXPECT_EQ(bytes.find('m'), std::string::npos) << testing::PrintToString(bytes);
  EXPECT_TRUE(screens.same());
  screens.terminal.restore();
  // Restoring without colours sends no attribute reset, just the visible cursor and a line end.
  EXPECT_EQ(screens.output.drain(), "\x1b[?25h\r\n");
}

TEST(TerminalConsole, TextIsConvertedForTheLocaleAndControlsNeverPassThrough) {
  OutputPipe utf8Output;
  TerminalConsole utf8(utf8Output.writeEnd(), true, true, nullptr);
  utf8.writeText("\xCD\x1b[2J");
  utf8.flush();
  // Before any clear the cells not written stay the terminal's.
  EXPECT_EQ(utf8Output.drain(), "\x1b[?25l\x1b[H\x1b[39;49m\u2550\u2190[2J");

  OutputPipe asciiOutput;
  TerminalConsole ascii(asciiOutput.writeEnd(), false, false, nullptr);
  ascii.writeText("\xCD\xC4\x1b.");
  ascii.flush();
  // With ASCII output the box codes become "=" and "-" and the escape code a question mark.
  // Colours are off as well, so no colour sequence appears.
  EXPECT_EQ(asciiOutput.drain(), "\x1b[?25l\x1b[H=-?.");
}

TEST(TerminalConsole, OutputWaitsInTheBufferUntilFlushOrAWaitForAKey) {
  OutputPipe output;
  TerminalConsole console(output.writeEnd(), true, true, nullptr);
  console.clearScreen();
  console.writeText("Hello");
  console.showCursor();
  EXPECT_EQ(output.drain(), "");
  // No keyboard: the wait answers Escape, but only after the output went.
  EXPECT_EQ(console.waitKey(), KeyPress::character(EscapeCode));
  EXPECT_EQ(output.drain(), "\x1b[?25l\x1b[39;49m\x1b[2J\x1b[HHello\x1b[?25h");
}

TEST(TerminalConsole, RestoreResetsAttributesOnceAfterTheLastColours) {
  OutputPipe output;
  // Held by a pointer so that the test can destroy it while the pipe is still open and read what
  // that sends.
  auto console = std::make_unique<TerminalConsole>(output.writeEnd(), true, true, nullptr);
  console->setColors(7, 0);
  console->clearScreen();
  console->writeText("Done");
  console->restore();
  console->restore();
  // The attributes are reset before the line end, so that a row scrolled in by it does not take
  // the console's colours.
  EXPECT_EQ(output.drain(), "\x1b[?25l\x1b[37;40m\x1b[2J\x1b[HDone\x1b[0m\x1b[?25h\r\n");
  console.reset();  // the destructor restores no second time
  EXPECT_EQ(output.drain(), "");
}

// Runs body in a child whose standard streams are a pseudo-terminal; returns
// what the child wrote, its wait status, and whether the terminal's settings
// afterwards are those from before.
struct ChildRun {
  std::string output;
  // The raw value from waitpid, to be read with the WIF macros.
  int status = 0;
  bool settingsRestored = false;
};

template <class Body>
ChildRun runOnTerminal(Body body) {
  ChildRun run;
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  // Access must be granted and the lock released before the other side can be opened.
  grantpt(master);
  unlockpt(master);
  // The parent keeps this side open too, so that the settings can still be read after the child
  // has ended.
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  EXPECT_GE(terminal, 0);
  termios before{};
  tcgetattr(terminal, &before);

  const pid_t child = fork();
  if (child == 0) {
    dup2(terminal, STDIN_FILENO);
    dup2(terminal, STDOUT_FILENO);
    // A fixed environment, so that the result does not depend on the terminal, colour wish or
    // locale of whoever runs the tests.
    setenv("TERM", "xterm", 1);
    unsetenv("NO_COLOR");
    setenv("LC_ALL", "C", 1);
    body();
    // Reached only if body returns. It leaves without exit handlers, which belong to the parent's
    // test run, and 99 matches no expected result.
    _exit(99);
  }
  fcntl(master, F_SETFL, O_NONBLOCK);
  // Output is read only after the child has ended, so body must write little: once the
  // pseudo-terminal's buffer is full, the child would block and this wait would not return.
  waitpid(child, &run.status, 0);
  char buffer[4096];
  ssize_t count;
  while ((count = read(master, buffer, sizeof buffer)) > 0) {
    run.output.append(buffer, static_cast<std::size_t>(count));
  }
  termios after{};
  tcgetattr(terminal, &after);
  // Compares the local and input flags and the minimum read count rather than the whole structure.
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
    // Sends the text before the signal, so the bytes after it in the output come from the signal
    // handling alone.
    console->flush();
    raise(SIGTERM);
  });
  // The process must really die by the signal, not exit with a code, so that whoever started it
  // can tell the difference.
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
    // std::exit does not destroy local objects, so the console's destructor is not run. "Bye" was
    // not flushed either; both the text and the restoring have to come from work done at exit.
    std::exit(1);
  });
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 1);
  EXPECT_TRUE(run.settingsRestored);
  // Searches instead of testing the end, which leaves room for further output such as a line end.
  EXPECT_NE(run.output.find("Bye\x1b[0m\x1b[?25h"), std::string::npos)
      << testing::PrintToString(run.output);
}

}  // namespace
}  // namespace kelda
