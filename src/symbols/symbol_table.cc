#include "symbols/symbol_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kelda {

SymbolKey makeField(std::string_view text) {
  SymbolKey field;
  field.fill(' ');
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), KeyWidth), field.begin());
  return field;
}

namespace {

// A power of two above twice the symbols, so that a probe stays short.
constexpr std::size_t bucketCountFor(int maxSymbols) {
  std::size_t count = 1;
  while (count <= 2 * static_cast<std::size_t>(maxSymbols)) count *= 2;
  return count;
}
static_assert(bucketCountFor(MaxSymbols) == 8192);
// A table hashes into the first part of its buckets until its symbols need
// more: a small source then touches few pages and cache lines, and a large
// one grows to the table's buckets as its symbols come.
constexpr std::size_t FirstBucketCount = 512;

std::uint64_t word(const SymbolKey& key, std::size_t index) {
  std::uint64_t value;
  std::memcpy(&value, key.data() + index * 8, 8);
  return value;
}

// The four words are mixed side by side, not one after another: the search
// waits for the hash on every identifier.
std::size_t hashOf(const SymbolKey& key) {
  const std::uint64_t a = word(key, 0) * 0x9E3779B97F4A7C15ull;
  const std::uint64_t b = word(key, 1) * 0xBF58476D1CE4E5B9ull;
  const std::uint64_t c = word(key, 2) * 0x94D049BB133111EBull;
  const std::uint64_t d = word(key, 3) * 0xD6E8FEB86659FD93ull;
  std::uint64_t hash = (a ^ (b >> 29) ^ (b << 35)) + (c ^ (d >> 31) ^ (d << 33));
  hash ^= hash >> 32;
  hash *= 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(hash >> 32);
}

// The eight bytes as a number whose order is their unsigned byte order.
std::uint64_t ordered(std::uint64_t bytes) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(bytes);
  return bytes;
}

}  // namespace

