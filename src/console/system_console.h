#pragma once
// The console of a real run: a terminal when standard output is one and TERM
// is set and not "dumb", plain output otherwise. Keys come from standard input
// in either case, raw when it is a terminal.
#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"

namespace kelda {

// Chooses the backend from the process's own standard streams and environment,
// sets the locale, and arranges for the terminal to be restored on every way
// out, signals included.
std::unique_ptr<Console> openSystemConsole();

// Ends the process at once, from any thread and in any state, and without
// taking memory: the message (ASCII) in the error colour below what the
// screen shows, the terminal put back, the exit cleanups run, then the status.
[[noreturn]] void stopProcessNow(std::string_view message, int status);

// Converts one command-line argument to code page 437 when the locale's
// character set is UTF-8; otherwise returns it unchanged. Call after
// openSystemConsole, which sets the locale.
std::string argumentToCodePage(const std::string& argument);

}  // namespace kelda
