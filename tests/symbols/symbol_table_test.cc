#include "symbols/symbol_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/under_valgrind.h"

namespace kelda {
namespace {

// Stores a name not yet in the table.
int insert(SymbolTable& table, std::string_view name) {
  const SymbolKey key = makeField(name);
  EXPECT_EQ(table.find(key), 0) << name;
  return table.insert(key, name, 0);
}

// The lines of a slot; arranges the table.
std::vector<LineNumber> linesOf(SymbolTable& table, int slot) {
  table.arrange();
  const std::span<const LineNumber> lines = table.lines(table.symbol(slot));
  return {lines.begin(), lines.end()};
}

std::string text(const SymbolKey& field) {
  return std::string(field.begin(), field.end());
}

TEST(SymbolKeys, FieldsAreBlankFilledAndCutAt32) {
  EXPECT_EQ(text(makeField("Abc")), "Abc" + std::string(29, ' '));
  EXPECT_EQ(text(makeField(std::string(40, 'x'))), std::string(32, 'x'));
  EXPECT_EQ(text(makeField("")), std::string(32, ' '));
}

TEST(SymbolKeys, OrderIsByUnsignedCodeWithBlanksFirst) {
  const std::vector<std::string> ascending = {"#1", "9", "@P", "A",  "A1",
                                              "AB", "B", "Z",  "_X", "\x80"};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_LT(compareKeys(makeField(ascending[i]), makeField(ascending[i + 1])), 0)
        << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(compareKeys(makeField(ascending[i + 1]), makeField(ascending[i])), 0);
  }
  EXPECT_EQ(compareKeys(makeField("SIZEOF"), makeField("SIZEOF")), 0);
}

TEST(SymbolTable, SymbolsTakeSlotsFromOneInTheOrderTheyCome) {
  SymbolTable table;
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.find(makeField("X")), 0);
  EXPECT_EQ(table.insert(makeField("X"), "x", 1), 1);
  EXPECT_TRUE(table.addReference(1, 7));
  EXPECT_EQ(insert(table, "A"), 2);
  EXPECT_EQ(table.find(makeField("X")), 1);
  EXPECT_EQ(table.find(makeField("A")), 2);
  EXPECT_EQ(table.symbolCount(), 2);
  EXPECT_EQ(table.referenceCount(), 1);
  EXPECT_EQ(table.nameText(table.symbol(1)), "x");
  EXPECT_EQ(table.symbol(1).routineFlag, 1);
}

TEST(SymbolTable, ThreeThousandSymbolsAreFoundAndTheNextIsRefused) {
  SymbolTable table;
  char name[16];
  for (int i = 1; i <= MaxSymbols; ++i) {
    std::snprintf(name, sizeof name, "S%04d", MaxSymbols - i);  // descending
    ASSERT_EQ(insert(table, name), i);
    ASSERT_TRUE(table.addReference(i, i));
  }
  for (int i = 1; i <= MaxSymbols; ++i) {
    std::snprintf(name, sizeof name, "S%04d", MaxSymbols - i);
    ASSERT_EQ(table.find(makeField(name)), i);
  }
  const SymbolKey extra = makeField("S9999");
  EXPECT_EQ(table.insert(extra, "S9999", 0), 0);
  EXPECT_EQ(table.symbolCount(), MaxSymbols);
  EXPECT_EQ(table.find(extra), 0);
  table.arrange();
  ASSERT_EQ(table.keyOrder().size(), static_cast<std::size_t>(MaxSymbols));
  EXPECT_EQ(table.keyOrder().front(), MaxSymbols);  // S0000, filed last
  EXPECT_EQ(table.keyOrder().back(), 1);
}

