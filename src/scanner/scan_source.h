#pragma once
// The whole scan of a source by its dialect's lexer.
#include "options/dialects.h"
#include "scanner/fpc_lexer.h"
#include "scanner/scanner.h"

namespace kelda {

// The transition table or the FPC lexer, as the dialect's row says; each is
// instantiated for the consumer, so that what it does not hear costs nothing.
template <typename Consumer>
ScanOutcome scanSource(SourceReader& reader, Consumer& consumer, Dialect dialect) {
  if (dialectRow(dialect).lexer == Lexer::Modern) return scanFpcTokens(reader, consumer);
  return scanTokens(reader, consumer);
}

}  // namespace kelda
