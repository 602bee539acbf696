#pragma once
// Names by their capitals in one open table, looked up by a hash the asker
// made once: a source asks each unit it uses for most of the names it meets,
// and most are not there.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelda::resolve {

class NameTable {
 public:
  // The hash find and add take: never 0.
  static std::uint64_t hashOf(std::string_view capitals) {
    return static_cast<std::uint64_t>(std::hash<std::string_view>{}(capitals)) | 1U;
  }
  // The number of the name (its place among those added), or -1.
  int find(std::string_view capitals, std::uint64_t hash) const {
    if (slots_.empty()) return -1;
    for (std::size_t i = start(static_cast<std::uint32_t>(hash));; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.hash == 0) return -1;
      if (s.hash == static_cast<std::uint32_t>(hash) &&
          capitals == std::string_view(text_).substr(s.at, s.size)) {
        return s.number;
      }
    }
  }
  // Adds a name not yet in the table, numbered after those before it.
  int add(std::string_view capitals, std::uint64_t hash) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    Slot s;
    s.hash = static_cast<std::uint32_t>(hash);
    s.at = static_cast<std::uint32_t>(text_.size());
    s.size = static_cast<std::uint32_t>(capitals.size());
    s.number = static_cast<int>(size_++);
    text_ += capitals;
    place(s);
    return s.number;
  }
  std::size_t size() const { return size_; }
  // The bytes of the names' capitals held, one after another: the next name
  // added lies from here.
  std::size_t textSize() const { return text_.size(); }
  std::string_view text(std::uint32_t at, std::uint32_t size) const {
    return std::string_view(text_).substr(at, size);
  }
  // About the memory it holds, in bytes.
  std::size_t bytes() const { return slots_.capacity() * sizeof(Slot) + text_.capacity(); }

 private:
  // Sixteen bytes: every interface a run holds has a table of them. The
  // hash's low half is kept (never 0, as the whole never is); a slot's place
  // is found again from it alone when the table grows.
  struct Slot {
    std::uint32_t hash = 0;  // 0: empty
    std::uint32_t at = 0;    // in text_
    std::uint32_t size = 0;
    int number = -1;
  };
  static_assert(sizeof(Slot) == 16);
  // The hash's low bit is always set: the place starts from the bits above
  // it, so that every slot can be a first place.
  std::size_t start(std::uint32_t hash) const { return (hash >> 1) & mask_; }
  void place(const Slot& s) {
    std::size_t i = start(s.hash);
    while (slots_[i].hash != 0) i = (i + 1) & mask_;
    slots_[i] = s;
  }
  void grow() {
    std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.hash != 0) place(s);
    }
  }

  std::vector<Slot> slots_;
  std::string text_;  // the names' capitals, one after another
  std::size_t size_ = 0;
  std::size_t mask_ = 0;
};

}  // namespace kelda::resolve
