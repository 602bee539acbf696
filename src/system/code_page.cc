/*
 * Converts text between code page 437 and Unicode through one glyph table, indexed by code on the
 * way out and searched by value on the way back. Output leaves either as UTF-8, built by
 * appendCodePoint, or as ASCII from a second table covering the upper half. Input is decoded one
 * character at a time by decodeUtf8, on which decodeCharacter and utf8ToCodePage both build, each
 * with its own answer to bytes that do not decode. The tables are constants, so the functions
 * share no changing state and need no order of calls.
 */
#include "system/code_page.h"

#include <array>
#include <iterator>

namespace kelda {

namespace {

// The glyph of every code page 437 code, in code order. Code 0 shows as a
// blank; the control codes show as the symbols the PC's screen drew for them.
constexpr char16_t CodePageGlyphs[] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 0x20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 0x40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 0x50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 0x60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 0x70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  //
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};
// With 256 entries an unsigned char can never index past the end, so the lookups below check no
// bounds.
static_assert(std::size(CodePageGlyphs) == 256);

// ASCII stand-ins for the upper half: box lines become "-", "=", "|" and "+"
// (corners and junctions); everything else that ASCII lacks becomes "?".
constexpr std::array<char, 128> AsciiUpperHalf = [] {
  std::array<char, 128> table{};
  table.fill('?');
  constexpr unsigned char vertical[] = {0xB3, 0xBA};
  constexpr unsigned char singleHorizontal[] = {0xC4};
  constexpr unsigned char doubleHorizontal[] = {0xCD};
  for (int code = 0xB4; code <= 0xDA; ++code) table[code - 0x80] = '+';
  for (unsigned char code : vertical) table[code - 0x80] = '|';
  for (unsigned char code : singleHorizontal) table[code - 0x80] = '-';
  for (unsigned char code : doubleHorizontal) table[code - 0x80] = '=';
  return table;
}();

// Windows-1252's codes 0x80 to 0x9F; 0 where it has none.
constexpr char16_t Windows1252Upper[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       //
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  //
};

constexpr char32_t Replacement = 0xFFFD;

char32_t windows1252(unsigned char code) {
  // Outside 0x80 to 0x9F a Windows-1252 byte equals its code point, as in Latin-1.
  if (code < 0x80 || code >= 0xA0) return code;
  const char16_t mapped = Windows1252Upper[code - 0x80];
  // Byte 0x80 gives U+20AC, while 0x81 finds 0 in the table and gives U+FFFD.
  return mapped == 0 ? Replacement : mapped;
}

}  // namespace

// The value is not checked here, so the caller must pass a valid code point.
void appendCodePoint(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+2502 becomes E2 94 82: the top 4 bits give 2, the middle 6 give 0x14 and the last 6 give
    // 0x02.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int decodeCharacter(std::string_view bytes, TextEncoding encoding, char32_t& codePoint) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  switch (encoding) {
    case TextEncoding::Detect:
    case TextEncoding::Utf8: {
      const int length = decodeUtf8(bytes, codePoint);
      // A character cut short (0) and an invalid one (-1) are treated alike: one byte is used up
      // and the next call starts right after it. Under Detect, E9 followed by the letter a gives
      // U+00E9 with length 1.
      if (length >= 1) return length;
      codePoint = encoding == TextEncoding::Utf8 ? Replacement : windows1252(lead);
      return 1;
    }
    case TextEncoding::Latin1:
      codePoint = lead;
      return 1;
    case TextEncoding::Windows1252:
      codePoint = windows1252(lead);
      return 1;
    case TextEncoding::CodePage437:
      // Bytes below 0x80 bypass the table so that control codes survive: 0x0A stays a line feed
      // instead of becoming the glyph U+25D9.
      codePoint = lead < 0x80 ? lead : CodePageGlyphs[lead];
      return 1;
  }
  // Reached only when encoding holds none of the listed values; the byte is then its own code
  // point.
  codePoint = lead;
  return 1;
}

void appendUtf8(std::string& out, std::string_view codePageText) {
  for (char c : codePageText) {
    // Where char is signed, 0xC4 would be -60 and index before the table without this cast.
    appendCodePoint(out, CodePageGlyphs[static_cast<unsigned char>(c)]);
  }
}

void appendAscii(std::string& out, std::string_view codePageText) {
  for (char c : codePageText) {
    auto code = static_cast<unsigned char>(c);
    if (code >= 0x80) {
      out += AsciiUpperHalf[code - 0x80];
    } else if (code < 0x20 || code == 0x7F) {
      out += '?';
    } else {
      out += c;
    }
  }
}

int codePageFromUnicode(char32_t codePoint) {
  // ASCII, control codes included, is the same in both: a typed Ctrl-C or
  // Enter must stay what it is, not turn into the glyph of another code.
  if (codePoint < 0x80) return static_cast<int>(codePoint);
  for (int code = 0x80; code < 0x100; ++code) {
    if (CodePageGlyphs[code] == codePoint) return code;
  }
  // Code 0 is left out because its glyph is the blank, which has already returned as 0x20. U+2022
  // is found here as code 7.
  for (int code = 1; code < 0x20; ++code) {
    if (CodePageGlyphs[code] == codePoint) return code;
  }
  if (CodePageGlyphs[0x7F] == codePoint) return 0x7F;
  return -1;
}

// Sets codePoint only when it returns a positive length; after 0 or -1 the caller's old value
// stands.
int decodeUtf8(std::string_view bytes, char32_t& codePoint) {
  if (bytes.empty()) return 0;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  int length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    smallest = 0x10000;
  } else {
    // Continuation bytes (0x80 to 0xBF) cannot lead, 0xC0 and 0xC1 could only start overlong
    // ASCII, and 0xF5 upwards would exceed U+10FFFF.
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    // Tested as each byte is reached, so a wrong second byte gives -1 even while the third has yet
    // to arrive.
    if (static_cast<std::size_t>(i) >= bytes.size()) return 0;
    const auto next = static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    if ((next & 0xC0) != 0x80) return -1;
    value = (value << 6) | (next & 0x3F);
    // Reject overlong forms, surrogates and values past U+10FFFF as soon as
    // the second byte tells, so a caller never waits for more of them.
    if (i == 1) {
      // These are the lowest and highest code points the remaining bytes can still form. E0 9F
      // gives 0x7C0 to 0x7FF, all below 0x800, and is refused; E0 A0 starts at 0x800 and passes.
      // ED A0 starts at 0xD800, a surrogate.
      const char32_t high = value << (6 * (length - 2));
      const char32_t highest = high | ((char32_t{1} << (6 * (length - 2))) - 1);
      if (highest < smallest || high > 0x10FFFF || (high >= 0xD800 && high <= 0xDFFF)) return -1;
    }
  }
  codePoint = value;
  return length;
}

std::string utf8ToCodePage(std::string_view utf8) {
  std::string out;
  // Each character takes at least one byte and yields at most one code, so the result never
  // outgrows this.
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    char32_t codePoint = 0;
    const int length = decodeUtf8(utf8, codePoint);
    // A character cut off by the end of the text lands here too, and its bytes are kept one by
    // one.
    if (length <= 0) {
      out += utf8[0];
      utf8.remove_prefix(1);
      continue;
    }
    const int code = codePageFromUnicode(codePoint);
    // Code 0 is a real result, for U+0000, so only -1 drops the character.
    if (code >= 0) out += static_cast<char>(code);
    utf8.remove_prefix(static_cast<std::size_t>(length));
  }
  return out;
}

}  // namespace kelda
