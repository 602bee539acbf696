#include "symbols/symbol_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kelda {
namespace {

// Inserts the key where a search stops, as the token handling does.
int insert(SymbolTable& table, std::string_view name) {
  const SymbolKey key = makeField(name);
  SymbolTable::SearchResult search = table.findSymbol(key);
  EXPECT_FALSE(search.found) << name;
  return table.insertSymbol(search.slot, key, name, 0);
}

std::vector<LineNumber> linesOf(const SymbolTable& table, int slot) {
  std::vector<LineNumber> lines;
  for (int r = table.symbol(slot).firstReference; r != 0; r = table.reference(r).next) {
    lines.push_back(table.reference(r).line);
  }
  return lines;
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

TEST(SymbolTable, FirstSymbolBecomesTheRootInSlotOne) {
  SymbolTable table;
  EXPECT_TRUE(table.empty());
  SymbolTable::SearchResult search = table.findSymbol(makeField("X"));
  EXPECT_EQ(search.slot, 1);
  EXPECT_FALSE(search.found);
  EXPECT_EQ(table.insertSymbol(search.slot, makeField("X"), "x", 1), 1);
  EXPECT_TRUE(table.addReference(1, 7));
  EXPECT_EQ(table.nextSymbol(), 2);
  EXPECT_EQ(table.nextReference(), 2);
  EXPECT_EQ(text(table.symbol(1).displayName), "x" + std::string(31, ' '));
  EXPECT_EQ(table.symbol(1).routineFlag, 1);
}

TEST(SymbolTable, SmallerKeysGoLeftAndGreaterRight) {
  SymbolTable table;
  insert(table, "M");
  const int a = insert(table, "A");
  const int z = insert(table, "Z");
  const int n = insert(table, "N");
  EXPECT_EQ(table.symbol(1).left, a);
  EXPECT_EQ(table.symbol(1).right, z);
  EXPECT_EQ(table.symbol(z).left, n);
  for (const char* name : {"M", "A", "Z", "N"}) {
    EXPECT_TRUE(table.findSymbol(makeField(name)).found) << name;
  }
  SymbolTable::SearchResult missing = table.findSymbol(makeField("O"));
  EXPECT_FALSE(missing.found);
  EXPECT_EQ(missing.slot, n);
}

TEST(SymbolTable, AscendingChainOf3000IsFoundAndTheNextIsRefused) {
  SymbolTable table;
  char name[8];
  for (int i = 1; i <= MaxSymbols; ++i) {
    std::snprintf(name, sizeof name, "S%04d", i);
    ASSERT_EQ(insert(table, name), i);
    ASSERT_TRUE(table.addReference(i, i));
  }
  for (int i = 1; i <= MaxSymbols; ++i) {
    std::snprintf(name, sizeof name, "S%04d", i);
    SymbolTable::SearchResult search = table.findSymbol(makeField(name));
    ASSERT_TRUE(search.found);
    ASSERT_EQ(search.slot, i);
    ASSERT_EQ(table.symbol(i).right, i < MaxSymbols ? i + 1 : 0);
  }
  const SymbolKey extra = makeField("S9999");
  EXPECT_EQ(table.insertSymbol(table.findSymbol(extra).slot, extra, "S9999", 0), 0);
  EXPECT_EQ(table.nextSymbol(), MaxSymbols + 1);
  EXPECT_EQ(table.symbol(MaxSymbols).right, 0);  // the refused symbol left no link
  EXPECT_FALSE(table.findSymbol(extra).found);
}

TEST(SymbolTable, EachLineIsRecordedOncePerSymbolInOrder) {
  SymbolTable table;
  const int a = insert(table, "A");
  const int b = insert(table, "B");
  for (LineNumber line : {3, 3, 3, 5, 32767, 32768, 70000, 70000}) {
    EXPECT_TRUE(table.addReference(a, line));
  }
  EXPECT_TRUE(table.addReference(b, 3));
  EXPECT_TRUE(table.addReference(a, 70001));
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
  EXPECT_TRUE(table.addReference(a, MaxReferences));  // already there: nothing needed
  EXPECT_EQ(table.nextReference(), MaxReferences + 1);
  EXPECT_EQ(table.reference(MaxReferences).next, 0);
  EXPECT_EQ(linesOf(table, a).size(), static_cast<std::size_t>(MaxReferences));
}

// The large tables fill as the designed ones do, only later: every key in
// scattered order is found where the tree has it, the next is refused.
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
    const SymbolTable::SearchResult search = table.findSymbol(makeField(nameOf(i)));
    ASSERT_TRUE(search.found) << name;
    ASSERT_EQ(search.slot, i);
  }
  const SymbolKey extra = makeField(nameOf(0));
  EXPECT_EQ(table.insertSymbol(table.findSymbol(extra).slot, extra, "extra", 0), 0);
  EXPECT_EQ(table.symbolCount(), LargeTableSize.maxSymbols);

