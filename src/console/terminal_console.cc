#include "console/terminal_console.h"

#include <algorithm>
#include <iterator>

namespace kelda {

namespace {

// The PC palette (black, blue, green, cyan, red, magenta, brown, light grey,
// then their bright forms) in ANSI's colour order.
constexpr unsigned char PaletteSgr[] = {30, 34, 32, 36, 31, 35, 33, 37,
                                        90, 94, 92, 96, 91, 95, 93, 97};
static_assert(std::size(PaletteSgr) == 16);

constexpr std::string_view Csi = "\x1b[";
constexpr std::string_view NewRow = "\r\n";
constexpr std::string_view HideCursor = "\x1b[?25l";
constexpr std::string_view ShowCursor = "\x1b[?25h";
constexpr std::string_view ClearScreen = "\x1b[2J\x1b[H";
constexpr std::string_view CursorLeft = "\x1b[D";
constexpr std::string_view RestoreWithColors = "\x1b[0m\x1b[?25h";

}  // namespace

int foregroundSgr(int paletteColor) {
  return PaletteSgr[static_cast<std::size_t>(paletteColor & 15)];
}

std::string_view TerminalConsole::restoreSequence(bool colors) {
  return colors ? RestoreWithColors : ShowCursor;
}

TerminalConsole::TerminalConsole(int outFd, bool colors, bool utf8,
                                 std::unique_ptr<Keyboard> keyboard)
    : out_(outFd), colors_(colors), utf8_(utf8), keyboard_(std::move(keyboard)) {
  out_.buffer() += HideCursor;
}

void TerminalConsole::clearScreen() {
  out_.buffer() += ClearScreen;
  row_ = 1;
  column_ = 1;
  out_.flushIfDue();
}

void TerminalConsole::setColors(int foreground, int background) {
  if (!colors_) return;
  foreground &= 15;
  std::string& out = out_.buffer();
  const bool newForeground = foreground != shownForeground_;
  const bool newBackground = background >= 0 && (background & 15) != shownBackground_;
  if (!newForeground && !newBackground) return;
  out += Csi;
  if (newForeground) {
    appendNumber(foregroundSgr(foreground));
    shownForeground_ = foreground;
  }
  if (newBackground) {
    if (newForeground) out += ';';
    appendNumber(foregroundSgr(background) + 10);
    shownBackground_ = background & 15;
  }
  out += 'm';
}

void TerminalConsole::moveCursor(int row, int column) {
  row_ = std::clamp(row, 1, Rows);
  column_ = std::clamp(column, 1, Columns);
  out_.buffer() += Csi;
  appendNumber(row_);
  out_.buffer() += ';';
  appendNumber(column_);
  out_.buffer() += 'H';
  out_.flushIfDue();
}

void TerminalConsole::moveToColumn(int column) {
  column = std::clamp(column, 1, Columns);
  if (column_ > column) {
    newRow();
    if (column > 1) {
      // Horizontal position on the row the terminal is on, whatever its size.
      out_.buffer() += Csi;
      appendNumber(column);
      out_.buffer() += 'G';
    }
    column_ = column;
  } else if (column_ < column) {
    out_.buffer().append(static_cast<std::size_t>(column - column_), ' ');
    column_ = column;
  }
  out_.flushIfDue();
}

void TerminalConsole::writeText(std::string_view text) {
  std::string& out = out_.buffer();
  while (!text.empty()) {
    if (static_cast<unsigned char>(text[0]) == CursorLeftCode) {
      if (column_ > 1) {
        --column_;
        out += CursorLeft;
      }
      text.remove_prefix(1);
      continue;
    }
    // A run of characters up to the next cursor-left or the right edge.
    std::size_t run = std::min(text.find(static_cast<char>(CursorLeftCode)), text.size());
    run = std::min(run, static_cast<std::size_t>(Columns + 1 - column_));
    appendConverted(out, text.substr(0, run), utf8_);
    column_ += static_cast<int>(run);
    text.remove_prefix(run);
    // The terminal may be wider than the screen, or hold its wrap back:
    // the row is ended explicitly.
    if (column_ > Columns) newRow();
  }
  out_.flushIfDue();
}

void TerminalConsole::endLine() {
  newRow();
  out_.flushIfDue();
}

void TerminalConsole::showCursor() {
  out_.buffer() += ShowCursor;
}

KeyPress TerminalConsole::pollKey() {
  return keyboard_ ? keyboard_->poll() : KeyPress{};
}

KeyPress TerminalConsole::waitKey() {
  flush();
  if (!keyboard_) return KeyPress::character(EscapeCode);
  return keyboard_->wait();
}

bool TerminalConsole::inputEnded() const {
  return !keyboard_ || keyboard_->ended();
}

void TerminalConsole::flush() {
  out_.flush();
}

void TerminalConsole::restore() {
  if (restored_) return;
  restored_ = true;
  // Attributes reset before any new row, so the shell's rows keep its colours.
  out_.buffer() += restoreSequence(colors_);
  if (column_ != 1) out_.buffer() += NewRow;
  out_.flush();
  if (keyboard_) keyboard_->restore();
}

void TerminalConsole::newRow() {
  out_.buffer() += NewRow;
  column_ = 1;
  if (row_ < Rows) ++row_;
}

void TerminalConsole::appendNumber(int value) {
  out_.buffer() += std::to_string(value);
}

}  // namespace kelda
