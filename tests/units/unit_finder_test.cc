#include "units/unit_finder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kelda::units {
namespace {

// The compiler's order: small letters, then as written, then capitals, each
// with .pp, .pas and .p; the run's own files before the unit path, and the
// unit path's directories in the order given.
TEST(UnitFinder, FindsAUnitByTheCompilersRule) {
  const test::TempDir dir;
  for (const char* d : {"run", "a", "a/below", "b"}) std::filesystem::create_directories(d);
  for (const char* f :
       {"run/both.pp", "a/both.pas", "a/Mixed.pas", "a/mixed.p", "a/only.p", "a/below/deep.pp",
        "b/only.pas", "b/deep.pas", "b/UPPER.PAS", "b/order.p", "b/order.pas", "b/.hidden.pp"}) {
    dir.write(f, "unit X; interface implementation end.\n");
  }
  std::filesystem::create_directories("a/.skipped");
  dir.write("a/.skipped/secret.pp", "");
  const std::vector<std::string> run{"run/both.pp", "run/notes.txt"};
  const UnitFinder plain(run, std::vector<std::string>{"a", "b"});
  const UnitFinder below(run, std::vector<std::string>{"a/*", "b"});
  struct Case {
    const UnitFinder& finder;
    const char* name;
    const char* found;
  } cases[] = {
      {plain, "Both", "run/both.pp"},   // the run's own file first
      {plain, "MIXED", "a/mixed.p"},    // small letters before the spelling
      {plain, "Only", "a/only.p"},      // the first directory that has it
      {plain, "Upper", "b/UPPER.PAS"},  // capitals last
      {plain, "order", "b/order.pas"},  // .pas before .p
      {plain, "Deep", "b/deep.pas"},    // a plain directory is not searched below
      {below, "Deep", "a/below/deep.pp"},
      {below, "Secret", ""},  // hidden directories are not walked
      {plain, "Missing", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.finder.find(c.name, "", "prog.pas"), c.found) << c.name;
  }
}

TEST(UnitFinder, AnInFileIsTakenBesideTheUsingSourceElseAsWritten) {
  const test::TempDir dir;
  std::filesystem::create_directories("app/lib");
  dir.write("app/lib/x.pas", "");
  dir.write("y.pas", "");
  const UnitFinder finder({}, {});
  EXPECT_EQ(finder.find("X", "lib/x.pas", "app/main.pas"), "app/lib/x.pas");
  EXPECT_EQ(finder.find("Y", "y.pas", "app/main.pas"), "y.pas");
  EXPECT_EQ(finder.find("Z", "z.pas", "app/main.pas"), "");
  // The name alone does not find an "in" unit elsewhere.
  EXPECT_EQ(finder.find("X", "", "app/main.pas"), "");
}

}  // namespace
}  // namespace kelda::units
