#pragma once
// What the lexers find in a source and tell the rest of the program.
#include <cstddef>
#include <cstdint>
#include <limits>

namespace kelda {

// The tokens a lexer tells apart. A reserved word is an identifier, classified
// like every other.
enum class TokenKind : std::uint8_t { Identifier, Number, String, Comment };

// A column that stands for the end of the line.
inline constexpr std::size_t LineEnd = std::numeric_limits<std::size_t>::max();

}  // namespace kelda
