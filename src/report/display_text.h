#pragma once
// Source text, names and file names as the page and the JSON document show
// them: ASCII as it is, every other byte read in the run's encoding (by
// default well-formed UTF-8 as UTF-8 and other bytes as Windows-1252).
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The columns a UTF-8 terminal shows a name in: one for each ASCII byte and
// each byte of no well-formed sequence, none for a combining mark, two for an
// East Asian wide character (ideographs, kana, Hangul), one for any other.
// Names beyond ASCII are Delphi's UTF-8 names; any other is its bytes.
int utf8NameColumns(std::string_view name);
inline int nameColumns(std::string_view name) {
  // Eight bytes at a time: nearly every name is ASCII.
  std::uint64_t high = 0;
  std::size_t at = 0;
  for (; at + 8 <= name.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, name.data() + at, 8);
    high |= word;
  }
  for (; at < name.size(); ++at) high |= static_cast<unsigned char>(name[at]);
  if ((high & 0x8080808080808080ull) != 0) return utf8NameColumns(name);
  return static_cast<int>(name.size());
}

}  // namespace kelda
