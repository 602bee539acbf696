#include "console/system_console.h"

#include <langinfo.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "console/code_page.h"
#include "console/keyboard.h"
#include "console/plain_console.h"
#include "console/terminal_console.h"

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
  int outputFd = -1;
  std::array<char, 32> bytes{};
  std::size_t length = 0;
  int terminalFd = -1;
  bool haveTermios = false;
  termios savedTermios{};
};

// The one console of the process and the copy its signal handlers use. These
// are process-wide by nature: a signal handler and atexit reach no object.
EmergencyRestore emergency;
Console* liveConsole = nullptr;

void restoreFromSignal(int signalNumber) {
  const int savedErrno = errno;
  if (emergency.length > 0) {
    [[maybe_unused]] const ssize_t ignored =
        ::write(emergency.outputFd, emergency.bytes.data(), emergency.length);
  }
  if (emergency.haveTermios) tcsetattr(emergency.terminalFd, TCSANOW, &emergency.savedTermios);
  errno = savedErrno;
  // The handler was reset to the default on entry; raised again, the signal
  // ends the process as it would have without us.
  ::raise(signalNumber);
}

// The ends that can be caught: a request to stop, a hang-up, an interrupt,
// and the crashes.
constexpr int RestoredSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                   SIGBUS,  SIGFPE, SIGILL, SIGABRT};
static_assert(std::size(RestoredSignals) == 9);

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = restoreFromSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int signalNumber : RestoredSignals) {
    struct sigaction previous {};
    // A signal ignored by whoever started us stays ignored.
    if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(signalNumber, &action, nullptr);
  }
}

void restoreAtExit() {
  if (liveConsole != nullptr) liveConsole->restore();
}

// A backend that takes itself off the exit list when it goes.
template <class Backend>
class SystemBackend final : public Backend {
 public:
  using Backend::Backend;
  ~SystemBackend() override {
    if (liveConsole == this) liveConsole = nullptr;
  }
};

void prepareEmergency(int outputFd, std::string_view bytes, const RawMode& rawMode) {
  emergency.outputFd = outputFd;
  emergency.length = std::min(bytes.size(), emergency.bytes.size());
  // copy_n, not memcpy: the plain backend hands an empty view whose data is null.
  std::copy_n(bytes.data(), emergency.length, emergency.bytes.data());
  emergency.haveTermios = rawMode.active();
  if (rawMode.active()) {
    emergency.terminalFd = rawMode.fd();
    emergency.savedTermios = rawMode.saved();
  }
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
    prepareEmergency(STDOUT_FILENO, TerminalConsole::restoreSequence(colors), rawMode);
    console = std::make_unique<SystemBackend<TerminalConsole>>(STDOUT_FILENO, colors, utf8,
                                                               std::move(keyboard));
  } else {
    prepareEmergency(STDOUT_FILENO, {}, rawMode);
    console =
        std::make_unique<SystemBackend<PlainConsole>>(STDOUT_FILENO, utf8, std::move(keyboard));
  }
  liveConsole = console.get();
  static const bool exitHandlerInstalled = std::atexit(restoreAtExit) == 0;
  (void)exitHandlerInstalled;
  installSignalHandlers();
  return console;
}

std::string argumentToCodePage(const std::string& argument) {
  if (!localeIsUtf8()) return argument;
  return utf8ToCodePage(argument);
}

}  // namespace kelda
