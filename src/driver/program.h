#pragma once
// One cross-reference run, from the start-up screen to the summary.
#include <string>
#include <string_view>

#include "console/console.h"
#include "report/page_layout.h"

namespace kelda {

// Exit statuses of a run.
enum ExitStatus : int {
  ExitFinished = 0,  // a finished run, or Escape
  ExitFailed = 1,    // a refused name, a failed file operation, tables full
  ExitRefused = 2,   // a refused command line
};

// The 78-character banner: 16 double lines, the title, 16 double lines.
std::string buildBanner();

// Runs the program on a command tail; returns the exit status.
int runProgram(Console& console, std::string_view commandTail, const StartStamp& stamp);

}  // namespace kelda
