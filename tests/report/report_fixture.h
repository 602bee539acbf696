#pragma once
// Shared pieces of the report tests: an output that keeps its bytes, a way to
// fill a symbol table, and the comparison with golden listing files.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"
#include "symbols/symbol_table.h"
#include "symbols/word_lists.h"
#include "system/listing_sink.h"

namespace kelda::test {

// Keeps every byte; can be told to fail from a given write on.
class MemoryOutput : public ByteOutput {
 public:
  bool write(const char* data, std::size_t size) override {
    ++writes;
    if (failFromWrite != 0 && writes >= failFromWrite) {
      error_ = FileError{FailedFile::Listing, FileOperation::Write, "OUT.LST",
                         "No space left on device", ENOSPC};
      return false;
    }
    bytes.append(data, size);
    return true;
  }
  bool commit() override {
    ++closes;
    return error_.path.empty();
  }
  const FileError& error() const override { return error_; }

  std::string bytes;
  int writes = 0;
  int closes = 0;
  int failFromWrite = 0;  // 0: never

 private:
  FileError error_;
};

inline SymbolKey keyOf(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return makeField(upper);
}

// Records an identifier on the given lines, as the scan would.
inline void record(SymbolTable& table, std::string_view text, std::initializer_list<int> lines,
                   int routineFlag = 0) {
  const SymbolKey key = keyOf(text);
  int slot = table.find(key, text);
  if (slot == 0) slot = table.insert(key, text, routineFlag);
  ASSERT_NE(slot, 0);
  for (int line : lines) ASSERT_TRUE(table.addReference(slot, line));
}

inline void fillList(std::vector<SymbolKey>& entries, int& count, WordListShape shape,
                     std::initializer_list<std::string_view> words) {
  count = 0;
  for (std::string_view word : words) {
    entries[static_cast<std::size_t>(++count)] =
        makeField(word.substr(0, static_cast<std::size_t>(shape.width)));
  }
}

// Lists shaped for the dialect, as loaded from files holding these lines.
inline WordLists makeWordLists(std::initializer_list<std::string_view> reserved,
                               std::initializer_list<std::string_view> builtins,
                               Dialect dialect = Dialect::MS) {
  WordLists lists(dialect);
  fillList(lists.reservedWords, lists.reservedCount, lists.shapes.reserved, reserved);
  fillList(lists.builtinNames, lists.builtinCount, lists.shapes.builtins, builtins);
  return lists;
}

// Compares with tests/report/golden/<name>, byte for byte. With
// KELDA_UPDATE_GOLDEN set the file is written instead, to be reviewed.
inline void expectGolden(std::string_view name, const std::string& actual) {
  const std::string path =
      std::string(KELDA_SOURCE_DIR) + "/tests/report/golden/" + std::string(name);
  if (std::getenv("KELDA_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << actual;
    return;
  }
  const std::string expected = readFile(path);
  ASSERT_FALSE(expected.empty()) << "missing golden file " << name;
  EXPECT_EQ(expected, actual) << "listing differs from golden file " << name;
}

}  // namespace kelda::test

#include "options/run_options.h"
#include "report/page_layout.h"

namespace kelda::test {

inline const StartStamp fixedStamp{"07-04-1989", "13:05"};

// A sink and page state over a MemoryOutput, with a fixed start stamp.
struct ReportRig {
  explicit ReportRig(RunOptions runOptions, std::string inputName = "PROG.PAS")
      : options(runOptions), sink(out), pages(sink, options, std::move(inputName), fixedStamp) {}

  // A line of the program listing as the listing writer lays it out.
  void listingLine(int number, std::string_view text) {
    pages.countLine();
    sink.writeNumberField(number, 5);
    sink.writeText("  ");
    sink.writeText(text);
    sink.endLine();
  }

  std::string finish() {
    EXPECT_TRUE(sink.finish()) << sink.error().reason;
    return out.bytes;
  }

  RunOptions options;
  MemoryOutput out;
  ListingSink sink;
  PageState pages;
};

inline RunOptions printerOptions(int pageLength = 58, int lineWidth = 80) {
  RunOptions options;
  options.printerMode = true;
  options.pageLength = static_cast<std::int16_t>(pageLength);
  options.lineWidth = static_cast<std::int16_t>(lineWidth);
  return options;
}

}  // namespace kelda::test
