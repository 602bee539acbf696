/*
 * Runs a program on a pseudo-terminal of 25 rows and 80 columns and passes what it writes to a
 * libvterm emulator, so that tests can ask what a user would see. The constructor starts the
 * child; feed() alone reads its output, keeping the raw bytes and updating the emulator. The
 * waiting methods call feed() and waitpid() in turn and record the end of the child in exited_ and
 * status_. Rows, colours and the cursor are therefore only as recent as the last feed().
 */
#include "e2e/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace kelda::e2e {

namespace {

// ANSI colour index to the PC palette number that produces it.
constexpr int pcFromAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Gives 0 to 15 for a palette colour, -1 for the terminal's default and -2 for anything else. ANSI
// 1, red, becomes PC 4. The default is tested first because libvterm marks it with a flag beside
// an ordinary colour value.
int toPc(const VTermColor& color, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&color) && color.indexed.idx < 16)
    return pcFromAnsi[color.indexed.idx];
  return -2;
}

// Expects a valid code point. The banner's double line, U+2550, takes the three-byte branch and
// becomes E2 95 90.
void appendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// /proc/PID/stat, or empty.
std::string readStat(pid_t pid) {
  // A process that is gone, or a group of -1, has no such file and gives the empty text. A single
  // read is enough, as the state stands near the start.
  std::string text;
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY);
  if (fd < 0) return text;
  char buffer[1024];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  if (got > 0) text.assign(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return text;
}

// Rows and columns count from 1 in the tests and from 0 in libvterm: row 10, column 1 is {9, 0}.
VTermScreenCell cellAt(VTermScreen* screen, int row, int column) {
  VTermScreenCell cell{};
  VTermPos pos{row - 1, column - 1};
  vterm_screen_get_cell(screen, pos, &cell);
  return cell;
}

// In the child of forkpty: a shell's part. The program becomes a job in a
// process group of its own, made the foreground one; this process waits for
// it through its stops and ends as it ends.
[[noreturn]] void runAsJob(std::vector<char*>& argv, std::vector<char*>& envp) {
  ::signal(SIGTTOU, SIG_IGN);
  const pid_t job = fork();
  if (job < 0) _exit(126);
  if (job == 0) {
    // The job waits until its group owns the terminal; started earlier, the program could be
    // stopped for using it from the background. Standard input must be the terminal here.
    setpgid(0, 0);
    while (tcgetpgrp(STDIN_FILENO) != getpgrp()) usleep(1000);
    ::signal(SIGTTOU, SIG_DFL);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // Parent and child both set the group, so it exists before tcsetpgrp whichever of them runs
  // first.
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  int status = 0;
  // WUNTRACED also reports stops, and those only continue the loop.
  while (waitpid(job, &status, WUNTRACED) != job || WIFSTOPPED(status)) {
  }
  // Dying by the same signal lets termSignal() report what ended the job.
  if (WIFSIGNALED(status)) {
    ::signal(WTERMSIG(status), SIG_DFL);
    ::kill(getpid(), WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
}

}  // namespace

std::string keldaBinary() {
  if (const char* path = std::getenv("KELDA_TEST_BINARY")) return path;
  return KELDA_BINARY;
}

TerminalSession::TerminalSession(const SessionOptions& options) {
  vt_ = vterm_new(25, 80);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // libvterm keeps the pointer, so the table must outlive this constructor. It also keeps this
  // session's address for onTermProp. Both are set before the reset, so that property changes made
  // by the reset are seen too.
  static VTermScreenCallbacks callbacks{};
  callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
    return onTermProp(prop, value, user);
  };
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);

  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  termios settings{};
  cfmakeraw(&settings);
  // A terminal as a login shell leaves it: cooked, echoing.
  settings.c_iflag = ICRNL | IXON;
  settings.c_oflag = OPOST | ONLCR;
  settings.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
  settings.c_cflag |= CS8 | CREAD;
  cfsetspeed(&settings, B38400);
  initial_ = settings;

  // The child gets these entries and nothing else from the test's own environment.
  std::vector<std::string> environment = {
      "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
      "HOME=" + std::string(std::getenv("HOME") ? std::getenv("HOME") : "/"),
      std::string(options.utf8 ? "LANG=C.UTF-8" : "LANG=C"),
  };
  if (!options.term.empty()) environment.push_back("TERM=" + options.term);
  for (const auto& [name, value] : options.environment) {
    // A variable given replaces one of the defaults.
    const std::string prefix = name + "=";
    // The prefix includes the equals sign, so giving LANG does not remove LANGUAGE.
    std::erase_if(environment, [&](const std::string& entry) { return entry.starts_with(prefix); });
    environment.push_back(prefix + value);
  }
  // execve does not search PATH, and a relative path is resolved after the change to
  // options.directory.
  std::vector<std::string> arguments = {options.binary.empty() ? keldaBinary() : options.binary};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());

  int keyPipe[2] = {-1, -1};
  if (options.keysFromPipe) {
    if (pipe(keyPipe) != 0) throw std::runtime_error("pipe failed");
    // Keys typed after the program ended must not end the test instead.
    ::signal(SIGPIPE, SIG_IGN);
  }
  pid_ = forkpty(&master_, nullptr, &settings, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    // The child leaves with _exit, so that it does not run the test program's exit handlers or
    // flush its buffers a second time. Status 126 means the directory failed, 125 the output file
    // and 127 the start of the program.
    if (chdir(options.directory.c_str()) != 0) _exit(126);
    ::signal(SIGPIPE, SIG_DFL);
    if (options.keysFromPipe) {
      dup2(keyPipe[0], STDIN_FILENO);
      close(keyPipe[0]);
      // If the child kept the writing end, the program would never see the end of its input after
      // closeKeys().
      close(keyPipe[1]);
    }
    if (!options.outputFile.empty()) {
      // Opened after chdir, so a relative name lies in the run's directory. Standard error stays
      // on the terminal.
      const int file = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (file < 0) _exit(125);
      dup2(file, STDOUT_FILENO);
      close(file);
    }
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    if (options.asJob) runAsJob(argv, envp);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // feed() reads until nothing is left, which would block without this.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (options.keysFromPipe) {
    close(keyPipe[0]);
    keys_ = keyPipe[1];
  }
}