TEST(SymbolTable, EachLineIsRecordedOncePerSymbolInOrder) {
  SymbolTable table;
  const int a = insert(table, "A");
  const int b = insert(table, "B");
  for (LineNumber line : {3, 3, 3}) EXPECT_TRUE(table.addReference(a, line));
  EXPECT_TRUE(table.addReference(b, 3));
  for (LineNumber line : {5, 32767, 32768, 70000, 70000, 70001}) {
    EXPECT_TRUE(table.addReference(a, line));
  }
  // Past the 32 bits of an int, nothing wraps.
  EXPECT_TRUE(table.addReference(a, 2147483647));
  EXPECT_TRUE(table.addReference(a, 2147483648));
  EXPECT_TRUE(table.addReference(a, 2147483648));
  EXPECT_TRUE(table.addReference(a, 4294967296));
  EXPECT_EQ(linesOf(table, a), (std::vector<LineNumber>{3, 5, 32767, 32768, 70000, 70001,
                                                        2147483647, 2147483648, 4294967296}));
  EXPECT_EQ(linesOf(table, b), (std::vector<LineNumber>{3}));
  EXPECT_EQ(table.referenceCount(), 10);
}

TEST(SymbolTable, The20001stReferenceIsRefused) {
  SymbolTable table;
  const int a = insert(table, "A");
  for (int line = 1; line <= MaxReferences; ++line) ASSERT_TRUE(table.addReference(a, line));
  EXPECT_FALSE(table.addReference(a, MaxReferences + 1));
  EXPECT_EQ(table.referenceCount(), MaxReferences);
  EXPECT_EQ(linesOf(table, a).size(), static_cast<std::size_t>(MaxReferences));
}

