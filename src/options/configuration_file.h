#pragma once
// The configuration file: option words kept for every run.
#include <string>
#include <string_view>
#include <vector>

#include "options/run_options.h"
#include "system/file_error.h"
#include "system/file_system.h"

namespace kelda {

inline constexpr std::string_view ConfigurationFileName = "KELDA.DAT";

// Applies the option words of every non-blank line of the file, silently; a
// missing or non-regular file (a directory, a FIFO) changes nothing. False,
// with what failed in `error`, when an existing file cannot be opened or
// read. Memory stays bounded whatever the file: a line longer than the
// reader's buffer is taken in pieces of about that size, each applied as a
// line of its own, cut where no option word is split. With `unknownWords`, it
// gets each word, as written, that holds something no option word took.
bool readConfigurationFile(RunOptions& options, FileError& error,
                           std::string_view fileName = ConfigurationFileName,
                           std::vector<std::string>* unknownWords = nullptr,
                           DirectoryEntries* entries = nullptr);

}  // namespace kelda
