#pragma once
// How Free Pascal reads a "^": the pointer sign, or with the character after
// it a control-character constant (^M is #13). The compiler decides by the
// token before it and by whether a type is being declared; this follows the
// tokens of active code closely enough to decide the same way.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "system/ascii_text.h"

namespace kelda {

class CaretReading {
 public:
  // A name of active code; `escaped` for one written with "&", never a
  // reserved word.
  void name(std::string_view text, bool escaped = false) {
    const Word word = escaped ? Word::Plain : wordOf(text);
    last_ = word == Word::Plain ? Last::Pointing : Last::Other;
    if (parens_ > 0) return;
    switch (word) {
      case Word::Type:
        if (bodyDepth_ == 0) section_ = Section::Types;
        break;
      case Word::Declarations:
        if (bodyDepth_ == 0) section_ = Section::Declarations;
        break;
      case Word::Implementation:
        bodyDepth_ = 0;
        section_ = Section::Declarations;
        break;
      case Word::Begins:
        section_ = Section::Body;
        ++bodyDepth_;
        break;
      case Word::Opens:
        if (bodyDepth_ > 0) ++bodyDepth_;
        break;
      case Word::UnitPart:
        section_ = Section::Body;
        bodyDepth_ = 1;
        break;
      case Word::End:
        if (bodyDepth_ > 0 && --bodyDepth_ == 0) section_ = Section::Declarations;
        break;
      default:
        break;
    }
    typeFollows_ = false;
  }
  // An operator or punctuation character of active code.
  void symbol(char c) {
    last_ = c == ')' || c == ']' || c == '^' ? Last::Pointing : Last::Other;
    if (c == '(') ++parens_;
    if (c == ')' && parens_ > 0) --parens_;
    if (c == ':') {
      typeFollows_ = section_ != Section::Body;
    } else if (c == ';' || c == '=' || (c == ')' && parens_ == 0)) {
      typeFollows_ = false;
    }
  }
  // A number, a string or a control-character constant.
  void constant() { last_ = Last::Other; }

  // Whether a "^" here is the pointer sign; otherwise it and the character
  // after it are a control-character constant.
  bool caretIsPointer() const {
    return last_ == Last::Pointing || section_ == Section::Types ||
           (section_ == Section::Declarations && typeFollows_);
  }

 private:
  enum class Last { Other, Pointing };
  enum class Section { Declarations, Types, Body };
  // Begins: opens a body or a level in one; Opens: a level inside a body
  // only (a record's CASE has no END of its own); UnitPart: a body up to the
  // unit's END.
  enum class Word {
    Plain,
    Expression,
    Type,
    Declarations,
    Implementation,
    Begins,
    Opens,
    UnitPart,
    End
  };

  struct Row {
    std::string_view word;
    Word kind;
  };
  // The reserved words this reading tells apart; every other name points
  // (p^). Those after which an expression goes on take a constant.
  static constexpr std::array<Row, 37> Words{{
      {"AND", Word::Expression},
      {"AS", Word::Expression},
      {"ASM", Word::Begins},
      {"BEGIN", Word::Begins},
      {"CASE", Word::Opens},
      {"CONST", Word::Declarations},
      {"DIV", Word::Expression},
      {"DO", Word::Expression},
      {"DOWNTO", Word::Expression},
      {"ELSE", Word::Expression},
      {"END", Word::End},
      {"EXCEPT", Word::Expression},
      {"FINALIZATION", Word::UnitPart},
      {"FINALLY", Word::Expression},
      {"IF", Word::Expression},
      {"IMPLEMENTATION", Word::Implementation},
      {"IN", Word::Expression},
      {"INITIALIZATION", Word::UnitPart},
      {"IS", Word::Expression},
      {"LABEL", Word::Declarations},
      {"MOD", Word::Expression},
      {"NOT", Word::Expression},
      {"OF", Word::Expression},
      {"OR", Word::Expression},
      {"REPEAT", Word::Opens},
      {"RESOURCESTRING", Word::Declarations},
      {"SHL", Word::Expression},
      {"SHR", Word::Expression},
      {"THEN", Word::Expression},
      {"THREADVAR", Word::Declarations},
      {"TO", Word::Expression},
      {"TRY", Word::Opens},
      {"TYPE", Word::Type},
      {"UNTIL", Word::End},
      {"VAR", Word::Declarations},
      {"WHILE", Word::Expression},
      {"XOR", Word::Expression},
  }};
  static_assert(std::is_sorted(Words.begin(), Words.end(),
                               [](const Row& a, const Row& b) { return a.word < b.word; }));

  // For each initial A to Z, the lengths of the words that begin with it:
  // most names are passed over on these two looks, with no search.
  static constexpr std::array<std::uint16_t, 26> Lengths = [] {
    std::array<std::uint16_t, 26> lengths{};
    for (const Row& row : Words) {
      lengths[static_cast<std::size_t>(row.word[0] - 'A')] |=
          static_cast<std::uint16_t>(1u << row.word.size());
    }
    return lengths;
  }();

  static Word wordOf(std::string_view text) {
    if (text.empty() || text.size() > 14) return Word::Plain;
    const char initial = asciiCapital(text[0]);
    if (initial < 'A' || initial > 'Z' ||
        (Lengths[static_cast<std::size_t>(initial - 'A')] & (1u << text.size())) == 0) {
      return Word::Plain;
    }
    std::array<char, 14> buffer{};
    for (std::size_t i = 0; i < text.size(); ++i) buffer[i] = asciiCapital(text[i]);
    const std::string_view capitals(buffer.data(), text.size());
    const auto* row = std::lower_bound(Words.begin(), Words.end(), capitals,
                                       [](const Row& r, std::string_view w) { return r.word < w; });
    return row != Words.end() && row->word == capitals ? row->kind : Word::Plain;
  }
  Last last_ = Last::Other;
  Section section_ = Section::Declarations;
  int bodyDepth_ = 0;
  int parens_ = 0;
  bool typeFollows_ = false;  // after ":" outside a body: a type is read
};

}  // namespace kelda
