#pragma once
// The console: every screen and keyboard access of the program goes through
// this one interface. Texts are bytes of code page 437; backends convert at
// their edges.
#include <cstdint>
#include <string_view>

namespace kelda {

// Numbers of the standard 16-colour text palette.
enum PaletteColor : int {
  ColorBlack = 0,
  ColorBlue = 1,
  ColorLightGrey = 7,
  ColorLightGreen = 10,
  ColorYellow = 14,
  ColorWhite = 15,
};

// The three text colours of a run.
struct ConsoleColors {
  int textColor = ColorWhite;
  int bannerColor = ColorLightGreen;
  int errorColor = ColorYellow;
};

constexpr unsigned char CursorLeftCode = 29;  // moves the cursor one column left
constexpr unsigned char EscapeCode = 27;
constexpr unsigned char EnterCode = 13;
constexpr unsigned char BreakCode = 3;  // Ctrl-C
constexpr unsigned char BackspaceCode = 8;

// One answer of the keyboard: no key, a key with a character, or a key
// without a character, given by its PC scan code.
struct KeyPress {
  enum class Kind : std::uint8_t { None, Char, Extended };
  Kind kind = Kind::None;
  unsigned char code = 0;

  static constexpr KeyPress character(unsigned char c) { return {Kind::Char, c}; }
  static constexpr KeyPress extended(unsigned char scan) { return {Kind::Extended, scan}; }
  bool none() const { return kind == Kind::None; }
  bool operator==(const KeyPress&) const = default;
};

class Console {
 public:
  static constexpr int Rows = 25;
  static constexpr int Columns = 80;

  virtual ~Console() = default;

  // The whole screen takes the current background; cursor to row 1, column 1.
  virtual void clearScreen() = 0;
  // A negative background keeps the current one.
  virtual void setColors(int foreground, int background = -1) = 0;
  // Rows and columns count from 1.
  virtual void moveCursor(int row, int column) = 0;
  // Blanks up to the column when left of it; nothing on it; that column of the
  // next row when past it.
  virtual void moveToColumn(int column) = 0;
  // Code 29 writes nothing and moves the cursor one column left (from column 1
  // to the last column of the row above); text reaching the right edge goes on
  // at the start of the next row.
  virtual void writeText(std::string_view text) = 0;
  // Cursor to column 1 of the next row.
  virtual void endLine() = 0;
  // The banner line of a screen; plain output writes it only once.
  virtual void writeBanner(std::string_view banner) {
    writeText(banner);
    endLine();
  }
  virtual void showCursor() = 0;
  // Whether a per-line progress display is shown at all.
  virtual bool showsProgress() const { return true; }

  // Never waits: no key, or the first waiting key taken off the keyboard.
  virtual KeyPress pollKey() = 0;
  // False for a console no key ever comes from: polling it is no use.
  virtual bool hasKeyboard() const { return true; }
  // Decides the keys still undecided (an ESC that may begin a sequence waits
  // out its escape time, some 50 ms at most), so that the polls that follow
  // answer every key typed so far.
  virtual void settleKeys() {}
  // Waits (without spinning) for one key; once the input has ended, answers
  // Escape at once.
  virtual KeyPress waitKey() = 0;
  // True once the keyboard's input has ended for good (a pipe at its end).
  virtual bool inputEnded() const { return false; }

  // The console the file-name prompts use: this one, or the terminal the
  // keys are typed at when this one writes where nobody sees it. Its keys are
  // this console's.
  virtual Console& promptConsole() { return *this; }
  // The prompts are over: a terminal of their own is put back as it was.
  virtual void endPrompts() {}

  // Sends buffered output on its way.
  virtual void flush() {}
  // Puts the terminal back as the program found it; safe to call twice.
  virtual void restore() {}

  // A blank (or "-"), the decimal digits, one blank: 12 is " 12 ".
  void writeNumber(long value);
};

// Clears the screen and writes the banner in its colour, then switches to the
// text colour: the head of every screen of a run.
void showBannerScreen(Console& console, std::string_view banner, const ConsoleColors& colors);

}  // namespace kelda
