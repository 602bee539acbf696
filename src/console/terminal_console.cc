#include "console/terminal_console.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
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
constexpr std::string_view EraseToEndOfRow = "\x1b[K";
constexpr std::string_view RestoreWithColors = "\x1b[0m\x1b[?25h";
constexpr int DefaultForegroundSgr = 39;
constexpr int DefaultBackgroundSgr = 49;

constexpr std::uint32_t AllRows = (std::uint32_t{1} << Console::Rows) - 1;
static_assert(Console::Rows <= 32, "one bit per row");

// Changed cells beyond which a clear (or an erase to the end of the row) is
// sent instead of the cells one by one: about what the sequence itself costs.
constexpr int ClearCost = 8;
constexpr int EraseCost = 4;
// Unchanged cells that are sent again rather than stepped over with a cursor
// move, which costs three bytes or more.
constexpr int RewriteGap = 2;

// Texts shorter than this are copied byte by byte.
constexpr std::size_t ShortText = 16;

// Counts the continues after a stop; written by a signal handler.
std::atomic<unsigned> resumes{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

}  // namespace

int foregroundSgr(int paletteColor) {
  return PaletteSgr[static_cast<std::size_t>(paletteColor & 15)];
}

std::string_view TerminalConsole::restoreSequence(bool colors) {
  return colors ? RestoreWithColors : ShowCursor;
}

TerminalConsole::TerminalConsole(int outFd, bool colors, bool utf8,
                                 std::unique_ptr<Keyboard> keyboard)
    : KeyboardConsole(std::move(keyboard)),
      out_(outFd),
      colors_(colors),
      utf8_(utf8),
      seenResumes_(resumes.load(std::memory_order_relaxed)) {
  // Until the first clear, what the terminal shows is not known, and what was
  // not drawn is left as it is.
  for (Screen* screen : {&screen_, &shown_}) {
    for (auto& row : screen->characters) row.fill(' ');
    for (auto& row : screen->colors) row.fill(UnknownColors);
  }
  out_.buffer() += HideCursor;
}

void TerminalConsole::clearScreen() {
  for (auto& row : screen_.characters) row.fill(' ');
  for (auto& row : screen_.colors) row.fill(pen_);
  dirtyRows_ = AllRows;
  clearPending_ = true;
  clearColors_ = pen_;
  cursor_.home();
  flushIfDue();
}

void TerminalConsole::setColors(int foreground, int background) {
  // Without colours every cell keeps the terminal's own.
  if (!colors_) return;
  const int keptBackground = pen_ >> 8;
  pen_ = colorPair(foreground & 15, background >= 0 ? background & 15 : keptBackground);
}

void TerminalConsole::moveCursor(int row, int column) {
  cursor_.moveTo(row, column);
  flushIfDue();
}

void TerminalConsole::moveToColumn(int column) {
  cursor_.moveToColumn(column, *this);
  flushIfDue();
}

void TerminalConsole::writeText(std::string_view text) {
  // The scan writes here for every source line. The common case, a text that
  // stays on the row and holds no cursor-left, is a copy and a fill; the rest
  // goes the cursor's general way.
  const std::size_t size = text.size();
  if (static_cast<std::size_t>(cursor_.cellsAfter()) >= size) {
    const auto row = static_cast<std::size_t>(cursor_.row() - 1);
    const auto first = static_cast<std::size_t>(cursor_.column() - 1);
    unsigned char* characters = screen_.characters[row].data() + first;
    Colors* colors = screen_.colors[row].data() + first;
    const Colors pen = pen_;
    std::size_t done = 0;
    if (size < ShortText) {
      // Byte by byte: a wide load of bytes just stored one by one, as a
      // number just formatted is, would wait for them.
      while (done < size && static_cast<unsigned char>(text[done]) != CursorLeftCode) {
        characters[done] = static_cast<unsigned char>(text[done]);
        colors[done] = pen;
        ++done;
      }
    } else {
      done = findCursorLeft(text.data(), size);
      std::memcpy(characters, text.data(), done);
      std::fill_n(colors, done, pen);
    }
    cursor_.advance(static_cast<int>(done));
    markDirty(cursor_.row());
    if (done == size) {
      flushIfDue();
      return;
    }
    text.remove_prefix(done);
  }
  cursor_.write(text, *this);
  flushIfDue();
}

