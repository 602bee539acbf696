#pragma once
// The head of each binding list by its scope and name, in one open table:
// the parser asks it at almost every name it meets, so it is probed in
// place, with no node to allocate or follow.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelda::resolve::detail {

class HeadTable {
 public:
  // The value at the key, or null. Valid until the next set.
  const int* find(std::uint64_t key) const {
    if (keys_.empty()) return nullptr;
    for (std::size_t i = slot(key);; i = (i + 1) & mask_) {
      if (keys_[i] == key) return &values_[i];
      if (keys_[i] == Empty) return nullptr;
    }
  }
  // Gives the key the value, adding it when absent.
  void set(std::uint64_t key, int value) {
    if ((size_ + 1) * 2 > keys_.size()) grow();
    std::size_t i = slot(key);
    while (keys_[i] != key && keys_[i] != Empty) i = (i + 1) & mask_;
    if (keys_[i] == Empty) {
      keys_[i] = key;
      ++size_;
    }
    values_[i] = value;
  }
  // About the memory it holds, in bytes.
  std::size_t bytes() const {
    return keys_.capacity() * sizeof(std::uint64_t) + values_.capacity() * sizeof(int);
  }
  // Each key and its value, in no set order.
  template <class Visit>
  void forEach(Visit visit) const {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] != Empty) visit(keys_[i], values_[i]);
    }
  }

 private:
  // No key has it: a scope's number never has its top bit set.
  static constexpr std::uint64_t Empty = ~std::uint64_t{0};

  std::size_t slot(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> shift_) & mask_;
  }
  void grow() {
    std::vector<std::uint64_t> keys(keys_.empty() ? 64 : keys_.size() * 2, Empty);
    std::vector<int> values(keys.size(), 0);
    keys.swap(keys_);
    values.swap(values_);
    mask_ = keys_.size() - 1;
    shift_ = 64;
    for (std::size_t n = keys_.size(); n > 1; n >>= 1) --shift_;
    size_ = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] != Empty) set(keys[i], values[i]);
    }
  }

  std::vector<std::uint64_t> keys_;
  std::vector<int> values_;
  std::size_t size_ = 0;
  std::size_t mask_ = 0;
  int shift_ = 64;
};

}  // namespace kelda::resolve::detail
