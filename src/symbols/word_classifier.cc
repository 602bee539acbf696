#include "symbols/word_classifier.h"

#include <algorithm>

namespace kelda {

namespace {

// The words that are each greater than everything before them: the first
// word not below a key is always one of these, and the key matches exactly
// when it equals that word.
std::vector<SymbolKey> matchableWords(std::span<const SymbolKey> words) {
  std::vector<SymbolKey> kept;
  SymbolKey greatest = makeField("");
  for (const SymbolKey& word : words) {
    if (compareKeys(greatest, word) < 0) {
      kept.push_back(word);
      greatest = word;
    }
  }
  return kept;
}

}  // namespace

WordClassifier::WordClassifier(std::span<const SymbolKey> builtins,
                               std::span<const SymbolKey> reserved) {
  const std::vector<SymbolKey> matchableBuiltins = matchableWords(builtins);
  const std::vector<SymbolKey> matchableReserved = matchableWords(reserved);
  const std::size_t count = matchableBuiltins.size() + matchableReserved.size();
  if (count == 0) return;
  std::size_t size = 1;
  while (size < 2 * count) size *= 2;
  words_.resize(size);
  used_.assign(size, false);
  for (const SymbolKey& key : matchableBuiltins) add(key, true);
  for (const SymbolKey& key : matchableReserved) add(key, false);
}

WordClassifier::Word* WordClassifier::place(const SymbolKey& key) {
  const std::size_t mask = words_.size() - 1;
  std::size_t at = hashKey(key) & mask;
  while (used_[at] && !sameKey(words_[at].key, key)) at = (at + 1) & mask;
  return &words_[at];
}

void WordClassifier::add(const SymbolKey& key, bool builtin) {
  Word* word = place(key);
  used_[static_cast<std::size_t>(word - words_.data())] = true;
  word->key = key;
  (builtin ? word->builtin : word->reserved) = true;
}

SymbolClass WordClassifier::classOf(const SymbolKey& key, bool routineMarked) const {
  bool builtin = false;
  bool reserved = false;
  if (!words_.empty()) {
    const std::size_t mask = words_.size() - 1;
    for (std::size_t at = hashKey(key) & mask; used_[at]; at = (at + 1) & mask) {
      if (sameKey(words_[at].key, key)) {
        builtin = words_[at].builtin;
        reserved = words_[at].reserved;
        break;
      }
    }
  }
  if (builtin) return BuiltinClass;
  if (routineMarked) return RoutineClass;
  return reserved ? ReservedClass : VariableClass;
}

}  // namespace kelda
