#include "console/prompt_terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "console/plain_console.h"
#include "console/terminal_console.h"

namespace kelda {

PromptScreen::PromptScreen(std::unique_ptr<Console> screen, int fd, Console& keys)
    : screen_(std::move(screen)), fd_(fd), keys_(keys) {}

PromptScreen::~PromptScreen() {
  screen_->restore();
  screen_.reset();
  close(fd_);
}

KeyPress PromptScreen::waitKey() {
  screen_->flush();
  return keys_.waitKey();
}

std::unique_ptr<PromptScreen> openPromptTerminal(Console& keys, bool capable, bool colors,
                                                 bool utf8) {
  // The prompts belong where the keys are typed: standard input must be the
  // controlling terminal itself (tcgetsid fails for any other descriptor).
  if (isatty(STDOUT_FILENO) || !isatty(STDIN_FILENO) || tcgetsid(STDIN_FILENO) < 0) {
    return nullptr;
  }
  const int fd = open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  std::unique_ptr<Console> screen;
  if (capable) {
    screen = std::make_unique<TerminalConsole>(fd, colors, utf8, nullptr);
  } else {
    screen = std::make_unique<PlainConsole>(fd, utf8, nullptr);
  }
  return std::make_unique<PromptScreen>(std::move(screen), fd, keys);
}

}  // namespace kelda