void TerminalConsole::endLine() {
  cursor_.endLine(*this);
  flushIfDue();
}

void TerminalConsole::showCursor() {
  cursorVisible_ = true;
}

void TerminalConsole::noteResumed() {
  resumes.fetch_add(1, std::memory_order_relaxed);
}

void TerminalConsole::flush() {
  const unsigned resumed = resumes.load(std::memory_order_relaxed);
  if (resumed != seenResumes_ && !restored_) {
    seenResumes_ = resumed;
    forgetShown();
  }
  drawChanges();
  out_.flush();
}

void TerminalConsole::restore() {
  if (restored_) return;
  restored_ = true;
  drawChanges();
  // Attributes reset before any new row, so the shell's rows keep its colours.
  out_.buffer() += restoreSequence(colors_);
  if (cursor_.column() != 1) out_.buffer() += NewRow;
  out_.flush();
  restoreKeyboard();
}

void TerminalConsole::store(int row, int column, const char* characters, std::size_t count) {
  if (count == 0) return;
  const auto at = static_cast<std::size_t>(column - 1);
  std::memcpy(screen_.characters[static_cast<std::size_t>(row - 1)].data() + at, characters, count);
  std::fill_n(screen_.colors[static_cast<std::size_t>(row - 1)].data() + at, count, pen_);
  markDirty(row);
}

void TerminalConsole::scrollUp() {
  // The terminal is not scrolled: it may have more rows than the screen, and
  // the next draw sends whatever moved.
  auto& characters = screen_.characters;
  auto& colors = screen_.colors;
  std::move(characters.begin() + 1, characters.end(), characters.begin());
  std::move(colors.begin() + 1, colors.end(), colors.begin());
  characters.back().fill(' ');
  colors.back().fill(pen_);
  dirtyRows_ = AllRows;
}

void TerminalConsole::drawChanges() {
  std::string& out = out_.buffer();
  if (!cursorVisible_ && shownCursorVisible_) {
    out += HideCursor;
    shownCursorVisible_ = false;
  }
  if (clearPending_) {
    clearPending_ = false;
    clearIfCheaper();
  }
  for (int row = 1; dirtyRows_ != 0; ++row, dirtyRows_ >>= 1) {
    if ((dirtyRows_ & 1) != 0) drawRow(row);
  }
  sendCursorTo(cursor_.row(), cursor_.column());
  if (cursorVisible_ && !shownCursorVisible_) {
    out += ShowCursor;
    shownCursorVisible_ = true;
  }
}

void TerminalConsole::forgetShown() {
  for (auto& row : shown_.colors) row.fill(UnknownColors);
  dirtyRows_ = AllRows;
  shownRow_ = 0;
  shownPen_ = UnknownColors;
  // Whatever the cursor's state, it is sent again.
  shownCursorVisible_ = !cursorVisible_;
}

void TerminalConsole::clearIfCheaper() {
  int changed = 0;
  int changedAfterClear = 0;
  for (std::size_t row = 0; row < Rows; ++row) {
    for (std::size_t column = 0; column < Columns; ++column) {
      const unsigned char character = screen_.characters[row][column];
      const Colors colors = screen_.colors[row][column];
      changed += character != shown_.characters[row][column] || colors != shown_.colors[row][column]
                     ? 1
                     : 0;
      changedAfterClear += character != ' ' || colors != clearColors_ ? 1 : 0;
    }
  }
  if (changedAfterClear + ClearCost >= changed) return;
  sendColors(clearColors_);
  out_.buffer() += ClearScreen;
  for (auto& row : shown_.characters) row.fill(' ');
  for (auto& row : shown_.colors) row.fill(clearColors_);
  shownRow_ = 1;
  shownColumn_ = 1;
}

