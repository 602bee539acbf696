/*
 * Picks the lexer by dialect, the FPC one for Dialect::FPC and the transition table for the rest,
 * and hands its outcome back unchanged.
 */
#include "scanner/scanner.h"

#include "scanner/fpc_lexer.h"

namespace kelda {

ScanOutcome scanSource(SourceReader& reader, TokenHandler& tokens, Dialect dialect) {
  if (dialect == Dialect::FPC) return scanFpcTokens(reader, tokens);
  return scanTokens(reader, tokens);
}

ScanOutcome scanSource(SourceReader& reader, TokenHandler& tokens, HtmlPage& page,
                       Dialect dialect) {
  if (dialect == Dialect::FPC) return scanFpcTokens(reader, tokens, page);
  return scanTokens(reader, tokens, page);
}

}  // namespace kelda
