#pragma once
// The keyboard of the real console: keys from a file descriptor (standard
// input), raw when it is a terminal, bytes as they come otherwise.
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "console/console.h"

struct pollfd;

namespace kelda {

// Puts a terminal into raw mode for its life and puts the saved settings back
// when it ends. Typed-ahead input is kept.
class RawMode {
 public:
  // Does nothing when fd is not a terminal (active() is then false).
  explicit RawMode(int fd);
  ~RawMode() { restore(); }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  bool active() const { return active_; }
  int fd() const { return fd_; }
  // The settings found at the start, and the raw ones set; valid while
  // active().
  const termios& saved() const { return saved_; }
  const termios& raw() const { return raw_; }
  // Puts the saved settings back; safe to call twice.
  void restore();

 private:
  int fd_;
  bool active_ = false;
  termios saved_{};
  termios raw_{};
};

class Keyboard {
 public:
  using Clock = std::chrono::steady_clock;

  // fd is read but never closed. isTerminal sets raw mode; utf8 translates
  // typed UTF-8 characters to code page 437 (dropping those without a code).
  Keyboard(int fd, bool isTerminal, bool utf8);
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // Never waits; cheap enough to be called for every token of a scan: it
  // looks at the descriptor only every few milliseconds, and at once on the
  // first poll after a wait (or ever).
  KeyPress poll();
  // Blocks in poll() until a key comes; Escape at once when input has ended.
  KeyPress wait();
  // Reads what has come and waits out the escape time of a sequence still
  // open (at most about EscapeTime), so that every byte read is a key for
  // the polls that follow.
  void settle();
  bool ended() const { return ended_ && pending_.empty() && keys_.empty(); }

  // Called as a wait for keys begins, with a stop and a continue held back,
  // and when a signal (a continue after a stop) cuts the wait short: so that
  // the screen can be drawn again at once, whenever the continue comes.
  void setInterruptHandler(std::function<void()> handler) { onInterrupt_ = std::move(handler); }

  // The raw mode, for the signal handlers that must restore it.
  const RawMode& rawMode() const { return rawMode_; }
  void restore() { rawMode_.restore(); }

  // How long a lone ESC waits for the rest of a sequence.
  static constexpr std::chrono::milliseconds EscapeTime{50};
  // Polls between looks at the clock, and the time between looks at the fd.
  static constexpr unsigned PollsPerClockRead = 64;
  static constexpr std::chrono::milliseconds LookInterval{10};

 private:
  // Reads what the descriptor has, waiting at most timeoutMs (-1: no limit).
  void fill(int timeoutMs);
  // poll() for a wait that may block, closed against a continue that comes
  // just before it.
  int waitForInput(pollfd& descriptor, int timeoutMs);
  // Turns pending bytes into keys; a sequence still incomplete waits for
  // more unless input has ended or EscapeTime has passed since its bytes.
  void decode(Clock::time_point now);
  KeyPress take();
  // Milliseconds until the pending bytes have had their escape time, 0 once
  // they have.
  int escapeTimeLeftMs() const;

  RawMode rawMode_;
  int fd_;
  bool terminal_;
  bool utf8_;
  bool ended_ = false;
  std::string pending_;  // bytes read but not yet a key
  Clock::time_point lastBytes_{};
  std::deque<KeyPress> keys_;
  unsigned pollsSinceClock_ = 0;
  Clock::time_point lastLook_{};
  bool lookNow_ = true;
  std::function<void()> onInterrupt_;
};

// What the terminal and the plain console share: keys from a Keyboard (none
// at all when it is null: the input has then ended), and the output sent on
// its way before every wait.
class KeyboardConsole : public Console {
 public:
  KeyPress pollKey() override { return keyboard_ ? keyboard_->poll() : KeyPress{}; }
  void settleKeys() override {
    if (keyboard_) keyboard_->settle();
  }
  KeyPress waitKey() override {
    flush();
    return keyboard_ ? keyboard_->wait() : KeyPress::character(EscapeCode);
  }
  bool inputEnded() const override { return !keyboard_ || keyboard_->ended(); }
  const Keyboard* keyboard() const { return keyboard_.get(); }

 protected:
  explicit KeyboardConsole(std::unique_ptr<Keyboard> keyboard) : keyboard_(std::move(keyboard)) {
    if (keyboard_) keyboard_->setInterruptHandler([this] { flush(); });
  }
  void restoreKeyboard() {
    if (keyboard_) keyboard_->restore();
  }

 private:
  std::unique_ptr<Keyboard> keyboard_;
};

}  // namespace kelda
