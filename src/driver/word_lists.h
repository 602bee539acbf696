#pragma once
// The reserved words and builtin names of the chosen dialect.
#include <array>
#include <string>
#include <string_view>

#include "console/console.h"
#include "options/run_options.h"

namespace kelda {

constexpr int MaxReservedWords = 100;
constexpr int MaxBuiltinNames = 300;
constexpr int ReservedWidth = 16;
constexpr int BuiltinWidth = 8;

struct WordLists {
  // Position 0 of each table holds no word.
  std::array<std::array<char, ReservedWidth>, MaxReservedWords + 1> reservedWords{};
  int reservedCount = 0;
  std::array<std::array<char, BuiltinWidth>, MaxBuiltinNames + 1> builtinNames{};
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

// Loads both lists of the dialect. A missing file shows its block on the
// console and waits for a key; the list stays empty. Returns false on a read
// error, with a message in `error`. The second form looks in the given data
// directory instead of the program's.
bool loadWordLists(WordLists& lists, Dialect dialect, Console& console, std::string& error);
bool loadWordLists(WordLists& lists, Dialect dialect, Console& console, std::string& error,
                   std::string_view dataDirectory);

}  // namespace kelda
