#pragma once
// The configuration file: option words kept for every run.
#include <string_view>

#include "options/run_options.h"

namespace kelda {

inline constexpr std::string_view ConfigurationFileName = "KELDA.DAT";

// Applies the option words of every non-blank line of the file, silently; a
// missing, unreadable or non-regular file changes nothing.
void readConfigurationFile(RunOptions& options, std::string_view fileName = ConfigurationFileName);

}  // namespace kelda
