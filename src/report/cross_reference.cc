#include "report/cross_reference.h"

#include <algorithm>
#include <string>
#include <vector>

#include "system/ascii_text.h"

namespace kelda {

namespace {

constexpr int ContinuationColumn = 15;
constexpr int NumberFieldWidth = 5;  // while the last line number has at most four digits

// Moves the cursor forward over entries below the key; true when it stops on
// an equal entry. The lists are sorted, so passed entries never match later
// keys. Entries are stored blank-filled to the key's width.
bool advanceCursor(const std::vector<SymbolKey>& entries, int count, int& cursor,
                   const SymbolKey& key) {
  while (cursor <= count && cursor < static_cast<int>(entries.size())) {
    const int order = compareKeys(entries[static_cast<std::size_t>(cursor)], key);
    if (order > 0) return false;
    if (order == 0) return true;
    ++cursor;
  }
  return false;
}

// The words of a list that a pass can match: each one greater than every
// word before it. The cursor stops at the first word not below a key, so a
// word after a greater one is never reached by a key equal to it.
std::vector<SymbolKey> reachableWords(const std::vector<SymbolKey>& entries, int count) {
  std::vector<SymbolKey> words;
  for (int i = 1; i <= count && i < static_cast<int>(entries.size()); ++i) {
    const SymbolKey& word = entries[static_cast<std::size_t>(i)];
    if (words.empty() || compareKeys(words.back(), word) < 0) words.push_back(word);
  }
  return words;
}

bool holds(const std::vector<SymbolKey>& words, const SymbolKey& key) {
  const auto place = std::lower_bound(
      words.begin(), words.end(), key,
      [](const SymbolKey& a, const SymbolKey& b) { return compareKeys(a, b) < 0; });
  return place != words.end() && compareKeys(*place, key) == 0;
}

}  // namespace

std::string tablesFullMessage(long unrecorded) {
  return "Tables full: " + std::to_string(unrecorded) +
         " identifier occurrences could not be recorded.";
}

CrossReference::CrossReference(const SymbolTable& table, const WordLists& words)
    : table_(table), words_(words) {}

void CrossReference::walkList(int listNumber, bool unreferencedOnly, EntryRenderer& renderer) {
  if (passSymbols_ != table_.symbolCount()) makePass();
  for (const Visit& visit : pass_) {
    offer(table_.symbol(visit.slot), visit.symbolClass, listNumber, unreferencedOnly, renderer);
  }
}

void CrossReference::makePass() {
  builtinCursor_ = 0;
  reservedCursor_ = 0;
  pass_.clear();
  pass_.reserve(static_cast<std::size_t>(table_.symbolCount()));
  // An explicit stack: identifiers that first occur in key order make the
  // tree a chain as deep as the table.
  std::vector<int> pending;
  int current = table_.empty() ? 0 : table_.root();
  while (current != 0 || !pending.empty()) {
    while (current != 0) {
      pending.push_back(current);
      current = table_.symbol(current).left;
    }
    current = pending.back();
    pending.pop_back();
    // Every symbol moves the cursors, whichever list it belongs to.
    pass_.push_back({current, classify(table_.symbol(current))});
    current = table_.symbol(current).right;
  }
  passSymbols_ = table_.symbolCount();
}

int CrossReference::classify(const SymbolEntry& entry) {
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

void CrossReference::offer(const SymbolEntry& entry, int symbolClass, int listNumber,
                           bool unreferencedOnly, EntryRenderer& renderer) const {
  if (symbolClass != listNumber) return;

  if (unreferencedOnly) {
    int references = 0;
    for (int r = entry.firstReference; r != 0 && references <= 1; r = table_.reference(r).next) {
      ++references;
    }
    if (references > 1) return;
  }
  renderer.writeEntry(entry, static_cast<SymbolClass>(symbolClass));
}

SymbolClassifier::SymbolClassifier(const WordLists& words)
    : builtins_(reachableWords(words.builtinNames, words.builtinCount)),
      reserved_(reachableWords(words.reservedWords, words.reservedCount)) {}

SymbolClass SymbolClassifier::classOf(const SymbolEntry& entry) const {
  if (holds(builtins_, entry.key)) return BuiltinClass;
  if (entry.routineFlag == 1) return RoutineClass;
  return holds(reserved_, entry.key) ? ReservedClass : VariableClass;
}

CrossReferenceWriter::CrossReferenceWriter(const SymbolTable& table, const WordLists& words,
                                           ListingSink& sink, PageState& pages,
                                           const RunOptions& options)
    : walk_(table, words), table_(table), sink_(sink), pages_(pages), options_(options) {}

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
  pages_.setListNumber(listNumber);
  pages_.writeListHeader();
  walk_.walkList(listNumber, options_.unreferencedOnly, *this);
}

void CrossReferenceWriter::writeEntry(const SymbolEntry& entry, SymbolClass) {
  const std::string_view name = upToBlank({entry.displayName.data(), entry.displayName.size()});
  const int nameLength = static_cast<int>(name.size());
  int numberColumn = (nameLength + 6) / 5 * 5;
  if (numberColumn < ContinuationColumn) numberColumn = ContinuationColumn;
  // The name, a blank and dashes up to two columns before the numbers; the
  // most dashes are those after a one-letter name (12).
  constexpr std::string_view Dashes = "--------------------------------";
  const int fill = numberColumn - nameLength - 2;

  pages_.countLine();
  sink_.writeText(name);
  if (fill > 0) {
    sink_.writeText(" ");
    sink_.writeText(Dashes.substr(0, static_cast<std::size_t>(fill)));
  }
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
