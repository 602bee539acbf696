#include "symbols/symbol_table.h"

#include <algorithm>
#include <cstring>

namespace kelda {

SymbolKey makeField(std::string_view text) {
  SymbolKey field;
  field.fill(' ');
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), KeyWidth), field.begin());
  return field;
}

int compareKeys(const SymbolKey& a, const SymbolKey& b) {
  // memcmp compares as unsigned char, which is the order the keys need.
  return std::memcmp(a.data(), b.data(), KeyWidth);
}

SymbolTable::SymbolTable()
    : symbols_(static_cast<std::size_t>(MaxSymbols) + 1),
      references_(static_cast<std::size_t>(MaxReferences) + 1) {}

SymbolTable::SearchResult SymbolTable::findSymbol(const SymbolKey& key) const {
  int slot = root();
  if (empty()) return {slot, false};
  // A loop, not recursion: keys met in ascending order make a chain as deep
  // as the table is full.
  for (;;) {
    const SymbolEntry& entry = symbol(slot);
    const int order = compareKeys(key, entry.key);
    if (order == 0) return {slot, true};
    const int next = order < 0 ? entry.left : entry.right;
    if (next == 0) return {slot, false};
    slot = next;
  }
}

int SymbolTable::insertSymbol(int stopSlot, const SymbolKey& key, std::string_view text,
                              int routineFlag) {
  const int slot = nextSymbol_;
  if (slot > MaxSymbols) return 0;
  if (slot != root()) {
    // Only a slot already handed out can take a link.
    if (stopSlot < 1 || stopSlot >= slot) return 0;
    SymbolEntry& parent = symbols_[static_cast<std::size_t>(stopSlot)];
    if (compareKeys(key, parent.key) > 0) {
      parent.right = static_cast<std::int16_t>(slot);
    } else {
      parent.left = static_cast<std::int16_t>(slot);
    }
  }
  SymbolEntry& entry = symbols_[static_cast<std::size_t>(slot)];
  entry.key = key;
  entry.displayName = makeField(text);
  entry.left = 0;
  entry.right = 0;
  entry.firstReference = 0;
  entry.lastReference = 0;
  entry.routineFlag = static_cast<std::int16_t>(routineFlag);
  ++nextSymbol_;
  return slot;
}

bool SymbolTable::addReference(int slot, std::int32_t line) {
  if (slot < 1 || slot >= nextSymbol_) return false;
  SymbolEntry& entry = symbols_[static_cast<std::size_t>(slot)];
  // Lines arrive in ascending order, so only the last node can hold this one.
  if (entry.lastReference != 0 &&
      references_[static_cast<std::size_t>(entry.lastReference)].line == line) {
    return true;
  }
  if (nextReference_ > MaxReferences) return false;
  const auto node = static_cast<std::int16_t>(nextReference_);
  references_[static_cast<std::size_t>(node)] = ReferenceNode{line, 0};
  if (entry.firstReference == 0) {
    entry.firstReference = node;
  } else {
    references_[static_cast<std::size_t>(entry.lastReference)].next = node;
  }
  entry.lastReference = node;
  ++nextReference_;
  return true;
}

}  // namespace kelda
