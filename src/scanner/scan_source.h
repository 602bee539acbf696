#pragma once
// The whole scan of a source by its dialect's lexer.
#include "options/run_options.h"
#include "scanner/fpc_lexer.h"
#include "scanner/scanner.h"

namespace kelda {

// The transition table for MS and TP, the FPC lexer for FPC; each is
// instantiated for the consumer, so that what it does not hear costs nothing.
template <typename Consumer>
ScanOutcome scanSource(SourceReader& reader, Consumer& consumer, Dialect dialect) {
  if (dialect == Dialect::FPC) return scanFpcTokens(reader, consumer);
  return scanTokens(reader, consumer);
}

}  // namespace kelda
