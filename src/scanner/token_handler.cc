#include "scanner/token_handler.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "options/dialects.h"

namespace kelda {

namespace {

constexpr std::uint64_t EveryByte = 0x0101010101010101ull;

// A key as four eight-byte words, each as it lies in memory.
struct KeyWords {
  std::uint64_t word[KeyWidth / 8];
  friend constexpr bool operator==(const KeyWords&, const KeyWords&) = default;
};

constexpr KeyWords wordsOf(std::string_view text) {
  KeyWords words{};
  for (std::size_t i = 0; i < KeyWidth; ++i) {
    const auto byte = static_cast<std::uint64_t>(i < text.size() ? text[i] : ' ');
    const std::size_t shift = 8 * (std::endian::native == std::endian::little ? i % 8 : 7 - i % 8);
    words.word[i / 8] |= byte << shift;
  }
  return words;
}

constexpr KeyWords procedureKey = wordsOf("PROCEDURE");
constexpr KeyWords functionKey = wordsOf("FUNCTION");
constexpr KeyWords constructorKey = wordsOf("CONSTRUCTOR");
constexpr KeyWords destructorKey = wordsOf("DESTRUCTOR");

// Turns the small letters a to z among eight bytes into capitals at once;
// every other byte, those above 127 included, stays as it is.
constexpr std::uint64_t capitals(std::uint64_t bytes) {
  const std::uint64_t low = bytes & (0x7F * EveryByte);
  const std::uint64_t fromA = low + (0x80 - 'a') * EveryByte;      // high bit: at least 'a'
  const std::uint64_t pastZ = low + (0x80 - 'z' - 1) * EveryByte;  // high bit: beyond 'z'
  const std::uint64_t small = fromA & ~pastZ & ~bytes & (0x80 * EveryByte);
  return bytes ^ (small >> 2);
}
static_assert(capitals(0x617A7B60415A5F40ull) == 0x415A7B60415A5F40ull);  // "azaz{`AZ_@" bytes
static_assert(capitals(0xE1FAC1DA00203031ull) == 0xE1FAC1DA00203031ull);

// The count (below 8) bytes at `bytes` as a word's first bytes in memory,
// blanks after them. The bytes are read in two loads that may overlap, not
// one by one: most names are shorter than a word.
inline std::uint64_t partialWord(const char* bytes, std::size_t count) {
  constexpr std::uint64_t Blanks = ' ' * EveryByte;
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t word = 0;
    if (count >= 4) {
      std::uint32_t low;
      std::uint32_t high;
      std::memcpy(&low, bytes, 4);
      std::memcpy(&high, bytes + count - 4, 4);
      word = low | (static_cast<std::uint64_t>(high) << (8 * (count - 4)));
    } else if (count >= 2) {
      std::uint16_t low;
      std::uint16_t high;
      std::memcpy(&low, bytes, 2);
      std::memcpy(&high, bytes + count - 2, 2);
      word = low | (static_cast<std::uint64_t>(high) << (8 * (count - 2)));
    } else if (count == 1) {
      word = static_cast<unsigned char>(bytes[0]);
    }
    return word | (Blanks << (8 * count));
  } else {
    std::uint64_t word = Blanks;
    for (std::size_t i = 0; i < count; ++i) {
      word &= ~(0xFFull << (8 * (7 - i)));
      word |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * (7 - i));
    }
    return word;
  }
}

// Fills the key from the identifier, eight bytes a store, and gives its
// words as well: the hash and the routine words are worked out from those,
// still in registers, since loads from the key just stored would wait for
// the stores (wider loads over two of them longest).
[[gnu::always_inline]] inline KeyWords buildKey(std::string_view text, SymbolKey& key) {
  const std::size_t length = text.size() < key.size() ? text.size() : key.size();
  KeyWords words;
  for (std::size_t start = 0; start < key.size(); start += 8) {
    std::uint64_t word = ' ' * EveryByte;
    if (start + 8 <= length) {
      std::memcpy(&word, text.data() + start, 8);
    } else if (start < length) {
      word = partialWord(text.data() + start, length - start);
    }
    word = capitals(word);
    words.word[start / 8] = word;
    std::memcpy(key.data() + start, &word, 8);
  }
  return words;
}

std::size_t hashOf(const KeyWords& words) {
  return hashWords(words.word[0], words.word[1], words.word[2], words.word[3]);
}

}  // namespace

inline void TokenHandler::recordKey(std::size_t hash, std::string_view tokenText,
                                    LineNumber lineNumber) {
  const SymbolTable::Occurrence occurrence =
      table_.record(key_, hash, tokenText, routineKeywordSeen_, lineNumber);
  recordedSlot_ = occurrence.slot;
  if (!occurrence.stored) ++unrecorded_;
}

TokenHandler::TokenHandler(SymbolTable& table, Dialect dialect)
    : table_(table), modern_(dialectRow(dialect).lexer == Lexer::Modern) {}

void TokenHandler::takeToken(Token& token) {
  if (token.kind == TokenKind::Identifier && token.assembler) {
    // A mnemonic or register is no name; a name the Pascal code filed
    // already (a variable the assembler reads) is recorded as any other.
    buildKey(token.text, key_);
    const int slot = table_.find(key_);
    const SymbolClass listed = slot == 0 ? ReservedClass : table_.symbol(slot).symbolClass;
    if (listed == VariableClass || listed == RoutineClass) {
      handleIdentifier(token.text, token.scanPosition());
      token.slot = recordedSlot_;
    } else {
      token.slot = 0;
    }
    routineKeywordSeen_ = 0;
  } else if (token.kind == TokenKind::Identifier) {
    const KeyWords words = buildKey(token.text, key_);
    recordKey(hashOf(words), token.text, token.scanPosition());
    token.slot = recordedSlot_;
    // The first word tells most names from the four words at once.
    bool routineKeyword = false;
    const std::uint64_t first = words.word[0];
    if (first == procedureKey.word[0] || first == functionKey.word[0] ||
        (modern_ && (first == constructorKey.word[0] || first == destructorKey.word[0]))) {
      routineKeyword = words == procedureKey || words == functionKey ||
                       (modern_ && (words == constructorKey || words == destructorKey));
    }
    routineKeywordSeen_ = routineKeyword ? 1 : 0;
  } else if (!(modern_ &&
               (token.kind == TokenKind::Comment || token.kind == TokenKind::Directive))) {
    // Every other token clears the mark; in FPC a comment between the keyword
    // and the name leaves it.
    routineKeywordSeen_ = 0;
  }
}

void TokenHandler::handleIdentifier(std::string_view tokenText, LineNumber lineNumber) {
  const KeyWords words = buildKey(tokenText, key_);
  recordKey(hashOf(words), tokenText, lineNumber);
}

}  // namespace kelda
