/*
 * Checks that a name table numbers names from 0 in the order they are added, and gives the number
 * back for a name and its hash, or -1.
 */
#include "resolve/name_table.h"

#include <gtest/gtest.h>

#include <string>

namespace kelda::resolve {
namespace {

TEST(NameTable, FindsEachNameByItsNumberThroughGrowth) {
  NameTable table;
  EXPECT_EQ(table.find("X", NameTable::hashOf("X")), -1);  // an empty table
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "N" + std::to_string(i);
    EXPECT_EQ(table.add(name, NameTable::hashOf(name)), i);
  }
  // Asked after the last add, so numbers given early must outlast the growth.
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "N" + std::to_string(i);
    EXPECT_EQ(table.find(name, NameTable::hashOf(name)), i) << name;
  }
  EXPECT_EQ(table.find("N1000", NameTable::hashOf("N1000")), -1);
  EXPECT_EQ(table.size(), 1000U);
}

TEST(NameTable, TellsNamesOfOneHashApartByTheirText) {
  NameTable table;
  // The caller supplies the hash, so a clash can be forced.
  table.add("ALPHA", 42);
  table.add("BETA", 42);
  EXPECT_EQ(table.find("ALPHA", 42), 0);
  EXPECT_EQ(table.find("BETA", 42), 1);
  EXPECT_EQ(table.find("GAMMA", 42), -1);
  EXPECT_EQ(table.find("ALPHA", 43), -1);  // the hash is asked first
}

}  // namespace
}  // namespace kelda::resolve
