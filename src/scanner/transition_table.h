#pragma once
// Character classes and the scanner's transition table.
#include <array>
#include <cstdint>
#include <string_view>

namespace kelda {

inline constexpr std::string_view letterSet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_@";
inline constexpr std::string_view digitSet = "01234567890#";

enum CharClass : std::uint8_t {
  Letter = 1,
  Digit = 2,
  Period = 3,
  Apostrophe = 4,
  OpenBrace = 5,
  Other = 6,
  InputEnd = 7,
  CloseBrace = 8,
  Colon = 9,
  Equals = 10,
};

enum ScanState : std::int16_t {
  Start = 1,
  InNumber = 2,
  InIdentifier = 3,
  InString = 4,
  InComment = 5,
  AfterColon = 6,
  ColonDone = 0,
  IdentifierDone = -1,
  NumberDone = -2,
  StringDone = -3,
  CommentDone = -4,
  AssignDone = -5,
  ScanEnd = -9,
};

// The end-of-input signal, where a character is an int.
constexpr int EndOfInput = -1;

namespace detail {
constexpr bool inSet(std::string_view set, int c) {
  return set.find(static_cast<char>(c)) != std::string_view::npos;
}
// The classification rule's own order: the sets first, then the single
// characters, a later match replacing an earlier one.
constexpr CharClass classOf(int c) {
  if (c == EndOfInput) return InputEnd;
  CharClass result = Other;
  if (inSet(letterSet, c)) result = Letter;
  if (inSet(digitSet, c)) result = Digit;
  if (c == '.') result = Period;
  if (c == '\'') result = Apostrophe;
  if (c == '{') result = OpenBrace;
  if (c == '}') result = CloseBrace;
  if (c == ':') result = Colon;
  if (c == '=') result = Equals;
  return result;
}
constexpr std::array<CharClass, 257> makeClassTable() {
  std::array<CharClass, 257> table{};
  for (int c = EndOfInput; c < 256; ++c) table[static_cast<std::size_t>(c + 1)] = classOf(c);
  return table;
}
// Indexed by the character plus one, so that EndOfInput has its own entry.
inline constexpr std::array<CharClass, 257> classTable = makeClassTable();
static_assert(classTable['_' + 1] == Letter && classTable['@' + 1] == Letter);
static_assert(classTable['#' + 1] == Digit && classTable[0] == InputEnd);
static_assert(classTable[13 + 1] == Other && classTable['$' + 1] == Other);
}  // namespace detail

// The class of one byte (0 to 255) or of EndOfInput: one table look-up.
inline CharClass classify(int c) {
  return detail::classTable[static_cast<std::size_t>(c + 1)];
}

// Next state or completion code for (class, state); classes 0 to 10, states 0
// to 7, only classes 1 to 10 and states 1 to 6 are ever looked up.
using TransitionTable = std::array<std::array<std::int16_t, 8>, 11>;
extern const TransitionTable transitionTable;

}  // namespace kelda
