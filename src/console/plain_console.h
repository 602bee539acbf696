#pragma once
// The console for output that is not a terminal: a file, a pipe, a dumb
// terminal. No escape byte and no colour is ever written; each message stands
// on a line of its own.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/keyboard.h"

namespace kelda {

// Output gathered in one buffer and written to a descriptor in large pieces.
class ConsoleOutput {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ConsoleOutput(int fd) : fd_(fd), lastFlush_(Clock::now()) {}

  std::string& buffer() { return buffer_; }
  // Writes the whole buffer. A descriptor that fails is given up: later
  // output is dropped rather than retried for ever.
  void flush();
  // Called after each console operation: writes when the buffer is large or,
  // looking at the clock only every few calls, when FlushInterval has passed.
  void flushIfDue();
  // The clock part of flushIfDue alone, for output that is made only at the
  // flush itself. Inline: it is called for every console operation.
  bool intervalPassed() {
    if (++callsSinceClock_ < CallsPerClockRead) return false;
    callsSinceClock_ = 0;
    return Clock::now() - lastFlush_ >= FlushInterval;
  }
  bool failed() const { return failed_; }

  static constexpr std::chrono::milliseconds FlushInterval{50};
  static constexpr std::size_t LargeBuffer = 64 * 1024;
  static constexpr unsigned CallsPerClockRead = 256;

 private:
  int fd_;
  std::string buffer_;
  unsigned callsSinceClock_ = 0;
  Clock::time_point lastFlush_;
  bool failed_ = false;
};

// Appends code page 437 text in the form the output takes: UTF-8 when the
// locale is, plain ASCII otherwise.
void appendConverted(std::string& out, std::string_view codePageText, bool utf8);

class PlainConsole : public KeyboardConsole {
 public:
  // Writes to outFd (never closed). A null keyboard has no keys: its input
  // has ended.
  PlainConsole(int outFd, bool utf8, std::unique_ptr<Keyboard> keyboard);
  ~PlainConsole() override { restore(); }

  void clearScreen() override;
  void setColors(int, int) override {}
  void moveCursor(int row, int column) override;
  void moveToColumn(int column) override;
  void writeText(std::string_view text) override;
  void endLine() override;
  void writeBanner(std::string_view banner) override;
  void showCursor() override {}
  bool showsProgress() const override { return false; }
  void flush() override;
  void restore() override;

 private:
  // Starts a new line unless the current one is still empty.
  void breakLine();
  void finishLine();
  // Sends the line up to `end`, the part not sent yet.
  void sendLine(std::size_t end);

  ConsoleOutput out_;
  bool utf8_;
  // The current line, kept until it ends (or output is flushed) so that a
  // cursor-left and the text written over it come out as the line shows.
  std::string line_;
  std::size_t cursor_ = 0;
  std::string sent_;  // what the output's current line holds
  bool bannerWritten_ = false;
  bool restored_ = false;
};

}  // namespace kelda
