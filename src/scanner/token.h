#pragma once
// The token record both lexers make, and the one stream every consumer of the
// scan (the symbol recording, the forms, a parser) reads.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "symbols/line_number.h"
#include "symbols/source_map.h"

namespace kelda {

// The tokens a lexer tells apart. A reserved word is an identifier, classified
// like every other. A directive is a comment that begins with "$" (told so by
// the FPC lexer; to MS and TP every brace comment is a comment). A symbol is
// an operator or punctuation: the ":" and ":=" of MS and TP, and in FPC a
// character right after a name, where it ends the routine mark's reach. An end
// of line is told for a line that ends between tokens.
enum class TokenKind : std::uint8_t {
  Identifier,
  Number,
  String,
  Comment,
  Directive,
  Symbol,
  EndOfLine,
};

// A column that stands for the end of the line.
inline constexpr std::size_t LineEnd = std::numeric_limits<std::size_t>::max();

// How much of a token one record tells. The consumers act on a token while
// the piece of the line it lies in is still readable, so a token the lexer
// cannot take at once from its piece is told twice: Opens when its first byte
// is read, Closes when its end is. Comments, directives, strings and the FPC
// lexer's numbers are always told so (they may run across pieces or lines);
// names, symbols and the MS and TP numbers are told Whole unless they run on
// past the piece of a very long line.
enum class TokenPart : std::uint8_t { Whole, Opens, Closes };

struct Token {
  TokenKind kind = TokenKind::Symbol;
  TokenPart part = TokenPart::Whole;
  // Valid during the call only. An identifier's or number's text as written
  // (from a token told in parts, its first bytes, at most a key's width); of
  // a comment, directive or string only its opening characters ("{", "(*",
  // "//", "'"): the body is passed over unread. Empty in an Opens.
  std::string_view text;
  // Whole and Opens: the line of the token's first byte and its 1-based byte
  // column. Closes: the line the token ends on, and the 1-based column of the
  // byte after its last (LineEnd: it ends with its line or with the input).
  // End of line: the line, and the column after its last byte.
  LineNumber line = 0;
  std::size_t column = 0;
  // Whole: the token's length in bytes. Opens and Closes: 0.
  std::size_t span = 0;
  // An identifier's symbol slot once it is recorded (0: not recorded).
  int slot = 0;
  // False for code a conditional directive leaves out: told, never recorded.
  bool compiled = true;
  // The file the line belongs to (0: the source), and the scan's position of
  // the line across the files read (0: the same as the line).
  FileNumber file = 0;
  LineNumber position = 0;
  // An identifier, number or string of an ASM block (FPC): a word there is
  // recorded only as a name the Pascal code has filed already.
  bool assembler = false;

  // The position to record the token at: it never goes back in a scan.
  LineNumber scanPosition() const { return position != 0 ? position : line; }

  // Whether the record completes a token (Whole or Closes).
  bool completes() const { return part != TokenPart::Opens; }
  // 0-based end column on the line: past the last byte, or LineEnd.
  std::size_t endColumn() const {
    if (part == TokenPart::Closes) return column == LineEnd ? LineEnd : column - 1;
    return column - 1 + span;
  }
};

}  // namespace kelda
