#pragma once
// The whole scan of a source by its dialect's lexer.
#include "options/dialects.h"
#include "scanner/fpc_lexer.h"
#include "scanner/scan_control.h"
#include "scanner/scanner.h"
#include "scanner/source_reader.h"
#include "scanner/token_handler.h"

namespace kelda {

// The transition table or the FPC lexer, as the dialect's row says; each is
// instantiated for the consumer, so that what it does not hear costs nothing.
template <typename Consumer>
ScanOutcome scanSource(SourceReader& reader, Consumer& consumer, Dialect dialect) {
  if (dialectRow(dialect).lexer == Lexer::Modern) return scanFpcTokens(reader, consumer);
  return scanTokens(reader, consumer);
}

// The scan a run asks for: under FPC from its starting mode and symbols.
template <typename Consumer>
ScanOutcome scanSource(SourceReader& reader, Consumer& consumer, const RunOptions& options) {
  if (dialectRow(options.dialect).lexer == Lexer::Modern) {
    return scanFpcTokens(reader, consumer, compilerModes[options.compilerMode], options.defines,
                         options.undefines);
  }
  return scanTokens(reader, consumer);
}

// What one run's scan is made of: the reader (which hands the source to its
// listener), the handler that records the names, and the face's control.
struct ScanParts {
  SourceReader& reader;
  TokenHandler& tokens;
  ScanControl& control;
  const RunOptions& options;
};

// The scan of a run, with the tap hearing every token record after the
// handler (NoTokenTap: nobody, at no cost).
template <typename Tap>
ScanOutcome scanHearing(const ScanParts& parts, Tap& tap) {
  ScanConsumer consumer(parts.tokens, parts.control, parts.reader, tap);
  return scanSource(parts.reader, consumer, parts.options);
}

}  // namespace kelda
