#pragma once
// The table-driven scan of the whole source.
#include <string>
#include <string_view>

#include "options/run_options.h"
#include "scanner/scan_control.h"
#include "scanner/source_reader.h"
#include "scanner/token.h"
#include "scanner/token_handler.h"
#include "scanner/transition_table.h"

namespace kelda {

enum class ScanOutcome {
  Finished,  // the end of the input was reached
  Escaped,   // Escape was pressed
  Failed,    // the source could not be read or the listing written
};

// A lexer hands its tokens to a consumer with bool token(Token&) and bool
// end(), both false to stop the scan. A consumer may declare static
// constexpr bool flags asking for more; each flag it leaves out is false.
// hearsLineEnds: it is told the ends of lines too.
// hearsSymbols: it is told every operator and punctuation, the two-character
// ones (":=", "..", "<>", "<=", ">=", "+=", "-=", "*=", "/=", "**", "><", "@@")
// whole; otherwise the FPC lexer tells only a symbol right after a name,
// where it ends the routine mark's reach.
// hearsIncludedFiles: it is told the tokens of the include files too, each
// with its file and own line; otherwise only the source's own.
#define KELDA_CONSUMER_FLAG(flag)                 \
  template <typename Consumer>                    \
  constexpr bool flag() {                         \
    if constexpr (requires { Consumer::flag; }) { \
      return Consumer::flag;                      \
    } else {                                      \
      return false;                               \
    }                                             \
  }
KELDA_CONSUMER_FLAG(hearsLineEnds)
KELDA_CONSUMER_FLAG(hearsSymbols)
KELDA_CONSUMER_FLAG(hearsIncludedFiles)
#undef KELDA_CONSUMER_FLAG

// Who hears the tokens besides the handler: nobody, and then at no cost.
struct NoTokenTap {
  static constexpr bool wanted = false;
  void token(const Token&) {}
};
static_assert(!hearsLineEnds<NoTokenTap>() && !hearsSymbols<NoTokenTap>() &&
              !hearsIncludedFiles<NoTokenTap>());

// The consumer a run scans with: the handler records each completed token,
// the tap (a form that wants the tokens) hears every record after it, and
// the control is asked once per completed token and at the end whether to
// stop.
template <typename Tap = NoTokenTap>
class ScanConsumer {
 public:
  static constexpr bool hearsLineEnds = Tap::wanted;
  static constexpr bool hearsSymbols = kelda::hearsSymbols<Tap>();

  ScanConsumer(TokenHandler& handler, ScanControl& control, const SourceReader& reader, Tap& tap)
      : handler_(handler), control_(control), reader_(reader), tap_(tap) {}

  bool token(Token& token) {
    // The forms show the source's own lines: an include file's tokens are
    // recorded, and told only to a tap that asks for them.
    if (token.kind == TokenKind::EndOfLine || !token.completes() || !token.compiled) {
      if constexpr (Tap::wanted) {
        if (token.file == 0 || hearsIncludedFiles<Tap>()) tap_.token(token);
      }
      return true;
    }
    handler_.takeToken(token);
    if constexpr (Tap::wanted) {
      if (token.file == 0 || hearsIncludedFiles<Tap>()) tap_.token(token);
    }
    // Once per token: a long comment or string costs a single poll.
    return !(control_.keysWatched() && control_.shouldStop());
  }
  bool end() {
    handler_.endOfInput();
    if (control_.shouldStop()) return false;
    // The keys typed ahead are settled only after a source read whole.
    return reader_.failed() || !control_.settleStops();
  }

