#pragma once
// The table-driven scan of the whole source.
#include <string>
#include <string_view>

#include "options/run_options.h"
#include "report/html_page.h"
#include "scanner/source_reader.h"
#include "scanner/token_handler.h"
#include "scanner/transition_table.h"

namespace kelda {

enum class ScanOutcome {
  Finished,  // the end of the input was reached
  Escaped,   // Escape was pressed
  Failed,    // the source could not be read or the listing written
};

// The whole scan, by the dialect's lexer: the transition table for MS and TP,
// the FPC lexer (scanner/fpc_lexer.h) for FPC.
ScanOutcome scanSource(SourceReader& reader, TokenHandler& tokens, Dialect dialect = Dialect::MS);
// The same scan telling the page where each token lies on its line.
ScanOutcome scanSource(SourceReader& reader, TokenHandler& tokens, HtmlPage& page,
                       Dialect dialect = Dialect::MS);

// Where the tokens lie is not asked for: every call costs nothing.
struct NoTokenSpans {
  void tokenBegins(TokenKind, LineNumber, std::size_t) {}
  void tokenEnds(std::size_t, int) {}
  void wholeToken(TokenKind, LineNumber, std::size_t, std::size_t, int) {}
};

// Whether a character of the class, met between tokens, leaves the scan
// between tokens.
constexpr bool staysBetweenTokens(CharClass charClass) {
  return transitionTable[charClass][Start] == Start;
}

// The symbol slot of the identifier the handler took last, where it tells.
template <typename Handler>
int recordedSlot(const Handler& handler) {
  if constexpr (requires { handler.recordedSlot(); }) {
    return handler.recordedSlot();
  } else {
    return 0;
  }
}

// The scan loop itself, over any handler with bool finishToken(int code,
// std::string_view text) that returns false to stop; scanSource runs it with
// the TokenHandler. Spans hears where each identifier, number, string and
// comment begins and ends on its line (columns from 0; LineEnd for the end of
// the line), an identifier after the handler has recorded it, with its slot.
template <typename Handler, typename Spans = NoTokenSpans>
ScanOutcome scanTokens(SourceReader& reader, Handler& handler, Spans&& spans = NoTokenSpans{}) {
  std::string tokenText;  // reused: no allocation per token once it has grown
  int currentChar = ' ';
  int state = Start;
  while (state != ScanEnd) {
    state = Start;
    tokenText.clear();
    while (state >= Start) {
      const CharClass charClass = classify(currentChar);
      const int from = state;
      state = transitionTable[charClass][static_cast<std::size_t>(state)];
      if (state == InComment || state == InString) {
        if (charClass == InputEnd) {
          // A brace comment still open at the end of the input: the table
          // would keep it open for ever. The comment is dropped and the scan
          // ends.
          state = ScanEnd;
          tokenText.clear();
          spans.tokenEnds(LineEnd, 0);
          break;
        }
        // Nothing inside a comment or a string can matter but its end: the
        // text keeps only the opening character, so a long one costs no
        // memory, and the body is passed over at memchr's pace.
        if (from == Start) {
          tokenText.push_back(static_cast<char>(currentChar));
          spans.tokenBegins(state == InComment ? TokenKind::Comment : TokenKind::String,
                            reader.lineNumber(), reader.currentColumn());
        }
        currentChar = reader.skipTo(state == InComment ? '}' : '\'');
        continue;
      }
      if ((state == InIdentifier || state == InNumber) && from == Start) {
        // An identifier or a number lies within its line and ends at the first
        // character the table does not continue it with: take it whole.
        const std::string_view rest = reader.restOfLine();
        const CharClass last = state == InIdentifier ? Digit : Period;
        std::size_t length = 1;
        while (length < rest.size() && classify(static_cast<unsigned char>(rest[length])) <= last) {
          ++length;
        }
        if (length == rest.size() && reader.lineGoesOn()) {
          // The piece ends inside the token: the rest is read as the table
          // reads it, one character at a time.
          tokenText.assign(rest.substr(0, KeyWidth));
          spans.tokenBegins(state == InIdentifier ? TokenKind::Identifier : TokenKind::Number,
                            reader.lineNumber(), reader.currentColumn());
          reader.skip(length - 1);
          currentChar = reader.nextChar();
          continue;
        }
        const std::size_t begin = reader.currentColumn();
        reader.skip(length - 1);
        currentChar = reader.nextChar();
        if (!handler.finishToken(state == InIdentifier ? IdentifierDone : NumberDone,
                                 rest.substr(0, length))) {
          return ScanOutcome::Escaped;
        }
        spans.wholeToken(state == InIdentifier ? TokenKind::Identifier : TokenKind::Number,
                         reader.lineNumber(), begin, begin + length, recordedSlot(handler));
        state = Start;
        continue;
      }
      if (state == Start && from == Start && charClass != InputEnd) {
        // Blanks and the characters that start no token leave the scan where
        // it was and have no part in any token: a run of them on the line is
        // passed over at once.
        const std::string_view pending = reader.pending();
        std::size_t length = 0;
        while (length < pending.size() &&
               staysBetweenTokens(classify(static_cast<unsigned char>(pending[length])))) {
          ++length;
        }
        reader.skip(length);
        currentChar = reader.nextChar();
        continue;
      }
      // No more than a key's width is kept: nothing reads further, and an
      // identifier megabytes long must not cost megabytes.
      if (state >= InNumber && tokenText.size() < KeyWidth) {
        tokenText.push_back(static_cast<char>(currentChar));
      }
      if (state == StringDone) {
        // The closing apostrophe belongs to the string; the end of the input
        // ends it too.
        spans.tokenEnds(charClass == InputEnd ? LineEnd : reader.currentColumn() + 1, 0);
      } else if (state == CommentDone) {
        spans.tokenEnds(reader.currentColumn() + 1, 0);
      }
      if (state >= Start || state == StringDone) currentChar = reader.nextChar();
    }
    if (!handler.finishToken(state, tokenText)) return ScanOutcome::Escaped;
    // An identifier or number that ran on from an earlier piece of its line
    // ends before the character that completed it.
    if (state == IdentifierDone || state == NumberDone) {
      spans.tokenEnds(reader.currentColumn(), state == IdentifierDone ? recordedSlot(handler) : 0);
    }
  }
  return reader.failed() ? ScanOutcome::Failed : ScanOutcome::Finished;
}

}  // namespace kelda
