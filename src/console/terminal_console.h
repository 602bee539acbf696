#pragma once
// The console on a real terminal: ECMA-48 / xterm control sequences, the PC
// palette mapped onto SGR colours, output buffered and written in pieces.
#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/plain_console.h"

namespace kelda {

// The SGR number of a palette colour as foreground; background adds 10.
int foregroundSgr(int paletteColor);

class TerminalConsole : public Console {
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
  KeyPress pollKey() override;
  KeyPress waitKey() override;
  bool inputEnded() const override;
  void flush() override;
  void restore() override;

  const Keyboard* keyboard() const { return keyboard_.get(); }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }

 private:
  void newRow();
  void appendNumber(int value);

  ConsoleOutput out_;
  bool colors_;
  bool utf8_;
  std::unique_ptr<Keyboard> keyboard_;
  int row_ = 1;
  int column_ = 1;
  // The colours last sent; -1 while the terminal still has its own.
  int shownForeground_ = -1;
  int shownBackground_ = -1;
  bool restored_ = false;
};

}  // namespace kelda
