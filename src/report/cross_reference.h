#pragma once
// The four cross-reference lists: variables, procedures and functions,
// builtin procedures, reserved words.
#include <string>

#include "driver/word_lists.h"
#include "options/run_options.h"
#include "report/listing_sink.h"
#include "report/page_layout.h"
#include "symbols/line_number.h"
#include "symbols/symbol_table.h"

namespace kelda {

enum SymbolClass : int {
  VariableClass = 1,
  RoutineClass = 2,
  BuiltinClass = 3,
  ReservedClass = 4,
};

// "Tables full: N identifier occurrences could not be recorded."
std::string tablesFullMessage(long unrecorded);

class CrossReferenceWriter {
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
  int numberWidth_ = 5;  // of every line-number field
};

}  // namespace kelda
