#pragma once
// How PC file names meet the Linux file system: backslash separators and
// names matched without regard to letter case.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kelda {

// The entries of the directories looked into, each read once for the life of
// the object: the names one run looks up in one directory (the configuration
// file and the word lists) scan it once. A directory is seen as it was first
// read.
class DirectoryEntries {
 public:
  // The entry of `directory` ("" for the working one) that matches the
  // component without regard to case, the first in byte order when several
  // do; empty when none does or the directory cannot be read.
  std::string matchWithoutCase(const std::string& directory, std::string_view component);

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> read_;  // each in byte order
};

// Whether the name starts with a drive designator (a character and a colon).
bool hasDriveDesignator(std::string_view name);

// The Linux path for a PC name: "\" becomes "/", and each component that has
// no entry of exactly its name takes the entry of its directory that matches
// it without regard to case (the first in byte order when several do). A
// component with no match at all is kept as written, so a file to be created
// gets the name as given. Empty for a name with a drive designator. The
// directories are read through `entries` when given, afresh otherwise.
std::string resolveName(std::string_view name, DirectoryEntries* entries = nullptr);

// Opens a file for reading by its PC name. Returns the descriptor, or -1 with
// the system's reason in `error`.
int openForReading(std::string_view name, std::string& error, DirectoryEntries* entries = nullptr);

}  // namespace kelda
