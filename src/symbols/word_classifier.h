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

  // The most words both lists may hold together.
  static constexpr std::size_t MaxWords = 0xFFFF;

  // A builtin name wins over the routine mark, which wins over a reserved word.
  SymbolClass classOf(const SymbolKey& key, bool routineMarked) const;

 private:
  struct Word {
    SymbolKey key;
    bool builtin = false;
    bool reserved = false;
  };
  // The slot of the word's key: the one that holds it, or the empty one
  // where it would go.
  std::size_t slotOf(const SymbolKey& key) const;
  void add(const SymbolKey& key, bool builtin);

  // The matchable words of both lists, each once, and under their hash the
  // number of each word plus one, 0 for an empty slot: one probe per name,
  // however long the lists, in a table of a few pages' worth of bytes.
  // Empty, or a power of two at least twice the words.
  std::vector<Word> words_;
  std::vector<std::uint16_t> slots_;
};

}  // namespace kelda
