#pragma once
// The FPC dialect's lexer: Free Pascal and Delphi sources read as their
// compilers read them. It hands its tokens to the same consumers as the
// table-driven scan.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "scanner/caret_reading.h"
#include "scanner/directive_state.h"
#include "scanner/scanner.h"
#include "scanner/source_reader.h"
#include "scanner/transition_table.h"
#include "scanner/utf8_letters.h"
#include "symbols/symbol_table.h"
#include "system/ascii_text.h"

namespace kelda {

namespace fpc {

enum CharKind : std::uint8_t {
  Blank,      // blank, tab, form feed, the line separator
  NameStart,  // a letter or "_"
  Digit,
  Quote,
  Brace,    // "{"
  Paren,    // "(", perhaps opening a comment
  Slash,    // "/", perhaps opening a comment
  Amp,      // "&": an escaped name or an octal number
  Dollar,   // "$": a hexadecimal number
  Percent,  // "%": a binary number
  Hash,     // "#": a character code
  Caret,    // "^": a pointer, or a control character (^M)
  End,
  Operator,  // everything else, "@" included
};

// Character sets as bits, for the runs of a token.
enum CharBits : std::uint8_t {
  NameBit = 1,
  DecimalBit = 2,
  HexBit = 4,
  OctalBit = 8,
  BinaryBit = 16,
};

constexpr bool isLetter(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
constexpr bool isDecimal(int c) {
  return c >= '0' && c <= '9';
}

constexpr CharKind kindOf(int c) {
  if (c == EndOfInput) return End;
  if (c == ' ' || (c >= 9 && c <= 13)) return Blank;
  if (isLetter(c)) return NameStart;
  if (isDecimal(c)) return Digit;
  switch (c) {
    case '\'':
      return Quote;
    case '{':
      return Brace;
    case '(':
      return Paren;
    case '/':
      return Slash;
    case '&':
      return Amp;
    case '$':
      return Dollar;
    case '%':
      return Percent;
    case '#':
      return Hash;
    case '^':
      return Caret;
    default:
      return Operator;
  }
}

constexpr std::uint8_t bitsOf(int c) {
  std::uint8_t bits = 0;
  if (isLetter(c) || isDecimal(c)) bits |= NameBit;
  if (isDecimal(c)) bits |= DecimalBit;
  if (isDecimal(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) bits |= HexBit;
  if (c >= '0' && c <= '7') bits |= OctalBit;
  if (c == '0' || c == '1') bits |= BinaryBit;
  return bits;
}

// Both indexed by the character plus one, so that EndOfInput has its entry.
constexpr std::array<CharKind, 257> makeKinds() {
  std::array<CharKind, 257> table{};
  for (int c = EndOfInput; c < 256; ++c) table[static_cast<std::size_t>(c + 1)] = kindOf(c);
  return table;
}
constexpr std::array<std::uint8_t, 257> makeBits() {
  std::array<std::uint8_t, 257> table{};
  for (int c = EndOfInput; c < 256; ++c) table[static_cast<std::size_t>(c + 1)] = bitsOf(c);
  return table;
}
inline constexpr std::array<CharKind, 257> kinds = makeKinds();
inline constexpr std::array<std::uint8_t, 257> bits = makeBits();
static_assert(kinds['@' + 1] == Operator && kinds['_' + 1] == NameStart);
static_assert(kinds[13 + 1] == Blank && kinds[0] == End && kinds[0xE4 + 1] == Operator);

inline bool has(int c, std::uint8_t set) {
  return (bits[static_cast<std::size_t>(c + 1)] & set) != 0;
}

template <typename Consumer>
class Lexer {
 public:
  Lexer(SourceReader& reader, Consumer& consumer, const CompilerMode& mode,
        std::span<const std::string> defines = {}, std::span<const std::string> undefines = {})
      : reader_(reader), consumer_(consumer), state_("", mode, defines, undefines) {}

  // The directives' account of the source: its warnings, once the scan ended.
  const DirectiveState& directives() const { return state_; }

  ScanOutcome run() {
    int c = reader_.nextChar();
    for (;;) {
      bool going = true;
      switch (kinds[static_cast<std::size_t>(c + 1)]) {
        case Blank:
          if constexpr (hearsLineEnds<Consumer>()) {
            if (c == LineSeparator && reader_.currentColumn() == LineEnd) {
              Token token{TokenKind::EndOfLine,
                          TokenPart::Whole,
                          {},
                          reader_.lineNumber(),
                          reader_.column() + 1,
                          0,
                          0,
                          state_.active(),
                          reader_.fileNumber(),
                          reader_.position()};
              consumer_.token(token);
            }
          }
          c = skipBlanks();
          continue;
        case NameStart:
          going = name(c, delphiText());
          break;
        case Digit:
          going = number(c);
          break;
        case Quote:
          going = delphiText() && opensTextBlock() ? textBlock(c) : string(c);
          break;
        case Brace:
          going = braceComment(c);
          break;
        case Paren:
          if (reader_.peekChar() == '*') {
            going = parenComment(c);
          } else {
            going = operatorChar(c);
          }
          break;
        case Slash:
          if (reader_.peekChar() == '/') {
            going = lineComment(c);
          } else {
            going = operatorChar(c);
          }
          break;
        case Amp: {
          const int next = reader_.peekChar();
          if (isLetter(next)) {
            // The "&" that lets a reserved word be a name is no part of it.
            // Such a name is never the keyword it spells: &procedure marks
            // nothing, so the mark it would set is cleared straight away.
            const std::size_t amp = reader_.currentColumn();
            c = reader_.nextChar();
            escapedName_ = true;
            going = name(c) && whole(TokenKind::Symbol, "&", amp);
          } else if (has(next, OctalBit)) {
            going = number(c);
          } else {
            going = operatorChar(c);
          }
          break;
        }
        case Dollar:
          going = has(reader_.peekChar(), HexBit) ? number(c) : operatorChar(c);
          break;
        case Percent:
          going = has(reader_.peekChar(), BinaryBit) ? number(c) : operatorChar(c);
          break;
        case Hash: {
          const int next = reader_.peekChar();
          going = isDecimal(next) || next == '$' ? number(c) : operatorChar(c);
          break;
        }
        case Caret:
          going = caret(c);
          break;
        case End:
          // A comment left open at the end also comes here: the scan ends.
          state_.finish();
          forwardWarnings();
          if (!consumer_.end()) return ScanOutcome::Escaped;
          return reader_.failed() ? ScanOutcome::Failed : ScanOutcome::Finished;
        case Operator:
          if (c == 0xEF && reader_.lineNumber() == 1 && reader_.currentColumn() == 0 &&
              reader_.restOfLine().starts_with("\xEF\xBB\xBF")) {
            // A file's UTF-8 byte order mark is no token, as fpc reads it:
            // counted as one it would end the place where {$MODE} may stand.
            reader_.skip(2);
            c = reader_.nextChar();
            continue;
          }
          if (c == '"' && asm_) {
            going = string(c, '"');
          } else if (c >= 0xC2 && delphiText() &&
                     utf8LetterLength(reader_.restOfLine(), true) != 0) {
            going = delphiName(c);
          } else {
            going = operatorChar(c);
          }
          break;
      }
      if (!going) return ScanOutcome::Escaped;
    }
  }

 private:
  // After a blank: the rest of the run of blanks on the line passed over at
  // once, and the character after it delivered. No blank tells anything but
  // the line's end, which a run on the line never holds.
  int skipBlanks() {
    const std::string_view pending = reader_.pending();
    std::size_t length = 0;
    while (length < pending.size() &&
           kinds[static_cast<std::size_t>(static_cast<unsigned char>(pending[length])) + 1] ==
               Blank) {
      ++length;
    }
    reader_.skip(length);
    return reader_.nextChar();
  }
  // A token begins at the character delivered last; it is told in parts.
  void opens(TokenKind kind) {
    openKind_ = kind;
    Token token{kind,
                TokenPart::Opens,
                {},
                reader_.lineNumber(),
                reader_.currentColumn() + 1,
                0,
                0,
                state_.active(),
                reader_.fileNumber(),
                reader_.position()};
    consumer_.token(token);
  }
  // The token opened last ends before the 0-based column (LineEnd: with its
  // line or the input).
  bool closes(std::string_view text, std::size_t end) {
    Token token{openKind_,
                TokenPart::Closes,
                text,
                reader_.lineNumber(),
                end == LineEnd ? LineEnd : end + 1,
                0,
                0,
                state_.active(),
                reader_.fileNumber(),
                reader_.position()};
    return completed(token);
  }
  // A token taken at once, from the 0-based column on the current line.
  bool whole(TokenKind kind, std::string_view text, std::size_t begin) {
    Token token{kind,
                TokenPart::Whole,
                text,
                reader_.lineNumber(),
                begin + 1,
                text.size(),
                0,
                state_.active(),
                reader_.fileNumber(),
                reader_.position()};
    return completed(token);
  }
  bool completed(Token& token) {
    if (state_.active()) {
      if (token.kind == TokenKind::Identifier) {
        if (state_.placingMode()) state_.token(capitalized(token.text));
        carets_.name(token.text, escapedName_);
        // From ASM to its END the words are the assembler's; both are Pascal's.
        bool inAsm = asm_;
        if (!escapedName_ && asm_ && spells(token.text, "END")) {
          asm_ = inAsm = false;
        } else if (!escapedName_ && !asm_ && spells(token.text, "ASM")) {
          asm_ = true;
        }
        token.assembler = inAsm;
      } else if (token.kind == TokenKind::Number || token.kind == TokenKind::String) {
        carets_.constant();
        token.assembler = asm_;
      }
    }
    escapedName_ = false;
    // A comment does not count: the routine mark reaches past it.
    if (token.kind != TokenKind::Comment && token.kind != TokenKind::Directive) {
      afterName_ = token.kind == TokenKind::Identifier;
    }
    return consumer_.token(token);
  }

  // An operator or punctuation character matters only right after a name,
  // where it ends the routine mark's reach; elsewhere it is passed over.
  bool operatorChar(int& c) {
    const char text = static_cast<char>(c);
    const std::size_t begin = reader_.currentColumn();
    c = reader_.nextChar();
    if (state_.active()) {
      if (state_.placingMode()) state_.token(std::string_view(&text, 1));
      carets_.symbol(text);
    }
    if constexpr (hearsSymbols<Consumer>()) {
      if (joins(text, c)) {
        const char pair[2] = {text, static_cast<char>(c)};
        if (state_.active()) {
          if (state_.placingMode()) state_.token(std::string_view(&pair[1], 1));
          carets_.symbol(pair[1]);
        }
        c = reader_.nextChar();
        return whole(TokenKind::Symbol, std::string_view(pair, 2), begin);
      }
      return whole(TokenKind::Symbol, std::string_view(&text, 1), begin);
    }
    if (!afterName_) return true;
    return whole(TokenKind::Symbol, std::string_view(&text, 1), begin);
  }

  // Whether the two characters make one operator.
  static bool joins(char first, int second) {
    switch (first) {
      case ':':
      case '+':
      case '-':
      case '/':
        return second == '=';
      case '.':
        return second == '.';
      case '<':
        return second == '=' || second == '>';
      case '>':
        return second == '=' || second == '<';
      case '*':
        return second == '*' || second == '=';
      case '@':
        return second == '@';
      default:
        return false;
    }
  }

  // "^" and the character after it are a constant where the compiler reads
  // one (c := ^M); a pointer sign (p^, type P = ^T) is an operator.
  bool caret(int& c) {
    const std::string_view rest = reader_.restOfLine();
    if (rest.size() < 2 || carets_.caretIsPointer()) return operatorChar(c);
    const std::size_t begin = reader_.currentColumn();
    reader_.skip(1);
    if (!whole(TokenKind::Number, rest.substr(0, 2), begin)) return false;
    c = reader_.nextChar();
    return true;
  }

  void keep(std::string_view piece) {
    constexpr auto Kept = static_cast<std::size_t>(CompilerNameLength);
    const std::size_t room = Kept - std::min(text_.size(), Kept);
    text_.append(piece.substr(0, room));
  }

  // From c, a character of the set just delivered, over the characters of
  // the set that follow it; answers the first character after them.
  int run(int c, std::uint8_t set) {
    for (;;) {
      const std::string_view rest = reader_.restOfLine();
      std::size_t length = 1;
      while (length < rest.size() && has(static_cast<unsigned char>(rest[length]), set)) {
        ++length;
      }
      keep(rest.substr(0, length));
      reader_.skip(length - 1);
      c = reader_.nextChar();
      // Only the end of a piece of a long line can stop the run early.
      if (length < rest.size() || !has(c, set)) return c;
    }
  }

  // A name of `length` bytes that begins the rest of the line: when it ends
  // within this piece, it is handed over straight from it and `going` says
  // whether the scan goes on; false, with nothing done, when it goes on in
  // the next piece of a very long line.
  bool nameInPiece(std::string_view rest, std::size_t length, int& c, bool& going) {
    if (length == rest.size() && reader_.lineGoesOn()) return false;
    const std::size_t begin = reader_.currentColumn();
    reader_.skip(length - 1);
    going = whole(TokenKind::Identifier, rest.substr(0, length), begin);
    if (going) c = reader_.nextChar();
    return true;
  }

  // A name from c, its first character (delivered); read as Delphi reads
  // names where `delphi` says so.
  bool name(int& c, bool delphi = false) {
    const std::string_view rest = reader_.restOfLine();
    std::size_t length = 1;
    while (length < rest.size() && has(static_cast<unsigned char>(rest[length]), NameBit)) {
      ++length;
    }
    // Delphi's names go on over UTF-8 letters; its ASCII names, nearly all,
    // end where Free Pascal's do.
    if (delphi && (length < rest.size() ? static_cast<unsigned char>(rest[length]) >= 0x80
                                        : reader_.lineGoesOn())) {
      return delphiName(c);
    }
    if (bool going = true; nameInPiece(rest, length, c, going)) return going;
    // It goes on in the next piece of a very long line.
    opens(TokenKind::Identifier);
    text_.clear();
    c = run(c, NameBit);
    return closes(text_, reader_.currentColumn());
  }

  // Whether the mode reads as Delphi does beyond Free Pascal; never in an
  // ASM block, whose words are the assembler's.
  bool delphiText() const { return state_.mode().delphiText && !asm_; }

  // The bytes of a Delphi name the text begins with: ASCII letters, digits
  // and "_", and whole UTF-8 letters; an ill-formed byte ends it.
  static std::size_t delphiNameLength(std::string_view text, bool begins) {
    std::size_t length = 0;
    while (length < text.size()) {
      const auto byte = static_cast<unsigned char>(text[length]);
      if (byte < 0x80) {
        if (!has(byte, NameBit) || (begins && length == 0 && isDecimal(byte))) break;
        ++length;
        continue;
      }
      const std::size_t letter = utf8LetterLength(text.substr(length), begins && length == 0);
      if (letter == 0) break;
      length += letter;
    }
    return length;
  }

  // A name as Delphi reads it, from c, its first character (delivered).
  bool delphiName(int& c) {
    const std::string_view rest = reader_.restOfLine();
    const std::size_t length = delphiNameLength(rest, true);
    if (bool going = true; nameInPiece(rest, length, c, going)) return going;
    // It goes on in the next piece of a very long line; a letter cut by the
    // piece's end ends it there.
    opens(TokenKind::Identifier);
    text_.clear();
    for (std::string_view piece = rest;;) {
      const std::size_t taken = delphiNameLength(piece, false);
      keep(piece.substr(0, taken));
      reader_.skip(taken - 1);
      const bool more = taken == piece.size() && reader_.lineGoesOn();
      c = reader_.nextChar();
      if (!more) break;
      piece = reader_.restOfLine();
      if (delphiNameLength(piece, false) == 0) break;
    }
    return closes(text_, reader_.currentColumn());
  }

  // A run of the set's digits from c (delivered); in Delphi's reading a "_"
  // between two of them goes on with the run.
  int digits(int c, std::uint8_t set) {
    c = run(c, set);
    while (c == '_' && delphiText() && has(reader_.peekChar(), set)) {
      keep("_");
      c = run(reader_.nextChar(), set);
    }
    return c;
  }

  bool number(int& c) {
    opens(TokenKind::Number);
    text_.clear();
    if (asm_) {
      // The assembler's numbers run on over letters and digits: 0x10, 0FFh,
      // $0x10, #0x1F; a sign ("$", "#", "&", "%") is taken with them.
      if (!has(c, NameBit)) {
        const char sign = static_cast<char>(c);
        keep(std::string_view(&sign, 1));
        c = reader_.nextChar();
      }
      if (has(c, NameBit)) c = run(c, NameBit);
    } else if (c == '$' || c == '&' || c == '%') {
      const std::uint8_t set = c == '$' ? HexBit : c == '&' ? OctalBit : BinaryBit;
      const char prefix = static_cast<char>(c);
      keep(std::string_view(&prefix, 1));
      c = digits(reader_.nextChar(), set);
    } else if (c == '#') {
      keep("#");
      c = reader_.nextChar();
      if (c == '$') {
        keep("$");
        c = reader_.nextChar();
        if (has(c, HexBit)) c = digits(c, HexBit);
      } else {
        c = digits(c, DecimalBit);
      }
    } else {
      c = digits(c, DecimalBit);
      // A fraction only where a digit follows the dot: 1..10 is 1, "..", 10.
      if (c == '.' && isDecimal(reader_.peekChar())) {
        keep(".");
        c = digits(reader_.nextChar(), DecimalBit);
      }
      if (c == 'E' || c == 'e') {
        const int next = reader_.peekChar();
        if (isDecimal(next) || next == '+' || next == '-') {
          keep(c == 'E' ? "E" : "e");
          c = reader_.nextChar();
          if (c == '+' || c == '-') {
            keep(c == '+' ? "+" : "-");
            c = reader_.nextChar();
          }
          if (isDecimal(c)) c = digits(c, DecimalBit);
        }
      }
    }
    // c, the character after the number, is delivered already.
    return closes(text_, reader_.currentColumn());
  }

  // A string ends at its closing apostrophe ('' stands for one inside it) or
  // at the end of its line, never later.
  bool string(int& c, char quote = '\'') {
    opens(TokenKind::String);
    int following = -2;  // a character delivered already, when the string met it
    bool closed = false;
    for (;;) {
      const std::string_view pending = reader_.pending();
      const void* hit = std::memchr(pending.data(), quote, pending.size());
      if (hit != nullptr) {
        reader_.skip(static_cast<std::size_t>(static_cast<const char*>(hit) - pending.data()) + 1);
        if (reader_.peekChar() != quote) {
          closed = true;
          break;
        }
        reader_.nextChar();
        continue;
      }
      reader_.skip(pending.size());
      if (!reader_.lineGoesOn()) break;
      const int moved = reader_.moveOn();
      if (moved != 0) {
        following = moved;
        break;
      }
    }
    const bool going = closes(quote == '"' ? "\"" : "'", closed ? reader_.column() : LineEnd);
    c = following != -2 ? following : reader_.nextChar();
    return going;
  }

  // Whether the apostrophe just delivered opens a Delphi text block: it
  // and two more end their line, but for blanks.
  bool opensTextBlock() const {
    const std::string_view rest = reader_.restOfLine();
    if (rest.substr(0, 3) != "'''" || reader_.lineGoesOn()) return false;
    for (const char after : rest.substr(3)) {
      if (kinds[static_cast<unsigned char>(after) + 1] != Blank) return false;
    }
    return true;
  }

  // A text block runs from its opening line to the next line that holds
  // "'''" after nothing but blanks; what follows the closing quotes is
  // read on. Its lines are text, no names, and the end of the input ends it.
  bool textBlock(int& c) {
    opens(TokenKind::String);
    reader_.skip(reader_.pending().size());
    for (;;) {
      const int moved = reader_.moveOn();
      if (moved == EndOfInput) {
        c = EndOfInput;
        return closes("'", LineEnd);
      }
      if (moved != 0) continue;
      const std::string_view line = reader_.pending();
      if (reader_.column() == 0) {
        std::size_t blanks = 0;
        while (blanks < line.size() &&
               kinds[static_cast<unsigned char>(line[blanks]) + 1] == Blank) {
          ++blanks;
        }
        if (line.substr(blanks, 3) == "'''") {
          reader_.skip(blanks + 3);
          const bool going = closes("'", reader_.column());
          c = reader_.nextChar();
          return going;
        }
      }
      reader_.skip(line.size());
    }
  }

  // Whether the text is the word (in capitals), in any letter case.
  static bool spells(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (asciiCapital(text[i]) != word[i]) return false;
    }
    return true;
  }

  static std::string capitalized(std::string_view text) {
    std::string word(text);
    for (char& w : word) w = asciiCapital(w);
    return word;
  }

  // The reader keeps the scan's warnings in the order they were given, the
  // include files' among the directives'.
  void forwardWarnings() {
    const auto& warnings = state_.warnings();
    if (warnings.size() == forwarded_) return;
    reader_.addWarnings(std::span(warnings).subspan(forwarded_));
    forwarded_ = warnings.size();
  }

  // A directive is read as its comment opens and acted on as it closes.
  void readDirectiveAhead(char close) {
    directive_.clear();
    commentLine_ = reader_.lineNumber();
    state_.inFile(reader_.fileNumber());
    if (reader_.peekChar() != '$') return;
    const std::string_view pending = reader_.pending();
    const std::size_t end = pending.substr(0, MaxDirective).find(close);
    if (end != std::string_view::npos) directive_ = pending.substr(0, end);
  }
  // Acts on the directive; answers the file an active include names, to be
  // inserted once the comment has been told.
  std::string applyDirective() {
    std::string include;
    if (!directive_.empty()) {
      Directive read = state_.directive(directive_, commentLine_);
      forwardWarnings();
      reader_.conditionals(state_.active(), state_.leftOutByInnermost());
      if (read.kind == DirectiveKind::Include && state_.active())
        include = std::move(read.argument);
    }
    directive_.clear();
    return include;
  }

  // Whether the comment whose opening characters are the next pending ones
  // begins with "$". Told without reading ahead, so that the comment opens on
  // its own piece.
  TokenKind commentKind(std::string_view opening) const {
    const std::string_view pending = reader_.pending();
    return pending.size() > opening.size() && pending.substr(0, opening.size()) == opening &&
                   pending[opening.size()] == '$'
               ? TokenKind::Directive
               : TokenKind::Comment;
  }

  bool braceComment(int& c) {
    opens(commentKind(""));
    readDirectiveAhead('}');
    int depth = 1;
    // The next "}" of the piece is searched for once, not again after each
    // "{" before it: a line of nothing but "{" stays linear.
    const char* close = nullptr;
    bool closeSought = false;
    for (;;) {
      const std::string_view pending = reader_.pending();
      const char* data = pending.data();
      if (!closeSought) {
        close = static_cast<const char*>(std::memchr(data, '}', pending.size()));
        closeSought = true;
      }
      const std::size_t limit =
          close != nullptr ? static_cast<std::size_t>(close - data) : pending.size();
      if (state_.nestedComments()) {
        const auto* open = static_cast<const char*>(std::memchr(data, '{', limit));
        if (open != nullptr) {
          reader_.skip(static_cast<std::size_t>(open - data) + 1);
          ++depth;
          continue;
        }
      }
      closeSought = false;
      if (close != nullptr) {
        reader_.skip(limit + 1);
        if (--depth == 0) break;
        continue;
      }
      reader_.skip(pending.size());
      if (reader_.moveOn() == EndOfInput) return unclosed(c, "{");
    }
    return closeComment(c, "{");
  }

  bool parenComment(int& c) {
    opens(commentKind("*"));
    reader_.nextChar();  // the "*"
    readDirectiveAhead('*');
    int depth = 1;
    int before = '*';  // the opening star cannot close: "(*)" stays open
    for (;;) {
      const std::string_view pending = reader_.pending();
      const char* data = pending.data();
      const auto* star = static_cast<const char*>(std::memchr(data, '*', pending.size()));
      if (star == nullptr) {
        if (!pending.empty()) before = static_cast<unsigned char>(pending.back());
        reader_.skip(pending.size());
        const int moved = reader_.moveOn();
        if (moved == EndOfInput) return unclosed(c, "(*");
        if (moved == LineSeparator) before = LineSeparator;
        continue;
      }
      const auto at = static_cast<std::size_t>(star - data);
      if (at > 0) before = static_cast<unsigned char>(data[at - 1]);
      reader_.skip(at + 1);
      if (state_.nestedComments() && before == '(') {
        // "(*)" inside closes a level, as the compiler reads it.
        if (reader_.peekChar() == ')') {
          reader_.nextChar();
          if (--depth == 0) break;
          before = ')';
          continue;
        }
        ++depth;
        before = '*';
        continue;
      }
      if (reader_.peekChar() == ')') {
        reader_.nextChar();
        if (--depth == 0) break;
        before = ')';
        continue;
      }
      before = '*';
    }
    return closeComment(c, "(*");
  }

  bool lineComment(int& c) {
    opens(TokenKind::Comment);
    for (;;) {
      reader_.skip(reader_.pending().size());
      const int moved = reader_.moveOn();
      if (moved != 0) {
        c = moved;
        break;
      }
    }
    return closes("//", LineEnd);
  }

  bool closeComment(int& c, std::string_view opening) {
    const std::string include = applyDirective();
    const bool going = closes(opening, reader_.column());
    if (!include.empty()) reader_.include(include);
    c = reader_.nextChar();
    return going;
  }

  // A comment open at the end of the input ends with it, and so does the
  // scan; a directive in it does nothing.
  bool unclosed(int& c, std::string_view opening) {
    directive_.clear();
    state_.commentLeftOpen(commentLine_);
    c = EndOfInput;
    return closes(opening, LineEnd);
  }

  static constexpr std::size_t MaxDirective = 256;

  SourceReader& reader_;
  Consumer& consumer_;
  TokenKind openKind_ = TokenKind::Comment;  // of the token told in parts
  std::string text_;  // a token's text where it cannot be handed over from the line
  bool afterName_ = false;
  bool escapedName_ = false;  // the name being told was written with "&"
  bool asm_ = false;          // within an ASM block of active code
  CaretReading carets_;
  DirectiveState state_;   // the conditionals, the mode and its nesting
  std::string directive_;  // the text of the directive whose comment is open
  LineNumber commentLine_ = 0;
  std::size_t forwarded_ = 0;  // of the directives' warnings, to the reader
};

}  // namespace fpc

// The FPC scan over any consumer, as scanTokens (scanner/scanner.h) takes it,
// from the mode the source starts in.
template <typename Consumer>
ScanOutcome scanFpcTokens(SourceReader& reader, Consumer& consumer,
                          const CompilerMode& mode = compilerModes[0],
                          std::span<const std::string> defines = {},
                          std::span<const std::string> undefines = {}) {
  fpc::Lexer<Consumer> lexer(reader, consumer, mode, defines, undefines);
  return lexer.run();
}

}  // namespace kelda
