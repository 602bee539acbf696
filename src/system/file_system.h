#pragma once
// How PC file names meet the Linux file system: backslash separators and
// names matched without regard to letter case.
#include <string>
#include <string_view>

namespace kelda {

// Whether the name starts with a drive designator (a character and a colon).
bool hasDriveDesignator(std::string_view name);

// The Linux path for a PC name: "\" becomes "/", and each component that has
// no entry of exactly its name takes the entry of its directory that matches
// it without regard to case (the first in byte order when several do). A
// component with no match at all is kept as written, so a file to be created
// gets the name as given. Empty for a name with a drive designator.
std::string resolveName(std::string_view name);

// Opens a file for reading by its PC name. Returns the descriptor, or -1 with
// the system's reason in `error`.
int openForReading(std::string_view name, std::string& error);

}  // namespace kelda
