#pragma once
// Source text, names and file names as the page and the JSON document show
// them: bytes that form well-formed UTF-8 stay as they are, every other byte
// is its code page 437 character in UTF-8, as the terminal shows it.
#include <cstddef>
#include <string>
#include <string_view>

namespace kelda {

// Appends the bytes as page text: <, >, & and " escaped, control codes as
// their code page 437 glyphs, tabs as blanks up to the next multiple of 8.
// `column` counts the characters shown on the line so far and is advanced.
void appendPageText(std::string& out, std::string_view bytes, std::size_t& column);
inline void appendPageText(std::string& out, std::string_view bytes) {
  std::size_t column = 0;
  appendPageText(out, bytes, column);
}

// Appends the bytes as the inside of a JSON string: " and \ escaped, control
// codes as \u escapes.
void appendJsonText(std::string& out, std::string_view bytes);

}  // namespace kelda
