/*
 * Turns a dialect's two word lists into one hash table and sorts names into classes with it. The
 * constructor filters each list, sizes the table once for what is left, and adds the builtins and
 * then the reserved words. Building and lookup share the same probe, so a key is found where it
 * was put.
 */
#include "symbols/word_classifier.h"

#include <algorithm>

namespace kelda {

namespace {

// The words that are each greater than everything before them: the first
// word not below a key is always one of these, and the key matches exactly
// when it equals that word.
std::vector<SymbolKey> matchableWords(std::span<const SymbolKey> words) {
  std::vector<SymbolKey> kept;
  // The strict comparison also drops blank entries and repeats: BEGIN, AND, END, END keeps BEGIN
  // and END.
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
  // Three words give 8 slots. At least half stay empty, which is what ends the probe loop in
  // slotOf().
  std::size_t size = 1;
  while (size < 2 * count) size *= 2;
  words_.reserve(count);
  slots_.assign(size, 0);
  for (const SymbolKey& key : matchableBuiltins) add(key, true);
  for (const SymbolKey& key : matchableReserved) add(key, false);
}

std::size_t WordClassifier::slotOf(const SymbolKey& key) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hashKey(key) & mask;
  while (slots_[at] != 0 && !sameKey(words_[slots_[at] - 1u].key, key)) at = (at + 1) & mask;
  return at;
}

void WordClassifier::add(const SymbolKey& key, bool builtin) {
  const std::size_t at = slotOf(key);
  // A word in both lists gets one entry with both flags set.
  if (slots_[at] == 0) {
    words_.push_back({key});
    slots_[at] = static_cast<std::uint16_t>(words_.size());
  }
  Word& word = words_[slots_[at] - 1u];
  (builtin ? word.builtin : word.reserved) = true;
}

SymbolClass WordClassifier::classOf(const SymbolKey& key, bool routineMarked) const {
  bool builtin = false;
  bool reserved = false;
  // Without words there are no slots, and slotOf() would read outside the empty vector.
  if (!slots_.empty()) {
    if (const std::uint16_t found = slots_[slotOf(key)]; found != 0) {
      builtin = words_[found - 1u].builtin;
      reserved = words_[found - 1u].reserved;
    }
  }
  if (builtin) return BuiltinClass;
  if (routineMarked) return RoutineClass;
  return reserved ? ReservedClass : VariableClass;
}

}  // namespace kelda
