#include "symbols/symbol_table.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "system/ascii_text.h"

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
static_assert(bucketCountFor(LargeTableSize.maxSymbols) == 131072);
// The slots of the table's arrays: symbols from 1, references and the
// order from 0.
std::size_t symbolSlots(TableSize size) {
  return static_cast<std::size_t>(size.maxSymbols) + 1;
}
std::size_t referenceSlots(TableSize size) {
  return static_cast<std::size_t>(size.maxReferences);
}
std::size_t orderSlots(TableSize size) {
  return static_cast<std::size_t>(size.maxSymbols);
}
// A table hashes into the first part of its buckets until its symbols need
// more: a small source then touches few pages and cache lines, and a large
// one grows to the table's buckets as its symbols come.
constexpr std::size_t FirstBucketCount = 512;

std::uint64_t word(const SymbolKey& key, std::size_t index) {
  std::uint64_t value;
  std::memcpy(&value, key.data() + index * 8, 8);
  return value;
}

// The eight bytes as a number whose order is their unsigned byte order.
std::uint64_t ordered(std::uint64_t bytes) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(bytes);
  return bytes;
}

// Mixed into the key's hash for a long name, so that names alike in their
// first 32 characters spread over the buckets.
std::size_t tailHash(std::string_view tail) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (const char c : tail) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  return static_cast<std::size_t>(hash ^ (hash >> 29));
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

namespace {

std::size_t pageSize() {
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

std::size_t wholePages(std::size_t bytes) {
  const std::size_t page = pageSize();
  return (bytes + page - 1) / page * page;
}

}  // namespace

PageArray::PageArray(std::size_t bytes) : bytes_(bytes == 0 ? 1 : bytes) {
  // Reserved address space only: the pages come, zeroed, when first written.
  data_ = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (data_ == MAP_FAILED) std::abort();  // the tables are the program's whole memory
}

PageArray::~PageArray() {
  ::munmap(data_, bytes_);
}

void* PageArray::carve(std::size_t bytes) {
  void* start = static_cast<char*>(data_) + carved_;
  carved_ += wholePages(bytes);
  if (carved_ > bytes_) std::abort();  // more carved than bytesFor reserved
  return start;
}

std::size_t PageArray::bytesFor(std::initializer_list<std::size_t> arrays) {
  std::size_t bytes = 0;
  for (const std::size_t array : arrays) bytes += wholePages(array);
  return bytes;
}

void releasePages(void* start, std::size_t bytes) {
  const std::size_t whole = bytes / pageSize() * pageSize();
  if (whole > 0) ::madvise(start, whole, MADV_DONTNEED);
}

SymbolTable::SymbolTable(TableSize size, WordClassifier classifier)
    : size_(size),
      classifier_(std::move(classifier)),
      bucketCount_(bucketCountFor(size.maxSymbols)),
      bucketMask_(std::min(bucketCount_, FirstBucketCount) - 1),
      bucketsTouched_(bucketMask_ + 1),
      pages_(PageArray::bytesFor(
          {symbolSlots(size) * sizeof(SymbolEntry), symbolSlots(size) * sizeof(SymbolKey),
           bucketCount_ * sizeof(Slot), referenceSlots(size) * sizeof(LineNumber),
           referenceSlots(size) * sizeof(Slot), referenceSlots(size) * sizeof(LineNumber),
           orderSlots(size) * sizeof(Slot)})),
      entries_(pages_, symbolSlots(size)),
      displayNames_(pages_, symbolSlots(size)),
      buckets_(pages_, bucketCount_),
      referenceLines_(pages_, referenceSlots(size)),
      referenceSlots_(pages_, referenceSlots(size)),
      arrangedLines_(pages_, referenceSlots(size)),
      order_(pages_, orderSlots(size)) {}

void SymbolTable::clear() {
  // Entries and references are written whole before they are read; only the
  // buckets must be empty again.
  std::memset(buckets_.data(), 0, bucketsTouched_ * sizeof(Slot));
  bucketMask_ = std::min(bucketCount_, FirstBucketCount) - 1;
  bucketsTouched_ = bucketMask_ + 1;
  symbols_ = 0;
  references_ = 0;
  longTexts_.clear();
  lastRecordedLine_ = 0;
  arranged_ = false;
  lookUpDropped_ = true;
}

SymbolTable::Probe SymbolTable::longProbe(std::size_t keyHash, std::string_view text,
                                          TailBuffer& buffer) const {
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(size_.nameLength));
  const std::size_t tailLength = length - KeyWidth;
  std::transform(text.begin() + KeyWidth, text.begin() + static_cast<std::ptrdiff_t>(length),
                 buffer.begin(), [](char c) { return asciiCapital(c); });
  const std::string_view tail(buffer.data(), tailLength);
  return {keyHash ^ tailHash(tail), length, tail};
}