 private:
  TokenHandler& handler_;
  ScanControl& control_;
  const SourceReader& reader_;
  Tap& tap_;
};

// Two taps in one: each hears what it wants.
template <typename First, typename Second>
struct TapPair {
  static constexpr bool wanted = First::wanted || Second::wanted;
  static constexpr bool hearsSymbols =
      kelda::hearsSymbols<First>() || kelda::hearsSymbols<Second>();
  static constexpr bool hearsIncludedFiles =
      kelda::hearsIncludedFiles<First>() || kelda::hearsIncludedFiles<Second>();
  First& first;
  Second& second;
  void token(const Token& token) {
    if constexpr (First::wanted) {
      if (token.file == 0 || kelda::hearsIncludedFiles<First>()) first.token(token);
    }
    if constexpr (Second::wanted) {
      if (token.file == 0 || kelda::hearsIncludedFiles<Second>()) second.token(token);
    }
  }
};

// Whether a character of the class, met between tokens, leaves the scan
// between tokens.
constexpr bool staysBetweenTokens(CharClass charClass) {
  return transitionTable[charClass][Start] == Start;
}

// The table-driven scan of MS and TP over any consumer (see above).
template <typename Consumer>
ScanOutcome scanTokens(SourceReader& reader, Consumer& consumer) {
  std::string tokenText;  // reused: no allocation per token once it has grown
  int currentChar = ' ';
  int state = Start;
  // Each record is made where it is told, not assigned over one kept across
  // the loop: a copy of a whole record just written stalls on its stores.
  const auto tell = [&consumer](TokenKind kind, TokenPart part, std::string_view text,
                                LineNumber line, std::size_t column, std::size_t span) {
    Token told{kind, part, text, line, column, span, 0};
    return consumer.token(told);
  };
  // The 1-based column of a 0-based one, LineEnd kept.
  const auto columnOf = [](std::size_t column) { return column == LineEnd ? LineEnd : column + 1; };
  for (;;) {
    state = Start;
    tokenText.clear();
    std::size_t begin = 0;      // the 0-based column of the token's first byte
    std::size_t end = LineEnd;  // of a comment or string: past its last byte
    while (state >= Start) {
      const CharClass charClass = classify(currentChar);
      const int from = state;
      state = transitionTable[charClass][static_cast<std::size_t>(state)];
      if (state == InComment || state == InString) {
        if (charClass == InputEnd) {
          // A brace comment still open at the end of the input: the table
          // would keep it open for ever. The comment ends with the input, and
          // so does the scan.
          if (!tell(TokenKind::Comment, TokenPart::Closes, "{", reader.lineNumber(), LineEnd, 0)) {
            return ScanOutcome::Escaped;
          }
          state = ScanEnd;
          break;
        }
        // Nothing inside a comment or a string can matter but its end: the
        // text keeps only the opening character, so a long one costs no
        // memory, and the body is passed over at memchr's pace.
        if (from == Start) {
          tokenText.push_back(static_cast<char>(currentChar));
          if (!tell(state == InComment ? TokenKind::Comment : TokenKind::String, TokenPart::Opens,
                    {}, reader.lineNumber(), reader.currentColumn() + 1, 0)) {
            return ScanOutcome::Escaped;
          }
        }
        currentChar = reader.skipTo(state == InComment ? '}' : '\'');
        continue;
      }
      if ((state == InIdentifier || state == InNumber) && from == Start) {
        // An identifier or a number lies within its line and ends at the first
        // character the table does not continue it with: take it whole.
        const std::string_view rest = reader.restOfLine();
        const CharClass last = state == InIdentifier ? Digit : Period;
        const TokenKind kind = state == InIdentifier ? TokenKind::Identifier : TokenKind::Number;
        std::size_t length = 1;
        while (length < rest.size() && classify(static_cast<unsigned char>(rest[length])) <= last) {
          ++length;
        }
        if (length == rest.size() && reader.lineGoesOn()) {
          // The piece ends inside the token: the rest is read as the table
          // reads it, one character at a time.
          tokenText.assign(rest.substr(0, KeyWidth));
          if (!tell(kind, TokenPart::Opens, {}, reader.lineNumber(), reader.currentColumn() + 1,
                    0)) {
            return ScanOutcome::Escaped;
          }
          reader.skip(length - 1);
          currentChar = reader.nextChar();
          continue;
        }
        const LineNumber line = reader.lineNumber();
        const std::size_t column = reader.currentColumn() + 1;
        reader.skip(length - 1);
        currentChar = reader.nextChar();
        if (!tell(kind, TokenPart::Whole, rest.substr(0, length), line, column, length)) {
          return ScanOutcome::Escaped;
        }
        state = Start;
        continue;
      }
      if (state == Start && from == Start && charClass != InputEnd) {
        if constexpr (hearsLineEnds<Consumer>()) {
          if (currentChar == LineSeparator && reader.currentColumn() == LineEnd) {
            tell(TokenKind::EndOfLine, TokenPart::Whole, {}, reader.lineNumber(),
                 reader.column() + 1, 0);
          }
        }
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
      if (from == Start) begin = reader.currentColumn();
      // No more than a key's width is kept: nothing reads further, and an
      // identifier megabytes long must not cost megabytes.
      if (state >= InNumber && tokenText.size() < KeyWidth) {
        tokenText.push_back(static_cast<char>(currentChar));
      }
      if (state == StringDone) {
        // The closing apostrophe belongs to the string; the end of the input
        // ends it too.
        end = charClass == InputEnd ? LineEnd : reader.currentColumn() + 1;
      } else if (state == CommentDone) {
        end = reader.currentColumn() + 1;
      }
      if (state >= Start || state == StringDone) currentChar = reader.nextChar();
    }
    bool going = true;
    switch (state) {
      case ScanEnd:
        if (!consumer.end()) return ScanOutcome::Escaped;
        return reader.failed() ? ScanOutcome::Failed : ScanOutcome::Finished;
      case IdentifierDone:
      case NumberDone:
        // One that ran on from an earlier piece of its line ends before the
        // character that completed it.
        going = tell(state == IdentifierDone ? TokenKind::Identifier : TokenKind::Number,
                     TokenPart::Closes, tokenText, reader.lineNumber(),
                     columnOf(reader.currentColumn()), 0);
        break;
      case StringDone:
      case CommentDone:
        going = tell(state == StringDone ? TokenKind::String : TokenKind::Comment,
                     TokenPart::Closes, tokenText, reader.lineNumber(), columnOf(end), 0);
        break;
      default:  // ":" and ":="
        going = tell(TokenKind::Symbol, TokenPart::Whole, state == AssignDone ? ":=" : ":",
                     reader.lineNumber(), begin + 1, state == AssignDone ? 2u : 1u);
        break;
    }
    if (!going) return ScanOutcome::Escaped;
  }
}

}  // namespace kelda
