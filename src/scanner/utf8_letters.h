#pragma once
// The letters beyond ASCII that a Delphi name may hold, as UTF-8: the
// letters of the scripts in use and the combining marks that go on them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelda {

struct LetterRange {
  char32_t first;
  char32_t last;
  bool mark;  // a combining mark: it may go on a name, never begin one
};

inline constexpr std::array<LetterRange, 58> letterRanges{{
    {0x00AA, 0x00AA, false},   {0x00B5, 0x00B5, false}, {0x00BA, 0x00BA, false},
    {0x00C0, 0x00D6, false},   {0x00D8, 0x00F6, false}, {0x00F8, 0x02C1, false},
    {0x02C6, 0x02D1, false},   {0x0300, 0x036F, true},  {0x0370, 0x0374, false},
    {0x0376, 0x0377, false},   {0x037A, 0x037D, false}, {0x037F, 0x037F, false},
    {0x0386, 0x0386, false},   {0x0388, 0x038A, false}, {0x038C, 0x038C, false},
    {0x038E, 0x03A1, false},   {0x03A3, 0x03F5, false}, {0x03F7, 0x0481, false},
    {0x0483, 0x0489, true},    {0x048A, 0x052F, false}, {0x0531, 0x0556, false},
    {0x0560, 0x0588, false},   {0x0591, 0x05BD, true},  {0x05D0, 0x05EA, false},
    {0x05EF, 0x05F2, false},   {0x0620, 0x064A, false}, {0x064B, 0x065F, true},
    {0x0671, 0x06D3, false},   {0x0900, 0x0903, true},  {0x0904, 0x0939, false},
    {0x093A, 0x094F, true},    {0x0E01, 0x0E30, false}, {0x10A0, 0x10C5, false},
    {0x10D0, 0x10FA, false},   {0x1AB0, 0x1AFF, true},  {0x1DC0, 0x1DFF, true},
    {0x1E00, 0x1F15, false},   {0x1F18, 0x1F1D, false}, {0x1F20, 0x1F45, false},
    {0x1F48, 0x1F4D, false},   {0x1F50, 0x1F7D, false}, {0x1F80, 0x1FBC, false},
    {0x20D0, 0x20FF, true},    {0x2C00, 0x2CE4, false}, {0x3041, 0x3096, false},
    {0x30A1, 0x30FA, false},   {0x30FC, 0x30FF, false}, {0x3400, 0x4DBF, false},
    {0x4E00, 0x9FFF, false},   {0xA640, 0xA66D, false}, {0xA722, 0xA7FF, false},
    {0xAC00, 0xD7A3, false},   {0xF900, 0xFAFF, false}, {0xFE20, 0xFE2F, true},
    {0xFF21, 0xFF3A, false},   {0xFF41, 0xFF5A, false}, {0x20000, 0x2A6DF, false},
    {0x2A700, 0x2FA1F, false},
}};

constexpr bool rangesInOrder() {
  for (std::size_t i = 0; i < letterRanges.size(); ++i) {
    if (letterRanges[i].first > letterRanges[i].last) return false;
    if (i > 0 && letterRanges[i - 1].last >= letterRanges[i].first) return false;
  }
  return true;
}
static_assert(rangesInOrder(), "the ranges are sorted and apart, for the binary search");

// The code point of the well-formed UTF-8 sequence the text begins with and
// its length in bytes; length 0 for an ill-formed or cut-off one, or ASCII.
struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 0;
};
constexpr Utf8Char decodeUtf8(std::string_view text) {
  if (text.empty()) return {};
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // the bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  if (text.size() < length) return {};
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if (i == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) return {};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length};
}

// The length of the UTF-8 letter the text begins with (a combining mark too,
// unless it is to begin a name), or 0.
constexpr std::size_t utf8LetterLength(std::string_view text, bool begins) {
  const Utf8Char read = decodeUtf8(text);
  if (read.length == 0) return 0;
  std::size_t low = 0;
  std::size_t high = letterRanges.size();
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    if (letterRanges[middle].last < read.code) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low == letterRanges.size() || letterRanges[low].first > read.code) return 0;
  if (begins && letterRanges[low].mark) return 0;
  return read.length;
}
static_assert(utf8LetterLength("\xC3\xB6", true) == 2);      // o with diaeresis
static_assert(utf8LetterLength("\xC3\x97", true) == 0);      // the multiplication sign
static_assert(utf8LetterLength("\xCC\x88", true) == 0);      // a combining diaeresis...
static_assert(utf8LetterLength("\xCC\x88", false) == 2);     // ...goes on a name
static_assert(utf8LetterLength("\xE6\x97\xA5", true) == 3);  // a CJK ideograph
static_assert(utf8LetterLength("\xC0\xB6", true) == 0);      // overlong
static_assert(utf8LetterLength("\xED\xA0\x80", true) == 0);  // a surrogate
static_assert(utf8LetterLength("\xE6\x97", true) == 0);      // cut off
static_assert(utf8LetterLength("\xF0\xA0\x80\x80", true) == 4);

}  // namespace kelda
