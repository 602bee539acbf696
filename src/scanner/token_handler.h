#pragma once
// What the scan does with each completed token: identifiers are recorded, and
// PROCEDURE and FUNCTION (in FPC also CONSTRUCTOR and DESTRUCTOR) mark the
// next new symbol.
#include <string_view>

#include "options/run_options.h"
#include "scanner/token.h"
#include "symbols/symbol_table.h"

namespace kelda {

class TokenHandler {
 public:
  // The dialect decides which words set the routine mark and whether a
  // comment clears it.
  explicit TokenHandler(SymbolTable& table, Dialect dialect = Dialect::MS);

  // A completed token (Whole or Closes; an end of line is not one): an
  // identifier is recorded at its scan position and gets its slot.
  void takeToken(Token& token);
  // The end of the input: it clears the mark like any token.
  void endOfInput() { routineKeywordSeen_ = 0; }
  void handleIdentifier(std::string_view tokenText, LineNumber lineNumber);

  // The slot of the identifier handled last; 0 when it could not be stored.
  int recordedSlot() const { return recordedSlot_; }
  // Identifier occurrences that found the table full.
  long unrecordedOccurrences() const { return unrecorded_; }

 private:
  // Records the key just built, whose hash (hashKey) the caller made.
  void recordKey(std::size_t hash, std::string_view tokenText, LineNumber lineNumber);

  SymbolTable& table_;
  bool modern_;  // the modern lexer's rules for the mark
  int routineKeywordSeen_ = 0;
  long unrecorded_ = 0;
  int recordedSlot_ = 0;
  SymbolKey key_{};
};

}  // namespace kelda
