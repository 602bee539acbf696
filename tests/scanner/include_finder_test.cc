#include "scanner/include_finder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdio>
#include <string>

#include "support/temp_dir.h"

namespace kelda {
namespace {

// The temporary directory is the working directory: the paths are relative.
TEST(IncludeFinder, KeepsEachAnswerForTheNameFromItsDirectory) {
  test::TempDir dir;
  ASSERT_EQ(mkdir("a", 0700), 0);
  ASSERT_EQ(mkdir("b", 0700), 0);
  dir.write("a/defs.inc", "{ a }\n");
  dir.write("b/DEFS.INC", "{ b }\n");
  const IncludeFinder finder;
  // One name from two directories: each finds its own file, asked in turn.
  EXPECT_EQ(finder.find("defs", "a/one.pas"), "a/defs.inc");
  EXPECT_EQ(finder.find("defs", "b/two.pas"), "b/DEFS.INC");
  EXPECT_EQ(finder.find("defs", "a/three.pas"), "a/defs.inc");
  EXPECT_EQ(finder.find("other.inc", "a/one.pas"), "");

  // Answers are the run's: a file gone or come since is seen only afresh.
  ASSERT_EQ(std::remove("a/defs.inc"), 0);
  dir.write("a/other.inc", "\n");
  EXPECT_EQ(finder.find("defs", "a/one.pas"), "a/defs.inc");
  EXPECT_EQ(finder.find("other.inc", "a/one.pas"), "");
  const IncludeFinder afresh;
  EXPECT_EQ(afresh.find("defs", "a/one.pas"), "");
  EXPECT_EQ(afresh.find("other.inc", "a/one.pas"), "a/other.inc");
}

}  // namespace
}  // namespace kelda
