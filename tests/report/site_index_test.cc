// The index of a site: addresses between its pages, the names' script and
// its shards, and the tree of files on the index page.
#include "report/site_index.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "report/report_fixture.h"

namespace kelda {
namespace {

DigestName name(std::string key, std::string shown, SymbolClass list, std::vector<LineNumber> lines,
                RoutineWord routine = RoutineWord::None) {
  DigestName digest;
  digest.key = std::move(key);
  digest.name = std::move(shown);
  digest.list = list;
  digest.routine = routine;
  digest.first = {lines.front(), 1};
  digest.lines = std::move(lines);
  return digest;
}

FileDigest file(std::string path, std::vector<DigestName> names) {
  FileDigest digest;
  digest.path = std::move(path);
  digest.lineCount = 20;
  digest.names = std::move(names);
  return digest;
}

// A unit declaring AREA, a second unit declaring it too, and a program that
// only calls it, with a builtin the default lists leave out.
SiteIndex threeFiles(const RunOptions& options = RunOptions{}) {
  return SiteIndex(
      {
          file("app/main.pas", {name("AREA", "Area", VariableClass, {5, 9}),
                                name("TOTAL", "Total", VariableClass, {3, 5}),
                                name("WRITELN", "writeln", BuiltinClass, {9})}),
          file("my lib/shapes.pp",
               {name("AREA", "Area", RoutineClass, {4, 8}, RoutineWord::Function)}),
          file("geo/more.pp", {name("AREA", "Area", RoutineClass, {2}, RoutineWord::Function),
                               name("TOTAL", "total", VariableClass, {7})}),
      },
      {"app/main.pas", "my lib/shapes.pp", "geo/more.pp"},
      {"app/main.html", "my lib/shapes.html", "geo/more.html"}, options);
}

std::string written(const std::function<void(ListingSink&)>& write) {
  test::MemoryOutput out;
  ListingSink sink(out, LineEnds::Lf);
  write(sink);
  EXPECT_TRUE(sink.finish());
  return out.bytes;
}

TEST(SiteIndex, AddressesEscapeWhatAUrlPathCannotHold) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"src/a-b_c.~1.html", "src/a-b_c.~1.html"}, {"my lib/x.html", "my%20lib/x.html"},
      {"100%/#1?.html", "100%25/%231%3F.html"},   {"caf\xc3\xa9.html", "caf%C3%A9.html"},
      {"a\"<&>.html", "a%22%3C%26%3E.html"},
  };
  for (const auto& [path, address] : cases) EXPECT_EQ(siteAddress(path), address) << path;
}

TEST(SiteIndex, ARoutineLeadsToTheFirstFileThatDeclaresItUnlessItsOwnDoes) {
  const SiteIndex site = threeFiles();
  const SiteLinks program = site.linksOf(0);
  EXPECT_EQ(program.index, "../index.html");
  EXPECT_EQ(program.declaration("AREA"), "../my%20lib/shapes.html#L4");
  // Not declared as a routine anywhere, or not in the run at all.
  EXPECT_EQ(program.declaration("TOTAL"), "");
  EXPECT_EQ(program.declaration("NOWHERE"), "");
  // Each unit declares it itself: its own entry stays the target.
  EXPECT_EQ(site.linksOf(1).declaration("AREA"), "");
  EXPECT_EQ(site.linksOf(2).declaration("AREA"), "");
}

TEST(SiteIndex, ALineOfAnotherSourceLeadsToItsPageHoweverThePathIsSpelled) {
  const SiteIndex site = threeFiles();
  const SiteLinks program = site.linksOf(0);
  EXPECT_EQ(program.line("my lib/shapes.pp", 4), "../my%20lib/shapes.html#L4");
  EXPECT_EQ(program.line("./geo/../my lib//shapes.pp", 8), "../my%20lib/shapes.html#L8");
  // Its own lines are on its own page; a source outside the run has none.
  EXPECT_EQ(program.line("app/main.pas", 3), "");
  EXPECT_EQ(program.line("rtl/system.pp", 3), "");
}

