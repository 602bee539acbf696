/*
 * Pins down the rules that turn source paths into listing paths, and those that find a listing
 * about to land on a source or on another listing. The naming cases work on strings alone, while
 * the collision and fault cases first build a TempDir, because links and existing files decide
 * their answers. The bare names given to mkdir and symlink rely on the TempDir being the working
 * directory while it lives. Sources and listings travel as parallel vectors: the listing at an
 * index belongs to the source at that index.
 */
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
  // The form decides the extension. A page ends in .html here, while the console program's runs
  // write PROG.HTM.
  EXPECT_EQ(listingPathFor("a.pas", "d", OutputFormat::Html), "d/a.html");
  EXPECT_EQ(listingPathFor("a.pas", "", OutputFormat::Json), "a.json");
}

TEST(ListingPlan, DistinctListingsPass) {
  test::TempDir dir;
  dir.write("a.pas", "");
  dir.write("b.pas", "");
  // missing.pas is not created, so a source that is absent is no collision either.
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
  // A link's target is resolved from the directory that holds the link, so ../prog.lst inside sub
  // leads back to the source prog.lst.
  ASSERT_EQ(::symlink("../prog.lst", "sub/link.lst"), 0);
  EXPECT_EQ(listingCollisions({"prog.lst"}, {"prog.lst"}),
            (std::vector<std::string>{"prog.lst: its listing prog.lst would be written over it"}));
  // One source can be hit twice and gets a message for each: once for its own listing, once for
  // that of b.pas, which reaches it through the link. The source is named as it was given, with
  // its ./ kept.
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
  EXPECT_EQ(listingCollisions({"a.pas", "b/a.pas"}, {"new/a.lst", "new/x/../a.lst"}).size(), 1u);
  // A trailing slash survives the comparison, so this pair counts as two places.
  EXPECT_EQ(listingCollisions({"a.pas", "b/a.pas"}, {"new/a.lst", "new/a.lst/"}).size(), 0u);
}

TEST(ListingPlan, AFileArgumentKeepsItsPathBelowTheOutputDirectory) {
  struct Case {
    std::string file, kept;
  };
  const std::vector<Case> cases = {
      {"a.pas", "a.pas"},
      {"src/x/a.pas", "src/x/a.pas"},
      {"./src//./a.pas", "src/a.pas"},
      {"src/../a.pas", "a.pas"},
      {"/usr/share/a.pp", "usr/share/a.pp"},  // from the root, as cp --parents
      {"../../up/a.pas", "up/a.pas"},         // never above the output directory
      {"a/../../b.pas", "b.pas"},
  };
  // For a/../../b.pas the first .. cancels a, the second finds nothing left to cancel and is
  // dropped, so b.pas remains.
  for (const Case& c : cases) EXPECT_EQ(keptPathOfFile(c.file), c.kept) << c.file;
  struct Root {
    std::string directory, kept;
  };
  const std::vector<Root> roots = {
      {"packages", "packages"},
      {"../fpc/packages/", "packages"},
      {"/usr/share/fpcsrc", "fpcsrc"},
      {".", ""},
      {"..", ""},
      {"/", ""},
  };
  // Unlike a file, a directory keeps just its last component: /usr/share/fpcsrc gives fpcsrc. A
  // path that ends in no real name gives the empty string.
  for (const Root& r : roots) EXPECT_EQ(keptRootOfDirectory(r.directory), r.kept) << r.directory;
}

TEST(ListingPlan, MirroredListingsKeepTheExtensionOnlyWhereStemsMeet) {
  // x.pas and x.pp would both become out/x.lst, so both keep their extension; sub/x.pas lies in
  // another directory and does not meet them. noext.p keeps its extension because noext already
  // yields noext.lst.
  EXPECT_EQ(mirroredListingPaths({"packages/fcl-base/src/contnrs.pp", "a/fpmake.pp", "b/fpmake.pp",
                                  "x.pas", "x.pp", "sub/x.pas", "noext", "noext.p", "d.e/f"},
                                 "out", OutputFormat::Text),
            (std::vector<std::string>{"out/packages/fcl-base/src/contnrs.lst", "out/a/fpmake.lst",
                                      "out/b/fpmake.lst", "out/x.pas.lst", "out/x.pp.lst",
                                      "out/sub/x.lst", "out/noext.lst", "out/noext.p.lst",
                                      "out/d.e/f.lst"}));
  EXPECT_EQ(mirroredListingPaths({"a.pas"}, "out/", OutputFormat::Html),
            (std::vector<std::string>{"out/a.html"}));
  // The same source twice is one name, for the collision check to find.
  EXPECT_EQ(mirroredListingPaths({"a.pas", "a.pas"}, "o", OutputFormat::Json),
            (std::vector<std::string>{"o/a.json", "o/a.json"}));
}

TEST(ListingPlan, FaultsNameTheSourceWhoseListingCannotBeWritten) {
  test::TempDir dir;
  dir.write("b.pas", "");
  // A clash is charged to the later source: a.pas at index 0 has no fault, its repetition at index
  // 3 has one.
  const std::vector<ListingFault> faults =
      listingFaults({"a.pas", "b.pas", "c.pas", "a.pas"}, {"a.lst", "b.pas", "c.lst", "a.lst"});
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_EQ(faults[0].source, 1u);
  EXPECT_EQ(faults[0].message, "b.pas: its listing b.pas would be written over it");
  EXPECT_EQ(faults[1].source, 3u);
  EXPECT_EQ(faults[1].message, "a.pas and a.pas would both write a.lst");
}

}  // namespace
}  // namespace kelda
