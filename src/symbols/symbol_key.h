#pragma once
// The key a name is filed and sorted under: its first 32 characters, a-z in
// capitals, filled with blanks on the right.
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kelda {

constexpr int KeyWidth = 32;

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

}  // namespace kelda
