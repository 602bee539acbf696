#pragma once
// The screens that ask for the input and listing file names.
#include <string>
#include <string_view>

#include "console/console.h"

namespace kelda {

// Asks for both names. Returns 27 when the user pressed Escape (or the input
// ended at the overwrite question); otherwise 0 or 1, and both names are set.
// A listing name without an extension, and the one offered, take
// listingExtension.
int askFileNames(Console& console, std::string_view banner, const ConsoleColors& colors,
                 std::string& inputFileName, std::string& listingFileName,
                 std::string_view listingExtension = "LST");

}  // namespace kelda
