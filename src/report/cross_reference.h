#pragma once
// The four cross-reference lists: variables, procedures and functions,
// builtin procedures, reserved words.
#include <string>
#include <vector>

#include "options/run_options.h"
#include "report/page_layout.h"
#include "symbols/line_number.h"
#include "symbols/symbol_table.h"
#include "symbols/word_lists.h"
#include "system/listing_sink.h"

namespace kelda {

enum SymbolClass : int {
  VariableClass = 1,
  RoutineClass = 2,
  BuiltinClass = 3,
  ReservedClass = 4,
};

// "Tables full: N identifier occurrences could not be recorded."
std::string tablesFullMessage(long unrecorded);

// Receives the entries of one list, in key order, from the walk; each form of
// the report (text, page, JSON) is one of these.
class EntryRenderer {
 public:
  virtual ~EntryRenderer() = default;
  virtual void writeEntry(const SymbolEntry& entry, SymbolClass symbolClass) = 0;
};

// The walk of the symbol tree and the classification of every symbol against
// the word lists: the one piece that decides what each form of the report
// shows, so that the forms cannot disagree.
class CrossReference {
 public:
  CrossReference(const SymbolTable& table, const WordLists& words);

  // One pass over the whole tree: the cursors start at 0, every symbol is
  // classified, and those of the list (with at most one reference when
  // unreferencedOnly) go to the renderer. Every pass meets the same symbols
  // in the same order and so finds the same classes: the first is kept and
  // the later lists read it (the table must not change in between).
  void walkList(int listNumber, bool unreferencedOnly, EntryRenderer& renderer);

  const SymbolTable& table() const { return table_; }

 private:
  // The whole tree in key order with each symbol's class, the cursors
  // starting at 0 (iterative, so a chain as deep as the table is fine).
  void makePass();
  int classify(const SymbolEntry& entry);
  // Gives the symbol of that class to the renderer when the list shows it.
  void offer(const SymbolEntry& entry, int symbolClass, int listNumber, bool unreferencedOnly,
             EntryRenderer& renderer) const;

  struct Visit {
    int slot;
    int symbolClass;
  };

  const SymbolTable& table_;
  const WordLists& words_;
  int builtinCursor_ = 0;
  int reservedCursor_ = 0;
  std::vector<Visit> pass_;  // the first whole pass, in key order
  int passSymbols_ = -1;     // the table's symbols when it was made
};

// The class of one symbol without a pass: what the walk finds for it, worked
// out from its key and routine mark alone (a word the walk's cursors would pass
// over, because it stands after a greater one, is left out here too). For a
// listing written during the scan, before the tree is complete.
class SymbolClassifier {
 public:
  explicit SymbolClassifier(const WordLists& words);
  SymbolClass classOf(const SymbolEntry& entry) const;

 private:
  // The words the walk can match, in ascending order.
  std::vector<SymbolKey> builtins_;
  std::vector<SymbolKey> reserved_;
};

// The paged text listing's entries.
class CrossReferenceWriter : public EntryRenderer {
 public:
  CrossReferenceWriter(const SymbolTable& table, const WordLists& words, ListingSink& sink,
                       PageState& pages, const RunOptions& options);

  // Sets the list number, writes its heading and walks the whole tree, writing
  // the entries of that list.
  void writeList(int listNumber);
  // The number of the source's last line. From five digits on, every number
  // field is one column wider than its digits, so that numbers never touch.
  void setLastLineNumber(LineNumber last);
  // After the last list of a run whose tables filled up: the line that tells
  // a reader of the listing that it is incomplete.
  void writeTablesFull(long unrecorded);

  // Writes the entry's name and line numbers.
  void writeEntry(const SymbolEntry& entry, SymbolClass symbolClass) override;

 private:
  CrossReference walk_;
  const SymbolTable& table_;
  ListingSink& sink_;
  PageState& pages_;
  const RunOptions& options_;
  int numberWidth_ = 5;  // of every line-number field
};

}  // namespace kelda
