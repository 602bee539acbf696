/*
 * Turns raw source bytes into page text or JSON text, and measures names in terminal columns. Both
 * appenders walk the bytes from left to right, add to the caller's string without clearing it, and
 * hand bytes from 0x80 up to one shared decoder. The file name form first tests the whole name for
 * UTF-8, and that answer picks the encoding it passes to the JSON appender. The column count is a
 * separate path that always reads UTF-8. Nothing is kept between calls, except that a caller may
 * carry the page column from one piece of a line to the next.
 */
#include "report/display_text.h"

#include <array>

#include "scanner/utf8_letters.h"
#include "system/code_page.h"

namespace kelda {

namespace {

// What a byte needs on a page: 0 copied as it is, 1 escaped or replaced,
// 2 the start of a character above ASCII.
constexpr std::array<unsigned char, 256> PageByteKinds = [] {
  std::array<unsigned char, 256> kinds{};
  for (int c = 0; c < 256; ++c) {
    if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '&' || c == '"') {
      kinds[static_cast<std::size_t>(c)] = 1;
    } else if (c >= 0x80) {
      kinds[static_cast<std::size_t>(c)] = 2;
    }
  }
  return kinds;
}();

// One character above ASCII at the front of the bytes as the encoding reads
// it: its length, and its code point.
std::size_t decodeUpper(std::string_view bytes, TextEncoding encoding, char32_t& codePoint) {
  // Both appenders advance by this length, so their loops rely on it being at least 1 for a
  // non-empty view.
  return static_cast<std::size_t>(decodeCharacter(bytes, encoding, codePoint));
}

bool isC1Control(char32_t codePoint) {
  return codePoint >= 0x80 && codePoint < 0xA0;
}

}  // namespace

void appendPageText(std::string& out, std::string_view bytes, std::size_t& column,
                    TextEncoding encoding) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // A run of plain characters goes in at once.
    std::size_t run = i;
    while (run < bytes.size() && PageByteKinds[static_cast<unsigned char>(bytes[run])] == 0) ++run;
    if (run > i) {
      out.append(bytes.data() + i, run - i);
      column += run - i;
      i = run;
      // The run may have reached the end, and the read below needs a byte at i.
      if (i == bytes.size()) break;
    }
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x80) {
      char32_t codePoint = 0;
      i += decodeUpper(bytes.substr(i), encoding, codePoint);
      // A page may hold no control code: those of Latin-1's upper half are
      // shown as what they are to a reader, characters that have no glyph.
      appendCodePoint(out, isC1Control(codePoint) ? 0xFFFD : codePoint);
      // One column for the whole character, however many bytes it took.
      ++column;
      continue;
    }
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\t': {
        // At column 5 this gives 3 blanks; adding 2 here and 1 after the switch makes 8. At column
        // 8 a full 8 blanks go in.
        const std::size_t blanks = 8 - column % 8;
        out.append(blanks, ' ');
        column += blanks - 1;
        break;
      }
      default:
        // Only control codes and 0x7F get here: the run above took the plain bytes, and the other
        // cases are named.
        appendUtf8(out, bytes.substr(i, 1));
        break;
    }
    ++column;
    ++i;
  }
}

void appendJsonText(std::string& out, std::string_view bytes, TextEncoding encoding) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x80) {
      char32_t codePoint = 0;
      i += decodeUpper(bytes.substr(i), encoding, codePoint);
      if (isC1Control(codePoint)) {
        out += "\\u00";
        out += Hex[codePoint >> 4];
        out += Hex[codePoint & 0xF];
      } else {
        appendCodePoint(out, codePoint);
      }
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += "\\u00";
      out += Hex[c >> 4];
      out += Hex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
}

// Stops at the first malformed sequence; an empty view counts as UTF-8.
bool isUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    char32_t codePoint = 0;
    const int length = decodeUtf8(bytes, codePoint);
    if (length <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(length));
  }
  return true;
}

