#pragma once
// Code page 437, the program's own character set, against UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelda {

// Appends the UTF-8 form of code page 437 text. Control codes (below 32 and
// 127) become their code page 437 glyphs, so no outside text can send a
// control sequence to the terminal.
void appendUtf8(std::string& out, std::string_view codePageText);

// Appends a plain ASCII stand-in for code page 437 text, for terminals whose
// locale is not UTF-8: box lines become "=", "-" and "|", other codes above
// 127 and control codes "?".
void appendAscii(std::string& out, std::string_view codePageText);

// The code page 437 code of one Unicode code point, or -1 when it has none.
int codePageFromUnicode(char32_t codePoint);

// Decodes one UTF-8 character at the front of bytes: its length (0 when more
// bytes are needed, -1 when the bytes are not valid UTF-8) and its code point.
int decodeUtf8(std::string_view bytes, char32_t& codePoint);

// How bytes above ASCII are read where they are shown as Unicode text (the
// page and the JSON document): Detect takes what forms well-formed UTF-8 as
// UTF-8 and every other byte as Windows-1252.
enum class TextEncoding : std::uint8_t { Detect, Utf8, Latin1, Windows1252, CodePage437 };

// The character at the front of bytes (not empty) as the encoding reads it:
// its length in bytes and its code point. A byte the encoding gives no
// character (invalid UTF-8, the five holes of Windows-1252) is U+FFFD.
int decodeCharacter(std::string_view bytes, TextEncoding encoding, char32_t& codePoint);

// Appends the UTF-8 form of one code point.
void appendCodePoint(std::string& out, char32_t codePoint);

// Converts UTF-8 text to code page 437; characters without a code are dropped,
// invalid bytes are kept as they are.
std::string utf8ToCodePage(std::string_view utf8);

}  // namespace kelda
