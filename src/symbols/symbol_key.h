#pragma once
// The key a name is filed and sorted under: its first 32 characters, a-z in
// capitals, filled with blanks on the right.
#include <array>
#include <cstddef>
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

// The hash of a field from its four eight-byte words, in memory order. The
// words are mixed side by side, not one after another: a search waits for
// the hash on every identifier.
inline std::size_t hashWords(std::uint64_t w0, std::uint64_t w1, std::uint64_t w2,
                             std::uint64_t w3) {
  const std::uint64_t a = w0 * 0x9E3779B97F4A7C15ull;
  const std::uint64_t b = w1 * 0xBF58476D1CE4E5B9ull;
  const std::uint64_t c = w2 * 0x94D049BB133111EBull;
  const std::uint64_t d = w3 * 0xD6E8FEB86659FD93ull;
  std::uint64_t hash = (a ^ (b >> 29) ^ (b << 35)) + (c ^ (d >> 31) ^ (d << 33));
  hash ^= hash >> 32;
  hash *= 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(hash >> 32);
}

// A hash of the whole field.
inline std::size_t hashKey(const SymbolKey& key) {
  std::uint64_t w[4];
  std::memcpy(w, key.data(), sizeof w);
  return hashWords(w[0], w[1], w[2], w[3]);
}

}  // namespace kelda
