#pragma once
// A console with no screen and no keyboard, for runs that have neither: it
// shows nothing, no key is ever pressed, and a wait for one ends at once.
#include "console/console.h"

namespace kelda {

class SilentConsole : public Console {
 public:
  void clearScreen() override {}
  void setColors(int, int = -1) override {}
  void moveCursor(int, int) override {}
  void moveToColumn(int) override {}
  void writeText(std::string_view) override {}
  void endLine() override {}
  void writeBanner(std::string_view) override {}
  void showCursor() override {}
  bool showsProgress() const override { return false; }
  KeyPress pollKey() override { return {}; }
  bool hasKeyboard() const override { return false; }
  KeyPress waitKey() override { return KeyPress::character(EscapeCode); }
  bool inputEnded() const override { return true; }
};

}  // namespace kelda
