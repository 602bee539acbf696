#include "console/plain_console.h"

#include <unistd.h>

#include "system/code_page.h"
#include "system/descriptor_io.h"

namespace kelda {

void ConsoleOutput::flush() {
  lastFlush_ = Clock::now();
  if (!failed_ && !buffer_.empty() && writeAll(fd_, buffer_.data(), buffer_.size()) != 0) {
    failed_ = true;
  }
  buffer_.clear();
}

void ConsoleOutput::flushIfDue() {
  if (buffer_.size() >= LargeBuffer) {
    flush();
    return;
  }
  if (intervalPassed()) flush();
}

void appendConverted(std::string& out, std::string_view codePageText, bool utf8) {
  if (utf8) {
    appendUtf8(out, codePageText);
  } else {
    appendAscii(out, codePageText);
  }
}

PlainConsole::PlainConsole(int outFd, bool utf8, std::unique_ptr<Keyboard> keyboard)
    : KeyboardConsole(std::move(keyboard)), out_(outFd), utf8_(utf8) {}

void PlainConsole::clearScreen() {
  breakLine();
}

void PlainConsole::moveCursor(int, int) {
  breakLine();
}

void PlainConsole::moveToColumn(int column) {
  // No padding: a line starts at its first character. Past the column, the
  // text goes on on a line of its own, as on the screen.
  if (static_cast<int>(cursor_) + 1 > column) finishLine();
}

void PlainConsole::writeText(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) == CursorLeftCode) {
      if (cursor_ > 0) --cursor_;
      continue;
    }
    if (cursor_ < line_.size()) {
      line_[cursor_] = c;
    } else {
      line_ += c;
    }
    ++cursor_;
  }
}

void PlainConsole::endLine() {
  finishLine();
}

void PlainConsole::writeBanner(std::string_view banner) {
  if (bannerWritten_) return;
  bannerWritten_ = true;
  writeText(banner);
  endLine();
}

void PlainConsole::flush() {
  // Up to the cursor: what lies beyond it was erased or is yet to be
  // written over.
  sendLine(cursor_);
  out_.flush();
}

void PlainConsole::restore() {
  if (restored_) return;
  restored_ = true;
  // The last line ends like every other, so a file of the output ends with
  // a line end.
  if (!line_.empty()) finishLine();
  out_.flush();
  restoreKeyboard();
}

void PlainConsole::breakLine() {
  if (!line_.empty()) finishLine();
}

void PlainConsole::finishLine() {
  sendLine(line_.size());
  out_.buffer() += '\n';
  line_.clear();
  cursor_ = 0;
  sent_.clear();
  out_.flushIfDue();
}

void PlainConsole::sendLine(std::size_t end) {
  const std::string_view shown = std::string_view(line_).substr(0, end);
  // What was sent cannot be taken back. When the line no longer begins with
  // it (a Backspace took a character back), the line is written again, whole,
  // on a line of its own, so that what stands last is what was typed.
  if (!shown.starts_with(sent_)) {
    out_.buffer() += '\n';
    sent_.clear();
  }
  if (sent_.size() < shown.size()) {
    appendConverted(out_.buffer(), shown.substr(sent_.size()), utf8_);
    sent_ = shown;
  }
}

}  // namespace kelda
