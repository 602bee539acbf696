#include "console/system_console.h"

#include <langinfo.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/keyboard.h"
#include "console/plain_console.h"
#include "console/prompt_terminal.h"
#include "console/screen_layout.h"
#include "console/terminal_console.h"
#include "system/code_page.h"
#include "system/descriptor_io.h"
#include "system/ending_signals.h"
#include "system/exit_cleanup.h"

namespace kelda {

namespace {

bool localeIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr) return false;
  const std::string_view name(codeset);
  return name == "UTF-8" || name == "utf-8" || name == "UTF8" || name == "utf8";
}

// What a signal handler needs to put the terminal back: plain data only, set
// up before any handler is installed.
struct EmergencyRestore {
  int outputFd = STDERR_FILENO;  // standard output once a console is open
  bool terminal = false;         // the output is the terminal backend's
  bool colors = false;
  std::array<char, 32> bytes{};
  std::size_t length = 0;
  int terminalFd = -1;
  bool haveTermios = false;
  termios savedTermios{};
  termios rawTermios{};
  // Off once the console has put the terminal back itself: a later signal
  // then leaves the terminal alone.
  volatile sig_atomic_t live = 0;
};

// The one console of the process and the copy its signal handlers use. These
// are process-wide by nature: a signal handler and atexit reach no object.
EmergencyRestore emergency;
Console* liveConsole = nullptr;
pthread_t consoleThread{};  // the thread that opened the console
std::atomic<bool> stopping{false};
// Given back when memory runs out, so that the console can still draw the
// message.
void* memoryReserve = nullptr;
constexpr std::size_t MemoryReserveSize = 256 * 1024;

// Whether the terminal is ours to set: a process stopped and then continued
// in the background must leave it to the foreground. A terminal that is not
// the controlling one has no foreground to leave it to.
bool ownsTerminal() {
  const pid_t foreground = tcgetpgrp(emergency.terminalFd);
  return foreground < 0 || foreground == getpgrp();
}

// Async-signal-safe: attributes and cursor, then the saved settings.
void restoreTerminalNow() {
  if (emergency.live == 0) return;
  if (emergency.length > 0)
    (void)writeAll(emergency.outputFd, emergency.bytes.data(), emergency.length);
  if (emergency.haveTermios && ownsTerminal()) {
    tcsetattr(emergency.terminalFd, TCSANOW, &emergency.savedTermios);
  }
}

// Async-signal-safe: raw mode back after a stop, and the screen drawn again.
void resumeTerminalNow() {
  if (emergency.live == 0) return;
  if (emergency.haveTermios) {
    if (!ownsTerminal()) return;
    tcsetattr(emergency.terminalFd, TCSANOW, &emergency.rawTermios);
  }
  TerminalConsole::noteResumed();
}

void endFromSignal(int signalNumber) {
  const int savedErrno = errno;
  restoreTerminalNow();
  runExitCleanups();
  errno = savedErrno;
  // The handler was reset to the default on entry; raised again, the signal
  // ends the process as it would have without us once the handler returns.
  ::raise(signalNumber);
}

void stopFromSignal(int signalNumber) {
  const int savedErrno = errno;
  restoreTerminalNow();
  // Stop as the default action does, then take the stop signal again.
  struct sigaction byDefault {};
  struct sigaction ours {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signalNumber, &byDefault, &ours);
  sigset_t only;
  sigset_t previous;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  pthread_sigmask(SIG_UNBLOCK, &only, &previous);
  ::raise(signalNumber);
  // Here after the continue, or at once where a stop is not allowed (an
  // orphaned process group): either way the run goes on in raw mode.
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  sigaction(signalNumber, &ours, nullptr);
  resumeTerminalNow();
  errno = savedErrno;
}

void continueFromSignal(int) {
  const int savedErrno = errno;
  resumeTerminalNow();
  errno = savedErrno;
}

// Ignored: a reader of the output that went away shows as a failed write
// (EPIPE), a file-size limit as one that failed for its reason (EFBIG).
constexpr int IgnoredSignals[] = {SIGPIPE, SIGXFSZ};

