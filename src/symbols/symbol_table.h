#pragma once
// Every distinct identifier of one source under its capitalised key, with its
// list and the lines it occurs on. During the scan a name is found by its hash
// alone and its lines are logged as they come; when the scan ends, arrange()
// sorts the names once into key order and lays each name's lines out
// together, in that order, for the report to read straight through.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "options/dialects.h"
#include "symbols/line_number.h"
#include "symbols/symbol_key.h"
#include "symbols/word_classifier.h"

namespace kelda {

constexpr int MaxSymbols = DesignedMaxSymbols;
constexpr int MaxReferences = DesignedMaxReferences;

// How many symbols and references a table holds, and how many characters of
// a name tell it from another (beyond the key's 32 they are kept out of line).
struct TableSize {
  int maxSymbols;
  int maxReferences;
  int nameLength = KeyWidth;
};

// The table of a dialect, as its row gives it.
constexpr TableSize tableSizeOf(Dialect dialect) {
  const DialectRow& row = dialectRow(dialect);
  return {row.maxSymbols, row.maxReferences, row.nameLength};
}
static_assert(DesignedNameLength == KeyWidth);
static_assert(CompilerNameLength >= KeyWidth && CompilerNameLength <= 255,
              "a long name's length is kept in one byte");
// The designed tables, and the large ones of the FPC dialect for the biggest
// units of today.
constexpr TableSize StandardTableSize = tableSizeOf(Dialect::MS);
constexpr TableSize LargeTableSize = tableSizeOf(Dialect::FPC);

// A slot number: 0 means none.
using Slot = std::int32_t;

// A name longer than the key keeps its first 32 characters in the key and
// the whole of it in the table's text (table.keyText and table.nameText).
// The name as written is kept beside the entries: a search and the recording
// of a line read one cache line of an entry and nothing else.
struct alignas(64) SymbolEntry {
  SymbolKey key;                            // the identifier with a-z in capitals
  std::uint8_t longLength = 0;              // a long name's length; 0 for one that fits the key
  SymbolClass symbolClass = VariableClass;  // its list, decided when it was filed
  std::int16_t routineFlag = 0;             // 1 when created right after PROCEDURE or FUNCTION
  std::uint8_t nameSize = 0;                // a short name: the bytes of its name as written
  std::int32_t longText = 0;                // a long name: where its key and name start
  std::int32_t referenceCount = 0;          // the lines recorded
  std::int32_t firstReference = 0;          // once arranged: where its lines start
  LineNumber lastLine = 0;                  // the newest line recorded, to record each line once
};
static_assert(sizeof(SymbolEntry) == 64);

// The pages of a table's arrays, taken straight from the system's zeroed
// pages in one mapping: nothing is touched until a slot is used, so a table
// costs nothing at start-up and only what a source fills, and one mapping is
// one call to make and one to give back however many arrays it holds.
class PageArray {
 public:
  explicit PageArray(std::size_t bytes);
  ~PageArray();
  PageArray(const PageArray&) = delete;
  PageArray& operator=(const PageArray&) = delete;
  // The next `bytes` of the mapping, from a page boundary.
  void* carve(std::size_t bytes);
  // The bytes to reserve for arrays of these sizes, each carved in turn.
  static std::size_t bytesFor(std::initializer_list<std::size_t> arrays);

 private:
  void* data_;
  std::size_t bytes_;
  std::size_t carved_ = 0;
};

// Gives the whole pages within the `bytes` from `start`, a page boundary,
// back to the system; they read as zero afterwards.
void releasePages(void* start, std::size_t bytes);

// A fixed array of plain records in pages of its own of a table's mapping.
template <typename T>
class SlotArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  SlotArray(PageArray& pages, std::size_t count)
      : data_(static_cast<T*>(pages.carve(count * sizeof(T)))) {}
  T& operator[](std::size_t index) { return data_[index]; }
  const T& operator[](std::size_t index) const { return data_[index]; }
  T* data() const { return data_; }
  // Gives the pages of the first `count` slots back to the system.
  void release(std::size_t count) { releasePages(data_, count * sizeof(T)); }

 private:
  T* data_;
};

class SymbolTable {
 public:
  // Takes every slot once, untouched; the classifier decides each new name's
  // list (by default there are no word lists).
  explicit SymbolTable(TableSize size = StandardTableSize, WordClassifier classifier = {});

  // Empties the table for another source, as a new one of the same size would
  // be (dropped names looked up again): only the buckets the last source used
  // are zeroed again, so one table serves a whole batch.
  void clear();

  // Whether an occurrence the full table can no longer record still finds its
  // name's slot, for a form that shows where names are filed (by default it
  // does). Off, such an occurrence costs no search.
  void lookUpDroppedNames(bool wanted) { lookUpDropped_ = wanted; }

  // What became of one occurrence of a name.
  struct Occurrence {
    int slot;     // the name's slot, also when the line could not be recorded (unless
                  // dropped names are not looked up); 0 if not filed
    bool stored;  // false when the tables had no room for it
  };
  // Files the occurrence of the key on the line: a new name is classified and
  // stored (with the routine mark) while there is room for it and a reference,
  // and the line is added to the name's lines. Lines never decrease from one
  // call to the next.
  Occurrence record(const SymbolKey& key, std::string_view text, int routineFlag, LineNumber line) {
    return record(key, hashKey(key), text, routineFlag, line);
  }
  // The same with the key's hash (hashKey) made by the caller, who built the
  // key a word at a time and holds its words still.
  Occurrence record(const SymbolKey& key, std::size_t keyHash, std::string_view text,
                    int routineFlag, LineNumber line);

