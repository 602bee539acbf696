/*
 * Checks how the reserved-word and builtin-name files of the MS and TP dialects are found and
 * loaded into fixed-width, blank-filled fields. Most tests write their files into a temporary
 * directory, which becomes the working directory, load them with a MemoryConsole and then look at
 * the counts, the fields and what the console shows. The two loading failures are kept apart: a
 * missing file is reported on screen and waits for a key while the load succeeds, but a read error
 * makes it return false with a message. The last test reads the shipped files directly, without
 * the loader.
 */
#include "driver/word_lists.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/memory_console.h"
#include "support/temp_dir.h"

namespace kelda {
namespace {

using test::TempDir;

// A field has no terminating zero, so the length must come from its width; trailing blanks stay in
// the result and the expected strings have to spell them out.
template <std::size_t Width>
std::string text(const std::array<char, Width>& field) {
  return std::string(field.data(), Width);
}

// The count of lines equals the count of entries expected, since repeated words are each kept as
// an entry of their own.
std::string lines(int count, const char* word = "W") {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += std::string(word) + "\r\n";
  return bytes;
}

// Loads with no data directory, so only the working directory counts.
bool loadHere(WordLists& lists, Dialect dialect, MemoryConsole& console, std::string& error) {
  return loadWordLists(lists, dialect, console, error, "");
}

TEST(WordLists, DialectChoosesTheFiles) {
  EXPECT_EQ(wordListFiles(Dialect::MS).reserved, "MSRESERV.DAT");
  EXPECT_EQ(wordListFiles(Dialect::MS).builtins, "MSBUILT.DAT");
  EXPECT_EQ(wordListFiles(Dialect::TP).reserved, "TPRESERV.DAT");
  EXPECT_EQ(wordListFiles(Dialect::TP).builtins, "TPBUILT.DAT");
}

TEST(WordLists, LinesFillFixedFieldsInFileOrderCutOrBlankFilled) {
  TempDir dir;
  // Five entries come of this. The 18 letters of IMPLEMENTATIONXYZW are cut to 16, the empty line
  // still takes a field of blanks, a bare LF ends a line as CR LF does, leading blanks and small
  // letters are kept, and the last line counts without a line end.
  dir.write("MSRESERV.DAT", "BEGIN\r\nIMPLEMENTATIONXYZW\r\n\r\n end\nlower");
  // Builtin names have 8 columns, so BLOCKREAD loses its last letter, and the first and third
  // lines fill equal fields that both stay in the list.
  dir.write("MSBUILT.DAT", "WRITELN\r\nBLOCKREAD\r\nWRITELN \r\n");
  dir.write("TPRESERV.DAT", "ASM\r\n");
  dir.write("TPBUILT.DAT", "");
  MemoryConsole console;
  WordLists lists;
  std::string error;
  ASSERT_TRUE(loadHere(lists, Dialect::MS, console, error)) << error;
  ASSERT_EQ(lists.reservedCount, 5);
  const std::vector<std::string> reserved = {"BEGIN           ", "IMPLEMENTATIONXY",
                                             "                ", " end            ",
                                             "lower           "};
  // The lists count their entries from 1, the vector of expected fields from 0.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(text(lists.reservedWords[i]), reserved[i - 1]) << i;
  ASSERT_EQ(lists.builtinCount, 3);
  EXPECT_EQ(text(lists.builtinNames[1]), "WRITELN ");
  EXPECT_EQ(text(lists.builtinNames[2]), "BLOCKREA");
  EXPECT_EQ(text(lists.builtinNames[3]), "WRITELN ");
  EXPECT_EQ(console.waitCount(), 0);
  EXPECT_EQ(console.rowText(1), "");

  // The other dialect reads its own files; an empty one is an empty list
  // and no message.
  WordLists tp;
  ASSERT_TRUE(loadHere(tp, Dialect::TP, console, error)) << error;
  EXPECT_EQ(tp.reservedCount, 1);
  EXPECT_EQ(text(tp.reservedWords[1]), "ASM             ");
  EXPECT_EQ(tp.builtinCount, 0);
  EXPECT_EQ(console.waitCount(), 0);
}

TEST(WordLists, ListsHoldAtMostTheirLimit) {
  struct Case {
    int reservedLines;
    int builtinLines;
    int reservedCount;
    int builtinCount;
  };
  // Exactly at both limits, one line over and at or below them: with 101 and 301 lines the surplus
  // is dropped and the load still succeeds.
  const Case cases[] = {{100, 300, 100, 300}, {101, 301, 100, 300}, {1, 299, 1, 299}};
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("MSRESERV.DAT", lines(c.reservedLines));
    dir.write("MSBUILT.DAT", lines(c.builtinLines));
    MemoryConsole console;
    WordLists lists;
    std::string error;
    ASSERT_TRUE(loadHere(lists, Dialect::MS, console, error)) << error;
    EXPECT_EQ(lists.reservedCount, c.reservedCount) << c.reservedLines;
    EXPECT_EQ(lists.builtinCount, c.builtinCount) << c.builtinLines;
  }
}

TEST(WordLists, BothFilesMissingShowTwoBlocksAndWaitTwice) {
  TempDir dir;
  ASSERT_EQ(mkdir("MSBUILT.DAT", 0755), 0);  // a directory is not the file
  MemoryConsole console;
  // One key for each of the two waits.
  console.pushKeys("xy");
  WordLists lists;
  lists.reservedCount = 7;  // whatever was there, a missing file empties it
  std::string error;
  // Missing files are no failure: the load returns true and leaves both lists empty.
  ASSERT_TRUE(loadHere(lists, Dialect::MS, console, error)) << error;
  EXPECT_EQ(lists.reservedCount, 0);
  EXPECT_EQ(lists.builtinCount, 0);
  EXPECT_EQ(console.waitCount(), 2);
  EXPECT_TRUE(console.pollKey().none());  // both keys were taken
  const std::vector<std::string> screen = {
      "",
      "",
      "The file MSRESERV.DAT is missing.",
      "Pascal reserved words will be included in the cross reference list.",
      "Press any key to continue...",
      "",
      "",
      "The file MSBUILT.DAT is missing.",
      "Pascal Builtin functions will be included in the cross reference list.",
      "Press any key to continue...",
  };
  for (std::size_t row = 0; row < screen.size(); ++row) {
    EXPECT_EQ(console.rowText(static_cast<int>(row) + 1), screen[row]) << "row " << row + 1;
  }
  // Each block takes five rows, two blank and three of text, so two fill rows 1 to 10 and the line
  // end after the last prompt leaves the cursor at the start of row 11.
  EXPECT_EQ(console.cursorRow(), 11);
  EXPECT_EQ(console.cursorColumn(), 1);
}

TEST(WordLists, WorkingDirectoryComesFirstInAnyLetterCaseThenTheDataDirectory) {
  TempDir data;
  data.write("MSRESERV.DAT", "FROMDATA\r\n");
  data.write("MSBUILT.DAT", "FROMDATA\r\n");
  TempDir work;  // now the working directory
  work.write("msreserv.dat", "HERE\r\n");
  MemoryConsole console;
  WordLists lists;
  std::string error;
  ASSERT_TRUE(loadWordLists(lists, Dialect::MS, console, error, data.path())) << error;
  EXPECT_EQ(text(lists.reservedWords[1]), "HERE            ");
  // The search is made for each file by itself: only the reserved words are in the working
  // directory, so the builtins come from the data directory.
  EXPECT_EQ(text(lists.builtinNames[1]), "FROMDATA");
  EXPECT_EQ(console.waitCount(), 0);
  // A name found in neither directory gives an empty path.
  EXPECT_EQ(findWordListFile("TPBUILT.DAT", data.path()), "");
}

TEST(WordLists, ProgramDataDirectoryHoldsTheShippedLists) {
  // An empty working directory is needed because a list lying there would be found before the
  // shipped one.
  TempDir empty;
  for (Dialect dialect : {Dialect::MS, Dialect::TP}) {
    for (std::string_view name :
         {wordListFiles(dialect).reserved, wordListFiles(dialect).builtins}) {
      const std::string path = findWordListFile(name);
      EXPECT_NE(path.find("/share/kelda/" + std::string(name)), std::string::npos) << path;
    }
  }
}

TEST(WordLists, ReadErrorStopsWithTheFileAndTheReason) {
  TempDir data;
  // Reading this regular file from its start fails with an I/O error.
  ASSERT_EQ(symlink("/proc/self/mem", (data.path() + "/MSRESERV.DAT").c_str()), 0);
  MemoryConsole console;
  WordLists lists;
  std::string error;
  EXPECT_FALSE(loadWordLists(lists, Dialect::MS, console, error, data.path()));
  // The message gives the file's bare name, without its directory, followed by the system's text
  // for the error.
  EXPECT_EQ(error, "Cannot read MSRESERV.DAT: Input/output error");
  EXPECT_EQ(lists.reservedCount, 0);
}

// The shipped lists: capitals, one a line with CR LF, within their limits,
// in strictly ascending order of the fields the report compares.
TEST(WordLists, ShippedListsAreSortedCapitalsWithinTheirLimits) {
  struct Case {
    const char* name;
    std::size_t width;
    std::size_t limit;
  };
  const Case cases[] = {{"MSRESERV.DAT", 16, 100},
                        {"MSBUILT.DAT", 8, 300},
                        {"TPRESERV.DAT", 16, 100},
                        {"TPBUILT.DAT", 8, 300}};
  for (const Case& c : cases) {
    const std::string bytes = test::readFile(std::string(KELDA_DATA_DIR) + "/" + c.name);
    ASSERT_FALSE(bytes.empty()) << c.name;
    // With a line end closing the file, the search for CR LF in the loop below succeeds for the
    // last word too.
    ASSERT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << c.name;
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < bytes.size()) {
      const std::size_t end = bytes.find("\r\n", start);
      ASSERT_NE(end, std::string::npos) << c.name;
      const std::string word = bytes.substr(start, end - start);
      ASSERT_FALSE(word.empty()) << c.name;
      for (char ch : word) {
        EXPECT_TRUE(ch >= 'A' && ch <= 'Z') << c.name << ": " << word;
      }
      // Cut and blank-filled as the loader does it, so that the order is checked on fields and not
      // on whole words. Two words alike in their first 8 letters would give equal builtin fields
      // and fail the strict comparison.
      std::string field = word.substr(0, c.width);
      field.resize(c.width, ' ');
      if (!fields.empty()) {
        EXPECT_LT(fields.back(), field) << c.name << ": " << word;
      }
      fields.push_back(field);
      start = end + 2;
    }
    // Words beyond the limit would be dropped on loading.
    EXPECT_LE(fields.size(), c.limit) << c.name;
  }
}

}  // namespace
}  // namespace kelda
