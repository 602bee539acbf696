/*
 * Builds the text of the help screen and the version line and hands both out as plain C strings.
 * The help is put together from two fixed blocks with the result of unixOptionHelp() between them,
 * so the Unix options are described by the options code and the PC option words here. That
 * assembly happens once, on the first request, and the result is kept for later ones; the version
 * line is a constant and needs no such step. Callers get pointers to storage that is kept here,
 * which they must neither free nor change.
 */
#include "driver/usage.h"

#include <string>

#include "options/unix_options.h"

namespace kelda {

namespace {

// The limits and defaults in this text, such as "20 to 32767" columns or 58 lines a page, are
// typed in by hand and follow no constant. A change to an option word, a default, a data file name
// or an exit status has to be made here as well.
std::string buildUsage() {
  // Starting from an empty std::string makes each + a string append, since two character pointers
  // cannot be added. Neighbouring literals are joined by the compiler, so + stands only around the
  // call. Each line carries its own "\n", without which it would run into the next, and a
  // backslash is written twice: 'src\\prog' prints as 'src\prog'.
  return std::string() +
         "Usage: kelda [OPTION...] FILE...\n"
         "  or:  kelda [NAME [LISTING]] [/OPTION ...]\n"
         "\n"
         "Writes a cross-reference of each Pascal source FILE: an optional numbered\n"
         "listing, then the variables, the procedures and functions, the builtin\n"
         "procedures and the reserved words, each name with its line numbers.\n"
         "\n"
         "When an argument begins with \"-\" (but is not \"-\" alone), or the first names an\n"
         "existing file or directory by a path with \"/\", the command line is read the\n"
         "Unix way: options and FILEs in any order, \"--\" ends the options, long options\n"
         "may be shortened while they stay unambiguous. A FILE is a path as given; its\n"
         "listing is named after its last component with the extension replaced by .lst,\n"
         "in the working directory. A FILE that is a directory stands for the Pascal\n"
         "sources below it (.pas .pp .p .lpr .dpr), hidden directories left out. Under\n"
         "--output-dir each listing keeps its source's path. Messages go to standard\n"
         "error; there is no screen and no question, and an existing listing is\n"
         "replaced.\n"
         "\n" +
         unixOptionHelp() +
         "\n"
         "Otherwise the command line is read the PC way: NAME is the Pascal source\n"
         "(.PAS is added when it has no extension), LISTING the listing (NAME with\n"
         ".LST by default). Without names, kelda asks for them on the screen. Escape\n"
         "stops a run. LISTING may be LPT1, LPT2 (a printer, or the print spooler\n"
         "through lp), COM1 or COM2 (a serial line); the output is then laid out in\n"
         "pages. A \"/\" always starts an option word, so give other directories with\n"
         "\"\\\" (kelda 'src\\prog') or run kelda in the file's directory.\n"
         "\n"
         "Option words (in any letter case; a later word in this list wins):\n"
         "  /RESOLVE          tie each name to what it declares (with /FPC)\n"
         "  /NORESOLVE        list names by their spelling (default)\n"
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
         "  /FPC              today's Pascal (Free Pascal, Delphi) read as its compilers\n"
         "                    read it, with its own word lists and larger tables\n"
         "  /LL=n             n columns (20 to 32767)\n"
         "  /PL=n             n lines a page (default 58)\n"
         "  /HTML             a linked web page instead of the text (.HTM by default)\n"
         "  /NOHTML           the text listing (default)\n"
         "\n"
         "Files: KELDA.DAT in the working directory holds option words for every run;\n"
         "$XDG_CONFIG_HOME/kelda/config (or ~/.config/kelda/config) the Unix face's\n"
         "long options for every run, one a line (width=100), read before KELDA.DAT;\n"
         "MSRESERV.DAT, MSBUILT.DAT, TPRESERV.DAT, TPBUILT.DAT, FPCRESERV.DAT and\n"
         "FPCBUILT.DAT, the word lists, are read from the working directory or else\n"
         "from the program's share/kelda.\n"
         "Environment: SOURCE_DATE_EPOCH (the date and time of the headings, in UTC),\n"
         "KELDA_LPT1, KELDA_LPT2 (a path, \"lp\" or \"lp:DEST\"), KELDA_COM1, KELDA_COM2\n"
         "(a path), NO_COLOR, TERM.\n"
         "\n"
         "Exit status: 0 finished (or stopped with Escape); 1 a file that failed or\n"
         "filled the tables (the other files are still done), a refused file name or a\n"
         "failed device; 2 a refused command line. A run ended by SIGINT or SIGTERM\n"
         "removes the listings it was writing and ends with that signal.\n";
}

}  // namespace

const char* usageText() {
  // The static string owns the bytes behind the returned pointer; with a local one the pointer
  // would dangle as soon as the function returned. The language runs this initialisation once even
  // when several threads make the first call together, and later calls return the same pointer
  // without building again.
  static const std::string usage = buildUsage();
  return usage.c_str();
}

const char* versionText() {
  // KELDA_VERSION must expand to a quoted literal, because it is joined to its neighbours at
  // compile time: a value of "1.0" would give "kelda 1.0" and a line end. A bare number there
  // would not compile.
  return "kelda " KELDA_VERSION "\n";
}

}  // namespace kelda
