/*
 * Checks how the word list files of a dialect are found, read and turned into fixed-width fields,
 * and what a load tells about files that are missing or fail to read. The tests that load lists
 * first make a TempDir, because the loader looks in the working directory before the data
 * directory, and then compare entries through helpers that cut each stored key to the width the
 * lists currently have. Entries are numbered from 1 up to the list's count. The last tests turn
 * from made-up files to the shipped ones.
 */
#include "symbols/word_lists.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kelda {
namespace {

using test::TempDir;

// An entry as its list's field: its width of characters, which must be all
// that the stored key holds.
std::string field(const SymbolKey& entry, WordListShape shape) {
  const auto width = static_cast<std::size_t>(shape.width);
  const std::string whole(entry.data(), entry.size());
  // The search starts at the width, so any character other than a blank stored past it is caught.
  // The message returned then equals no expected field, and the comparison that fails prints the
  // whole key.
  if (whole.find_first_not_of(' ', width) != std::string::npos) return "beyond the width: " + whole;
  return whole.substr(0, width);
}
std::string reservedField(const WordLists& lists, int position) {
  // The width comes from the shapes the lists hold at this moment, so a load that filled the
  // entries but left an earlier dialect's shape would show up here as a wrong length.
  return field(lists.reservedWords[static_cast<std::size_t>(position)], lists.shapes.reserved);
}
std::string builtinField(const WordLists& lists, int position) {
  return field(lists.builtinNames[static_cast<std::size_t>(position)], lists.shapes.builtins);
}

// A key's width of text, blank-filled.
std::string makeFieldText(std::string_view word) {
  const SymbolKey key = makeField(word);
  return std::string(key.data(), key.size());
}

// Each line holds the same word, so a count reached with these bytes also shows that repeated
// words are kept as separate entries.
std::string lines(int count, const char* word = "W") {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += std::string(word) + "\r\n";
  return bytes;
}

// Loads with no data directory, so only the working directory counts.
WordListLoad loadHere(WordLists& lists, Dialect dialect) {
  return loadWordLists(lists, dialect, "");
}

// A load that found and read both files.
::testing::AssertionResult loadedBoth(const WordListLoad& load) {
  // The error is looked at first because a load that stopped on one can have an empty missing
  // list, which alone would pass for success.
  if (load.error) return ::testing::AssertionFailure() << load.error->reason;
  if (!load.missing.empty()) {
    return ::testing::AssertionFailure() << load.missing.front().fileName << " missing";
  }
  return ::testing::AssertionSuccess();
}

TEST(WordLists, DialectChoosesTheFiles) {
  EXPECT_EQ(wordListFiles(Dialect::MS).reserved, "MSRESERV.DAT");
  EXPECT_EQ(wordListFiles(Dialect::MS).builtins, "MSBUILT.DAT");
  EXPECT_EQ(wordListFiles(Dialect::TP).reserved, "TPRESERV.DAT");
  EXPECT_EQ(wordListFiles(Dialect::TP).builtins, "TPBUILT.DAT");
  EXPECT_EQ(wordListFiles(Dialect::FPC).reserved, "FPCRESERV.DAT");
  EXPECT_EQ(wordListFiles(Dialect::FPC).builtins, "FPCBUILT.DAT");
}

TEST(WordLists, FpcEntriesKeepAKeysWidth) {
  TempDir dir;
  const std::string name32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_ABCDE";
  // The second line has 39 characters, 32 of name32 and 7 of TOOLONG, so the cut must fall exactly
  // where name32 ends.
  dir.write("FPCRESERV.DAT", "IMPLEMENTATION\r\n" + name32 + "TOOLONG\r\n");
  // At 26 characters this name is far beyond the 8 that a classic builtin field keeps, so it
  // survives whole only in the wider shape.
  dir.write("FPCBUILT.DAT", "INTERLOCKEDCOMPAREEXCHANGE\r\n");
  WordLists lists(Dialect::FPC);
  ASSERT_TRUE(loadedBoth(loadHere(lists, Dialect::FPC)));
  ASSERT_EQ(lists.reservedCount, 2);
  EXPECT_EQ(reservedField(lists, 1), makeFieldText("IMPLEMENTATION"));
  EXPECT_EQ(reservedField(lists, 2), name32);
  ASSERT_EQ(lists.builtinCount, 1);
  EXPECT_EQ(builtinField(lists, 1), makeFieldText("INTERLOCKEDCOMPAREEXCHANGE"));

  // Loading a classic dialect into the same lists shapes them back.
  dir.write("MSRESERV.DAT", "IMPLEMENTATION\r\n");
  dir.write("MSBUILT.DAT", "BLOCKREAD\r\n");
  ASSERT_TRUE(loadedBoth(loadHere(lists, Dialect::MS)));
  // The 14 letters are now filled to 16, not 32, and BLOCKREAD below loses its ninth letter. Both
  // show that the widths of the earlier FPC load are gone.
  EXPECT_EQ(reservedField(lists, 1), "IMPLEMENTATION  ");
  EXPECT_EQ(builtinField(lists, 1), "BLOCKREA");
}

TEST(WordLists, AHugeLineCostsOnlyItsField) {
  // A line of 256 MiB with no line end, then a word: only the field of the
  // first line is kept, and memory does not grow with the line.
  TempDir dir;
  {
    // The relative name lands in the temporary directory because TempDir has made it the working
    // directory.
    const int fd = ::open("MSRESERV.DAT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "HUGE", 4), 4);
    // Growing the file this way leaves a hole, so the 256 MiB need not be written out.
    ASSERT_EQ(::ftruncate(fd, 256L << 20), 0);  // the rest reads as NUL bytes
    // ftruncate does not move the file offset, which is still 4. Without this seek the line end
    // and NEXT would overwrite the bytes right after HUGE and the long line would never end.
    ASSERT_EQ(::lseek(fd, 0, SEEK_END), 256L << 20);
    ASSERT_EQ(::write(fd, "\r\nNEXT\r\n", 8), 8);
    ::close(fd);
  }
  dir.write("MSBUILT.DAT", "");
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  WordLists lists;
  ASSERT_TRUE(loadedBoth(loadHere(lists, Dialect::MS)));
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  ASSERT_EQ(lists.reservedCount, 2);
  // NUL bytes are content like any other: the 16 characters kept are HUGE and 12 NULs, with no
  // blank filling, since the line is longer than the field.
  EXPECT_EQ(reservedField(lists, 1), std::string("HUGE") + std::string(12, '\0'));
  EXPECT_EQ(reservedField(lists, 2), "NEXT            ");
  // ru_maxrss is the peak, so even a buffer released before the second reading would count. The
  // bound of 64 MiB is a quarter of the line's length.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);  // KiB
}

TEST(WordLists, LinesFillFixedFieldsInFileOrderCutOrBlankFilled) {
  TempDir dir;
  // Five lines make five entries: one short, one of 18 characters cut to 16, one empty that
  // becomes all blanks, one ended by LF alone that keeps its leading blank and small letters, and
  // a last one with no line end.
  dir.write("MSRESERV.DAT", "BEGIN\r\nIMPLEMENTATIONXYZW\r\n\r\n end\nlower");
  // The first and third lines give the same 8-character field, and both stay, so loading neither
  // merges nor sorts.
  dir.write("MSBUILT.DAT", "WRITELN\r\nBLOCKREAD\r\nWRITELN \r\n");
  dir.write("TPRESERV.DAT", "ASM\r\n");
  dir.write("TPBUILT.DAT", "");
  WordLists lists;
  ASSERT_TRUE(loadedBoth(loadHere(lists, Dialect::MS)));
  ASSERT_EQ(lists.reservedCount, 5);
  const std::vector<std::string> reserved = {"BEGIN           ", "IMPLEMENTATIONXY",
                                             "                ", " end            ",
                                             "lower           "};
  // The expected vector counts from 0 and the lists from 1, hence the shift by one.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(reservedField(lists, i), reserved[i - 1]) << i;
  ASSERT_EQ(lists.builtinCount, 3);
  EXPECT_EQ(builtinField(lists, 1), "WRITELN ");
  EXPECT_EQ(builtinField(lists, 2), "BLOCKREA");
  EXPECT_EQ(builtinField(lists, 3), "WRITELN ");

  // The other dialect reads its own files; an empty one is an empty list,
  // not a missing one.
  WordLists tp;
  ASSERT_TRUE(loadedBoth(loadHere(tp, Dialect::TP)));
  EXPECT_EQ(tp.reservedCount, 1);
  EXPECT_EQ(reservedField(tp, 1), "ASM             ");
  EXPECT_EQ(tp.builtinCount, 0);
}

TEST(WordLists, ListsHoldAtMostTheirLimit) {
  struct Case {
    int reservedLines;
    int builtinLines;
    int reservedCount;
    int builtinCount;
  };
  // The counts sit at each limit, one past it and, for builtins, one short of it. A line too many
  // is dropped without an error: 101 lines give 100 entries and the load still succeeds.
  const Case cases[] = {{100, 300, 100, 300},
                        {101, 301, 100, 300},
                        {1, 299, 1, 299},
                        {400, 1500, 400, 1500},
                        {401, 1501, 400, 1500}};
  for (const Case& c : cases) {
    // The classic limits in MS; the larger ones in FPC.
    const Dialect dialect = c.reservedLines > 101 ? Dialect::FPC : Dialect::MS;
    TempDir dir;
    dir.write(std::string(wordListFiles(dialect).reserved), lines(c.reservedLines));
    dir.write(std::string(wordListFiles(dialect).builtins), lines(c.builtinLines));
    WordLists lists;
    ASSERT_TRUE(loadedBoth(loadHere(lists, dialect)));
    EXPECT_EQ(lists.reservedCount, c.reservedCount) << c.reservedLines;
    EXPECT_EQ(lists.builtinCount, c.builtinCount) << c.builtinLines;
  }
}

TEST(WordLists, MissingFilesAreToldInTheOrderLookedForAndLeaveTheirListsEmpty) {
  TempDir dir;
  ASSERT_EQ(mkdir("MSBUILT.DAT", 0755), 0);  // a directory is not the file
  WordLists lists;
  lists.reservedCount = 7;  // whatever was there, a missing file empties it
  // Both files are absent in this directory, yet the load goes on to the second and reports no
  // error: a missing file is told through missing, not through error.
  const WordListLoad load = loadHere(lists, Dialect::MS);
  EXPECT_FALSE(load.error);
  EXPECT_EQ(load.missing, (std::vector<MissingWordList>{
                              {WordListKind::Reserved, "MSRESERV.DAT"},
                              {WordListKind::Builtins, "MSBUILT.DAT"},
                          }));
  EXPECT_EQ(lists.reservedCount, 0);
  EXPECT_EQ(lists.builtinCount, 0);

  dir.write("FPCRESERV.DAT", "BEGIN\r\n");
  WordLists fpc(Dialect::FPC);
  EXPECT_EQ(loadHere(fpc, Dialect::FPC).missing,
            (std::vector<MissingWordList>{{WordListKind::Builtins, "FPCBUILT.DAT"}}));
  // The list that was found is still loaded although its partner is missing.
  EXPECT_EQ(fpc.reservedCount, 1);
}

TEST(WordLists, WorkingDirectoryComesFirstInAnyLetterCaseThenTheDataDirectory) {
  // The order of these two objects matters: the one made last is the working directory. They are
  // destroyed in reverse, so work returns to data's directory before data returns to the original
  // one.
  TempDir data;
  data.write("MSRESERV.DAT", "FROMDATA\r\n");
  data.write("MSBUILT.DAT", "FROMDATA\r\n");
  TempDir work;  // now the working directory
  work.write("msreserv.dat", "HERE\r\n");
  WordLists lists;
  ASSERT_TRUE(loadedBoth(loadWordLists(lists, Dialect::MS, data.path())));
  // The two files are searched for separately, so one load can take the reserved words from the
  // working directory and the builtins from the data directory.
  EXPECT_EQ(reservedField(lists, 1), "HERE            ");
  EXPECT_EQ(builtinField(lists, 1), "FROMDATA");
  // A name found in neither place gives an empty path.
  EXPECT_EQ(findWordListFile("TPBUILT.DAT", data.path()), "");
}

TEST(WordLists, ProgramDataDirectoryHoldsTheShippedLists) {
  // An empty working directory is needed here, because a list lying there would be found first and
  // its path would not be the installed one.
  TempDir empty;
  for (Dialect dialect : {Dialect::MS, Dialect::TP, Dialect::FPC}) {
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
  WordLists lists;
  const WordListLoad load = loadWordLists(lists, Dialect::MS, data.path());
  EXPECT_EQ(load.error, (FileError{FailedFile::WordList, FileOperation::Read, "MSRESERV.DAT",
                                   "Input/output error", 0}));
  // MSBUILT.DAT does not exist either, so an empty list here shows that the read error ended the
  // load before the second file was reported.
  EXPECT_TRUE(load.missing.empty());
  EXPECT_EQ(lists.reservedCount, 0);
}

// The shipped lists: capitals (FPC's names also take digits and "_" after
// their first letter), one a line with CR LF, within their limits, in
// strictly ascending order of the fields the report compares.
TEST(WordLists, ShippedListsAreSortedCapitalsWithinTheirLimits) {
  struct Case {
    const char* name;
    WordListShape shape;
    std::size_t least;  // words the list must hold at least
  };
  const Case cases[] = {
      {"MSRESERV.DAT", ClassicReservedShape, 1},   {"MSBUILT.DAT", ClassicBuiltinShape, 1},
      {"TPRESERV.DAT", ClassicReservedShape, 1},   {"TPBUILT.DAT", ClassicBuiltinShape, 1},
      {"FPCRESERV.DAT", ModernReservedShape, 100}, {"FPCBUILT.DAT", ModernBuiltinShape, 200}};
  for (const Case& c : cases) {
    const bool modern = c.shape.width == KeyWidth;
    const auto width = static_cast<std::size_t>(c.shape.width);
    // The raw bytes are read instead of going through the loader, which cuts long words, accepts a
    // bare LF and drops surplus lines, and so would hide what is checked here.
    const std::string bytes = test::readFile(std::string(KELDA_DATA_DIR) + "/" + c.name);
    ASSERT_FALSE(bytes.empty()) << c.name;
    ASSERT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << c.name;
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < bytes.size()) {
      const std::size_t end = bytes.find("\r\n", start);
      ASSERT_NE(end, std::string::npos) << c.name;
      const std::string word = bytes.substr(start, end - start);
      ASSERT_FALSE(word.empty()) << c.name;
      for (std::size_t i = 0; i < word.size(); ++i) {
        const char ch = word[i];
        const bool allowed = (ch >= 'A' && ch <= 'Z') ||
                             (modern && (ch == '_' || (i > 0 && ch >= '0' && ch <= '9')));
        EXPECT_TRUE(allowed) << c.name << ": " << word;
      }
      // Fields are compared after the cut, as two different words can become one: in a width of 8,
      // BLOCKREAD and BLOCKREADS would both be BLOCKREA and fail the strict order. WordClassifier
      // needs that order, since a word not above all earlier ones is never matched.
      std::string field = word.substr(0, width);
      field.resize(width, ' ');
      if (!fields.empty()) {
        EXPECT_LT(fields.back(), field) << c.name << ": " << word;
      }
      fields.push_back(field);
      // The step skips the two bytes of CR LF. As the file is known to end with them, start
      // finally equals the size and the loop stops.
      start = end + 2;
    }
    // A word beyond the capacity would be dropped at loading without any error, so an overfull
    // list has to be caught here.
    EXPECT_LE(fields.size(), static_cast<std::size_t>(c.shape.capacity)) << c.name;
    EXPECT_GE(fields.size(), c.least) << c.name;
  }
  // The room the FPC lists must have.
  EXPECT_GE(ModernReservedShape.capacity, 300);
  EXPECT_GE(ModernBuiltinShape.capacity, 1000);
}

TEST(WordLists, FpcListsNameTheWordsOfTodaysPascal) {
  TempDir empty;  // nothing in the working directory hides the shipped files
  WordLists lists;
  ASSERT_TRUE(loadedBoth(loadWordLists(lists, Dialect::FPC, KELDA_DATA_DIR)));
  const auto holds = [](const std::vector<SymbolKey>& entries, int count, std::string_view word) {
    for (int i = 1; i <= count; ++i) {
      // The whole blank-filled key is compared, so a longer entry that merely begins with the word
      // does not count.
      if (entries[static_cast<std::size_t>(i)] == makeField(word)) return true;
    }
    return false;
  };
  for (std::string_view word :
       {"CLASS", "TRY", "EXCEPT", "FINALLY", "PROPERTY", "INHERITED", "OVERRIDE", "UNIT", "USES",
        "INTERFACE", "IMPLEMENTATION", "CONSTRUCTOR", "DESTRUCTOR", "VIRTUAL", "SPECIALIZE"}) {
    EXPECT_TRUE(holds(lists.reservedWords, lists.reservedCount, word)) << word;
  }
  for (std::string_view word : {"SETLENGTH", "ASSIGNED", "FILLCHAR", "FREEMEM", "INC", "HIGH",
                                "LOW", "SIZEOF", "WRITELN", "INTERLOCKEDCOMPAREEXCHANGE"}) {
    EXPECT_TRUE(holds(lists.builtinNames, lists.builtinCount, word)) << word;
  }
}

}  // namespace
}  // namespace kelda
