#pragma once
// The encodings the page and the JSON document can read a source in: one row
// each, with its --encoding name and its option word.
#include <array>
#include <optional>
#include <string_view>

#include "system/code_page.h"

namespace kelda {

struct TextEncodingRow {
  TextEncoding encoding;
  std::string_view unixName;    // --encoding=NAME
  std::string_view optionWord;  // in KELDA.DAT and on the PC command line
};

inline constexpr std::array<TextEncodingRow, 4> TextEncodingTable = {{
    {TextEncoding::Utf8, "utf-8", "/ENC=UTF-8"},
    {TextEncoding::Latin1, "latin-1", "/ENC=LATIN-1"},
    {TextEncoding::Windows1252, "windows-1252", "/ENC=WINDOWS-1252"},
    {TextEncoding::CodePage437, "cp437", "/ENC=CP437"},
}};

constexpr bool encodingWordsMatchNames() {
  for (const TextEncodingRow& row : TextEncodingTable) {
    const std::string_view word = row.optionWord;
    if (word.substr(0, 5) != "/ENC=" || word.size() != 5 + row.unixName.size()) return false;
    for (std::size_t i = 0; i < row.unixName.size(); ++i) {
      const char c = row.unixName[i];
      if (word[5 + i] != (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c))
        return false;
    }
  }
  return true;
}
static_assert(encodingWordsMatchNames(), "an option word is /ENC= and its name in capitals");

inline std::optional<TextEncoding> encodingNamed(std::string_view name) {
  for (const TextEncodingRow& row : TextEncodingTable) {
    if (row.unixName == name) return row.encoding;
  }
  return std::nullopt;
}

}  // namespace kelda
