#pragma once
// The four cross-reference lists: variables, procedures and functions,
// builtin procedures, reserved words.
#include "driver/word_lists.h"
#include "options/run_options.h"
#include "report/listing_sink.h"
#include "report/page_layout.h"
#include "symbols/symbol_table.h"

namespace kelda {

enum SymbolClass : int {
  VariableClass = 1,
  RoutineClass = 2,
  BuiltinClass = 3,
  ReservedClass = 4,
};

class CrossReferenceWriter {
 public:
  CrossReferenceWriter(const SymbolTable& table, const WordLists& words, ListingSink& sink,
                       PageState& pages, const RunOptions& options);

  // Sets the list number, writes its heading and walks the whole tree, writing
  // the entries of that list.
  void writeList(int listNumber);

  // The parts of a list pass, for tests: both cursors to 0; the in-order walk
  // from a slot (iterative, so a 3000-deep chain is fine); one symbol.
  void resetCursors();
  void walkSymbolTree(int slot);
  void writeSymbolEntry(int slot);

 private:
  int classify(const SymbolEntry& entry);

  const SymbolTable& table_;
  const WordLists& words_;
  ListingSink& sink_;
  PageState& pages_;
  const RunOptions& options_;
  int builtinCursor_ = 0;
  int reservedCursor_ = 0;
};

}  // namespace kelda
