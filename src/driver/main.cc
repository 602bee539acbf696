// kelda: a cross-reference of Pascal source files.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "console/system_console.h"
#include "driver/program.h"
#include "driver/unix_face.h"
#include "options/command_line.h"
#include "report/page_layout.h"
#include "server/language_server.h"
#include "system/descriptor_io.h"

int main(int argc, char** argv) {
  // Memory that cannot be had ends the run wherever it is asked for, in
  // whatever thread: the message, the terminal put back, status 1.
  std::set_new_handler([] { kelda::stopProcessNow("Cannot allocate memory", 1); });
  // A file-size limit is a write that fails with its reason, in every face.
  signal(SIGXFSZ, SIG_IGN);
  // The language server: the protocol on standard input and output.
  if (argc == 2 && std::strcmp(argv[1], "--lsp") == 0) {
    kelda::occupyClosedStandardDescriptors();
    // The protocol gets a descriptor of its own, and standard output becomes
    // standard error: a stray write anywhere is a log, never a broken frame.
    const int protocol = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (protocol < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
      std::perror("kelda: standard output");
      return 1;
    }
    return kelda::server::runLanguageServer(STDIN_FILENO, protocol);
  }

  // A standard descriptor left closed by whoever started us would go to the
  // first file opened: the keyboard would then read the source as keys, and
  // the screen text could land in a file.
  const kelda::ClosedStandardDescriptors closed = kelda::occupyClosedStandardDescriptors();
  // The date and time of every heading are those of the start.
  const kelda::StartStamp stamp = kelda::stampFromClock();
  // An option first: the Unix face, with paths as given and no screen; it
  // also answers --help and --version, whichever face they are asked of.
  if (kelda::isUnixCommandLine(argc, argv)) return kelda::runUnixFace(argc, argv, stamp, closed);
  auto console = kelda::openSystemConsole();

  std::vector<std::string> arguments;
  std::vector<const char*> pointers;
  for (int i = 0; i < argc; ++i) arguments.push_back(kelda::argumentToCodePage(argv[i]));
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  const std::string tail = kelda::commandTail(argc, pointers.data());

  const int status = kelda::runProgram(*console, tail, stamp);
  console->restore();
  return status;
}
