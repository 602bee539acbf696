#include "scanner/token_handler.h"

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

}  // namespace

TokenHandler::TokenHandler(SymbolTable& table, const SourceReader& reader, Console& console)
    : table_(table), reader_(reader), console_(console) {}

bool TokenHandler::finishToken(int code, std::string_view tokenText) {
  bool routineKeyword = false;
  if (code == IdentifierDone) {
    handleIdentifier(tokenText);
    routineKeyword = key_ == procedureKey || key_ == functionKey;
  }
  // Every other token, ScanEnd included, clears the mark.
  routineKeywordSeen_ = routineKeyword ? 1 : 0;
  // Once per token: a long comment or string costs a single poll. Keys other
  // than Escape are thrown away.
  const KeyPress key = console_.pollKey();
  return !(key.kind == KeyPress::Kind::Char && key.code == EscapeCode);
}

void TokenHandler::handleIdentifier(std::string_view tokenText) {
  key_.fill(' ');
  const std::size_t length = tokenText.size() < key_.size() ? tokenText.size() : key_.size();
  for (std::size_t i = 0; i < length; ++i) {
    char c = tokenText[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    key_[i] = c;
  }
  const SymbolTable::SearchResult search = table_.findSymbol(key_);
  int slot = search.slot;
  if (!search.found) {
    // A new symbol needs a reference too: without room for one it would be
    // listed with no lines, so it is not stored at all.
    if (table_.nextReference() > MaxReferences) {
      ++unrecorded_;
      return;
    }
    slot = table_.insertSymbol(search.slot, key_, tokenText, routineKeywordSeen_);
    if (slot == 0) {
      ++unrecorded_;
      return;
    }
  }
  if (!table_.addReference(slot, reader_.lineNumber())) ++unrecorded_;
}

void showEscapeStop(Console& console, std::string_view banner, const ConsoleColors& colors) {
  console.setColors(ColorLightGrey, ColorBlack);
  console.clearScreen();
  console.setColors(colors.bannerColor);
  console.writeBanner(banner);
  console.setColors(colors.textColor);
  console.moveCursor(10, 10);
  console.writeText("KELDA was terminated with the Escape key.");
  console.endLine();
  console.setColors(ColorLightGrey, ColorBlack);
}

}  // namespace kelda
