// kelda: a cross-reference of one Pascal source file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/system_console.h"
#include "driver/program.h"
#include "options/command_line.h"
#include "report/page_layout.h"

namespace {

constexpr const char* Usage =
    "Usage: kelda [NAME [LISTING]] [/OPTION ...]\n"
    "\n"
    "Writes a cross-reference of the Pascal source NAME (.PAS is added when the\n"
    "name has no extension) to LISTING (NAME with .LST by default): an optional\n"
    "numbered listing, then the variables, the procedures and functions, the\n"
    "builtin procedures and the reserved words, each name with its line numbers.\n"
    "Without names, kelda asks for them on the screen. Escape stops a run.\n"
    "\n"
    "LISTING may be LPT1, LPT2 (a printer, or the print spooler through lp),\n"
    "COM1 or COM2 (a serial line); the output is then laid out in pages.\n"
    "A \"/\" always starts an option word, so give other directories with \"\\\"\n"
    "(kelda 'src\\prog') or run kelda in the file's directory.\n"
    "\n"
    "Options (in any letter case; a later word in this list wins):\n"
    "  /BUILTIN, /B      write the builtin procedures list\n"
    "  /NOBUILTIN, /NB   do not write it (default)\n"
    "  /RESERVED, /R     write the reserved words list\n"
    "  /NORESERVED, /NR  do not write it (default)\n"
    "  /LIST, /L         write the numbered program listing first\n"
    "  /NOLIST, /NL      do not write it (default)\n"
    "  /UNREF            list only names that occur on at most one line\n"
    "  /NOUNREF          list every name (default)\n"
    "  /PRINT, /P        lay the output out in pages for a printer\n"
    "  /NOPRINT, /NP     one continuous text (default)\n"
    "  /WIDE, /W         132 columns\n"
    "  /NOWIDE, /NW      80 columns (default)\n"
    "  /MS               Microsoft Pascal word lists (default)\n"
    "  /TP               Turbo Pascal word lists\n"
    "  /LL=n             n columns (20 to 32767)\n"
    "  /PL=n             n lines a page (default 58)\n"
    "\n"
    "Files: KELDA.DAT in the working directory holds option words for every run;\n"
    "MSRESERV.DAT, MSBUILT.DAT, TPRESERV.DAT and TPBUILT.DAT, the word lists, are\n"
    "read from the working directory or else from the program's share/kelda.\n"
    "Environment: KELDA_LPT1, KELDA_LPT2 (a path, \"lp\" or \"lp:DEST\"),\n"
    "KELDA_COM1, KELDA_COM2 (a path), NO_COLOR, TERM.\n"
    "\n"
    "Exit status: 0 finished or stopped with Escape; 1 a refused file name, a\n"
    "failed file or device operation, or full tables; 2 a refused command line.\n";

// A standard descriptor left closed by whoever started us would go to the
// first file opened: the keyboard would then read the source as keys, and
// the screen text could land in a file. /dev/null takes each such place.
void occupyClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, as those below it are open.
    if (::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(Usage, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs("kelda " KELDA_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  occupyClosedStandardDescriptors();
  // The date and time of every heading are those of the start.
  const kelda::StartStamp stamp = kelda::stampFromClock();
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
