#pragma once
// The table-driven scan of the whole source.
#include <string>
#include <string_view>

#include "scanner/source_reader.h"
#include "scanner/token_handler.h"
#include "scanner/transition_table.h"

namespace kelda {

enum class ScanOutcome {
  Finished,  // the end of the input was reached
  Escaped,   // Escape was pressed
  Failed,    // the source could not be read or the listing written
};

ScanOutcome scanSource(SourceReader& reader, TokenHandler& tokens);

// The scan loop itself, over any handler with bool finishToken(int code,
// std::string_view text) that returns false to stop; scanSource runs it with
// the TokenHandler.
template <typename Handler>
ScanOutcome scanTokens(SourceReader& reader, Handler& handler) {
  std::string tokenText;  // reused: no allocation per token once it has grown
  int currentChar = ' ';
  int state = Start;
  while (state != ScanEnd) {
    state = Start;
    tokenText.clear();
    while (state >= Start) {
      const CharClass charClass = classify(currentChar);
      state = transitionTable[charClass][static_cast<std::size_t>(state)];
      if (state == InComment && charClass == InputEnd) {
        // A brace comment still open at the end of the input: the table would
        // keep it open for ever. The comment is dropped and the scan ends.
        state = ScanEnd;
        tokenText.clear();
        break;
      }
      if (state >= InNumber) tokenText.push_back(static_cast<char>(currentChar));
      if (state >= Start || state == StringDone) currentChar = reader.nextChar();
    }
    if (!handler.finishToken(state, tokenText)) return ScanOutcome::Escaped;
  }
  return reader.failed() ? ScanOutcome::Failed : ScanOutcome::Finished;
}

}  // namespace kelda
