#include "console/keyboard.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "console/key_decoder.h"
#include "system/code_page.h"

namespace kelda {

RawMode::RawMode(int fd) : fd_(fd) {
  if (fd < 0 || !isatty(fd) || tcgetattr(fd, &saved_) != 0) return;
  raw_ = saved_;
  termios& raw = raw_;
  raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSANOW, not TCSAFLUSH: keys typed before the start are kept.
  if (tcsetattr(fd, TCSANOW, &raw) == 0) active_ = true;
}

void RawMode::restore() {
  if (!active_) return;
  active_ = false;
  tcsetattr(fd_, TCSANOW, &saved_);
}

Keyboard::Keyboard(int fd, bool isTerminal, bool utf8)
    : rawMode_(isTerminal ? fd : -1), fd_(fd), terminal_(isTerminal), utf8_(utf8) {
  if (fd < 0) ended_ = true;
}

KeyPress Keyboard::take() {
  if (keys_.empty()) return {};
  const KeyPress key = keys_.front();
  keys_.pop_front();
  return key;
}

KeyPress Keyboard::poll() {
  if (!keys_.empty()) return take();
  if (ended_ && pending_.empty()) return {};
  // The clock is read only every so many polls, and the descriptor looked
  // at only when enough time has passed: a poll per token stays cheap. The
  // first poll after a wait (or ever) looks at once, so that keys typed
  // ahead are found by the shortest scan.
  Clock::time_point now;
  if (lookNow_) {
    lookNow_ = false;
    now = Clock::now();
  } else {
    if (++pollsSinceClock_ < PollsPerClockRead) return {};
    pollsSinceClock_ = 0;
    now = Clock::now();
    if (now - lastLook_ < LookInterval) return {};
  }
  lastLook_ = now;
  if (!ended_) fill(0);
  decode(Clock::now());
  return take();
}

KeyPress Keyboard::wait() {
  lookNow_ = true;
  for (;;) {
    if (!keys_.empty()) return take();
    if (ended_) {
      decode(Clock::now());
      if (!keys_.empty()) return take();
      return KeyPress::character(EscapeCode);
    }
    // Half a sequence: wait only for the rest of the escape time.
    fill(pending_.empty() ? -1 : escapeTimeLeftMs());
    decode(Clock::now());
  }
}

void Keyboard::settle() {
  if (!ended_) fill(0);
  // A sequence still open may yet be ended by bytes on their way; after its
  // escape time it is what it is. A few rounds at most: bytes that keep
  // coming are keys of their own, decided as they come.
  for (int round = 0; round < 4 && !pending_.empty() && !ended_; ++round) {
    decode(Clock::now());
    if (pending_.empty()) break;
    const int left = escapeTimeLeftMs();
    if (left == 0) break;
    fill(left);
  }
  decode(lastBytes_ + EscapeTime);
}

int Keyboard::escapeTimeLeftMs() const {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(lastBytes_ + EscapeTime - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
}

void Keyboard::fill(int timeoutMs) {
  pollfd descriptor{fd_, POLLIN, 0};
  const int ready =
      timeoutMs == 0 ? ::poll(&descriptor, 1, 0) : waitForInput(descriptor, timeoutMs);
  if (ready < 0 && errno == EINTR && onInterrupt_) onInterrupt_();
  if (ready <= 0) return;  // nothing yet, or a signal
  if ((descriptor.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return;
  char buffer[256];
  const ssize_t count = ::read(fd_, buffer, sizeof buffer);
  if (count > 0) {
    const Clock::time_point now = Clock::now();
    // What waited out its escape time before these bytes came is decided
    // without them: an ESC read long before is Escape, not Alt with them.
    if (!pending_.empty() && now - lastBytes_ >= EscapeTime) decode(now);
    pending_.append(buffer, static_cast<std::size_t>(count));
    lastBytes_ = now;
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
    // End of input, a hung-up terminal or a descriptor that cannot be read:
    // no key will come any more.
    ended_ = true;
  }
}

int Keyboard::waitForInput(pollfd& descriptor, int timeoutMs) {
  // A continue that came after the last draw but before the wait would leave
  // the screen as the shell left it until the next key. With stop and continue
  // held back, the screen is brought up to date; ppoll lets them in only as
  // the wait begins, where they cut it short.
  sigset_t held;
  sigset_t previous;
  sigemptyset(&held);
  sigaddset(&held, SIGCONT);
  sigaddset(&held, SIGTSTP);
  pthread_sigmask(SIG_BLOCK, &held, &previous);
  if (onInterrupt_) onInterrupt_();
  timespec limit{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
  const int ready = ::ppoll(&descriptor, 1, timeoutMs < 0 ? nullptr : &limit, &previous);
  const int waitErrno = errno;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = waitErrno;
  return ready;
}

void Keyboard::decode(Clock::time_point now) {
  const bool complete = ended_ || now - lastBytes_ >= EscapeTime;
  while (!pending_.empty()) {
    const auto first = static_cast<unsigned char>(pending_[0]);
    if (first >= 0x80 && utf8_) {
      char32_t codePoint = 0;
      const int length = decodeUtf8(pending_, codePoint);
      if (length == 0 && !complete) return;
      if (length > 0) {
        // A glyph whose code is a control code (the note, 13; the left
        // arrow, 27) is a character, not Enter or Escape: as a key it could
        // not be told from those, so it is dropped.
        const int code = codePageFromUnicode(codePoint);
        if (code >= 32) keys_.push_back(KeyPress::character(static_cast<unsigned char>(code)));
        pending_.erase(0, static_cast<std::size_t>(length));
      } else {
        // Not UTF-8 after all: the byte is taken as it is.
        keys_.push_back(KeyPress::character(first));
        pending_.erase(0, 1);
      }
      continue;
    }
    if (first == '\n' && !terminal_) {
      keys_.push_back(KeyPress::character(EnterCode));
      pending_.erase(0, 1);
      continue;
    }
    if (utf8_ && first == EscapeCode && pending_.size() >= 2 &&
        static_cast<unsigned char>(pending_[1]) >= 0x80) {
      // Alt with a character beyond ASCII: the whole character goes with it.
      char32_t codePoint = 0;
      const int length = decodeUtf8(std::string_view(pending_).substr(1), codePoint);
      if (length == 0 && !complete) return;
      pending_.erase(0, 1 + static_cast<std::size_t>(length > 0 ? length : 1));
      continue;
    }
    const DecodedKey decoded = decodeKey(pending_);
    if (decoded.status == DecodedKey::Status::Found) {
      if (!decoded.key.none()) keys_.push_back(decoded.key);
      pending_.erase(0, decoded.length);
      continue;
    }
    if (!complete) return;
    // No more bytes came in time: the ESC was a key of its own.
    keys_.push_back(KeyPress::character(first));
    pending_.erase(0, 1);
  }
}

}  // namespace kelda
