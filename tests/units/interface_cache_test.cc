#include "units/interface_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "options/run_options.h"
#include "support/temp_dir.h"

namespace kelda::units {
namespace {

// A cache too small for any interface but the one just read lets the others
// go: one still held is given back as it is, one no longer held is read again.
TEST(InterfaceCache, PastItsBudgetLetsGoButNeverGivesTwoReadingsOfAHeldUnit) {
  const test::TempDir dir;
  dir.write("a.pas", "unit A; interface var X: Integer; implementation end.\n");
  dir.write("b.pas", "unit B; interface uses A; var Y: Integer; implementation end.\n");
  dir.write("c.pas", "unit C; interface var Z: Integer; implementation end.\n");
  RunOptions options;
  options.dialect = Dialect::FPC;
  const std::vector<std::string> files{"a.pas", "b.pas", "c.pas"};
  InterfaceCache cache(options, UnitFinder(files, {}), 1);

  std::shared_ptr<const resolve::ExportedScope> a = cache.scopeOf("A", "", "p.pas");
  ASSERT_NE(a, nullptr);
  std::shared_ptr<const resolve::ExportedScope> b = cache.scopeOf("B", "", "p.pas");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(cache.unitsRead(), 2U);  // B's interface took A from the cache
  // A was let go for B, but is still held: the same reading comes back.
  EXPECT_EQ(cache.scopeOf("a", "", "p.pas"), a);
  EXPECT_EQ(cache.unitsRead(), 2U);

  b.reset();
  ASSERT_NE(cache.scopeOf("C", "", "p.pas"), nullptr);  // lets go of A, B is no longer held
  b = cache.scopeOf("B", "", "p.pas");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(cache.unitsRead(), 4U);  // C, and B again; A is still held
  EXPECT_EQ(cache.scopeOf("A", "", "p.pas"), a);
  EXPECT_EQ(cache.unitsRead(), 4U);
}

// Whether a unit is found depends on how its name is written; the answer
// for one spelling must not decide it for another, whichever asks first.
TEST(InterfaceCache, EachSpellingOfAUnitNameIsFoundAsTheFinderFindsIt) {
  const test::TempDir dir;
  std::filesystem::create_directories("units");
  dir.write("units/Mixed.pas", "unit Mixed; interface var X: Integer; implementation end.\n");
  RunOptions options;
  options.dialect = Dialect::FPC;
  const std::vector<std::string> path{"units"};
  for (const bool smallFirst : {true, false}) {
    InterfaceCache cache(options, UnitFinder({}, path), 1 << 20);
    if (smallFirst) {
      EXPECT_EQ(cache.scopeOf("mixed", "", "p.pas"), nullptr);
    }
    EXPECT_NE(cache.scopeOf("Mixed", "", "p.pas"), nullptr) << smallFirst;
    EXPECT_EQ(cache.scopeOf("mixed", "", "p.pas"), nullptr) << smallFirst;
    EXPECT_EQ(cache.notFound(), std::vector<std::string>{"mixed"});
  }
}

}  // namespace
}  // namespace kelda::units
