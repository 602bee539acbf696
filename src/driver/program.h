#pragma once
// One cross-reference run, from the start-up screen to the summary.
#include <string>
#include <string_view>

#include "console/console.h"
#include "report/page_layout.h"
#include "symbols/word_lists.h"
#include "system/file_error.h"

namespace kelda {

// Exit statuses of a run.
enum ExitStatus : int {
  ExitFinished = 0,  // a finished run, or Escape
  ExitFailed = 1,    // a refused name, a failed file operation, tables full
  ExitRefused = 2,   // a refused command line
};

// The 78-character banner: 16 double lines, the title, 16 double lines.
std::string buildBanner();

// The PC face's words for a failed file operation: "Cannot VERB PATH: REASON".
std::string fileErrorMessage(const FileError& error);

// The block of a word list that is not there, below the cursor; waits for a
// key, after which the run goes on.
void showMissingWordList(Console& console, const MissingWordList& missing);

// The refusal of a command line, three lines below the cursor, in the error
// colour: "Invalid command line parameter: TEXT", then "Program aborted.".
void showCommandLineRefusal(Console& console, const ConsoleColors& colors,
                            std::string_view refusedText);

// Runs the program on a command tail; returns the exit status.
int runProgram(Console& console, std::string_view commandTail, const StartStamp& stamp);

}  // namespace kelda
