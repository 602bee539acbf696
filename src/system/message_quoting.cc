#include "system/message_quoting.h"

#include <cstddef>

namespace kelda {

namespace {

// The length of the well-formed UTF-8 sequence of printable text at `at`: 1
// for a printable ASCII byte, 0 for a byte to escape.
std::size_t printableLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead >= 0x20 && lead < 0x7f) return 1;
  std::size_t length = 0;
  unsigned low = 0x80;
  unsigned high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;  // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned next = byte(at + i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xbf)) return 0;
  }
  // U+0080 to U+009F are the C1 controls, which some terminals obey.
  if (lead == 0xc2 && byte(at + 1) < 0xa0) return 0;
  return length;
}

// The escape of a byte inside $'...': the shell's letters where it has one,
// else three octal digits.
void appendEscape(std::string& out, unsigned char byte) {
  out += '\\';
  switch (byte) {
    case '\a':
      out += 'a';
      return;
    case '\b':
      out += 'b';
      return;
    case '\t':
      out += 't';
      return;
    case '\n':
      out += 'n';
      return;
    case '\v':
      out += 'v';
      return;
    case '\f':
      out += 'f';
      return;
    case '\r':
      out += 'r';
      return;
    default:
      out += static_cast<char>('0' + (byte >> 6));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
  }
}

}  // namespace

std::string quotedName(std::string_view name) {
  bool safe = true;
  for (std::size_t at = 0; at < name.size() && safe;) {
    const std::size_t length = printableLength(name, at);
    safe = length > 0;
    at += length;
  }
  if (safe) return std::string(name);

  // Printable runs between apostrophes, each run of other bytes as $'...'.
  std::string out;
  bool inPlain = false;
  bool inEscapes = false;
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = printableLength(name, at);
    if (length == 0) {
      if (inPlain) out += '\'';
      inPlain = false;
      if (!inEscapes) out += "$'";
      inEscapes = true;
      appendEscape(out, static_cast<unsigned char>(name[at]));
      ++at;
      continue;
    }
    if (inEscapes) out += '\'';
    inEscapes = false;
    if (!inPlain) out += '\'';
    inPlain = true;
    if (name[at] == '\'') {
      out += "'\\''";
    } else {
      out.append(name.substr(at, length));
    }
    at += length;
  }
  if (inPlain || inEscapes) out += '\'';
  return out;
}

}  // namespace kelda
