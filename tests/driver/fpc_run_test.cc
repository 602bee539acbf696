// Whole runs of the program in the FPC dialect, with the shipped word lists.
#include <gtest/gtest.h>

#include <string>

#include "console/memory_console.h"
#include "driver/program.h"
#include "report/report_fixture.h"
#include "support/temp_dir.h"

namespace kelda {
namespace {

const StartStamp Stamp{"12-24-2026", "12:00"};

TEST(FpcRun, AnObjfpcUnitListsOnlyItsNames) {
  test::TempDir dir;
  dir.write("SHAPES.PP",
            test::readFile(std::string(KELDA_SOURCE_DIR) + "/tests/driver/fixtures/shapes.pp"));
  MemoryConsole console;
  ASSERT_EQ(runProgram(console, "shapes.pp /fpc /l /b /r", Stamp), 0);
  test::expectGolden("fpc_objfpc_unit.lst", dir.read("SHAPES.LST"));
}

// The page colours the tokens the FPC lexer found: every form of comment,
// numbers of every base, and names linked to their entries.
TEST(FpcRun, ThePageShowsTheDialectsTokens) {
  test::TempDir dir;
  dir.write("SHAPES.PP",
            test::readFile(std::string(KELDA_SOURCE_DIR) + "/tests/driver/fixtures/shapes.pp"));
  MemoryConsole console;
  ASSERT_EQ(runProgram(console, "shapes.pp /fpc /html /b /r", Stamp), 0);
  const std::string page = dir.read("SHAPES.HTM");
  for (const char* part :
       {"<span class=\"c\">// the usual two</span>",
        "<span class=\"c\">(* A shape that knows its own area.",
        "<span class=\"c\">{ a { nested } comment }</span>", "<span class=\"m\">&amp;17</span>",
        "<span class=\"m\">#13</span>", "<span class=\"m\">%1010</span>"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  // The string with "//" and "(*" in it is one string, not a comment.
  EXPECT_NE(page.find("<span class=\"s\">'// not a comment, (* nor this *)'</span>"),
            std::string::npos);
}

TEST(FpcRun, TheConfigurationFileCanChooseTheDialect) {
  test::TempDir dir;
  dir.write("KELDA.DAT", "/FPC /B\n");
  dir.write("PROG.PAS", "begin x := 0..MaxLen; SetLength(s, 1) end.\n");
  MemoryConsole console;
  ASSERT_EQ(runProgram(console, "prog", Stamp), 0);
  const std::string listing = dir.read("PROG.LST");
  // MaxLen is a name, and SETLENGTH (9 characters) a builtin.
  EXPECT_NE(listing.find("MaxLen -"), std::string::npos) << listing;
  EXPECT_GT(listing.find("SetLength -"), listing.find("KELDA Builtin Procedures List"));
}

}  // namespace
}  // namespace kelda
