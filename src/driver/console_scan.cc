#include "driver/console_scan.h"

#include "console/screen_layout.h"

namespace kelda {

namespace {
bool isEscape(const KeyPress& key) {
  return key.kind == KeyPress::Kind::Char && key.code == EscapeCode;
}
}  // namespace

void ConsoleScanControl::lineBegins(LineNumber lineNumber) {
  if (!console_.showsProgress()) return;
  console_.moveCursor(ProgressRow, MessageColumn);
  console_.writeText("Processing line ");
  console_.writeNumber(lineNumber);
  console_.endLine();
}

bool ConsoleScanControl::shouldStop() {
  return isEscape(console_.pollKey());
}

bool ConsoleScanControl::settleStops() {
  // A scan shorter than the keyboard's look interval, or than the escape time
  // of an ESC read at its start, would miss a key typed ahead: the end waits
  // for what is undecided and looks at every key left.
  console_.settleKeys();
  for (KeyPress left = console_.pollKey(); !left.none(); left = console_.pollKey()) {
    if (isEscape(left)) return true;
  }
  return false;
}

}  // namespace kelda
