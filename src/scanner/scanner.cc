#include "scanner/scanner.h"

namespace kelda {

ScanOutcome scanSource(SourceReader& reader, TokenHandler& tokens) {
  return scanTokens(reader, tokens);
}

}  // namespace kelda