  // Slots beyond 16 bits link the references.
  const int a = 1;
  for (int line = 1; line <= LargeTableSize.maxReferences; ++line) {
    ASSERT_TRUE(table.addReference(a, line));
  }
  EXPECT_FALSE(table.addReference(2, 1));
  EXPECT_EQ(table.referenceCount(), LargeTableSize.maxReferences);
  const std::vector<LineNumber> lines = linesOf(table, a);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(LargeTableSize.maxReferences));
  EXPECT_EQ(lines.back(), LargeTableSize.maxReferences);
}

// A table emptied after a full source serves the next as a new one would:
// the same slots, links and lines, and the same limits. The first source
// fills both the symbols and the references, so every index was in use.
TEST(SymbolTable, AClearedTableBuildsWhatANewOneBuilds) {
  const auto fill = [](SymbolTable& table, int symbols, unsigned step) {
    char name[16];
    for (int i = 1; i <= symbols; ++i) {
      std::snprintf(name, sizeof name, "N%05u", (static_cast<unsigned>(i) * step) % 10007u);
      const SymbolKey key = makeField(name);
      SymbolTable::SearchResult search = table.findSymbol(key);
      const int slot =
          search.found ? search.slot : table.insertSymbol(search.slot, key, name, i % 2);
      if (slot != 0) table.addReference(slot, i);
    }
  };
  SymbolTable used;
  fill(used, MaxSymbols + 50, 7);
  for (int line = MaxSymbols + 1; line <= MaxReferences + 10; ++line) used.addReference(1, line);
  ASSERT_EQ(used.symbolCount(), MaxSymbols);
  ASSERT_EQ(used.referenceCount(), MaxReferences);
  used.clear();
  EXPECT_TRUE(used.empty());
  EXPECT_EQ(used.nextReference(), 1);

  SymbolTable fresh;
  fill(used, 700, 13);
  fill(fresh, 700, 13);
  ASSERT_EQ(used.symbolCount(), fresh.symbolCount());
  ASSERT_EQ(used.referenceCount(), fresh.referenceCount());
  for (int slot = 0; slot <= MaxSymbols; ++slot) {
    const SymbolEntry& a = used.symbol(slot);
    const SymbolEntry& b = fresh.symbol(slot);
    ASSERT_EQ(text(a.key), text(b.key)) << slot;
    ASSERT_EQ(text(a.displayName), text(b.displayName)) << slot;
    ASSERT_EQ(a.left, b.left) << slot;
    ASSERT_EQ(a.right, b.right) << slot;
    ASSERT_EQ(a.routineFlag, b.routineFlag) << slot;
    if (slot > 0 && slot <= fresh.symbolCount()) {
      ASSERT_EQ(linesOf(used, slot), linesOf(fresh, slot)) << slot;
    }
  }
  for (int i = 1; i <= 700; ++i) {
    const SymbolKey key = used.symbol(i).key;
    ASSERT_EQ(used.findSymbol(key).slot, fresh.findSymbol(key).slot);
  }
  const SymbolKey absent = makeField("ABSENT");
  EXPECT_EQ(used.findSymbol(absent).slot, fresh.findSymbol(absent).slot);
}

// The pages of a table cost nothing until they are used: a large table
// starts as small as the designed one.
TEST(SymbolTable, ALargeTableCostsNoMemoryUntilUsed) {
  // Under valgrind its own allocator hands out memory already touched.
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload != nullptr && std::strstr(preload, "vgpreload") != nullptr) {
    GTEST_SKIP() << "the allocator is valgrind's";
  }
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

TEST(SymbolTable, RefusesSlotsThatWereNeverHandedOut) {
  SymbolTable table;
  insert(table, "A");
  EXPECT_FALSE(table.addReference(0, 1));
  EXPECT_FALSE(table.addReference(2, 1));
  EXPECT_EQ(table.insertSymbol(5, makeField("B"), "B", 0), 0);
  EXPECT_EQ(table.nextReference(), 1);
  EXPECT_EQ(table.nextSymbol(), 2);
}

}  // namespace
}  // namespace kelda
