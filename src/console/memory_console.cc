#include "console/memory_console.h"

#include <algorithm>

namespace kelda {

MemoryConsole::MemoryConsole() = default;

void MemoryConsole::clearScreen() {
  for (auto& row : cells_) {
    row.fill(ScreenCell{' ', static_cast<unsigned char>(foreground_),
                        static_cast<unsigned char>(background_)});
  }
  row_ = 1;
  column_ = 1;
}

void MemoryConsole::setColors(int foreground, int background) {
  foreground_ = foreground & 15;
  if (background >= 0) background_ = background & 15;
}

void MemoryConsole::moveCursor(int row, int column) {
  row_ = std::clamp(row, 1, Rows);
  column_ = std::clamp(column, 1, Columns);
}

void MemoryConsole::moveToColumn(int column) {
  column = std::clamp(column, 1, Columns);
  if (column_ > column) {
    newRow();
    column_ = column;
    return;
  }
  while (column_ < column) put(' ');
}

void MemoryConsole::writeText(std::string_view text) {
  for (char c : text) {
    auto code = static_cast<unsigned char>(c);
    if (code == CursorLeftCode) {
      cursorLeft();
    } else {
      put(code);
    }
  }
}

void MemoryConsole::endLine() {
  newRow();
}

void MemoryConsole::showCursor() {
  cursorVisible_ = true;
}

KeyPress MemoryConsole::pollKey() {
  if (keys_.empty()) return {};
  KeyPress key = keys_.front();
  keys_.pop_front();
  return key;
}

KeyPress MemoryConsole::waitKey() {
  ++waits_;
  while (!keys_.empty() && keys_.front().none()) keys_.pop_front();
  if (keys_.empty()) return KeyPress::character(EscapeCode);
  KeyPress key = keys_.front();
  keys_.pop_front();
  return key;
}

bool MemoryConsole::inputEnded() const {
  return keys_.empty();
}

void MemoryConsole::pushKeys(std::string_view characters) {
  for (char c : characters) keys_.push_back(KeyPress::character(static_cast<unsigned char>(c)));
}

void MemoryConsole::pushKey(KeyPress key) {
  keys_.push_back(key);
}

void MemoryConsole::pushIdlePolls(int count) {
  for (int i = 0; i < count; ++i) keys_.push_back(KeyPress{});
}

const ScreenCell& MemoryConsole::cell(int row, int column) const {
  return cells_[static_cast<std::size_t>(std::clamp(row, 1, Rows) - 1)]
               [static_cast<std::size_t>(std::clamp(column, 1, Columns) - 1)];
}

std::string MemoryConsole::rowText(int row) const {
  std::string text;
  for (int column = 1; column <= Columns; ++column) {
    text += static_cast<char>(cell(row, column).character);
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void MemoryConsole::put(unsigned char c) {
  cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] = ScreenCell{
      c, static_cast<unsigned char>(foreground_), static_cast<unsigned char>(background_)};
  if (++column_ > Columns) newRow();
}

void MemoryConsole::cursorLeft() {
  if (column_ > 1) {
    --column_;
  } else if (row_ > 1) {
    --row_;
    column_ = Columns;
  }
}

void MemoryConsole::newRow() {
  column_ = 1;
  if (row_ < Rows) {
    ++row_;
    return;
  }
  // Past the bottom row the screen scrolls up by one row.
  std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
  cells_.back().fill(ScreenCell{' ', static_cast<unsigned char>(foreground_),
                                static_cast<unsigned char>(background_)});
}

}  // namespace kelda