std::size_t SymbolTable::hashOf(Slot slot) const {
  const SymbolEntry& entry = symbol(slot);
  if (entry.longLength == 0) return hashKey(entry.key);
  return hashKey(entry.key) ^ tailHash(keyText(entry).substr(KeyWidth));
}

void SymbolTable::placeInBucket(std::size_t hash, Slot slot) {
  std::size_t bucket = hash & bucketMask_;
  while (buckets_[bucket] != 0) bucket = (bucket + 1) & bucketMask_;
  buckets_[bucket] = slot;
}

void SymbolTable::growBuckets() {
  const std::size_t count = (bucketMask_ + 1) * 2;
  std::memset(buckets_.data(), 0, count * sizeof(Slot));
  bucketMask_ = count - 1;
  bucketsTouched_ = std::max(bucketsTouched_, count);
  for (Slot slot = 1; slot <= symbols_; ++slot) placeInBucket(hashOf(slot), slot);
}

inline int SymbolTable::findProbe(const SymbolKey& key, const Probe& probe) const {
  for (std::size_t bucket = probe.hash & bucketMask_;; bucket = (bucket + 1) & bucketMask_) {
    const int slot = buckets_[bucket];
    if (slot == 0) return 0;
    const SymbolEntry& entry = symbol(slot);
    if (sameKey(entry.key, key) && entry.longLength == probe.length &&
        (probe.length == 0 || keyText(entry).substr(KeyWidth) == probe.tail)) {
      return slot;
    }
  }
}

int SymbolTable::find(const SymbolKey& key, std::string_view text) const {
  TailBuffer buffer;
  return findProbe(key, probeOf(key, text, buffer));
}

int SymbolTable::insert(const SymbolKey& key, std::string_view text, int routineFlag) {
  TailBuffer buffer;
  return insertProbe(key, probeOf(key, text, buffer), text, routineFlag);
}

int SymbolTable::insertProbe(const SymbolKey& key, const Probe& probe, std::string_view text,
                             int routineFlag) {
  if (symbols_ >= size_.maxSymbols || arranged_) return 0;
  const int slot = symbols_ + 1;
  SymbolEntry& entry = entries_[static_cast<std::size_t>(slot)];
  entry = SymbolEntry{};
  entry.key = key;
  const SymbolKey& display = displayNames_[static_cast<std::size_t>(slot)] = makeField(text);
  entry.nameSize = static_cast<std::uint8_t>(upToBlank({display.data(), display.size()}).size());
  entry.routineFlag = static_cast<std::int16_t>(routineFlag);
  if (probe.length == 0) {
    entry.symbolClass = classifier_.classOf(key, routineFlag == 1);
  } else {
    // No word of the lists is longer than the key, so a long name is never
    // one of them.
    entry.symbolClass = routineFlag == 1 ? RoutineClass : VariableClass;
    entry.longText = static_cast<std::int32_t>(longTexts_.size());
    entry.longLength = static_cast<std::uint8_t>(probe.length);
    longTexts_.append(key.data(), KeyWidth);
    longTexts_.append(probe.tail);
    longTexts_.append(text.substr(0, probe.length));
  }
  // At most half the buckets in use, so that a probe stays short.
  if (2 * static_cast<std::size_t>(slot) > bucketMask_ + 1 && bucketMask_ + 1 < bucketCount_) {
    growBuckets();
  }
  placeInBucket(probe.hash, slot);
  symbols_ = slot;
  return slot;
}

std::string_view SymbolTable::keyText(const SymbolEntry& entry) const {
  if (entry.longLength == 0) return upToBlank({entry.key.data(), entry.key.size()});
  return std::string_view(longTexts_)
      .substr(static_cast<std::size_t>(entry.longText), entry.longLength);
}

