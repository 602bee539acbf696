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

bool holds(const std::vector<SymbolKey>& words, const SymbolKey& key) {
  const auto place = std::lower_bound(
      words.begin(), words.end(), key,
      [](const SymbolKey& a, const SymbolKey& b) { return compareKeys(a, b) < 0; });
  return place != words.end() && sameKey(*place, key);
}

}  // namespace

WordClassifier::WordClassifier(std::span<const SymbolKey> builtins,
                               std::span<const SymbolKey> reserved)
    : builtins_(matchableWords(builtins)), reserved_(matchableWords(reserved)) {}

SymbolClass WordClassifier::classOf(const SymbolKey& key, bool routineMarked) const {
  if (holds(builtins_, key)) return BuiltinClass;
  if (routineMarked) return RoutineClass;
  return holds(reserved_, key) ? ReservedClass : VariableClass;
}

}  // namespace kelda