void TerminalConsole::drawRow(int row) {
  const auto index = static_cast<std::size_t>(row - 1);
  const auto& characters = screen_.characters[index];
  const auto& colors = screen_.colors[index];
  auto& shownCharacters = shown_.characters[index];
  auto& shownColors = shown_.colors[index];
  const auto differs = [&](int column) {
    const auto at = static_cast<std::size_t>(column);
    return colors[at] != UnknownColors &&
           (characters[at] != shownCharacters[at] || colors[at] != shownColors[at]);
  };

  // The run of like blanks that ends the row: one erase can draw it.
  const Colors tailColors = colors.back();
  int blankTail = Columns;
  if (characters.back() == ' ' && tailColors != UnknownColors) {
    while (blankTail > 0 && characters[static_cast<std::size_t>(blankTail - 1)] == ' ' &&
           colors[static_cast<std::size_t>(blankTail - 1)] == tailColors) {
      --blankTail;
    }
  }
  std::string& out = out_.buffer();
  for (int column = 0; column < Columns; ++column) {
    if (!differs(column)) continue;
    if (column >= blankTail) {
      int changed = 0;
      for (int rest = column; rest < Columns; ++rest) changed += differs(rest) ? 1 : 0;
      if (changed > EraseCost) {
        sendCursorTo(row, column + 1);
        sendColors(tailColors);
        out += EraseToEndOfRow;
        std::fill(shownCharacters.begin() + column, shownCharacters.end(), ' ');
        std::fill(shownColors.begin() + column, shownColors.end(), tailColors);
        return;
      }
      blankTail = Columns;  // decided: the rest cell by cell
    }
    // A short gap of unchanged plain characters in the current colours is
    // cheaper sent again than stepped over.
    const int gap = column + 1 - shownColumn_;
    if (shownRow_ == row && gap > 0 && gap <= RewriteGap) {
      const auto from = static_cast<std::size_t>(shownColumn_ - 1);
      const auto to = static_cast<std::size_t>(column);
      const bool plain = std::all_of(characters.begin() + from, characters.begin() + to,
                                     [](unsigned char c) { return c >= 32 && c < 127; });
      const bool sameColors =
          std::all_of(colors.begin() + from, colors.begin() + to,
                      [&](Colors c) { return c != UnknownColors && (!colors_ || c == shownPen_); });
      if (plain && sameColors) {
        out.append(reinterpret_cast<const char*>(characters.data() + from), to - from);
        shownColumn_ = column + 1;
      }
    }
    sendCursorTo(row, column + 1);
    const auto at = static_cast<std::size_t>(column);
    sendColors(colors[at]);
    const char character = static_cast<char>(characters[at]);
    appendConverted(out, std::string_view(&character, 1), utf8_);
    shownCharacters[at] = characters[at];
    shownColors[at] = colors[at];
    if (++shownColumn_ > Columns) shownRow_ = 0;  // the terminal holds its wrap: place anew
  }
}

void TerminalConsole::sendCursorTo(int row, int column) {
  if (shownRow_ == row && shownColumn_ == column) return;
  std::string& out = out_.buffer();
  if (shownRow_ == row && column == 1) {
    out += '\r';
  } else if (shownRow_ == row && column > shownColumn_) {
    out += Csi;
    if (column - shownColumn_ > 1) appendNumber(column - shownColumn_);
    out += 'C';
  } else {
    out += Csi;
    if (row != 1 || column != 1) {
      appendNumber(row);
      if (column != 1) {
        out += ';';
        appendNumber(column);
      }
    }
    out += 'H';
  }
  shownRow_ = row;
  shownColumn_ = column;
}

void TerminalConsole::sendColors(Colors colors) {
  if (!colors_ || colors == shownPen_) return;
  const int foreground = colors & 0xFF;
  const int background = colors >> 8;
  const bool newForeground = foreground != (shownPen_ & 0xFF);
  const bool newBackground = background != (shownPen_ >> 8);
  std::string& out = out_.buffer();
  out += Csi;
  if (newForeground) {
    appendNumber(foreground == DefaultColor ? DefaultForegroundSgr : foregroundSgr(foreground));
  }
  if (newBackground) {
    if (newForeground) out += ';';
    appendNumber(background == DefaultColor ? DefaultBackgroundSgr
                                            : foregroundSgr(background) + 10);
  }
  out += 'm';
  shownPen_ = colors;
}

void TerminalConsole::appendNumber(int value) {
  char digits[12];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  out_.buffer().append(digits, end);
}

}  // namespace kelda
