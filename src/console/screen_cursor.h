#pragma once
// The cursor of the 25 x 80 screen and how the Console operations move it:
// wrap at the right edge, code 29 one column left, scrolling past the bottom
// row. Every screen that keeps cells moves by this one model, so the memory
// screen of the tests moves exactly as the terminal does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "console/console.h"

namespace kelda {

// The offset of the first code 29 in the n bytes at text, or n. Eight bytes
// at a time: a library search costs more than the few bytes a write holds.
inline std::size_t findCursorLeft(const char* text, std::size_t n) {
  constexpr std::uint64_t Ones = 0x0101010101010101;
  constexpr std::uint64_t Highs = 0x8080808080808080;
  std::size_t at = 0;
  for (; at + 8 <= n; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + at, sizeof word);
    word ^= Ones * CursorLeftCode;
    if (((word - Ones) & ~word & Highs) != 0) break;
  }
  while (at < n && static_cast<unsigned char>(text[at]) != CursorLeftCode) ++at;
  return at;
}

// A Screen, for the moves that write, has
//   void store(int row, int column, const char* cells, std::size_t count);
//     count cells from (row, column) on, never past the row's end;
//   void scrollUp();  every row one up, the bottom one blank.
class ScreenCursor {
 public:
  static constexpr int Rows = Console::Rows;
  static constexpr int Columns = Console::Columns;

  int row() const { return row_; }
  int column() const { return column_; }
  // Cells left on the row after the cursor's own.
  int cellsAfter() const { return Columns - column_; }

  void home() { row_ = column_ = 1; }
  void moveTo(int row, int column) {
    row_ = std::clamp(row, 1, Rows);
    column_ = std::clamp(column, 1, Columns);
  }
  // Along the row by cells already stored; stays within it.
  void advance(int cells) { column_ = std::min(column_ + cells, Columns); }

  template <class Screen>
  void write(std::string_view text, Screen& screen) {
    while (!text.empty()) {
      if (static_cast<unsigned char>(text.front()) == CursorLeftCode) {
        left();
        text.remove_prefix(1);
        continue;
      }
      // A run of characters up to the next cursor-left or the right edge.
      const std::size_t limit =
          std::min(text.size(), static_cast<std::size_t>(Columns + 1 - column_));
      const std::size_t run = findCursorLeft(text.data(), limit);
      screen.store(row_, column_, text.data(), run);
      text.remove_prefix(run);
      column_ += static_cast<int>(run);
      if (column_ > Columns) endLine(screen);
    }
  }

  template <class Screen>
  void moveToColumn(int column, Screen& screen) {
    column = std::clamp(column, 1, Columns);
    if (column_ > column) {
      endLine(screen);
      column_ = column;
      return;
    }
    constexpr std::string_view Blanks =
        "                                                                                ";
    static_assert(Blanks.size() == Columns);
    screen.store(row_, column_, Blanks.data(), static_cast<std::size_t>(column - column_));
    column_ = column;
  }

  template <class Screen>
  void endLine(Screen& screen) {
    column_ = 1;
    if (row_ < Rows) {
      ++row_;
    } else {
      screen.scrollUp();
    }
  }

 private:
  // From the first column to the last of the row above, so that Backspace
  // takes back a character a wrapped line put there.
  void left() {
    if (column_ > 1) {
      --column_;
    } else if (row_ > 1) {
      --row_;
      column_ = Columns;
    }
  }

  int row_ = 1;
  int column_ = 1;
};

}  // namespace kelda
