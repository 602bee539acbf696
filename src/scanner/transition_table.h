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

// The class of one byte (0 to 255) or of EndOfInput.
CharClass classify(int c);

// Next state or completion code for (class, state); classes 0 to 10, states 0
// to 7, only classes 1 to 10 and states 1 to 6 are ever looked up.
using TransitionTable = std::array<std::array<std::int16_t, 8>, 11>;
extern const TransitionTable transitionTable;

}  // namespace kelda
