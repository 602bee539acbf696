/*
 * Pins the mapping between code page 437 bytes and Unicode in both directions, the plain ASCII
 * fallback, and the UTF-8 decoder's three kinds of answer. Loops over the codes check the general
 * rules, and tables fix single glyphs. Two helpers wrap the appending functions so that a test can
 * compare a returned string.
 */
#include "system/code_page.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kelda {
namespace {

std::string utf8Of(std::string_view codePageText) {
  std::string out;
  appendUtf8(out, codePageText);
  return out;
}

std::string asciiOf(std::string_view codePageText) {
  std::string out;
  appendAscii(out, codePageText);
  return out;
}

TEST(CodePage, GlyphsOfControlAndUpperCodes) {
  struct Case {
    unsigned char code;
    std::string_view utf8;
  };
  // Codes below 32 have picture glyphs, except 0, which draws as a blank. 255 gives the no-break
  // space, which keeps it distinct from 32 on the way back.
  const Case cases[] = {
      {'A', "A"},      {0, " "},        {1, "\u263A"},   {13, "\u266A"},
      {27, "\u2190"},  {29, "\u2194"},  {127, "\u2302"}, {130, "\u00E9"},
      {179, "\u2502"}, {205, "\u2550"}, {224, "\u03B1"}, {255, "\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8Of(std::string(1, static_cast<char>(c.code))), c.utf8) << int{c.code};
  }
}

TEST(CodePage, NoCodeSendsAControlByteToTheTerminal) {
  for (int code = 0; code < 256; ++code) {
    const std::string text(1, static_cast<char>(code));
    for (char byte : utf8Of(text) + asciiOf(text)) {
      // Where char is signed, a UTF-8 byte such as 0xE2 is negative and would wrongly count as
      // below 0x20.
      const auto b = static_cast<unsigned char>(byte);
      EXPECT_FALSE(b < 0x20 || b == 0x7F) << "code " << code;
    }
  }
}

TEST(CodePage, EveryCodeButZeroRoundTripsThroughUtf8) {
  // Code 0 is left out because its blank comes back as 32.
  for (int code = 1; code < 256; ++code) {
    const std::string text(1, static_cast<char>(code));
    EXPECT_EQ(utf8ToCodePage(utf8Of(text)), text) << "code " << code;
  }
}

TEST(CodePage, AsciiFallbackDrawsBoxLinesAndMarksTheRest) {
  // Double line, double and single verticals, single line, corners and a
  // junction, a shade, an accented letter, ESC and DEL.
  EXPECT_EQ(asciiOf("\xCD\xCD\xBA\xB3\xC4\xC9\xBF\xC5\xB1\x82\x1b\x7f"), "==||-+++????");
  EXPECT_EQ(asciiOf("Plain text 123."), "Plain text 123.");
}

TEST(CodePage, UnicodeWithoutACodeIsNotFound) {
  EXPECT_EQ(codePageFromUnicode(U'\u2550'), 205);
  EXPECT_EQ(codePageFromUnicode(U'\u263A'), 1);
  EXPECT_EQ(codePageFromUnicode(U'\r'), 13);  // typed control codes stay as they are
  EXPECT_EQ(codePageFromUnicode(U'\u20AC'), -1);
  EXPECT_EQ(codePageFromUnicode(U'\U0001F600'), -1);
}

TEST(CodePage, DecodeUtf8TellsCompleteIncompleteAndInvalid) {
  struct Case {
    std::string_view bytes;
    int length;
    char32_t codePoint;
  };
  // A positive length is the bytes used, so the z after a two-byte letter is not counted. 0 asks
  // for more bytes, and -1 means that no further byte could make the sequence valid.
  const Case cases[] = {
      {"A", 1, U'A'},
      {"\xC3\xA9z", 2, U'\u00E9'},
      {"\xE2\x95\x90", 3, U'\u2550'},
      {"\xF0\x9F\x98\x80", 4, U'\U0001F600'},
      {"", 0, 0},
      {"\xC3", 0, 0},
      {"\xE2\x95", 0, 0},
      {"\xF0\x9F\x98", 0, 0},
      {"\x80", -1, 0},
      {"\xFF", -1, 0},
      {"\xC3\x41", -1, 0},
      {"\xC0\x80", -1, 0},          // overlong
      {"\xE0\x80", -1, 0},          // overlong, told before the last byte
      {"\xED\xA0\x80", -1, 0},      // surrogate
      {"\xF4\x90\x80\x80", -1, 0},  // past U+10FFFF
  };
  for (const Case& c : cases) {
    char32_t codePoint = 0;
    EXPECT_EQ(decodeUtf8(c.bytes, codePoint), c.length) << testing::PrintToString(c.bytes);
    if (c.length > 0) {
      EXPECT_EQ(codePoint, c.codePoint);
    }
  }
}

TEST(CodePage, Utf8ToCodePageDropsUnknownAndKeepsInvalidBytes) {
  EXPECT_EQ(utf8ToCodePage("Caf\u00E9 \u2550\u263A \u20AC\U0001F600!"), "Caf\x82 \xCD\x01 !");
  // The literal is split because B is a hex digit and would be read into the escape before it.
  EXPECT_EQ(utf8ToCodePage("A\xFF"
                           "B\xC3"),
            "A\xFF"
            "B\xC3");
}

}  // namespace
}  // namespace kelda
