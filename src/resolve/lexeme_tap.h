#pragma once
// Collects the resolver's tokens from the FPC lexer's stream while the scan
// runs: names, numbers, strings and every symbol of the code that is
// compiled, comments and directives left out.
#include <cstddef>
#include <string_view>

#include "resolve/lexeme.h"
#include "scanner/token.h"

namespace kelda::resolve {

class LexemeTap {
 public:
  static constexpr bool wanted = true;
  static constexpr bool hearsSymbols = true;
  // The resolver reads the source as the compiler does, include files and all.
  static constexpr bool hearsIncludedFiles = true;

  explicit LexemeTap(LexemeList& list) : list_(list) {}

  // Half the records are ends of lines and comments: they are let go here,
  // in the scan's own loop, and only the tokens kept cost a call.
  void token(const Token& token) {
    if (!token.compiled) return;
    list_.setFile(token.file);
    switch (token.kind) {
      case TokenKind::Identifier:
      case TokenKind::Number:
      case TokenKind::String:
      case TokenKind::Symbol:
        take(token);
        return;
      default:
        return;
    }
  }

 private:
  [[gnu::noinline]] void take(const Token& token) {
    LexKind kind;
    switch (token.kind) {
      case TokenKind::Identifier:
        kind = LexKind::Name;
        break;
      case TokenKind::Number:
        kind = LexKind::Number;
        break;
      case TokenKind::String:
        kind = LexKind::String;
        break;
      case TokenKind::Symbol:
        // The "&" that lets a reserved word be a name is told after it.
        // Its one byte is looked at, not compared as a string: every symbol
        // passes here.
        if (token.text.size() == 1 && token.text[0] == '&' && lastWasName_ &&
            lastLine_ == token.line && lastColumn_ == token.column + 1) {
          list_.markLastEscaped();
          lastWasName_ = false;
          return;
        }
        list_.add(LexKind::Symbol, token.text, token.line, token.column);
        lastWasName_ = false;
        return;
      default:
        return;
    }
    // A token told in parts lies where its first part began.
    if (token.part == TokenPart::Opens) {
      openLine_ = token.line;
      openColumn_ = token.column;
      return;
    }
    const LineNumber line = token.part == TokenPart::Closes ? openLine_ : token.line;
    const std::size_t column = token.part == TokenPart::Closes ? openColumn_ : token.column;
    // The resolver needs only the kind of a number or a string: their text,
    // most of a table of constants, is not kept.
    std::string_view text = token.text;
    if (kind == LexKind::String) text = "'";
    if (kind == LexKind::Number) text = {};
    list_.add(kind, text, line, column, false, token.assembler, token.slot);
    lastWasName_ = kind == LexKind::Name;
    lastLine_ = line;
    lastColumn_ = column;
  }

  LexemeList& list_;
  LineNumber openLine_ = 0;
  std::size_t openColumn_ = 0;
  bool lastWasName_ = false;
  LineNumber lastLine_ = 0;
  std::size_t lastColumn_ = 0;
};

}  // namespace kelda::resolve
