#pragma once
// File names in messages, made safe for the terminal that shows them.
#include <string>
#include <string_view>

namespace kelda {

// The name as it is, unless it holds a control character (C0, DEL, C1) or a
// byte that is no part of well-formed UTF-8: then the whole name quoted as a
// POSIX shell with $'...' reads it back, as GNU tools quote such names:
// "new\nline.pas" gives 'new'$'\n''line.pas'. No byte of the result moves a
// terminal's cursor or starts an escape sequence.
std::string quotedName(std::string_view name);

}  // namespace kelda
