#pragma once
// Which list a name belongs to, decided once, when the name is first filed.
#include <cstdint>
#include <span>
#include <vector>

#include "symbols/symbol_key.h"

namespace kelda {

// The four lists of the report, numbered as the report writes them.
enum SymbolClass : std::uint8_t {
  VariableClass = 1,
  RoutineClass = 2,
  BuiltinClass = 3,
  ReservedClass = 4,
};

// The builtin names and reserved words of a dialect as the lists are matched:
// read in file order, a word counts only when it is greater than every word
// before it (and than the blank field ahead of the first), so a list out of
// order loses the words that stand after a greater one.
class WordClassifier {
 public:
  // Knows no words: every name is a variable or, when marked, a routine.
  WordClassifier() = default;
  // The words in file order; only those that can match are kept.
  WordClassifier(std::span<const SymbolKey> builtins, std::span<const SymbolKey> reserved);

  // A builtin name wins over the routine mark, which wins over a reserved word.
  SymbolClass classOf(const SymbolKey& key, bool routineMarked) const;

 private:
  struct Word {
    SymbolKey key;
    bool builtin = false;
    bool reserved = false;
  };
  void add(const SymbolKey& key, bool builtin);
  Word* place(const SymbolKey& key);

  // The matchable words of both lists under their hash: one probe per name,
  // however long the lists. Empty, or a power of two at least twice the words.
  std::vector<Word> words_;
  std::vector<bool> used_;
};

}  // namespace kelda
