#pragma once
// Runs the real kelda binary in a pseudo-terminal of 25 x 80 whose output is
// rendered by libvterm, so that tests can type keys as a person would and read
// the rendered cells.
#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/patience.h"

struct VTerm;
struct VTermScreen;

namespace kelda::e2e {

struct SessionOptions {
  std::vector<std::string> arguments;  // after the program name
  std::string directory = ".";         // working directory of the run
  bool utf8 = true;                    // LANG=C.UTF-8, else LANG=C
  std::string term = "xterm";
  std::vector<std::pair<std::string, std::string>> environment;  // added to the defaults
  std::string binary;                                            // empty: keldaBinary()
  std::string outputFile;     // when set, standard output goes to this file instead
  bool keysFromPipe = false;  // standard input a pipe: type() writes into it
  // Run as a shell runs a job: in a process group of its own, in the
  // foreground, under a parent that stays, so that a stop can stop it.
  bool asJob = false;
};

class TerminalSession {
 public:
  explicit TerminalSession(const SessionOptions& options);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Keys for the program: to the terminal, or into the pipe of keysFromPipe.
  void type(std::string_view bytes);
  // Ends the pipe of keysFromPipe: the program's input is at its end.
  void closeKeys();
  // Reads output until the row (1-based) holds the text, or the time is up.
  bool waitForText(int row, std::string_view text, int timeoutMs = PatienceMs);
  // Reads output until the program has ended; false when it has not.
  bool waitForExit(int timeoutMs = PatienceMs);
  // Reads whatever output comes within the time.
  void pump(int timeoutMs);
  void signal(int number);
  // The signal to the foreground process group, as the terminal sends it.
  void signalJob(int number);
  // Reads output until the foreground job has stopped; false when it has not.
  bool waitForJobStopped(int timeoutMs = PatienceMs);
  // Draws bytes on the terminal as another program would (a shell while the
  // program is stopped).
  void scribble(std::string_view bytes);

  bool exited() const { return exited_; }
  int exitStatus() const;  // -1 unless it exited normally
  int termSignal() const;  // the signal that ended it, or 0

  std::string row(int row) const;  // UTF-8, without trailing blanks
  std::string screen() const;      // every row, for failure messages
  // PC palette numbers of a cell (1-based); -1 for the terminal's default.
  int foreground(int row, int column) const;
  int background(int row, int column) const;
  int cursorRow() const;
  int cursorColumn() const;
  bool cursorVisible() const { return cursorVisible_; }
  // Every byte the program wrote.
  const std::string& output() const { return output_; }
  // The terminal settings now, and as they were before the program started.
  termios currentTermios() const;
  const termios& initialTermios() const { return initial_; }

 private:
  void feed(int timeoutMs);
  static int onTermProp(int prop, void* value, void* user);

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  int keys_ = -1;  // write end of the key pipe
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  bool cursorVisible_ = true;
  termios initial_{};
  std::string output_;
};

// The path of the kelda binary under test.
std::string keldaBinary();

}  // namespace kelda::e2e
