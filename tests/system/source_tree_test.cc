/*
 * Builds small directory trees on disk, walks them with walkSourceTree and compares the paths
 * found and the problems reported. The names are relative, so each test that touches the disk
 * declares its TempDir before making anything. The name and exclusion rules are also checked
 * directly, without a tree.
 */
#include "system/source_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kelda {
namespace {

// Keeps the order of the walk, so comparing the result checks order as well as content.
std::vector<std::string> pathsOf(const SourceWalk& walk) {
  std::vector<std::string> paths;
  for (const FoundSource& source : walk.sources) paths.push_back(source.path);
  return paths;
}

// mkdir makes one level at a time, so a parent must stand before its children in the list. A
// failed ASSERT_EQ leaves this helper, not the calling test.
void makeDirectories(const std::vector<std::string>& names) {
  for (const std::string& name : names) ASSERT_EQ(::mkdir(name.c_str(), 0777), 0) << name;
}

TEST(SourceTree, SourceNamesAreTheFiveExtensionsInAnyCase) {
  for (const char* name : {"a.pas", "a.PAS", "b.pp", "c.p", "d.lpr", "e.Dpr", "x.y.pp"}) {
    EXPECT_TRUE(isWalkedSourceName(name)) << name;
  }
  // A bare ".pas" has nothing before its extension and is refused, while ".dot.pas" in the walk
  // below is accepted.
  for (const char* name : {"a.inc", "a.lst", "a.pas~", "pas", ".pas", "a.pasx", "ap"}) {
    EXPECT_FALSE(isWalkedSourceName(name)) << name;
  }
}

TEST(SourceTree, TheWalkFindsSourcesAtAnyDepthInByteOrder) {
  test::TempDir dir;
  makeDirectories({"t", "t/b", "t/b/deep", "t/a-z", "t/.git", "t/.hidden.d"});
  for (const char* name : {"t/z.pas", "t/b/deep/x.pp", "t/b/A.pas", "t/a-z/m.lpr", "t/notes.txt",
                           "t/b/y.inc", "t/.git/h.pas", "t/.hidden.d/h.pp", "t/.dot.pas"}) {
    dir.write(name, "");
  }
  const SourceWalk walk = walkSourceTree("t", {});
  EXPECT_TRUE(walk.problems.empty());
  // Hidden directories are skipped; a hidden file is still a source.
  EXPECT_EQ(pathsOf(walk), (std::vector<std::string>{"t/.dot.pas", "t/a-z/m.lpr", "t/b/A.pas",
                                                     "t/b/deep/x.pp", "t/z.pas"}));
  // The relative path drops the root and its slash: "t/b/deep/x.pp" becomes "b/deep/x.pp".
  EXPECT_EQ(walk.sources[3].relative, "b/deep/x.pp");
  // A root written with slashes is not doubled.
  EXPECT_EQ(walkSourceTree("t//", {}).sources[0].path, "t/.dot.pas");
}

TEST(SourceTree, LinkedDirectoriesAreFollowedOnceAndLoopsEnd) {
  test::TempDir dir;
  makeDirectories({"t", "t/a", "elsewhere"});
  dir.write("t/a/u.pas", "");
  dir.write("elsewhere/v.pas", "");
  dir.write("elsewhere/w.pas", "");
  // A link's target is resolved from the directory that holds the link, so ".." in t/a is t
  // itself.
  ASSERT_EQ(::symlink("..", "t/a/up"), 0);                   // a loop back to the root
  ASSERT_EQ(::symlink("a", "t/b"), 0);                       // the same directory again
  ASSERT_EQ(::symlink("../elsewhere", "t/c"), 0);            // one not seen yet
  ASSERT_EQ(::symlink("../elsewhere/v.pas", "t/v.pas"), 0);  // a linked file is a source
  // The name ends like a source, but with no file behind it the link is neither listed nor
  // reported as a problem.
  ASSERT_EQ(::symlink("missing", "t/dangling.pas"), 0);
  const SourceWalk walk = walkSourceTree("t", {});
  // Visiting once holds for directories, not files: v.pas appears both through t/c and through its
  // own link.
  EXPECT_EQ(pathsOf(walk),
            (std::vector<std::string>{"t/a/u.pas", "t/c/v.pas", "t/c/w.pas", "t/v.pas"}));
  EXPECT_TRUE(walk.problems.empty());
}

TEST(SourceTree, ExcludedFilesAndDirectoriesAreLeftOut) {
  test::TempDir dir;
  makeDirectories({"t", "t/tests", "t/src", "t/src/tests", "t/src/old"});
  for (const char* name : {"t/tests/a.pas", "t/src/tests/b.pas", "t/src/old/c.pas", "t/src/d.pas",
                           "t/src/fpmake.pp", "t/src/e.pas"}) {
    dir.write(name, "");
  }
  // By last component, by a glob on the whole path, and a file glob.
  const SourceWalk walk = walkSourceTree("t", {"tests", "t/src/ol?", "fpmake.*"});
  // "tests" matches at both depths, and what lies under an excluded directory goes with it.
  EXPECT_EQ(pathsOf(walk), (std::vector<std::string>{"t/src/d.pas", "t/src/e.pas"}));
  EXPECT_TRUE(isExcluded("a/b/c.pas", {"*/c.pas"}));
  EXPECT_TRUE(isExcluded("a/b/c.pas", {"*.pas"}));
  EXPECT_FALSE(isExcluded("a/b/c.pas", {"b"}));  // only an entry itself, not its parents
}

TEST(SourceTree, WhatCannotBeReadIsReportedAndTheRestWalked) {
  test::TempDir dir;
  EXPECT_EQ(walkSourceTree("none", {}).problems,
            (std::vector<std::string>{"none: No such file or directory"}));
  // Permission bits do not stop root, so the closed directory would be read. The missing root
  // above is still checked.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  makeDirectories({"t", "t/closed", "t/open"});
  dir.write("t/closed/a.pas", "");
  dir.write("t/open/b.pas", "");
  // The mode is put back right after the walk; otherwise the file inside could not be removed.
  ASSERT_EQ(::chmod("t/closed", 0), 0);
  const SourceWalk walk = walkSourceTree("t", {});
  ::chmod("t/closed", 0755);
  EXPECT_EQ(pathsOf(walk), (std::vector<std::string>{"t/open/b.pas"}));
  EXPECT_EQ(walk.problems, (std::vector<std::string>{"t/closed: Permission denied"}));
}

}  // namespace
}  // namespace kelda