TEST(SiteIndex, APathThatIsNotUtf8IsShownAsLatin1WithItsBytes) {
  const SiteIndex site({file("caf\xe9.pas", {name("X", "X", VariableClass, {1})})}, {"caf\xe9.pas"},
                       {"caf\xe9.html"}, RunOptions{});
  const std::string names = written([&](ListingSink& sink) { site.writeNames(sink); });
  EXPECT_NE(names.find("{\"path\": \"caf\xc3\xa9.pas\", \"path_bytes\": \"Y2Fm6S5wYXM=\", "
                       "\"page\": \"caf%E9.html\"}"),
            std::string::npos)
      << names;
}

TEST(SiteIndex, TheNamesScriptHoldsTheShownListsInAnchorOrder) {
  const std::string names = written([](ListingSink& sink) { threeFiles().writeNames(sink); });
  EXPECT_NE(names.find("files:[{\"path\": \"app/main.pas\", \"page\": \"app/main.html\"},\n"
                       "{\"path\": \"my lib/shapes.pp\", \"page\": \"my%20lib/shapes.html\"},"),
            std::string::npos)
      << names;
  // A name is a routine where any file declares it one, though the first
  // file holding it only calls it; the builtin is left out as the text index
  // leaves it out.
  EXPECT_NE(names.find("keys:\"AREA TOTAL\".split(\" \"),\nnames:\"Area\\nTotal\".split(\"\\n\"),"
                       "\nlists:\"rv\",\nlines:[5,3]};"),
            std::string::npos)
      << names;

  RunOptions withBuiltins;
  withBuiltins.includeBuiltins = true;
  const std::string all =
      written([&](ListingSink& sink) { threeFiles(withBuiltins).writeNames(sink); });
  EXPECT_NE(all.find("keys:\"AREA TOTAL WRITELN\""), std::string::npos) << all;
  EXPECT_NE(all.find("lists:\"rvb\""), std::string::npos) << all;
}

TEST(SiteIndex, AShardHoldsEachNamesFilesWithTheirLines) {
  const SiteIndex site = threeFiles();
  ASSERT_EQ(site.shardCount(), 1u);
  EXPECT_EQ(written([&](ListingSink& sink) { site.writeShard(sink, 0); }),
            "KELDA_SHARD(0,[\n[0,2,5,9,1,2,4,8,2,1,2],\n[0,2,3,5,2,1,7]]);\n");

  // A thousand names a shard: the thousand and first opens the second.
  std::vector<DigestName> many;
  for (int i = 0; i < 1001; ++i) {
    char key[8];
    std::snprintf(key, sizeof key, "N%04d", i);
    many.push_back(name(key, key, VariableClass, {static_cast<LineNumber>(i + 1)}));
  }
  const SiteIndex large({file("m.pas", many)}, {"m.pas"}, {"m.html"}, RunOptions{});
  ASSERT_EQ(large.shardCount(), 2u);
  EXPECT_EQ(written([&](ListingSink& sink) { large.writeShard(sink, 1); }),
            "KELDA_SHARD(1,[\n[0,1,1001]]);\n");
}

TEST(SiteIndex, TheIndexPageListsTheFilesAsATreeOfTheirPages) {
  const std::string page = written([](ListingSink& sink) {
    ReportFacts facts;
    facts.dialect = Dialect::FPC;
    facts.generated = "2026-12-25T08:00:00Z";
    threeFiles().writeIndexPage(sink, facts);
  });
  const std::size_t tree = page.find("<ul class=\"tree\">");
  ASSERT_NE(tree, std::string::npos);
  EXPECT_EQ(page.substr(tree, page.find("</section>", tree) - tree),
            "<ul class=\"tree\">\n"
            "<li><details open><summary>app/</summary>\n<ul>\n"
            "<li><a href=\"app/main.html\">main.pas</a></li>\n</ul>\n</details></li>\n"
            "<li><details open><summary>geo/</summary>\n<ul>\n"
            "<li><a href=\"geo/more.html\">more.pp</a></li>\n</ul>\n</details></li>\n"
            "<li><details open><summary>my lib/</summary>\n<ul>\n"
            "<li><a href=\"my%20lib/shapes.html\">shapes.pp</a></li>\n</ul>\n</details></li>\n"
            "</ul>\n");
  EXPECT_NE(page.find("<title>KELDA: index of 3 files</title>"), std::string::npos);
  EXPECT_NE(page.find("<script src=\"index-names.js\"></script>"), std::string::npos);
  EXPECT_NE(page.find("<input id=\"q\" type=\"search\""), std::string::npos);
}

}  // namespace
}  // namespace kelda
