#include "scanner/token_handler.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "options/dialects.h"

namespace kelda {

namespace {

constexpr SymbolKey fieldOf(std::string_view text) {
  SymbolKey field{};
  for (std::size_t i = 0; i < field.size(); ++i) field[i] = i < text.size() ? text[i] : ' ';
  return field;
}

constexpr SymbolKey procedureKey = fieldOf("PROCEDURE");
constexpr SymbolKey functionKey = fieldOf("FUNCTION");
constexpr SymbolKey constructorKey = fieldOf("CONSTRUCTOR");
constexpr SymbolKey destructorKey = fieldOf("DESTRUCTOR");

void buildKey(std::string_view text, SymbolKey& key);

}  // namespace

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
    handleIdentifier(token.text, token.scanPosition());
    token.slot = recordedSlot_;
    const bool routineKeyword =
        sameKey(key_, procedureKey) || sameKey(key_, functionKey) ||
        (modern_ && (sameKey(key_, constructorKey) || sameKey(key_, destructorKey)));
    routineKeywordSeen_ = routineKeyword ? 1 : 0;
  } else if (!(modern_ &&
               (token.kind == TokenKind::Comment || token.kind == TokenKind::Directive))) {
    // Every other token clears the mark; in FPC a comment between the keyword
    // and the name leaves it.
    routineKeywordSeen_ = 0;
  }
}

namespace {

constexpr std::uint64_t EveryByte = 0x0101010101010101ull;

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

// Fills the key from the identifier, eight bytes a store: the search reads
// the key eight bytes at a time straight after, and byte stores would stall
// those reads.
void buildKey(std::string_view text, SymbolKey& key) {
  const std::size_t length = text.size() < key.size() ? text.size() : key.size();
  for (std::size_t start = 0; start < key.size(); start += 8) {
    std::uint64_t word = ' ' * EveryByte;
    if (start + 8 <= length) {
      std::memcpy(&word, text.data() + start, 8);
    } else {
      for (std::size_t i = start; i < length; ++i) {
        const std::size_t byte =
            std::endian::native == std::endian::little ? i - start : 7 - (i - start);
        word &= ~(0xFFull << (8 * byte));
        word |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (8 * byte);
      }
    }
    word = capitals(word);
    std::memcpy(key.data() + start, &word, 8);
  }
}

}  // namespace

void TokenHandler::handleIdentifier(std::string_view tokenText, LineNumber lineNumber) {
  buildKey(tokenText, key_);
  const SymbolTable::Occurrence occurrence =
      table_.record(key_, tokenText, routineKeywordSeen_, lineNumber);
  recordedSlot_ = occurrence.slot;
  if (!occurrence.stored) ++unrecorded_;
}

}  // namespace kelda
