#pragma once
// The reserved words and builtin names of the chosen dialect.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options/dialects.h"
#include "options/run_options.h"
#include "symbols/symbol_key.h"
#include "symbols/word_classifier.h"
#include "system/file_error.h"
#include "system/file_system.h"

namespace kelda {

// Every width of a list fits a key.
constexpr bool widthsFitAKey() {
  for (const DialectRow& row : DialectTable) {
    if (row.reservedShape.width > KeyWidth || row.builtinShape.width > KeyWidth) return false;
  }
  return true;
}
static_assert(widthsFitAKey());

// Both lists of a dialect fit the classifier.
constexpr bool listsFitTheClassifier() {
  for (const DialectRow& row : DialectTable) {
    if (static_cast<std::size_t>(row.reservedShape.capacity) +
            static_cast<std::size_t>(row.builtinShape.capacity) >
        WordClassifier::MaxWords) {
      return false;
    }
  }
  return true;
}
static_assert(listsFitTheClassifier());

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

  // What the lists decide for a name, to file it under its list once.
  WordClassifier classifier() const;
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
// neither has it. The working directory is read through `entries` when given.
std::string findWordListFile(std::string_view fileName);
std::string findWordListFile(std::string_view fileName, std::string_view dataDirectory,
                             DirectoryEntries* entries = nullptr);

enum class WordListKind : std::uint8_t { Reserved, Builtins };

// A list file that was not found: its list stays empty, and its words are
// then taken for the program's own names.
struct MissingWordList {
  WordListKind kind;
  std::string_view fileName;

  bool operator==(const MissingWordList&) const = default;
};

// What loading the lists met: the files not found, in the order they were
// looked for, and the failure that stopped the loading, if one did.
struct WordListLoad {
  std::vector<MissingWordList> missing;
  std::optional<FileError> error;
};

// Loads both lists of the dialect into `lists`, shaped for it, looking each
// file up once. Only the first characters of a line are kept, so a huge line
// costs no memory. The second form looks in the given data directory instead
// of the program's. The working directory is read through `entries` when
// given, so that a run that looked there already does not read it again.
WordListLoad loadWordLists(WordLists& lists, Dialect dialect, DirectoryEntries* entries = nullptr);
WordListLoad loadWordLists(WordLists& lists, Dialect dialect, std::string_view dataDirectory,
                           DirectoryEntries* entries = nullptr);

}  // namespace kelda