int compareKeys(const SymbolKey& a, const SymbolKey& b) {
  // Eight bytes at a time.
  for (std::size_t i = 0; i < KeyWidth / 8; ++i) {
    const std::uint64_t x = ordered(word(a, i));
    const std::uint64_t y = ordered(word(b, i));
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

SymbolTable::SymbolTable(TableSize size)
    : size_(size),
      bucketCount_(bucketCountFor(size.maxSymbols)),
      bucketMask_(std::min(bucketCount_, FirstBucketCount) - 1),
      bucketsTouched_(bucketMask_ + 1),
      symbols_(static_cast<std::size_t>(size.maxSymbols) + 1),
      references_(static_cast<std::size_t>(size.maxReferences) + 1),
      order_(static_cast<std::size_t>(size.maxSymbols)),
      orderPrefix_(static_cast<std::size_t>(size.maxSymbols)),
      buckets_(bucketCount_) {}

void SymbolTable::clear() {
  const auto symbols = static_cast<std::size_t>(nextSymbol_);
  const auto references = static_cast<std::size_t>(nextReference_);
  std::fill_n(symbols_.data(), symbols, SymbolEntry{});
  std::fill_n(references_.data(), references, ReferenceNode{});
  std::memset(order_.data(), 0, (symbols - 1) * sizeof(Slot));
  std::memset(orderPrefix_.data(), 0, (symbols - 1) * sizeof(std::uint64_t));
  std::memset(buckets_.data(), 0, bucketsTouched_ * sizeof(Slot));
  bucketMask_ = std::min(bucketCount_, FirstBucketCount) - 1;
  bucketsTouched_ = bucketMask_ + 1;
  missed_ = false;
  nextSymbol_ = 1;
  nextReference_ = 1;
}

void SymbolTable::placeInBucket(const SymbolKey& key, Slot slot) {
  std::size_t bucket = hashOf(key) & bucketMask_;
  while (buckets_[bucket] != 0) bucket = (bucket + 1) & bucketMask_;
  buckets_[bucket] = slot;
}

void SymbolTable::growBuckets() {
  const std::size_t count = (bucketMask_ + 1) * 2;
  std::memset(buckets_.data(), 0, count * sizeof(Slot));
  bucketMask_ = count - 1;
  bucketsTouched_ = std::max(bucketsTouched_, count);
  for (Slot slot = 1; slot < nextSymbol_; ++slot) {
    placeInBucket(symbols_[static_cast<std::size_t>(slot)].key, slot);
  }
}

std::size_t SymbolTable::orderPosition(const SymbolKey& key) const {
  const std::uint64_t prefix = ordered(word(key, 0));
  std::size_t low = 0;
  std::size_t high = static_cast<std::size_t>(symbolCount());
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    const std::uint64_t there = orderPrefix_[middle];
    const bool before =
        there != prefix ? there < prefix : compareKeys(symbol(order_[middle]).key, key) < 0;
    if (before) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

SymbolTable::SearchResult SymbolTable::findSymbol(const SymbolKey& key) const {
  if (empty()) return {root(), false};
  for (std::size_t bucket = hashOf(key) & bucketMask_;; bucket = (bucket + 1) & bucketMask_) {
    const int slot = buckets_[bucket];
    if (slot == 0) break;
    if (sameKey(symbol(slot).key, key)) return {slot, true};
  }
  // The tree's search for a missing key stops at the deeper of its two
  // neighbours in key order: the predecessor when that has no right subtree,
  // otherwise the successor, whose left subtree is then empty. So the stop
  // slot comes from the ordered index without walking the tree.
  const std::size_t position = orderPosition(key);
  missedKey_ = key;
  missedPosition_ = position;
  missed_ = true;
  if (position > 0) {
    const int predecessor = order_[position - 1];
    if (symbol(predecessor).right == 0) return {predecessor, false};
  }
  return {order_[position], false};
}

int SymbolTable::insertSymbol(int stopSlot, const SymbolKey& key, std::string_view text,
                              int routineFlag) {
  const int slot = nextSymbol_;
  if (slot > size_.maxSymbols) return 0;
  if (slot != root()) {
    // Only a slot already handed out can take a link.
    if (stopSlot < 1 || stopSlot >= slot) return 0;
    SymbolEntry& parent = symbols_[static_cast<std::size_t>(stopSlot)];
    if (compareKeys(key, parent.key) > 0) {
      parent.right = slot;
    } else {
      parent.left = slot;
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

  // The ordered index is shifted within its fixed size.
  const std::size_t position =
      missed_ && sameKey(missedKey_, key) ? missedPosition_ : orderPosition(key);
  missed_ = false;
  Slot* order = order_.data();
  std::memmove(order + position + 1, order + position,
               (static_cast<std::size_t>(symbolCount()) - position) * sizeof *order);
  order[position] = slot;
  std::uint64_t* prefixes = orderPrefix_.data();
  std::memmove(prefixes + position + 1, prefixes + position,
               (static_cast<std::size_t>(symbolCount()) - position) * sizeof *prefixes);
  prefixes[position] = ordered(word(key, 0));
  // At most half the buckets in use, so that a probe stays short.
  if (2 * static_cast<std::size_t>(slot) > bucketMask_ + 1 && bucketMask_ + 1 < bucketCount_) {
    growBuckets();
  }
  placeInBucket(key, slot);
  ++nextSymbol_;
  return slot;
}

bool SymbolTable::addReference(int slot, LineNumber line) {
  if (slot < 1 || slot >= nextSymbol_) return false;
  SymbolEntry& entry = symbols_[static_cast<std::size_t>(slot)];
  // Lines arrive in ascending order, so only the last node can hold this one.
  if (entry.lastReference != 0 &&
      references_[static_cast<std::size_t>(entry.lastReference)].line == line) {
    return true;
  }
  if (nextReference_ > size_.maxReferences) return false;
  const Slot node = nextReference_;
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
