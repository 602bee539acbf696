#include "report/cross_reference.h"

#include <string>
#include <vector>

namespace kelda {

namespace {

constexpr int ContinuationColumn = 15;
constexpr int NumberFieldWidth = 5;  // while the last line number has at most four digits

// Compares a word-list entry, as though filled with blanks to the key's width,
// with a key: <0, 0, >0 by unsigned codes.
template <std::size_t Width>
int compareEntryWithKey(const std::array<char, Width>& entry, const SymbolKey& key) {
  static_assert(Width <= KeyWidth);
  for (std::size_t i = 0; i < KeyWidth; ++i) {
    const auto a = static_cast<unsigned char>(i < Width ? entry[i] : ' ');
    const auto b = static_cast<unsigned char>(key[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

// Moves the cursor forward over entries below the key; true when it stops on
// an equal entry. The lists are sorted, so passed entries never match later
// keys.
template <std::size_t Width, std::size_t Size>
bool advanceCursor(const std::array<std::array<char, Width>, Size>& entries, int count, int& cursor,
                   const SymbolKey& key) {
  while (cursor <= count && cursor < static_cast<int>(Size)) {
    const int order = compareEntryWithKey(entries[static_cast<std::size_t>(cursor)], key);
    if (order > 0) return false;
    if (order == 0) return true;
    ++cursor;
  }
  return false;
}

}  // namespace

std::string tablesFullMessage(long unrecorded) {
  return "Tables full: " + std::to_string(unrecorded) +
         " identifier occurrences could not be recorded.";
}

CrossReferenceWriter::CrossReferenceWriter(const SymbolTable& table, const WordLists& words,
                                           ListingSink& sink, PageState& pages,
                                           const RunOptions& options)
    : table_(table), words_(words), sink_(sink), pages_(pages), options_(options) {}

void CrossReferenceWriter::resetCursors() {
  builtinCursor_ = 0;
  reservedCursor_ = 0;
}

void CrossReferenceWriter::setLastLineNumber(LineNumber last) {
  int digits = 1;
  for (; last >= 10; last /= 10) ++digits;
  numberWidth_ = digits < NumberFieldWidth ? NumberFieldWidth : digits + 1;
}

void CrossReferenceWriter::writeTablesFull(long unrecorded) {
  pages_.countLine();
  sink_.writeText(tablesFullMessage(unrecorded));
  sink_.endLine();
}

void CrossReferenceWriter::writeList(int listNumber) {
  resetCursors();
  pages_.setListNumber(listNumber);
  pages_.writeListHeader();
  if (!table_.empty()) walkSymbolTree(table_.root());
}

void CrossReferenceWriter::walkSymbolTree(int slot) {
  // An explicit stack: identifiers that first occur in key order make the
  // tree a chain as deep as the table.
  std::vector<int> pending;
  pending.reserve(64);
  int current = slot;
  while (current != 0 || !pending.empty()) {
    while (current != 0) {
      pending.push_back(current);
      current = table_.symbol(current).left;
    }
    current = pending.back();
    pending.pop_back();
    writeSymbolEntry(current);
    current = table_.symbol(current).right;
  }
}

int CrossReferenceWriter::classify(const SymbolEntry& entry) {
  int symbolClass = entry.routineFlag == 1 ? RoutineClass : VariableClass;
  if (advanceCursor(words_.builtinNames, words_.builtinCount, builtinCursor_, entry.key)) {
    symbolClass = BuiltinClass;
  }
  if (symbolClass == VariableClass &&
      advanceCursor(words_.reservedWords, words_.reservedCount, reservedCursor_, entry.key)) {
    symbolClass = ReservedClass;
  }
  return symbolClass;
}

void CrossReferenceWriter::writeSymbolEntry(int slot) {
  const SymbolEntry& entry = table_.symbol(slot);
  // Every visited symbol moves the cursors, whether or not it is written.
  if (classify(entry) != pages_.listNumber()) return;

  if (options_.unreferencedOnly) {
    int references = 0;
    for (int r = entry.firstReference; r != 0 && references <= 1; r = table_.reference(r).next) {
      ++references;
    }
    if (references > 1) return;
  }

  std::size_t length = 0;
  while (length < entry.displayName.size() && entry.displayName[length] != ' ') ++length;
  const int nameLength = static_cast<int>(length);
  int numberColumn = (nameLength + 6) / 5 * 5;
  if (numberColumn < ContinuationColumn) numberColumn = ContinuationColumn;
  std::string nameText(entry.displayName.data(), length);
  const int fill = numberColumn - nameLength - 2;
  if (fill > 0) {
    nameText += ' ';
    nameText.append(static_cast<std::size_t>(fill), '-');
  }

  pages_.countLine();
  sink_.writeText(nameText);
  sink_.advanceToColumn(numberColumn);
  int position = numberColumn;
  for (int r = entry.firstReference; r != 0; r = table_.reference(r).next) {
    if (position >= options_.lineWidth - numberWidth_) {
      pages_.countLine();
      sink_.advanceToColumn(ContinuationColumn);
      position = ContinuationColumn;
    }
    sink_.writeNumberField(table_.reference(r).line, numberWidth_);
    position += numberWidth_;
  }
  sink_.endLine();
}

}  // namespace kelda
