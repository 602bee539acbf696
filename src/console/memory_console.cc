/*
 * Text and cursor calls pass through cursor_, which works out positions and calls back store and
 * scrollUp to change cells_. The colours last set are read through blank, so they affect only
 * cells written afterwards. Keys come from the queue keys_, where an empty entry stands for one
 * poll without a key.
 */
#include "console/memory_console.h"

#include <algorithm>

namespace kelda {

MemoryConsole::MemoryConsole() = default;

void MemoryConsole::clearScreen() {
  for (auto& row : cells_) row.fill(blank());
  cursor_.home();
}

void MemoryConsole::setColors(int foreground, int background) {
  foreground_ = foreground & 15;
  // A negative background keeps the one already set; otherwise the low four bits count, so 17
  // becomes 1.
  if (background >= 0) background_ = background & 15;
}

void MemoryConsole::moveCursor(int row, int column) {
  cursor_.moveTo(row, column);
}

void MemoryConsole::moveToColumn(int column) {
  cursor_.moveToColumn(column, *this);
}

void MemoryConsole::writeText(std::string_view text) {
  cursor_.write(text, *this);
}

void MemoryConsole::endLine() {
  cursor_.endLine(*this);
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

// Idle entries at the front are dropped unanswered, so a script of two idle polls and then "Y"
// gives "Y" at once.
KeyPress MemoryConsole::waitKey() {
  ++waits_;
  while (!keys_.empty() && keys_.front().none()) keys_.pop_front();
  if (keys_.empty()) return KeyPress::character(EscapeCode);
  KeyPress key = keys_.front();
  keys_.pop_front();
  return key;
}

bool MemoryConsole::inputEnded() const {
  // Idle entries still queued count as input, so this can be false although the next wait answers
  // Escape.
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
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

ScreenCell MemoryConsole::blank() const {
  return ScreenCell{' ', static_cast<unsigned char>(foreground_),
                    static_cast<unsigned char>(background_)};
}

void MemoryConsole::store(int row, int column, const char* characters, std::size_t count) {
  // Nothing is checked here: the cursor keeps row and column in range and cuts each run at the
  // right edge.
  ScreenCell* cell =
      &cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  for (std::size_t i = 0; i < count; ++i) {
    cell[i] = blank();
    cell[i].character = static_cast<unsigned char>(characters[i]);
  }
}

void MemoryConsole::scrollUp() {
  std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
  cells_.back().fill(blank());
}

}  // namespace kelda
