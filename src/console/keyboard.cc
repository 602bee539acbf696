#include "console/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console/code_page.h"
#include "console/key_decoder.h"

namespace kelda {

RawMode::RawMode(int fd) : fd_(fd) {
  if (fd < 0 || !isatty(fd) || tcgetattr(fd, &saved_) != 0) return;
  termios raw = saved_;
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
  // at only when enough time has passed: a poll per token stays cheap.
  if (++pollsSinceClock_ < PollsPerClockRead) return {};
  pollsSinceClock_ = 0;
  const Clock::time_point now = Clock::now();
  if (now - lastLook_ < LookInterval) return {};
  lastLook_ = now;
  if (!ended_) fill(0);
  decode(Clock::now());
  return take();
}

KeyPress Keyboard::wait() {
  for (;;) {
    if (!keys_.empty()) return take();
    if (ended_) {
      decode(Clock::now());
      if (!keys_.empty()) return take();
      return KeyPress::character(EscapeCode);
    }
    int timeoutMs = -1;
    if (!pending_.empty()) {
      // Half a sequence: wait only for the rest of the escape time.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          lastBytes_ + EscapeTime - Clock::now());
      timeoutMs = left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
    }
    fill(timeoutMs);
    decode(Clock::now());
  }
}

void Keyboard::fill(int timeoutMs) {
  pollfd descriptor{fd_, POLLIN, 0};
  const int ready = ::poll(&descriptor, 1, timeoutMs);
  if (ready <= 0) return;  // nothing yet, or a signal
  if ((descriptor.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return;
  char buffer[256];
  const ssize_t count = ::read(fd_, buffer, sizeof buffer);
  if (count > 0) {
    pending_.append(buffer, static_cast<std::size_t>(count));
    lastBytes_ = Clock::now();
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
    // End of input, a hung-up terminal or a descriptor that cannot be read:
    // no key will come any more.
    ended_ = true;
  }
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
        const int code = codePageFromUnicode(codePoint);
        if (code >= 0) keys_.push_back(KeyPress::character(static_cast<unsigned char>(code)));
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
