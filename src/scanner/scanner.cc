#include "scanner/scanner.h"

namespace kelda {

ScanOutcome scanSource(SourceReader& reader, TokenHandler& tokens) {
  return scanTokens(reader, tokens);
}

ScanOutcome scanSource(SourceReader& reader, TokenHandler& tokens, HtmlPage& page) {
  return scanTokens(reader, tokens, page);
}

}  // namespace kelda
