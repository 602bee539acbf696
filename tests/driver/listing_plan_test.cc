#include "driver/listing_plan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kelda {
namespace {

TEST(ListingPlan, TheListingIsNamedAfterTheLastComponentWithItsExtensionReplaced) {
  struct Case {
    std::string source, directory, listing;
  };
  const std::vector<Case> cases = {
      {"base64.pp", "", "base64.lst"},
      {"/usr/share/fpcsrc/3.2.2/packages/base64.pp", "", "base64.lst"},
      {"src/a.b.c", "", "a.b.lst"},  // only the last extension goes
      {"3.2.2/noext", "", "noext.lst"},
      {"dir/.hidden", "", ".hidden.lst"},  // a leading dot is no extension
      {"x.", "", "x.lst"},
      {"Prog.PAS", "", "Prog.lst"},  // the case is kept as given
      {"a b/c d.pas", "", "c d.lst"},
      {"src/\xe9t\xe9.pas", "", "\xe9t\xe9.lst"},
      {"-w.pas", "", "-w.lst"},
      {"a.pas", "out", "out/a.lst"},
      {"a.pas", "out/", "out/a.lst"},
      {"a.pas", "/", "/a.lst"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(listingPathFor(c.source, c.directory, OutputFormat::Text), c.listing) << c.source;
  }
  EXPECT_EQ(listingPathFor("a.pas", "d", OutputFormat::Html), "d/a.html");
  EXPECT_EQ(listingPathFor("a.pas", "", OutputFormat::Json), "a.json");
}

TEST(ListingPlan, DistinctListingsPass) {
  test::TempDir dir;
  dir.write("a.pas", "");
  dir.write("b.pas", "");
  EXPECT_TRUE(
      listingCollisions({"a.pas", "b.pas", "missing.pas"}, {"a.lst", "b.lst", "missing.lst"})
          .empty());
  EXPECT_TRUE(listingCollisions({"a.pas"}, {"-"}).empty());
}

TEST(ListingPlan, AListingThatIsASourceIsRefusedHoweverSpelled) {
  test::TempDir dir;
  dir.write("prog.lst", "");
  dir.write("b.pas", "");
  ASSERT_EQ(::mkdir("sub", 0777), 0);
  ASSERT_EQ(::symlink("../prog.lst", "sub/link.lst"), 0);
  EXPECT_EQ(listingCollisions({"prog.lst"}, {"prog.lst"}),
            (std::vector<std::string>{"prog.lst: its listing prog.lst would be written over it"}));
  EXPECT_EQ(
      listingCollisions({"./prog.lst", "b.pas"}, {"prog.lst", "sub/link.lst"}),
      (std::vector<std::string>{"./prog.lst: its listing prog.lst would be written over it",
                                "./prog.lst: the listing of b.pas would be written over it"}));
}

TEST(ListingPlan, TwoSourcesWritingOneListingAreRefused) {
  test::TempDir dir;
  ASSERT_EQ(::mkdir("x", 0777), 0);
  ASSERT_EQ(::mkdir("out", 0777), 0);
  ASSERT_EQ(::symlink("out", "alias"), 0);
  EXPECT_EQ(listingCollisions({"x/a.pas", "y/a.pp"}, {"a.lst", "./a.lst"}),
            (std::vector<std::string>{"x/a.pas and y/a.pp would both write ./a.lst"}));
  // The same directory by another name is the same place.
  EXPECT_EQ(listingCollisions({"a.pas", "b/a.pas"}, {"out/a.lst", "alias/a.lst"}).size(), 1u);
  // The same source twice writes its listing twice.
  EXPECT_EQ(listingCollisions({"a.pas", "a.pas"}, {"a.lst", "a.lst"}).size(), 1u);
  // A directory that is not there yet is compared by the path's form.
  EXPECT_EQ(listingCollisions({"a.pas", "b/a.pas"}, {"new//a.lst", "new/./a.lst"}).size(), 1u);
}

}  // namespace
}  // namespace kelda