void install(int signalNumber, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  // Nothing else is handled while a handler runs; the stop handler lets its
  // own signal through itself.
  sigfillset(&action.sa_mask);
  sigdelset(&action.sa_mask, SIGCONT);
  action.sa_flags = flags;
  sigaction(signalNumber, &action, nullptr);
}

void installSignalHandlers() {
  for (int signalNumber : endingSignals()) {
    if (!ignoredAtStart(signalNumber)) install(signalNumber, endFromSignal, SA_RESETHAND);
  }
  for (int signalNumber : IgnoredSignals) install(signalNumber, SIG_IGN, 0);
  if (!ignoredAtStart(SIGTSTP)) install(SIGTSTP, stopFromSignal, SA_RESTART);
  install(SIGCONT, continueFromSignal, SA_RESTART);
}

void restoreAtExit() {
  if (liveConsole != nullptr) liveConsole->restore();
  runExitCleanups();
}

void prepareEmergency(int outputFd, bool terminal, bool colors, std::string_view bytes,
                      const RawMode& rawMode);

// A backend that takes itself off the exit list when it goes, tells the
// signal handlers once it has put the terminal back itself, and may hold the
// prompts' own terminal.
template <class Backend>
class SystemBackend final : public Backend {
 public:
  using Backend::Backend;
  ~SystemBackend() override {
    restore();
    if (liveConsole == this) liveConsole = nullptr;
  }

  // Lets the prompts go to the controlling terminal (see openPromptTerminal).
  void allowPromptTerminal(bool capable, bool colors, bool utf8) {
    promptsAllowed_ = true;
    capable_ = capable;
    colors_ = colors;
    utf8_ = utf8;
  }
  Console& promptConsole() override {
    if (promptsAllowed_ && !prompts_) {
      promptsAllowed_ = false;
      prompts_ = openPromptTerminal(*this, capable_, colors_, utf8_);
      if (prompts_) {
        // The prompts' screen starts in the colours the run has set.
        if (foreground_ >= 0) prompts_->setColors(foreground_, background_);
        // Signals and fatal messages go to the terminal the prompts are on.
        prepareEmergency(prompts_->fd(), capable_, capable_ && colors_,
                         capable_ ? TerminalConsole::restoreSequence(colors_) : "", rawMode());
      }
    }
    return prompts_ ? static_cast<Console&>(*prompts_) : *this;
  }
  void endPrompts() override {
    if (!prompts_) return;
    // The terminal put back before the signal handlers leave it, and its
    // descriptor closed only after.
    prompts_->restore();
    prepareEmergency(STDOUT_FILENO, false, false, {}, rawMode());
    prompts_.reset();
  }
  void restore() override {
    endPrompts();
    emergency.live = 0;
    Backend::restore();
  }
  // The prompts' terminal too: a wait interrupted by a continue draws it again.
  void flush() override {
    if (prompts_) prompts_->flush();
    Backend::flush();
  }
  void setColors(int foreground, int background = -1) override {
    foreground_ = foreground;
    if (background >= 0) background_ = background;
    Backend::setColors(foreground, background);
  }

 private:
  const RawMode& rawMode() const { return this->keyboard()->rawMode(); }

  bool promptsAllowed_ = false;
  bool capable_ = false;
  bool colors_ = false;
  bool utf8_ = false;
  int foreground_ = -1;
  int background_ = -1;
  std::unique_ptr<PromptScreen> prompts_;
};

void prepareEmergency(int outputFd, bool terminal, bool colors, std::string_view bytes,
                      const RawMode& rawMode) {
  emergency.outputFd = outputFd;
  emergency.terminal = terminal;
  emergency.colors = colors;
  emergency.length = std::min(bytes.size(), emergency.bytes.size());
  // copy_n, not memcpy: the plain backend hands an empty view whose data is null.
  std::copy_n(bytes.data(), emergency.length, emergency.bytes.data());
  emergency.haveTermios = rawMode.active();
  if (rawMode.active()) {
    emergency.terminalFd = rawMode.fd();
    emergency.savedTermios = rawMode.saved();
    emergency.rawTermios = rawMode.raw();
  }
  emergency.live = 1;
}

}  // namespace

