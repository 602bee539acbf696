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
  OperatorDone = -6,  // the FPC lexer's operator or punctuation character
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
// Rows are classes 0 to 10, columns states 0 to 7. Row 0 and columns 0 and 7
// are never looked up and stay 0.
inline constexpr TransitionTable transitionTable = {{
    //  -  Start Number Ident String Comment Colon  -
    {{0, 0, 0, 0, 0, 0, 0, 0}},      // 0 (unused)
    {{0, 3, 2, 3, 4, 5, 0, 0}},      // 1 Letter
    {{0, 2, 2, 3, 4, 5, 0, 0}},      // 2 Digit
    {{0, 1, 2, -1, 4, 5, 0, 0}},     // 3 Period
    {{0, 4, -2, -1, -3, 5, 0, 0}},   // 4 Apostrophe
    {{0, 5, -2, -1, 4, 5, 0, 0}},    // 5 OpenBrace
    {{0, 1, -2, -1, 4, 5, 0, 0}},    // 6 Other
    {{0, -9, -2, -1, -3, 5, 0, 0}},  // 7 InputEnd
    {{0, 1, -2, -1, 4, -4, 0, 0}},   // 8 CloseBrace
    {{0, 6, -2, -1, 4, 5, 0, 0}},    // 9 Colon
    {{0, 1, -2, -1, 4, 5, -5, 0}},   // 10 Equals
}};
static_assert(transitionTable.size() == 11 && transitionTable[0].size() == 8);
static_assert(transitionTable[Letter][Start] == InIdentifier);
static_assert(transitionTable[Equals][AfterColon] == AssignDone);
static_assert(transitionTable[InputEnd][Start] == ScanEnd);
static_assert(transitionTable[CloseBrace][InComment] == CommentDone);

}  // namespace kelda
