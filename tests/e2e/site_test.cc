// The index as a site of pages, through the real program: where its files
// land, what a page links to, and the files it refuses without stopping.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/process_run.h"

namespace kelda::e2e {
namespace {

// The interface declaration of Area stands on the third line of this text, and the tests look for
// links ending in shapes.html#L3. A line added above it changes that number, and any change of
// names here can change the totals the first test expects.
const char* const Unit =
    "unit Shapes;\n"
    "interface\n"
    "function Area(W, H: integer): integer;\n"
    "implementation\n"
    "function Area(W, H: integer): integer;\n"
    "begin Area := W * H end;\n"
    "end.\n";
// Area is called here but declared in the unit, which gives the page of this program a name to
// link to elsewhere.
const char* const Program =
    "program Main;\n"
    "uses Shapes;\n"
    "var Total: integer;\n"
    "begin Total := Area(2, 3) end.\n";

// The run takes place in the scratch directory, so the tests can give short relative paths and
// compare messages that contain them word for word.
ProcessResult run(const ScratchDir& dir, std::vector<std::string> arguments) {
  ProcessRequest request;
  request.arguments = std::move(arguments);
  request.directory = dir.path();
  return runProcess(request);
}

// A program in src/ and the unit it uses in src/geo/, made into a site in
// out/.
class TwoFileSite : public ::testing::Test {
 protected:
  TwoFileSite() {
    std::filesystem::create_directories(dir / "src/geo");
    std::filesystem::create_directory(dir / "out");
    dir.write("src/geo/shapes.pp", Unit);
    dir.write("src/main.pas", Program);
  }

  // The site of src/ in out/, with the options given before them.
  ProcessResult site(std::vector<std::string> options) const {
    // The caller's options go first and the source directory last. "-O" and "out" must stay next
    // to each other, as the second is the value of the first.
    for (const char* argument : {"--index", "--format=html", "-O", "out", "src"}) {
      options.emplace_back(argument);
    }
    return run(dir, std::move(options));
  }

  // GoogleTest builds a new fixture for each test, so no test sees the pages another one wrote.
  const ScratchDir dir;
};

TEST_F(TwoFileSite, PagesMirrorTheTreeAndLinkToTheIndexAndToDeclarationsElsewhere) {
  const ProcessResult kelda = site({"-d", "fpc", "-j", "2"});
  ASSERT_EQ(kelda.exitStatus, 0) << kelda.describe();
  // The whole of the error output is compared, so the totals cover both sources together and must
  // be updated whenever Unit or Program changes.
  EXPECT_EQ(kelda.errors, "kelda: 2 files, 21 symbols, 31 references -> out/index.html\n");
  for (const char* written : {"out/index.html", "out/index-names.js", "out/index-data/0.js",
                              "out/src/main.html", "out/src/geo/shapes.html"}) {
    EXPECT_TRUE(dir.exists(written)) << written;
  }
  const std::string page = dir.read("out/src/main.html");
  // The page lies in out/src/, so one step up reaches out/ and its index. The link to the unit
  // likewise climbs to out/ and comes down through src/geo/, though both pages are below src/.
  EXPECT_NE(page.find("<nav><a href=\"../index.html\">Index</a>"), std::string::npos);
  EXPECT_NE(page.find("<a class=\"v\" href=\"../src/geo/shapes.html#L3\">Area</a>"),
            std::string::npos)
      << page;
  // The same page as the per-file run writes, but for the site's links.
  const ProcessResult alone =
      run(dir, {"--format=html", "-d", "fpc", "-q", "-o", "alone.html", "src/main.pas"});
  ASSERT_EQ(alone.exitStatus, 0) << alone.describe();
  const std::string plain = dir.read("alone.html");
  EXPECT_EQ(plain.find("index.html"), std::string::npos);
  // Only the first 200 bytes from the start of the source text are compared, since the links in
  // the two pages may differ further on. If either page had no <pre>, substr would throw and the
  // test would fail instead of comparing nothing.
  EXPECT_EQ(plain.substr(plain.find("<pre>"), 200), page.substr(page.find("<pre>"), 200));
}

TEST_F(TwoFileSite, ResolvedNamesLeadToTheirDeclarationsInTheOtherFilesPages) {
  const ProcessResult kelda = site({"--resolve", "-q"});
  ASSERT_EQ(kelda.exitStatus, 0) << kelda.describe();
  const std::string page = dir.read("out/src/main.html");
  // A resolved name has the class r, where the test above expects v. The pattern stops inside the
  // title, so the rest of the signature is left open.
  EXPECT_NE(page.find("<a class=\"r\" href=\"../src/geo/shapes.html#L3\" title=\"function Area"),
            std::string::npos)
      << page;
  // The unit's own page keeps its names on itself.
  EXPECT_EQ(dir.read("out/src/geo/shapes.html").find("main.html"), std::string::npos);
}

TEST(Site, AFileWhosePageWouldBeTheIndexIsToldAndTheOthersWritten) {
  const ScratchDir dir;
  std::filesystem::create_directory(dir / "out");
  dir.write("index.pas", Program);
  dir.write("shapes.pp", Unit);
  const ProcessResult kelda = run(
      dir, {"--index", "--format=html", "-d", "fpc", "-q", "-O", "out", "index.pas", "shapes.pp"});
  // One refused file makes the status 1, while the page of the other file is still written.
  EXPECT_EQ(kelda.exitStatus, 1) << kelda.describe();
  EXPECT_NE(kelda.errors.find("kelda: index.pas: its page would be the site's index"),
            std::string::npos)
      << kelda.errors;
  EXPECT_TRUE(dir.exists("out/shapes.html"));
  // Two files were given, but the heading counts only the one that has a page.
  EXPECT_NE(dir.read("out/index.html").find("<h1>Cross reference of 1 file</h1>"),
            std::string::npos);
}

TEST(Site, StandardInputIsToldForItHasNoPage) {
  const ScratchDir dir;
  std::filesystem::create_directory(dir / "out");
  dir.write("shapes.pp", Unit);
  ProcessRequest request;
  // Standard input, given as "-", comes before the file, so the page of shapes.pp shows that the
  // run went on after the refusal.
  request.arguments = {"--index", "--format=html", "-d", "fpc",      "-q",
                       "-O",      "out",           "-",  "shapes.pp"};
  request.directory = dir.path();
  request.input = Program;
  const ProcessResult kelda = runProcess(request);
  EXPECT_EQ(kelda.exitStatus, 1) << kelda.describe();
  EXPECT_EQ(kelda.errors,
            "kelda: standard input: a site has no page for it, as it is read only once\n");
  EXPECT_FALSE(dir.exists("out/-.html"));
  EXPECT_TRUE(dir.exists("out/shapes.html"));
}

TEST(Site, WantsADirectory) {
  const ScratchDir dir;
  dir.write("shapes.pp", Unit);
  const ProcessResult kelda = run(dir, {"--index", "--format=html", "-d", "fpc", "shapes.pp"});
  // A wrong command line gives status 2, unlike the status 1 of a single refused file.
  EXPECT_EQ(kelda.exitStatus, 2) << kelda.describe();
  EXPECT_NE(kelda.errors.find("give its directory with --output-dir"), std::string::npos)
      << kelda.errors;
  EXPECT_FALSE(dir.exists("index.html"));
}

}  // namespace
}  // namespace kelda::e2e