std::unique_ptr<Console> openSystemConsole() {
  // Only the character set is asked of the locale; the other categories
  // would cost a file each at every start.
  std::setlocale(LC_CTYPE, "");
  const bool utf8 = localeIsUtf8();
  const char* term = std::getenv("TERM");
  const char* noColor = std::getenv("NO_COLOR");
  const bool terminal =
      isatty(STDOUT_FILENO) && term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
  const bool colors = noColor == nullptr || *noColor == '\0';

  auto keyboard = std::make_unique<Keyboard>(STDIN_FILENO, isatty(STDIN_FILENO) != 0, utf8);
  const RawMode& rawMode = keyboard->rawMode();
  std::unique_ptr<Console> console;
  if (terminal) {
    prepareEmergency(STDOUT_FILENO, true, colors, TerminalConsole::restoreSequence(colors),
                     rawMode);
    console = std::make_unique<SystemBackend<TerminalConsole>>(STDOUT_FILENO, colors, utf8,
                                                               std::move(keyboard));
  } else {
    prepareEmergency(STDOUT_FILENO, false, false, {}, rawMode);
    auto plain =
        std::make_unique<SystemBackend<PlainConsole>>(STDOUT_FILENO, utf8, std::move(keyboard));
    const bool capable = term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
    plain->allowPromptTerminal(capable, colors, utf8);
    console = std::move(plain);
  }
  liveConsole = console.get();
  consoleThread = pthread_self();
  if (memoryReserve == nullptr) memoryReserve = std::malloc(MemoryReserveSize);
  static const bool exitHandlerInstalled = std::atexit(restoreAtExit) == 0;
  (void)exitHandlerInstalled;
  installSignalHandlers();
  return console;
}

namespace {

// The message written straight to the output, for a stop that cannot use
// the console: async-signal-safe.
void writeStopMessage(std::string_view message) {
  char line[256];
  std::size_t length = 0;
  const auto add = [&](std::string_view text) {
    const std::size_t taken = std::min(text.size(), sizeof line - length);
    std::copy_n(text.data(), taken, line + length);
    length += taken;
  };
  const bool terminal = emergency.terminal && emergency.live != 0;
  if (terminal) {
    // Below the row the cursor is on, at the message column.
    add("\r\n\x1b[10G");
    if (emergency.colors) {
      const int sgr = foregroundSgr(ConsoleColors{}.errorColor);
      const char digits[] = {'\x1b', '[', static_cast<char>('0' + sgr / 10),
                             static_cast<char>('0' + sgr % 10), 'm'};
      add(std::string_view(digits, sizeof digits));
    }
  }
  add(message);
  add(terminal ? "\r\n" : "\n");
  (void)writeAll(emergency.outputFd, line, length);
}

}  // namespace

void stopProcessNow(std::string_view message, int status) {
  // Set in the thread that is stopping the process: a stop asked for again
  // from within the console (which may itself fail to get memory) goes the
  // plain way.
  static thread_local bool stoppingHere = false;
  bool shown = false;
  if (stopping.exchange(true)) {
    if (!stoppingHere) {
      // Another thread ends the process.
      for (;;) pause();
    }
  } else {
    stoppingHere = true;
    std::free(memoryReserve);
    memoryReserve = nullptr;
    if (liveConsole != nullptr && emergency.live != 0 &&
        pthread_equal(pthread_self(), consoleThread) != 0) {
      // The console's own text first, then the message as every failure
      // shows it. The objects are whole: an allocation that fails leaves
      // what asked for it unchanged, and nothing returns to it.
      const ConsoleColors colors;
      liveConsole->endLine();
      liveConsole->moveToColumn(MessageColumn);
      liveConsole->setColors(colors.errorColor);
      liveConsole->writeText(message);
      liveConsole->endLine();
      liveConsole->setColors(colors.textColor);
      liveConsole->restore();
      shown = true;
    }
  }
  SignalBlock block;
  if (!shown) writeStopMessage(message);
  restoreTerminalNow();
  runExitCleanups();
  _exit(status);
}

std::string argumentToCodePage(const std::string& argument) {
  if (!localeIsUtf8()) return argument;
  return utf8ToCodePage(argument);
}

}  // namespace kelda
