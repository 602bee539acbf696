#pragma once
// The dialects, one row each: their option word and Unix name, how they are
// shown, their word lists and tables, and how their sources are scanned.
// Everything that differs between dialects is read from here, so a new
// dialect is one row (and its word lists).
#include <array>
#include <cstddef>
#include <string_view>

#include "options/run_options.h"

namespace kelda {

// How many lines of a word-list file are read, and how many characters of each.
struct WordListShape {
  int capacity;
  int width;
};

// MS and TP: 100 reserved words of 16 characters, 300 builtins of 8. FPC: a
// name's full 32 characters, so that every name can match, with room for its
// larger lists.
constexpr WordListShape ClassicReservedShape{100, 16};
constexpr WordListShape ClassicBuiltinShape{300, 8};
constexpr WordListShape ModernReservedShape{400, 32};
constexpr WordListShape ModernBuiltinShape{1500, 32};

// The tables of the original program: 3000 distinct names and 20000 pairs of
// a name and a line.
constexpr int DesignedMaxSymbols = 3000;
constexpr int DesignedMaxReferences = 20000;

// The characters of a name that tell it from another: the original program's
// 32, and Free Pascal's 255.
constexpr int DesignedNameLength = 32;
constexpr int CompilerNameLength = 255;

// How a source is cut into tokens, and the token handler's rules with it.
enum class Lexer {
  Classic,  // as the original program: the table-driven scan
  Modern,   // as Free Pascal and Delphi read it: also constructors and
            // destructors are routines, and a comment after the keyword
            // keeps the routine's name coming
};

struct DialectRow {
  Dialect dialect;
  std::string_view optionWord;   // the PC option word: "/MS"
  std::string_view unixName;     // the value of --dialect: "ms"
  std::string_view displayName;  // in the page and the document: "MS"
  std::string_view reservedFile;
  std::string_view builtinFile;
  WordListShape reservedShape;
  WordListShape builtinShape;
  int maxSymbols;     // distinct names the table holds
  int maxReferences;  // pairs of a name and a line the table holds
  int nameLength;     // the characters of a name that count
  Lexer lexer;
};

// In the order of the Dialect values; a later option word wins over an
// earlier one.
constexpr std::array<DialectRow, 3> DialectTable = {{
    {Dialect::MS, "/MS", "ms", "MS", "MSRESERV.DAT", "MSBUILT.DAT", ClassicReservedShape,
     ClassicBuiltinShape, DesignedMaxSymbols, DesignedMaxReferences, DesignedNameLength,
     Lexer::Classic},
    {Dialect::TP, "/TP", "tp", "TP", "TPRESERV.DAT", "TPBUILT.DAT", ClassicReservedShape,
     ClassicBuiltinShape, DesignedMaxSymbols, DesignedMaxReferences, DesignedNameLength,
     Lexer::Classic},
    // Today's units need far more room than the designed 3000 and 20000.
    {Dialect::FPC, "/FPC", "fpc", "FPC", "FPCRESERV.DAT", "FPCBUILT.DAT", ModernReservedShape,
     ModernBuiltinShape, 65535, 2000000, CompilerNameLength, Lexer::Modern},
}};

constexpr bool rowsFollowTheDialects() {
  for (std::size_t i = 0; i < DialectTable.size(); ++i) {
    if (static_cast<std::size_t>(DialectTable[i].dialect) != i) return false;
    if (!DialectTable[i].optionWord.starts_with('/')) return false;
  }
  return true;
}
static_assert(rowsFollowTheDialects(), "one row per dialect, in the order of its value");

constexpr const DialectRow& dialectRow(Dialect dialect) {
  return DialectTable[static_cast<std::size_t>(dialect)];
}

static_assert(RunOptions{}.dialect == Dialect::MS);

}  // namespace kelda
