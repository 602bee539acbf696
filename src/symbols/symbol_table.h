#pragma once
// Every distinct identifier under its capitalised key, in an unbalanced search
// tree, each with the list of lines it occurs on. All storage lives in
// parallel arrays of slots allocated once; slot 0 means none.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "symbols/line_number.h"

namespace kelda {

constexpr int KeyWidth = 32;
constexpr int MaxSymbols = 3000;
constexpr int MaxReferences = 20000;

// How many symbols and references a table holds: 3000 and 20000 as designed,
// or the large tables of the FPC dialect, for the biggest units of today.
struct TableSize {
  int maxSymbols;
  int maxReferences;
};
constexpr TableSize StandardTableSize{MaxSymbols, MaxReferences};
constexpr TableSize LargeTableSize{65535, 2000000};

// A slot number: 0 means none.
using Slot = std::int32_t;

// A 32-character text field filled with blanks on the right.
using SymbolKey = std::array<char, KeyWidth>;

// Fills a field from a text, cut or blank-filled to 32 characters.
SymbolKey makeField(std::string_view text);
// Compares two fields byte by byte as unsigned codes: <0, 0, >0.
int compareKeys(const SymbolKey& a, const SymbolKey& b);
// Whether two fields are the same, eight bytes at a time.
inline bool sameKey(const SymbolKey& a, const SymbolKey& b) {
  std::uint64_t differ = 0;
  for (std::size_t i = 0; i < KeyWidth; i += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    differ |= x ^ y;
  }
  return differ == 0;
}

struct SymbolEntry {
  SymbolKey key;          // the identifier with a-z in capitals
  SymbolKey displayName;  // the identifier as first written
  Slot left = 0;
  Slot right = 0;
  Slot firstReference = 0;
  Slot lastReference = 0;        // lets a reference be appended in constant time
  std::int16_t routineFlag = 0;  // 1 when created right after PROCEDURE or FUNCTION
};

struct ReferenceNode {
  LineNumber line = 0;
  Slot next = 0;
};

// A fixed array of plain records, zeroed, taken from the system at once: its
// pages cost nothing until a slot is used, so start-up stays cheap.
template <typename T>
class SlotArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  explicit SlotArray(std::size_t count) : data_(static_cast<T*>(std::calloc(count, sizeof(T)))) {
    if (data_ == nullptr) std::abort();  // the tables are the program's whole memory
  }
  ~SlotArray() { std::free(data_); }
  SlotArray(const SlotArray&) = delete;
  SlotArray& operator=(const SlotArray&) = delete;
  T& operator[](std::size_t index) { return data_[index]; }
  const T& operator[](std::size_t index) const { return data_[index]; }
  T* data() { return data_; }

 private:
  T* data_;
};

class SymbolTable {
 public:
  // Allocates every slot once; the pages of a large table cost nothing until
  // they are used.
  explicit SymbolTable(TableSize size = StandardTableSize);

  // Empties the table for another source, as a new one of the same size would
  // be: only the slots and buckets the last source used are zeroed again, so
  // that one table serves a whole batch without being taken and faulted in
  // anew for each file.
  void clear();

  struct SearchResult {
    int slot;    // where the search stopped
    bool found;  // whether that slot holds the key
  };
  SearchResult findSymbol(const SymbolKey& key) const;
  // Stores a new symbol below the stop slot. Returns its slot, or 0 when the
  // table is full (nothing is stored).
  int insertSymbol(int stopSlot, const SymbolKey& key, std::string_view text, int routineFlag);
  // Records the line for the symbol unless it has it already. Lines arrive in
  // ascending order. Returns false when a new reference no longer fits.
  bool addReference(int slot, LineNumber line);

  int root() const { return 1; }
  bool empty() const { return nextSymbol_ == 1; }
  int nextSymbol() const { return nextSymbol_; }
  int nextReference() const { return nextReference_; }
  int symbolCount() const { return nextSymbol_ - 1; }
  int referenceCount() const { return nextReference_ - 1; }
  int maxSymbols() const { return size_.maxSymbols; }
  int maxReferences() const { return size_.maxReferences; }
  const SymbolEntry& symbol(int slot) const { return symbols_[static_cast<std::size_t>(slot)]; }
  const ReferenceNode& reference(int slot) const {
    return references_[static_cast<std::size_t>(slot)];
  }

 private:
  // Where a key stands among the stored keys, in ascending order.
  std::size_t orderPosition(const SymbolKey& key) const;

  TableSize size_;
  void placeInBucket(const SymbolKey& key, Slot slot);
  // Doubles the buckets in use and places every symbol anew.
  void growBuckets();

  std::size_t bucketCount_;              // allocated buckets, a power of two
  std::size_t bucketMask_;               // the buckets in use less one, a power of two
  std::size_t bucketsTouched_;           // the buckets ever used since the last clear
  SlotArray<SymbolEntry> symbols_;       // slots 0 to maxSymbols
  SlotArray<ReferenceNode> references_;  // slots 0 to maxReferences
  // Two indexes beside the tree, so that neither a search nor an insert walks
  // a deep chain: the slots in key order, and a hash of the keys to slots.
  SlotArray<Slot> order_;
  // Beside each slot in key order, its key's first eight bytes as a number
  // in their order: a search in key order reads these, not the symbols.
  SlotArray<std::uint64_t> orderPrefix_;
  SlotArray<Slot> buckets_;
  // The place in key order of the last key a search did not find, which the
  // insert that mostly follows takes instead of searching again.
  mutable SymbolKey missedKey_{};
  mutable std::size_t missedPosition_ = 0;
  mutable bool missed_ = false;
  int nextSymbol_ = 1;
  int nextReference_ = 1;
};

}  // namespace kelda
