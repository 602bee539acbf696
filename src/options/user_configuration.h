#pragma once
// The Unix face's per-user configuration: long options, one a line, read
// through the rows of the Unix option table.
#include <string>
#include <string_view>

#include "options/unix_command_line.h"

namespace kelda {

// $XDG_CONFIG_HOME/kelda/config, else $HOME/.config/kelda/config (an unset,
// empty or relative XDG_CONFIG_HOME counts as none); empty when neither
// variable gives a place.
std::string userConfigurationPath();

// Applies each line of the text: NAME or NAME=VALUE, a long option's whole
// name with or without "--" before it. Blank lines and lines whose first
// non-blank is '#' are left out; blanks around the line are ignored. False at
// the first line refused, with "N: reason" (N counting from 1) in `error`.
bool applyConfigurationText(std::string_view text, UnixCommandLine& line, std::string& error);

// Reads the file at `path` and applies its lines. A missing file, or no
// regular file, changes nothing. False, with the reason in `error`
// ("cannot read: ..." or "N: reason"), when it cannot be read or a line is
// refused.
bool readUserConfiguration(const std::string& path, UnixCommandLine& line, std::string& error);

}  // namespace kelda
