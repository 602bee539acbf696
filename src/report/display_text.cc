#include "report/display_text.h"

#include <array>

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

// One character above ASCII at the front of the bytes: its length, and its
// UTF-8 form appended (the bytes themselves, or a code page 437 character).
std::size_t appendUpperCharacter(std::string& out, std::string_view bytes) {
  char32_t codePoint = 0;
  const int length = decodeUtf8(bytes, codePoint);
  if (length > 1) {
    out.append(bytes.data(), static_cast<std::size_t>(length));
    return static_cast<std::size_t>(length);
  }
  appendUtf8(out, bytes.substr(0, 1));
  return 1;
}

}  // namespace

void appendPageText(std::string& out, std::string_view bytes, std::size_t& column) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // A run of plain characters goes in at once.
    std::size_t run = i;
    while (run < bytes.size() && PageByteKinds[static_cast<unsigned char>(bytes[run])] == 0) ++run;
    if (run > i) {
      out.append(bytes.data() + i, run - i);
      column += run - i;
      i = run;
      if (i == bytes.size()) break;
    }
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x80) {
      i += appendUpperCharacter(out, bytes.substr(i));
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
        const std::size_t blanks = 8 - column % 8;
        out.append(blanks, ' ');
        column += blanks - 1;
        break;
      }
      default:
        appendUtf8(out, bytes.substr(i, 1));
        break;
    }
    ++column;
    ++i;
  }
}

void appendJsonText(std::string& out, std::string_view bytes) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x80) {
      i += appendUpperCharacter(out, bytes.substr(i));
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

}  // namespace kelda
