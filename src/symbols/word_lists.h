#pragma once
// The reserved words and builtin names of the chosen dialect.
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "options/run_options.h"
#include "symbols/symbol_table.h"

namespace kelda {

// How many lines of a list file are read, and how many characters of each.
struct WordListShape {
  int capacity;
  int width;
};

// MS and TP: 100 reserved words of 16 characters, 300 builtins of 8. FPC: a
// key's width, so that every name can match, with room for its larger lists.
constexpr WordListShape ClassicReservedShape{100, 16};
constexpr WordListShape ClassicBuiltinShape{300, 8};
constexpr WordListShape ModernReservedShape{400, KeyWidth};
constexpr WordListShape ModernBuiltinShape{1500, KeyWidth};

struct WordListShapes {
  WordListShape reserved;
  WordListShape builtins;
};
WordListShapes wordListShapes(Dialect dialect);

// Each entry is kept as the report compares it: cut to the list's width and
// filled with blanks to the key's width. Position 0 holds no word (all
// blanks, below every key).
struct WordLists {
  explicit WordLists(Dialect dialect = Dialect::MS);

  WordListShapes shapes;
  std::vector<SymbolKey> reservedWords;  // positions 0 to shapes.reserved.capacity
  int reservedCount = 0;
  std::vector<SymbolKey> builtinNames;  // positions 0 to shapes.builtins.capacity
  int builtinCount = 0;
};

struct WordListFiles {
  std::string_view reserved;
  std::string_view builtins;
};
WordListFiles wordListFiles(Dialect dialect);

// The program's data directory: ../share/kelda beside the running executable,
// ending in "/"; empty when the executable cannot be found.
std::string programDataDirectory();

// Where a word-list file is read from: the working directory (letter case does
// not matter), then the data directory. Only a regular file counts. Empty when
// neither has it.
std::string findWordListFile(std::string_view fileName);
std::string findWordListFile(std::string_view fileName, std::string_view dataDirectory);

// Loads both lists of the dialect into `lists`, shaped for it. A missing file
// shows its block on the console and waits for a key; the list stays empty.
// Only the first characters of a line are kept, so a huge line costs no
// memory. Returns false on a read error, with a message in `error`. The
// second form looks in the given data directory instead of the program's.
bool loadWordLists(WordLists& lists, Dialect dialect, Console& console, std::string& error);
bool loadWordLists(WordLists& lists, Dialect dialect, Console& console, std::string& error,
                   std::string_view dataDirectory);

}  // namespace kelda