void appendJsonFileName(std::string& out, std::string_view key, std::string_view name,
                        std::string_view separator) {
  static constexpr char Digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const TextEncoding encoding = isUtf8(name) ? TextEncoding::Utf8 : TextEncoding::Latin1;
  out += '"';
  // The key and the separator go in unescaped, so they must already be valid as JSON.
  out += key;
  out += "\": \"";
  appendJsonText(out, name, encoding);
  out += '"';
  if (encoding == TextEncoding::Utf8) return;
  out += separator;
  out += '"';
  out += key;
  out += "_bytes\": \"";
  std::size_t i = 0;
  // Three bytes make four digits of six bits. The test adds to i rather than subtracting from the
  // unsigned size, which would wrap for names under three bytes.
  for (; i + 3 <= name.size(); i += 3) {
    const auto a = static_cast<unsigned char>(name[i]);
    const auto b = static_cast<unsigned char>(name[i + 1]);
    const auto c = static_cast<unsigned char>(name[i + 2]);
    out += Digits[a >> 2];
    out += Digits[((a & 3) << 4) | (b >> 4)];
    out += Digits[((b & 0xF) << 2) | (c >> 6)];
    out += Digits[c & 0x3F];
  }
  // One byte left over gives two digits and two pads: 0xE9 gives indexes 58 and 16, so "6Q==".
  if (i + 1 == name.size()) {
    const auto a = static_cast<unsigned char>(name[i]);
    out += Digits[a >> 2];
    out += Digits[(a & 3) << 4];
    out += "==";
  } else if (i + 2 == name.size()) {
    const auto a = static_cast<unsigned char>(name[i]);
    const auto b = static_cast<unsigned char>(name[i + 1]);
    out += Digits[a >> 2];
    out += Digits[((a & 3) << 4) | (b >> 4)];
    out += Digits[(b & 0xF) << 2];
    out += '=';
  }
  out += '"';
}

namespace {

// The East Asian wide characters, two columns each in a terminal.
struct WideRange {
  char32_t first;
  char32_t last;
};
// Must stay in ascending order, because the lookup gives up at the first range that starts beyond
// the code.
constexpr std::array<WideRange, 13> WideRanges{{
    {0x1100, 0x115F},
    {0x2E80, 0x303E},
    {0x3041, 0x33FF},
    {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},
    {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},
    {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},
    {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
}};
static_assert(
    [] {
      for (std::size_t i = 0; i < WideRanges.size(); ++i) {
        if (WideRanges[i].first > WideRanges[i].last) return false;
        // Ranges may adjoin, as 0x33FF and 0x3400 do, but not share a code.
        if (i > 0 && WideRanges[i - 1].last >= WideRanges[i].first) return false;
      }
      return true;
    }(),
    "the wide ranges are sorted and apart");

// 0x3040 passes the first two ranges, then is below 0x3041, so the answer is false without looking
// further.
bool isWide(char32_t code) {
  for (const WideRange& range : WideRanges) {
    if (code < range.first) return false;
    if (code <= range.last) return true;
  }
  return false;
}

}  // namespace

int utf8NameColumns(std::string_view name) {
  int columns = 0;
  while (!name.empty()) {
    const Utf8Char read = decodeUtf8(name);
    if (read.length == 0) {
      // A byte that starts no well-formed sequence takes one column, and decoding resumes at the
      // very next byte.
      ++columns;
      name.remove_prefix(1);
      continue;
    }
    const std::string_view character = name.substr(0, read.length);
    // A mark is the letter that may go on a name but not begin one.
    const bool mark =
        utf8LetterLength(character, false) != 0 && utf8LetterLength(character, true) == 0;
    // The mark test comes first, so a mark inside a wide range still adds nothing.
    columns += mark ? 0 : isWide(read.code) ? 2 : 1;
    name.remove_prefix(read.length);
  }
  return columns;
}

}  // namespace kelda