TerminalSession::~TerminalSession() {
  // A child already waited for is left alone, as its number may belong to another process by now.
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  closeKeys();
  if (vt_ != nullptr) vterm_free(vt_);
}

int TerminalSession::onTermProp(int prop, void* value, void* user) {
  auto* self = static_cast<TerminalSession*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) {
    self->cursorVisible_ = static_cast<VTermValue*>(value)->boolean != 0;
  }
  return 1;
}

// Closing the pipe gives the program the end of its input. The -1 makes a second call harmless and
// sends later type() calls to the terminal.
void TerminalSession::closeKeys() {
  if (keys_ >= 0) close(keys_);
  keys_ = -1;
}

void TerminalSession::type(std::string_view bytes) {
  const int target = keys_ >= 0 ? keys_ : master_;
  while (!bytes.empty()) {
    ssize_t done = write(target, bytes.data(), bytes.size());
    if (done < 0) {
      // When the buffer is full, pump() takes in output so that the program can go on and read. On
      // other errors the remaining keys are dropped.
      if (errno == EAGAIN || errno == EINTR) {
        pump(5);
        continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
}

void TerminalSession::feed(int timeoutMs) {
  pollfd fd{master_, POLLIN, 0};
  // The timeout covers only the wait for the first bytes; after that, everything available is
  // taken without waiting.
  if (poll(&fd, 1, timeoutMs) <= 0) return;
  char buffer[8192];
  for (;;) {
    ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) break;
    output_.append(buffer, static_cast<std::size_t>(got));
    vterm_input_write(vt_, buffer, static_cast<std::size_t>(got));
  }
}

void TerminalSession::pump(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    feed(10);
    // A child can be waited for only once, hence the test of exited_.
    if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
  } while (std::chrono::steady_clock::now() < end);
}

bool TerminalSession::waitForText(int rowNumber, std::string_view text, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The screen is checked before the clock, so a timeout of 0 still looks once.
    if (row(rowNumber).find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    feed(20);
    if (exited_) {
      // Output can remain after the program has ended, so it is taken in before the final answer.
      feed(0);
      return row(rowNumber).find(text) != std::string::npos;
    }
    if (waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
  }
}

bool TerminalSession::waitForExit(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!exited_) {
    // Reading while waiting matters: a program blocked on a full terminal buffer could not end.
    feed(20);
    if (waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    if (!exited_ && std::chrono::steady_clock::now() >= end) return false;
  }
  feed(50);  // what was still in the terminal's buffer
  return true;
}

void TerminalSession::signal(int number) {
  // With asJob this reaches the process that waits for the job, not the program itself;
  // signalJob() is for that.
  kill(pid_, number);
}

void TerminalSession::signalJob(int number) {
  const pid_t group = tcgetpgrp(master_);
  // killpg with 0 would signal the test's own group.
  if (group > 0) killpg(group, number);
}

bool TerminalSession::waitForJobStopped(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const pid_t group = tcgetpgrp(master_);
    // The state is the field after the parenthesised name.
    const std::string stat = readStat(group);
    // The name may itself contain parentheses, so the last one is sought. In "12 (kelda) T 1" the
    // state is two places after it.
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T') {
      return true;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    feed(20);
  }
}

void TerminalSession::scribble(std::string_view bytes) {
  // Changes only the emulated screen: the program does not see these bytes and output_ does not
  // record them.
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

int TerminalSession::exitStatus() const {
  // -1 stands for a program still running as well as for one ended by a signal.
  return exited_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

int TerminalSession::termSignal() const {
  return exited_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
}

std::string TerminalSession::row(int rowNumber) const {
  std::string text;
  for (int column = 1; column <= 80; ++column) {
    VTermScreenCell cell = cellAt(screen_, rowNumber, column);
    appendUtf8(text, cell.chars[0] == 0 ? ' ' : cell.chars[0]);
  }
  // For a blank row find_last_not_of gives npos, and adding 1 wraps to 0, so the result is empty.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string TerminalSession::screen() const {
  std::string text;
  for (int r = 1; r <= 25; ++r) text += std::to_string(r) + "|" + row(r) + "\n";
  return text;
}

int TerminalSession::foreground(int rowNumber, int column) const {
  return toPc(cellAt(screen_, rowNumber, column).fg, true);
}

int TerminalSession::background(int rowNumber, int column) const {
  return toPc(cellAt(screen_, rowNumber, column).bg, false);
}

int TerminalSession::cursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int TerminalSession::cursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

termios TerminalSession::currentTermios() const {
  termios now{};
  // On Linux the master side reports the settings of the program's side, so this works after the
  // program has ended too.
  tcgetattr(master_, &now);
  return now;
}

}  // namespace kelda::e2e