  // The slot holding the name, or 0. The key is the name's first 32
  // characters; the text, as written, tells longer names apart where the
  // table counts more characters (without it, the name is the key alone).
  int find(const SymbolKey& key, std::string_view text = {}) const;
  // Stores a new name (not yet in the table). Returns its slot, or 0 when the
  // table is full.
  int insert(const SymbolKey& key, std::string_view text, int routineFlag);
  // Records the line for the symbol unless it has it already. Lines never
  // decrease from one call to the next. False when a new reference no longer
  // fits.
  bool addReference(int slot, LineNumber line) {
    if (slot < 1 || slot > symbols_ || arranged_) return false;
    return addLine(slot, line);
  }

  // Once the scan has ended: sorts the names into key order and lays their
  // lines out in that order. Nothing may be recorded after it until clear().
  void arrange();
  bool arranged() const { return arranged_; }
  // The slots in key order (arranged tables only).
  std::span<const Slot> keyOrder() const;
  // The symbol's lines, ascending (arranged tables only).
  std::span<const LineNumber> lines(const SymbolEntry& entry) const;

  // The whole key of the name (a-z in capitals) and the name as first
  // written, with no fill.
  std::string_view keyText(const SymbolEntry& entry) const;
  std::string_view nameText(const SymbolEntry& entry) const;

  bool empty() const { return symbols_ == 0; }
  int symbolCount() const { return symbols_; }
  int referenceCount() const { return references_; }
  int maxSymbols() const { return size_.maxSymbols; }
  int maxReferences() const { return size_.maxReferences; }
  int nameLength() const { return size_.nameLength; }
  const SymbolEntry& symbol(int slot) const { return entries_[static_cast<std::size_t>(slot)]; }

 private:
  // A name as looked up: its hash, and for a long name its length and the
  // capitals after the key.
  struct Probe {
    std::size_t hash;
    std::size_t length;     // 0 for a name that fits the key
    std::string_view tail;  // beyond the key, a-z in capitals
  };
  using TailBuffer = std::array<char, CompilerNameLength>;
  // Nearly every name fits its key: that probe is only the key's hash.
  Probe probeOf(const SymbolKey& key, std::string_view text, TailBuffer& buffer) const {
    return probeOf(hashKey(key), text, buffer);
  }
  Probe probeOf(std::size_t keyHash, std::string_view text, TailBuffer& buffer) const {
    if (text.size() <= KeyWidth || size_.nameLength <= KeyWidth) [[likely]] {
      return {keyHash, 0, {}};
    }
    return longProbe(keyHash, text, buffer);
  }
  Probe longProbe(std::size_t keyHash, std::string_view text, TailBuffer& buffer) const;
  [[gnu::always_inline]] int findProbe(const SymbolKey& key, const Probe& probe) const;
  int insertProbe(const SymbolKey& key, const Probe& probe, std::string_view text, int routineFlag);
  std::size_t hashOf(Slot slot) const;
  // addReference() for a slot in use.
  bool addLine(int slot, LineNumber line) {
    SymbolEntry& entry = entries_[static_cast<std::size_t>(slot)];
    if (entry.referenceCount > 0 && entry.lastLine == line) return true;
    if (references_ >= size_.maxReferences) return false;
    referenceLines_[static_cast<std::size_t>(references_)] = line;
    referenceSlots_[static_cast<std::size_t>(references_)] = slot;
    ++references_;
    ++entry.referenceCount;
    entry.lastLine = line;
    lastRecordedLine_ = line;
    return true;
  }
  void placeInBucket(std::size_t hash, Slot slot);
  // Doubles the buckets in use and places every symbol anew.
  void growBuckets();

  TableSize size_;
  WordClassifier classifier_;
  std::size_t bucketCount_;            // allocated buckets, a power of two
  std::size_t bucketMask_;             // the buckets in use less one, a power of two
  std::size_t bucketsTouched_;         // the buckets ever used since the last clear
  PageArray pages_;                    // the arrays below, one after the other
  SlotArray<SymbolEntry> entries_;     // slots 1 to maxSymbols
  SlotArray<SymbolKey> displayNames_;  // each slot's name as first written, blank-filled
  SlotArray<Slot> buckets_;            // open addressing, 0 for empty
  // Each reference as recorded: its line and its symbol's slot.
  SlotArray<LineNumber> referenceLines_;
  SlotArray<Slot> referenceSlots_;
  SlotArray<LineNumber> arrangedLines_;  // the lines name by name, in key order
  SlotArray<Slot> order_;                // the slots in key order, once arranged
  std::string longTexts_;                // long names: each key, then its name as written
  int symbols_ = 0;
  int references_ = 0;
  LineNumber lastRecordedLine_ = 0;  // the line of the newest reference
  bool arranged_ = false;
  bool lookUpDropped_ = true;
};

}  // namespace kelda