// An occurrence as the scan files it, when one of the tables is full: what
// is stored, what is counted as lost, and which slot the page is told.
TEST(SymbolTable, FullTablesDropOnlyWhatCannotBeRecorded) {
  struct Step {
    const char* name;
    LineNumber line;
    int slot;  // expected; -1 for a new slot
    bool stored;
  };
  struct Case {
    const char* what;
    TableSize size;
    std::vector<Step> steps;
    bool lookUpDropped = true;
  };
  const std::vector<Case> cases = {
      {"symbols full",
       {2, 100},
       {{"A", 1, -1, true},
        {"B", 1, -1, true},
        {"C", 2, 0, false},  // a third name has no slot
        {"A", 2, 1, true},   // the known ones still get their lines
        {"C", 3, 0, false},
        {"B", 3, 2, true}}},
      {"references full",
       {10, 3},
       {{"A", 1, -1, true},
        {"B", 1, -1, true},
        {"A", 2, 1, true},  // the third and last reference
        {"A", 2, 1, true},  // its line again: nothing needed
        {"B", 2, 2, false},
        {"C", 2, 0, false},  // a new name without a line is not filed
        {"A", 3, 1, false},  // past the last line: slots only, nothing stored
        {"C", 3, 0, false},
        {"B", 9, 2, false}}},
      {"references full, dropped names not looked up",
       {10, 3},
       {{"A", 1, -1, true},
        {"B", 1, -1, true},
        {"A", 2, 1, true},
        {"B", 2, 2, false},  // on the last line a name is still found
        {"A", 3, 0, false},  // past it nothing is
        {"B", 9, 0, false}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SymbolTable table(c.size);
    table.lookUpDroppedNames(c.lookUpDropped);
    int next = 1;
    for (const Step& step : c.steps) {
      const SymbolTable::Occurrence seen =
          table.record(makeField(step.name), step.name, 0, step.line);
      EXPECT_EQ(seen.slot, step.slot < 0 ? next : step.slot) << step.name << " " << step.line;
      EXPECT_EQ(seen.stored, step.stored) << step.name << " " << step.line;
      if (step.slot < 0) ++next;
    }
  }
}

// The large tables fill as the designed ones do, only later.
TEST(SymbolTable, LargeTablesHold65535SymbolsAnd2000000References) {
  ASSERT_GE(LargeTableSize.maxSymbols, 65535);
  ASSERT_GE(LargeTableSize.maxReferences, 2000000);
  SymbolTable table(LargeTableSize);
  EXPECT_EQ(table.maxSymbols(), LargeTableSize.maxSymbols);
  char name[16];
  const auto nameOf = [&](int i) {
    // A permutation of 0 to 65535: keys arrive neither ascending nor descending.
    std::snprintf(name, sizeof name, "K%05u", (static_cast<unsigned>(i) * 40503u) & 0xFFFFu);
    return std::string_view(name);
  };
  for (int i = 1; i <= LargeTableSize.maxSymbols; ++i) ASSERT_EQ(insert(table, nameOf(i)), i);
  for (int i = 1; i <= LargeTableSize.maxSymbols; i += 97) {
    ASSERT_EQ(table.find(makeField(nameOf(i))), i) << name;
  }
  EXPECT_EQ(table.insert(makeField(nameOf(0)), "extra", 0), 0);
  EXPECT_EQ(table.symbolCount(), LargeTableSize.maxSymbols);

  // One name holds every reference, then each other name would need one.
  for (int line = 1; line <= LargeTableSize.maxReferences; ++line) {
    ASSERT_TRUE(table.addReference(1, line));
  }
  EXPECT_FALSE(table.addReference(2, LargeTableSize.maxReferences));
  EXPECT_EQ(table.referenceCount(), LargeTableSize.maxReferences);
  const std::vector<LineNumber> lines = linesOf(table, 1);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(LargeTableSize.maxReferences));
  EXPECT_EQ(lines.back(), LargeTableSize.maxReferences);
  char previous[16] = "";
  for (const Slot slot : table.keyOrder()) {
    const std::string key = text(table.symbol(slot).key);
    ASSERT_LT(std::strcmp(previous, key.c_str()), 0);
    std::snprintf(previous, sizeof previous, "%s", key.c_str());
  }
}

// A table emptied after a full source serves the next as a new one would:
// the same slots, order and lines, and the same limits. The first source
// fills both the symbols and the references, so every index was in use.
TEST(SymbolTable, AClearedTableBuildsWhatANewOneBuilds) {
  const auto fill = [](SymbolTable& table, int symbols, unsigned step) {
    char name[16];
    for (int i = 1; i <= symbols; ++i) {
      std::snprintf(name, sizeof name, "N%05u", (static_cast<unsigned>(i) * step) % 10007u);
      table.record(makeField(name), name, i % 2, i);
    }
  };
  SymbolTable used;
  fill(used, MaxSymbols + 50, 7);
  for (int line = MaxSymbols + 51; line <= MaxReferences + 60; ++line) used.addReference(1, line);
  ASSERT_EQ(used.symbolCount(), MaxSymbols);
  ASSERT_EQ(used.referenceCount(), MaxReferences);
  used.arrange();
  used.clear();
  EXPECT_TRUE(used.empty());
  EXPECT_FALSE(used.arranged());
  EXPECT_EQ(used.referenceCount(), 0);

  SymbolTable fresh;
  fill(used, 700, 13);
  fill(fresh, 700, 13);
  ASSERT_EQ(used.symbolCount(), fresh.symbolCount());
  ASSERT_EQ(used.referenceCount(), fresh.referenceCount());
  used.arrange();
  fresh.arrange();
  ASSERT_TRUE(std::equal(used.keyOrder().begin(), used.keyOrder().end(), fresh.keyOrder().begin(),
                         fresh.keyOrder().end()));
  for (int slot = 1; slot <= fresh.symbolCount(); ++slot) {
    const SymbolEntry& a = used.symbol(slot);
    const SymbolEntry& b = fresh.symbol(slot);
    ASSERT_EQ(text(a.key), text(b.key)) << slot;
    ASSERT_EQ(used.nameText(a), fresh.nameText(b)) << slot;
    ASSERT_EQ(a.routineFlag, b.routineFlag) << slot;
    ASSERT_EQ(linesOf(used, slot), linesOf(fresh, slot)) << slot;
    ASSERT_EQ(used.find(a.key), slot);
  }
  EXPECT_EQ(used.find(makeField("ABSENT")), 0);
}

// The pages of a table cost nothing until they are used: a large table
// starts as small as the designed one.
TEST(SymbolTable, ALargeTableCostsNoMemoryUntilUsed) {
  // Under valgrind its own allocator hands out memory already touched.
  if (test::underValgrind()) GTEST_SKIP() << "the allocator is valgrind's";
  const auto residentKiB = [] {
    long pages = 0;
    long resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1L;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = -1;
    std::fclose(statm);
    return resident * 4;
  };
  const long before = residentKiB();
  auto table = std::make_unique<SymbolTable>(LargeTableSize);
  insert(*table, "A");
  ASSERT_TRUE(table->addReference(1, 1));
  const long after = residentKiB();
  ASSERT_GE(before, 0);
  EXPECT_LT(after - before, 1024);
}

// Files the name as the scan does, with its key and its text.
int recordName(SymbolTable& table, const std::string& name, LineNumber line, int routine = 0) {
  std::string capitals = name;
  for (char& c : capitals) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return table.record(makeField(capitals), name, routine, line).slot;
}

TEST(SymbolTable, NamesCountToTheTablesLengthAndSortWhole) {
  const std::string key = "Query_Credentials_Attributes_Fn_";  // 32 characters
  ASSERT_EQ(key.size(), 32u);
  const std::string longest(CompilerNameLength, 'n');

  const std::vector<SymbolKey> builtins = {makeField("QUERY_CREDENTIALS_ATTRIBUTES_FN_")};
  SymbolTable fpc(TableSize{100, 1000, CompilerNameLength}, WordClassifier(builtins, {}));
  const int w = recordName(fpc, key + "W", 1);
  const int a = recordName(fpc, key + "A", 2, 1);
  const int exact = recordName(fpc, key, 3);
  const int longName = recordName(fpc, longest + "x", 4);
  EXPECT_EQ(std::set<int>({w, a, exact, longName}).size(), 4u);
  EXPECT_EQ(recordName(fpc, key + "a", 5), a);              // in any letter case
  EXPECT_EQ(recordName(fpc, longest + "yz", 6), longName);  // beyond 255 nothing counts
  EXPECT_EQ(fpc.find(makeField("QUERY_CREDENTIALS_ATTRIBUTES_FN_"), key + "w"), w);
  EXPECT_EQ(fpc.find(makeField("QUERY_CREDENTIALS_ATTRIBUTES_FN_"), key + "B"), 0);
  // Only the exact 32 characters are the listed word; a mark still makes a routine.
  EXPECT_EQ(fpc.symbol(exact).symbolClass, BuiltinClass);
  EXPECT_EQ(fpc.symbol(w).symbolClass, VariableClass);
  EXPECT_EQ(fpc.symbol(a).symbolClass, RoutineClass);

  recordName(fpc, "Query", 7);
  fpc.arrange();
  std::vector<std::string> keys;
  for (const Slot slot : fpc.keyOrder()) keys.emplace_back(fpc.keyText(fpc.symbol(slot)));
  const std::string capitals = "QUERY_CREDENTIALS_ATTRIBUTES_FN_";
  EXPECT_EQ(keys, (std::vector<std::string>{std::string(CompilerNameLength, 'N'), "QUERY", capitals,
                                            capitals + "A", capitals + "W"}));
  EXPECT_EQ(fpc.nameText(fpc.symbol(a)), key + "A");
  EXPECT_EQ(fpc.nameText(fpc.symbol(longName)), longest);
  EXPECT_EQ(linesOf(fpc, a), (std::vector<LineNumber>{2, 5}));

  // A cleared table keeps nothing of the long names.
  fpc.clear();
  EXPECT_EQ(fpc.find(makeField("QUERY_CREDENTIALS_ATTRIBUTES_FN_"), key + "W"), 0);
  EXPECT_EQ(recordName(fpc, key + "a", 1), 1);
  EXPECT_EQ(fpc.nameText(fpc.symbol(1)), key + "a");

  // The designed tables count 32 characters: both are one name.
  SymbolTable ms;
  EXPECT_EQ(recordName(ms, key + "W", 1), recordName(ms, key + "A", 2));
  EXPECT_EQ(ms.nameText(ms.symbol(1)), key);
}

TEST(SymbolTable, RefusesSlotsThatWereNeverHandedOut) {
  SymbolTable table;
  insert(table, "A");
  EXPECT_FALSE(table.addReference(0, 1));
  EXPECT_FALSE(table.addReference(2, 1));
  EXPECT_EQ(table.referenceCount(), 0);
}

}  // namespace
}  // namespace kelda
