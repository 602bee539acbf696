#pragma once
// What the scan does with each completed token: identifiers are recorded,
// PROCEDURE and FUNCTION (in FPC also CONSTRUCTOR and DESTRUCTOR) mark the
// next new symbol, and the keyboard is polled for Escape.
#include <string_view>

#include "console/console.h"
#include "options/run_options.h"
#include "scanner/source_reader.h"
#include "symbols/symbol_table.h"

namespace kelda {

class TokenHandler {
 public:
  // The dialect decides which words set the routine mark and whether a
  // comment clears it.
  TokenHandler(SymbolTable& table, const SourceReader& reader, Console& console,
               Dialect dialect = Dialect::MS);

  // Returns false when Escape was pressed: the run is to stop.
  bool finishToken(int code, std::string_view tokenText);
  void handleIdentifier(std::string_view tokenText);

  // The slot of the identifier handled last; 0 when it could not be stored.
  int recordedSlot() const { return recordedSlot_; }
  // Identifier occurrences that found the table full.
  long unrecordedOccurrences() const { return unrecorded_; }

 private:
  SymbolTable& table_;
  const SourceReader& reader_;
  Console& console_;
  bool modern_;  // the FPC dialect's rules for the mark
  int routineKeywordSeen_ = 0;
  long unrecorded_ = 0;
  int recordedSlot_ = 0;
  SymbolKey key_{};
};

// The screen of a run stopped with Escape.
void showEscapeStop(Console& console, std::string_view banner, const ConsoleColors& colors);

}  // namespace kelda
