#include "scanner/token_handler.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "console/screen_layout.h"
#include "scanner/transition_table.h"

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

}  // namespace

TokenHandler::TokenHandler(SymbolTable& table, const SourceReader& reader, Console& console,
                           Dialect dialect)
    : table_(table), reader_(reader), console_(console), modern_(dialect == Dialect::FPC) {}

bool TokenHandler::finishToken(int code, std::string_view tokenText) {
  if (code == IdentifierDone) {
    handleIdentifier(tokenText);
    const bool routineKeyword =
        sameKey(key_, procedureKey) || sameKey(key_, functionKey) ||
        (modern_ && (sameKey(key_, constructorKey) || sameKey(key_, destructorKey)));
    routineKeywordSeen_ = routineKeyword ? 1 : 0;
  } else if (!(modern_ && code == CommentDone)) {
    // Every other token, ScanEnd included, clears the mark; in FPC a comment
    // between the keyword and the name leaves it.
    routineKeywordSeen_ = 0;
  }
  // Once per token: a long comment or string costs a single poll. Keys other
  // than Escape are thrown away.
  const KeyPress key = console_.pollKey();
  if (key.kind == KeyPress::Kind::Char && key.code == EscapeCode) return false;
  if (code == ScanEnd && !reader_.failed()) {
    // A scan shorter than the keyboard's look interval, or than the escape
    // time of an ESC read at its start, would miss a key typed ahead: the
    // end waits for what is undecided and looks at every key left.
    console_.settleKeys();
    for (KeyPress left = console_.pollKey(); !left.none(); left = console_.pollKey()) {
      if (left.kind == KeyPress::Kind::Char && left.code == EscapeCode) return false;
    }
  }
  return true;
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

void TokenHandler::handleIdentifier(std::string_view tokenText) {
  buildKey(tokenText, key_);
  const SymbolTable::Occurrence occurrence =
      table_.record(key_, tokenText, routineKeywordSeen_, reader_.lineNumber());
  recordedSlot_ = occurrence.slot;
  if (!occurrence.stored) ++unrecorded_;
}

void showEscapeStop(Console& console, std::string_view banner, const ConsoleColors& colors) {
  console.setColors(ColorLightGrey, ColorBlack);
  console.clearScreen();
  console.setColors(colors.bannerColor);
  console.writeBanner(banner);
  console.setColors(colors.textColor);
  console.moveCursor(MessageRow, MessageColumn);
  console.writeText("KELDA was terminated with the Escape key.");
  console.endLine();
  console.setColors(ColorLightGrey, ColorBlack);
}

}  // namespace kelda
