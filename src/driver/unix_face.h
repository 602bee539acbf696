#pragma once
// The Unix face: GNU-style options, paths as the file system knows them, any
// number of files, messages on standard error, no screen.
#include "report/page_layout.h"
#include "system/descriptor_io.h"

namespace kelda {

// True when the command line is to be read the Unix way: an argument begins
// with "-" and is not "-" alone, or the first one names an existing file or
// directory by a path with "/".
bool isUnixCommandLine(int argc, const char* const* argv);

// Runs the Unix face on the program's arguments; returns the exit status. A
// listing for standard output fails when standard output was closed at start.
int runUnixFace(int argc, const char* const* argv, const StartStamp& stamp,
                const ClosedStandardDescriptors& closed = {});

}  // namespace kelda
