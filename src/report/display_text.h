#pragma once
// Source text, names and file names as the page and the JSON document show
// them: ASCII as it is, every other byte read in the run's encoding (by
// default well-formed UTF-8 as UTF-8 and other bytes as Windows-1252).
#include <cstddef>
#include <string>
#include <string_view>

#include "system/code_page.h"

namespace kelda {

// Appends the bytes as page text: <, >, & and " escaped, control codes as
// their code page 437 glyphs (C1 control codes as U+FFFD), tabs as blanks up
// to the next multiple of 8. `column` counts the characters shown on the line
// so far and is advanced.
void appendPageText(std::string& out, std::string_view bytes, std::size_t& column,
                    TextEncoding encoding = TextEncoding::Detect);
inline void appendPageText(std::string& out, std::string_view bytes,
                           TextEncoding encoding = TextEncoding::Detect) {
  std::size_t column = 0;
  appendPageText(out, bytes, column, encoding);
}

// Appends the bytes as the inside of a JSON string: " and \ escaped, control
// codes (C1 ones too) as \u escapes.
void appendJsonText(std::string& out, std::string_view bytes,
                    TextEncoding encoding = TextEncoding::Detect);

// Whether the bytes are well-formed UTF-8 throughout.
bool isUtf8(std::string_view bytes);

// Appends `"key": "NAME"` for a file name: as it is when it is UTF-8, else
// read as Latin-1 (each byte one character) and followed by the separator
// and `"key_bytes": "BASE64"` of its exact bytes, so a script can open it.
void appendJsonFileName(std::string& out, std::string_view key, std::string_view name,
                        std::string_view separator = ", ");

}  // namespace kelda
