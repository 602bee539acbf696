#pragma once
// An in-memory 25 x 80 screen of cells with a scripted keyboard, for tests.
#include <array>
#include <deque>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/screen_cursor.h"

namespace kelda {

struct ScreenCell {
  unsigned char character = ' ';
  unsigned char foreground = ColorLightGrey;
  unsigned char background = ColorBlack;
  bool operator==(const ScreenCell&) const = default;
};

class MemoryConsole : public Console {
 public:
  MemoryConsole();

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

  // The keyboard script: keys are handed out in order. Once it is used up,
  // polls find no key and waits answer Escape, as at the end of piped input.
  void pushKeys(std::string_view characters);  // one character key per byte
  void pushKey(KeyPress key);
  void pushIdlePolls(int count);  // polls that find no key before the next one

  // Cells and rows count from 1. Writing below row 25 scrolls the screen up.
  const ScreenCell& cell(int row, int column) const;
  std::string rowText(int row) const;  // the row without its trailing blanks
  int cursorRow() const { return cursor_.row(); }
  int cursorColumn() const { return cursor_.column(); }
  bool cursorVisible() const { return cursorVisible_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  int waitCount() const { return waits_; }  // waits for a key so far

 private:
  friend class ScreenCursor;
  // The cells as the cursor writes them.
  void store(int row, int column, const char* characters, std::size_t count);
  void scrollUp();
  ScreenCell blank() const;

  std::array<std::array<ScreenCell, Columns>, Rows> cells_{};
  ScreenCursor cursor_;
  int foreground_ = ColorLightGrey;
  int background_ = ColorBlack;
  bool cursorVisible_ = false;
  int waits_ = 0;
  std::deque<KeyPress> keys_;  // KeyPress::None entries are idle polls
};

}  // namespace kelda
