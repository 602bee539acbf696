#pragma once
// The command line: option words and up to two names.
#include <string>
#include <string_view>

#include "options/run_options.h"

namespace kelda {

// Joins the arguments after the program name with single blanks.
std::string commandTail(int argc, const char* const* argv);

// Applies the tail's option words and takes the input and listing names from
// what is left. namesGiven is off when the names are to be asked for. Returns
// false when the command line is refused, with the tail as the refusal shows
// it (no leading blanks, in capitals) in `refusedText`; the names are then
// left as they were.
bool parseCommandLine(std::string_view tail, RunOptions& options, std::string& inputFileName,
                      std::string& listingFileName, bool& namesGiven, std::string& refusedText);

}  // namespace kelda