std::string_view SymbolTable::nameText(const SymbolEntry& entry) const {
  if (entry.longLength == 0) {
    const SymbolKey& name = displayNames_[static_cast<std::size_t>(&entry - entries_.data())];
    return {name.data(), entry.nameSize};
  }
  return std::string_view(longTexts_)
      .substr(static_cast<std::size_t>(entry.longText) + entry.longLength, entry.longLength);
}

SymbolTable::Occurrence SymbolTable::record(const SymbolKey& key, std::size_t keyHash,
                                            std::string_view text, int routineFlag,
                                            LineNumber line) {
  const bool referencesFull = references_ >= size_.maxReferences;
  // Past the line of the last reference, a full table records nothing: no
  // name can have this line already, and no new one can be stored. The name
  // is only looked up, for whoever shows where it is filed.
  const bool dropped = referencesFull && line > lastRecordedLine_;
  if (dropped && !lookUpDropped_) [[unlikely]] {
    return {0, false};
  }
  TailBuffer buffer;
  const Probe probe = probeOf(keyHash, text, buffer);
  if (dropped) return {findProbe(key, probe), false};
  int slot = findProbe(key, probe);
  if (slot == 0) {
    // A new symbol needs a reference too: without room for one it would be
    // listed with no lines, so it is not stored at all.
    if (referencesFull) return {0, false};
    slot = insertProbe(key, probe, text, routineFlag);
    if (slot == 0) return {0, false};
  }
  return {slot, !arranged_ && addLine(slot, line)};
}

void SymbolTable::arrange() {
  if (arranged_) return;
  arranged_ = true;
  // One sort of the names, by their first eight bytes as a number and the
  // whole key only where those are equal.
  struct Sorted {
    std::uint64_t prefix;
    Slot slot;
  };
  std::vector<Sorted> sorted(static_cast<std::size_t>(symbols_));
  for (Slot slot = 1; slot <= symbols_; ++slot) {
    sorted[static_cast<std::size_t>(slot - 1)] = {ordered(word(symbol(slot).key, 0)), slot};
  }
  // Blanks fill a short key and sort below every character of a name, so a
  // key that begins another comes first, as it does among the short ones.
  std::sort(sorted.begin(), sorted.end(), [this](const Sorted& a, const Sorted& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    const SymbolEntry& x = symbol(a.slot);
    const SymbolEntry& y = symbol(b.slot);
    const int order = compareKeys(x.key, y.key);
    if (order != 0 || (x.longLength | y.longLength) == 0) return order < 0;
    return keyText(x) < keyText(y);
  });
  // Each name's lines start where those of the names before it end.
  std::int32_t start = 0;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    order_[i] = sorted[i].slot;
    SymbolEntry& entry = entries_[static_cast<std::size_t>(sorted[i].slot)];
    entry.firstReference = start;
    start += entry.referenceCount;
  }
  // One pass over the log puts each line after those of its name before it.
  // A large log is given back as it is read, so the two together stay about
  // the size of the log; a small one is kept for the next source of a batch,
  // which would otherwise fault its pages in again.
  std::vector<std::int32_t> next(static_cast<std::size_t>(symbols_) + 1);
  for (Slot slot = 1; slot <= symbols_; ++slot) {
    next[static_cast<std::size_t>(slot)] = symbol(slot).firstReference;
  }
  const LineNumber* logged = referenceLines_.data();
  const Slot* owners = referenceSlots_.data();
  LineNumber* arranged = arrangedLines_.data();
  constexpr std::size_t Stretch = 1 << 16;
  constexpr std::size_t ReleasedLog = 1 << 18;
  const auto references = static_cast<std::size_t>(references_);
  for (std::size_t done = 0; done < references; done += Stretch) {
    const std::size_t end = std::min(references, done + Stretch);
    for (std::size_t r = done; r < end; ++r) {
      arranged[next[static_cast<std::size_t>(owners[r])]++] = logged[r];
    }
    if (references >= ReleasedLog) {
      referenceLines_.release(end);
      referenceSlots_.release(end);
    }
  }
}

std::span<const Slot> SymbolTable::keyOrder() const {
  return {order_.data(), arranged_ ? static_cast<std::size_t>(symbols_) : 0};
}

std::span<const LineNumber> SymbolTable::lines(const SymbolEntry& entry) const {
  if (!arranged_) return {};
  return {arrangedLines_.data() + entry.firstReference,
          static_cast<std::size_t>(entry.referenceCount)};
}

}  // namespace kelda
