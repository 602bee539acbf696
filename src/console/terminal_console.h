#pragma once
// The console on a real terminal: ECMA-48 / xterm control sequences, the PC
// palette mapped onto SGR colours. Operations draw into a shadow of the 25 x 80
// screen; a flush sends only the cells that differ from what the terminal
// already shows, so a screen rewritten thousands of times between two flushes
// costs the terminal one update.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/plain_console.h"
#include "console/screen_cursor.h"

namespace kelda {

// The SGR number of a palette colour as foreground; background adds 10.
int foregroundSgr(int paletteColor);

class TerminalConsole : public KeyboardConsole {
 public:
  // Writes to outFd (never closed). colors false (NO_COLOR) writes no colour
  // sequence at all; utf8 chooses UTF-8 or ASCII text. A null keyboard has no
  // keys. The cursor is hidden until showCursor.
  TerminalConsole(int outFd, bool colors, bool utf8, std::unique_ptr<Keyboard> keyboard);
  ~TerminalConsole() override { restore(); }

  // The bytes that put the terminal's attributes and cursor back, as written
  // by restore() and by a signal handler.
  static std::string_view restoreSequence(bool colors);

  void clearScreen() override;
  void setColors(int foreground, int background = -1) override;
  void moveCursor(int row, int column) override;
  void moveToColumn(int column) override;
  void writeText(std::string_view text) override;
  void endLine() override;
  void showCursor() override;
  void flush() override;
  void restore() override;
  // The scan polls for every token: the screen is kept fresh from here too,
  // even through a line that takes long to read.
  KeyPress pollKey() override {
    flushIfDue();
    return KeyboardConsole::pollKey();
  }

  // Says that the process went on after a stop, in which the terminal showed
  // other things: every console draws its whole screen again at its next
  // flush. Async-signal-safe.
  static void noteResumed();

  int cursorRow() const { return cursor_.row(); }
  int cursorColumn() const { return cursor_.column(); }

 private:
  // A screen held as its characters (code page 437) and, apart, their
  // colours: a foreground and a background in one number, so that a run of
  // text is one copy and one fill. A colour is a palette number or
  // DefaultColor, the terminal's own before any colour was set.
  using Colors = std::uint16_t;
  struct Screen {
    std::array<std::array<unsigned char, Columns>, Rows> characters;
    std::array<std::array<Colors, Columns>, Rows> colors;
  };
  static constexpr unsigned char DefaultColor = 16;
  // The colours of a cell whose content is not known: never drawn, never
  // taken as drawn.
  static constexpr Colors UnknownColors = 0xFFFF;
  static constexpr Colors colorPair(int foreground, int background) {
    return static_cast<Colors>(foreground | (background << 8));
  }

  friend class ScreenCursor;
  // The shadow screen as the cursor writes it.
  void store(int row, int column, const char* characters, std::size_t count);
  void scrollUp();
  void markDirty(int row) { dirtyRows_ |= std::uint32_t{1} << (row - 1); }
  void flushIfDue() {
    if (out_.intervalPassed()) flush();
  }

  // Appends to the output what makes the terminal show the shadow screen.
  void drawChanges();
  // Takes nothing as shown: the next draw sends every cell drawn.
  void forgetShown();
  void clearIfCheaper();
  void drawRow(int row);
  void sendCursorTo(int row, int column);
  void sendColors(Colors colors);
  void appendNumber(int value);

  ConsoleOutput out_;
  bool colors_;
  bool utf8_;

  // The screen as the program has drawn it.
  Screen screen_;
  std::uint32_t dirtyRows_ = 0;  // rows written since the last draw
  ScreenCursor cursor_;
  Colors pen_ = colorPair(DefaultColor, DefaultColor);
  bool cursorVisible_ = false;
  // A clear since the last draw, and the colours of its blanks: sending
  // ESC[2J may then be cheaper than drawing every changed cell.
  bool clearPending_ = false;
  Colors clearColors_ = UnknownColors;

  // The terminal as far as it is known.
  Screen shown_;
  int shownRow_ = 0;  // 0 also after the last column, where the terminal holds its wrap
  int shownColumn_ = 0;
  Colors shownPen_ = UnknownColors;  // each half 0xFF while unknown
  bool shownCursorVisible_ = false;  // hidden by the constructor
  bool restored_ = false;
  unsigned seenResumes_;  // noteResumed calls taken into account
};

}  // namespace kelda
