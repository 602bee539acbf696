#pragma once
// Keyboard input: one normalised key, and a typed line with echo.
#include <string>
#include <string_view>

#include "console/console.h"

namespace kelda {

// The line editor's console strings.
inline constexpr std::string_view eraseSequence{"\x1d \x1d", 3};
inline constexpr std::string_view terminatorKeys{"\x1b\r\x03", 3};

// Waits for one key. Small letters come back as capitals; a key without a
// character as 128 + its scan code (0 when that reaches 256). keyText is the
// one character whose code is keyCode.
void waitForKey(Console& console, std::string& keyText, int& keyCode);

// Shows the prompt and the text, then edits the text until Escape, Enter or
// code 3; returns that key's code. Typing never brings the text past
// maxLength characters. The cursor is left after the text.
int editLine(Console& console, std::string_view prompt, std::string& text, int maxLength);

}  // namespace kelda
