#include "console/key_decoder.h"

#include <iterator>

namespace kelda {

namespace {

// PC scan codes of the keys without a character.
enum ScanCode : unsigned char {
  ScanF1 = 59,
  ScanF2 = 60,
  ScanF3 = 61,
  ScanF4 = 62,
  ScanF5 = 63,
  ScanF6 = 64,
  ScanF7 = 65,
  ScanF8 = 66,
  ScanF9 = 67,
  ScanF10 = 68,
  ScanHome = 71,
  ScanUp = 72,
  ScanPageUp = 73,
  ScanLeft = 75,
  ScanRight = 77,
  ScanEnd = 79,
  ScanDown = 80,
  ScanPageDown = 81,
  ScanInsert = 82,
  ScanDelete = 83,
  ScanF11 = 133,
  ScanF12 = 134,
};

struct FinalKey {
  char final;
  unsigned char scan;
};

// Sequences told by their final letter: ESC [ x and ESC O x, with or without
// parameters (ESC[1;5A is Ctrl-Up, the same key).
constexpr FinalKey LetterKeys[] = {
    {'A', ScanUp},  {'B', ScanDown}, {'C', ScanRight}, {'D', ScanLeft}, {'H', ScanHome},
    {'F', ScanEnd}, {'P', ScanF1},   {'Q', ScanF2},    {'R', ScanF3},   {'S', ScanF4},
};
static_assert(std::size(LetterKeys) == 10);

// The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
constexpr FinalKey LinuxFunctionKeys[] = {
    {'A', ScanF1}, {'B', ScanF2}, {'C', ScanF3}, {'D', ScanF4}, {'E', ScanF5},
};
static_assert(std::size(LinuxFunctionKeys) == 5);

struct NumberKey {
  int number;
  unsigned char scan;
};

// Sequences told by their first parameter: ESC [ n ~ (and ESC [ n ; m ~).
// 7 and 8 are the Home and End of rxvt.
constexpr NumberKey TildeKeys[] = {
    {1, ScanHome},     {2, ScanInsert}, {3, ScanDelete}, {4, ScanEnd},  {5, ScanPageUp},
    {6, ScanPageDown}, {7, ScanHome},   {8, ScanEnd},    {11, ScanF1},  {12, ScanF2},
    {13, ScanF3},      {14, ScanF4},    {15, ScanF5},    {17, ScanF6},  {18, ScanF7},
    {19, ScanF8},      {20, ScanF9},    {21, ScanF10},   {23, ScanF11}, {24, ScanF12},
};
static_assert(std::size(TildeKeys) == 20);

// A sequence that never ends is cut here and swallowed, so a stray ESC [
// cannot hold back every key typed after it.
constexpr std::size_t LongestSequence = 32;

constexpr unsigned char Escape = EscapeCode;
constexpr unsigned char Delete = 127;

template <std::size_t N>
KeyPress findFinal(const FinalKey (&table)[N], char final) {
  for (const FinalKey& entry : table) {
    if (entry.final == final) return KeyPress::extended(entry.scan);
  }
  return {};
}

KeyPress findNumber(int number) {
  for (const NumberKey& entry : TildeKeys) {
    if (entry.number == number) return KeyPress::extended(entry.scan);
  }
  return {};
}

bool isParameter(unsigned char c) {
  return c >= 0x30 && c <= 0x3F;
}
bool isIntermediate(unsigned char c) {
  return c >= 0x20 && c <= 0x2F;
}
bool isFinal(unsigned char c) {
  return c >= 0x40 && c <= 0x7E;
}

DecodedKey found(std::size_t length, KeyPress key) {
  return {DecodedKey::Status::Found, length, key};
}

DecodedKey partial() {
  return {DecodedKey::Status::Partial, 0, {}};
}

// ESC [ or ESC O, then parameters, intermediates and one final byte.
DecodedKey decodeControlSequence(std::string_view bytes) {
  const bool ss3 = bytes[1] == 'O';
  std::size_t i = 2;
  // The first parameter, the number that tells the ~ keys apart.
  int number = -1;
  bool inFirst = true;
  while (i < bytes.size() && i < LongestSequence) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (isParameter(c)) {
      if (c >= '0' && c <= '9' && inFirst) {
        number = (number < 0 ? 0 : number) * 10 + (c - '0');
        if (number > 9999) number = 9999;
      } else {
        inFirst = false;
      }
      ++i;
    } else if (isIntermediate(c)) {
      inFirst = false;
      ++i;
    } else if (isFinal(c)) {
      KeyPress key;
      if (c == '~') {
        if (!ss3) key = findNumber(number);
      } else {
        key = findFinal(LetterKeys, static_cast<char>(c));
      }
      return found(i + 1, key);
    } else {
      // A byte that no sequence holds ends it unknown; that byte is a key of
      // its own (an ESC starting the next sequence, say).
      return found(i, {});
    }
  }
  if (i >= LongestSequence) return found(i, {});
  return partial();
}

}  // namespace

DecodedKey decodeKey(std::string_view bytes) {
  if (bytes.empty()) return {};
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (first == Delete) return found(1, KeyPress::character(BackspaceCode));
  if (first != Escape) return found(1, KeyPress::character(first));
  if (bytes.size() < 2) return partial();
  const char second = bytes[1];
  // Two Escapes in a row are two presses of the key (typed ahead, they come
  // in one read), unless a sequence follows: ESC before a sequence is Alt
  // with that key, which stands for the key. ESC before any other byte is Alt
  // with that key, which has no PC code and is swallowed.
  if (static_cast<unsigned char>(second) == Escape) {
    if (bytes.size() >= 3 && (bytes[2] == '[' || bytes[2] == 'O')) return found(1, {});
    return found(1, KeyPress::character(Escape));
  }
  if (second != '[' && second != 'O') return found(2, {});
  if (bytes.size() < 3) return partial();
  if (second == '[' && bytes[2] == '[') {
    if (bytes.size() < 4) return partial();
    return found(4, findFinal(LinuxFunctionKeys, bytes[3]));
  }
  return decodeControlSequence(bytes);
}

}  // namespace kelda
