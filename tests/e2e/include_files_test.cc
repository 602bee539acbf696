// Include files followed as fpc follows them, through the real program.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e/process_run.h"

namespace kelda::e2e {
namespace {

using nlohmann::json;

// Runs in the scratch directory, so the relative paths in the arguments and in the expected output
// both start there. The exit status is left to the caller, which asserts it before reading the
// output.
ProcessResult runKelda(const ScratchDir& dir, std::vector<std::string> arguments) {
  ProcessRequest request;
  request.directory = dir.path();
  request.arguments = std::move(arguments);
  // The reproducible-builds convention for a fixed timestamp, so a date in the output would not
  // vary from run to run.
  request.environment = {{"SOURCE_DATE_EPOCH", "1700000000"}};
  return runProcess(request);
}

// The symbol's entry in the document, or null.
json symbolOf(const json& document, const std::string& name) {
  // The document is const, and looking up an absent key in a const json object is undefined, so it
  // must hold "symbols". Names are compared with their case.
  for (const json& symbol : document["symbols"]) {
    if (symbol["name"] == name) return symbol;
  }
  // Becomes a json null, which the tests can compare with nullptr directly.
  return nullptr;
}

// A source whose include files nest, are found in several places and
// spellings, and one that is missing, one left out and one that includes
// itself.
void writeProject(const ScratchDir& dir) {
  // The sources sit in src and the shared files in inc, so what is in inc is reached from main.pas
  // only through -I inc.
  std::filesystem::create_directories(dir / "src");
  std::filesystem::create_directories(dir / "inc");
  dir.write("src/main.pas",
            "program Main;\n"                                     // 1
            "var Alpha: integer;\n"                               // 2
            "{$I part} Alpha := 1; {$INCLUDE 'two words.inc'}\n"  // 3
            "{$IFDEF NEVER}{$I missing.inc}{$ENDIF}\n"            // 4
            "{$i gone.inc}\n"                                     // 5
            "{$I self}\n"                                         // 6
            "begin Alpha := 2 end.\n");                           // 7
  // Found in the include directory in capitals, it includes from its own.
  dir.write("inc/PART.INC", "{ part }\nBeta := Alpha;\n{$I deeper.inc}\nBeta := 0;\n");
  dir.write("inc/deeper.inc", "Gamma := Beta;\n");
  // Beside the source, with a blank in its name.
  dir.write("src/two words.inc", "Delta := Alpha;\n");
  dir.write("src/self.inc", "Epsilon := 1;\n{$I self.inc}\n");
}

// Warnings go to the error stream and leave the exit status at 0, while "-o -" puts the document
// alone on standard output, where it can be parsed whole.
TEST(IncludeFiles, EachOccurrenceKeepsItsFileAndLineAndWhatIsNotFollowedIsAWarning) {
  ScratchDir dir;
  writeProject(dir);
  const ProcessResult run =
      runKelda(dir, {"-q", "-I", "inc", "--format=json", "-o", "-", "src/main.pas"});
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  // The whole stream is compared, so a warning for missing.inc would fail here too. Each message
  // names the file that holds the directive: self.inc:2, not main.pas:6.
  EXPECT_EQ(run.errors,
            "kelda: src/main.pas:5: include file gone.inc not found\n"
            "kelda: src/self.inc:2: include file src/self.inc includes itself, not read again\n");
  const json document = json::parse(run.output);
  // Only main.pas counts; the lines of the include files are not added.
  EXPECT_EQ(document["lines"], 7);
  // The source's lines as without includes, the rest of line 3 included.
  const json alpha = symbolOf(document, "Alpha");
  EXPECT_EQ(alpha["lines"], json::parse("[2, 3, 7]"));
  EXPECT_EQ(alpha["included"], json::parse(R"([{"file": "inc/PART.INC", "lines": [2]},
                                               {"file": "src/two words.inc", "lines": [1]}])"));
  const json beta = symbolOf(document, "Beta");
  // Beta stands only in include files, and its list is then empty rather than absent.
  EXPECT_EQ(beta["lines"], json::array());
  EXPECT_EQ(beta["included"], json::parse(R"([{"file": "inc/PART.INC", "lines": [2, 4]},
                                              {"file": "inc/deeper.inc", "lines": [1]}])"));
  EXPECT_EQ(symbolOf(document, "Epsilon")["included"],
            json::parse(R"([{"file": "src/self.inc", "lines": [1]}])"));
  // The file name inside a directive is no symbol.
  EXPECT_EQ(symbolOf(document, "missing"), nullptr);

  // The text lists: the source's lines first, then each file by its name.
  const ProcessResult text = runKelda(dir, {"-q", "-I", "inc", "-o", "-", "src/main.pas"});
  ASSERT_EQ(text.exitStatus, 0) << text.describe();
  // The name is filled with dashes to 14 columns and each number takes five. File rows are
  // indented by 15, so that they line up under one another.
  EXPECT_NE(text.output.find("Alpha --------    2    3    7\n"
                             "               inc/PART.INC:    2\n"
                             "               src/two words.inc:    1\n"),
            std::string::npos)
      << text.output;
  // With no line in the source itself, the first file moves up to the name's own row, at the same
  // column 16 as the rows below it.
  EXPECT_NE(text.output.find("Beta --------- inc/PART.INC:    2    4\n"
                             "               inc/deeper.inc:    1\n"),
            std::string::npos)
      << text.output;
}

TEST(IncludeFiles, TheListingShowsEachFileWhereItIsReadWithItsOwnNumbers) {
  ScratchDir dir;
  writeProject(dir);
  const ProcessResult run = runKelda(dir, {"-q", "-l", "-I", "inc", "-o", "-", "src/main.pas"});
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  EXPECT_NE(run.output.find("    3  {$I part} Alpha := 1; {$INCLUDE 'two words.inc'}\n"
                            "       ---- inc/PART.INC\n"
                            "    1  { part }\n"
                            "    2  Beta := Alpha;\n"
                            "    3  {$I deeper.inc}\n"
                            "       ---- inc/deeper.inc\n"
                            "    1  Gamma := Beta;\n"
                            "       ---- end of inc/deeper.inc, back in inc/PART.INC\n"
                            "    4  Beta := 0;\n"
                            "       ---- end of inc/PART.INC, back in src/main.pas\n"
                            "       ---- src/two words.inc\n"
                            "    1  Delta := Alpha;\n"
                            "       ---- end of src/two words.inc, back in src/main.pas\n"
                            "    4  {$IFDEF NEVER}{$I missing.inc}{$ENDIF}\n"),
            std::string::npos)
      << run.output;
  // The file read alone is listed as it is.
  const ProcessResult alone =
      runKelda(dir, {"-q", "-l", "--no-includes", "-o", "-", "src/main.pas"});
  EXPECT_NE(alone.output.find("    3  {$I part} Alpha := 1; {$INCLUDE 'two words.inc'}\n"
                              "    4  {$IFDEF NEVER}"),
            std::string::npos)
      << alone.output;
}

TEST(IncludeFiles, LinesLeftOutAreListedWithTheirMarkAndTheDocumentGivesTheirRuns) {
  ScratchDir dir;
  dir.write("cond.pas",
            "program Cond;\n{$IFDEF NEVER}\nGone := 1;\n{$I never.inc}\n{$ELSE}\nKept := 1;\n"
            "{$ENDIF}\n{$I part.inc}\n{$IFDEF NEVER}\nGone := 2;\n{$ENDIF}\nbegin end.\n");
  dir.write("part.inc", "{$IFNDEF FPC}\nGone := 3;\nGone := 4;\n{$ENDIF}\n");
  const ProcessResult document = runKelda(dir, {"-q", "--format=json", "-o", "-", "cond.pas"});
  ASSERT_EQ(document.exitStatus, 0) << document.describe();
  // Each file once, its runs in order, though the include file's came between.
  EXPECT_EQ(json::parse(document.output)["inactive"],
            json::parse(R"([{"file": "cond.pas", "ranges": [[3, 4], [10, 10]]},
                            {"file": "part.inc", "ranges": [[2, 3]]}])"));

  const ProcessResult run = runKelda(dir, {"-q", "-l", "-o", "-", "cond.pas"});
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  // A line left out has a dash right after its number; the directives around it do not. never.inc
  // is neither opened nor given a heading.
  EXPECT_NE(run.output.find("    2  {$IFDEF NEVER}\n"
                            "    3- Gone := 1;\n"
                            "    4- {$I never.inc}\n"
                            "    5  {$ELSE}\n"
                            "    6  Kept := 1;\n"
                            "    7  {$ENDIF}\n"
                            "    8  {$I part.inc}\n"
                            "       ---- part.inc\n"
                            "    1  {$IFNDEF FPC}\n"
                            "    2- Gone := 3;\n"),
            std::string::npos)
      << run.output;
}

// Every value of the attribute on the page, in order.
std::vector<std::string> attributes(const std::string& page, const std::string& attribute) {
  std::vector<std::string> values;
  // The leading blank keeps a longer attribute name that ends in the same letters from matching.
  // The name goes into the pattern unescaped, so it must hold no regex characters.
  const std::regex pattern(" " + attribute + "=\"([^\"]*)\"");
  for (std::sregex_iterator it(page.begin(), page.end(), pattern), end; it != end; ++it) {
    values.push_back((*it)[1]);
  }
  return values;
}

TEST(IncludeFiles, ThePageShowsEachFileAndEveryLinkLandsOnItsLine) {
  ScratchDir dir;
  writeProject(dir);
  // Included twice: shown twice, its lines' ids given once.
  dir.write("src/twice.pas",
            "program Twice;\n{$I deeper.inc}\n{$IFDEF NEVER}\nGone := 1;\n{$ENDIF}\n"
            "{$I deeper.inc}\nbegin\n  asm\n    movl Gamma, %eax\n  end;\nend.\n");
  for (const std::string source : {"src/main.pas", "src/twice.pas"}) {
    for (const std::string resolve : {"", "--resolve"}) {
      std::vector<std::string> arguments = {"-q", "-I", "inc", "--format=html", "-o", "-"};
      if (!resolve.empty()) arguments.push_back(resolve);
      arguments.push_back(source);
      const ProcessResult run = runKelda(dir, arguments);
      ASSERT_EQ(run.exitStatus, 0) << run.describe();
      const std::string& page = run.output;
      std::set<std::string> ids;
      // All ids are gathered before any link is checked, since a link may point further down the
      // page. insert gives false for an id already seen, which is how the second showing of
      // deeper.inc would be caught.
      for (const std::string& id : attributes(page, "id")) {
        EXPECT_TRUE(ids.insert(id).second) << source << " " << resolve << ": id " << id << " twice";
      }
      for (const std::string& href : attributes(page, "href")) {
        // Only links within the page are checked: "#F1L2" needs the id "F1L2".
        if (href.starts_with("#")) {
          EXPECT_TRUE(ids.count(href.substr(1))) << source << " " << resolve << ": " << href;
        }
      }
      // The exact markup is compared only without --resolve; with it, main.pas has its ids and
      // links checked alone.
      if (source == "src/main.pas" && resolve.empty()) {
        // PART.INC is the first include file read, hence F1, and its first line is F1L1.
        EXPECT_NE(
            page.find("<span class=\"ln\">       ---- inc/PART.INC</span>\n"
                      "<span class=\"l\" id=\"F1L1\"><a class=\"ln\" href=\"#F1L1\">    1</a>"),
            std::string::npos)
            << page;
        EXPECT_NE(page.find("<span class=\"ln\">       ---- end of inc/deeper.inc, back in "
                            "inc/PART.INC</span>\n"),
                  std::string::npos);
        // An entry links each line of an include file to it.
        EXPECT_NE(page.find("<span class=\"kind\">inc/PART.INC:</span> <a href=\"#F1L2\">2</a>"),
                  std::string::npos);
      } else if (source == "src/twice.pas") {
        // The second showing of deeper.inc: the line has no id, and its number links to the first
        // showing.
        EXPECT_NE(page.find("<span class=\"l\"><a class=\"ln\" href=\"#F1L1\">"), std::string::npos)
            << page;
        EXPECT_NE(page.find("<span class=\"l\" id=\"L4\" style=\"opacity:.55\">"),
                  std::string::npos);
        EXPECT_NE(page.find("<span class=\"asm\" style=\"color:var(--b)\">movl</span>"),
                  std::string::npos);
      }
    }
  }
}

// The include directory is still given, so the files could be found; the option alone keeps them
// from being read.
TEST(IncludeFiles, NoIncludesOrAnotherDialectReadsTheSourceAlone) {
  ScratchDir dir;
  writeProject(dir);
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--no-includes"}, std::vector<std::string>{"-d", "tp"}}) {
    std::vector<std::string> arguments = {"-q", "-I", "inc", "--format=json", "-o", "-"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("src/main.pas");
    const ProcessResult run = runKelda(dir, arguments);
    ASSERT_EQ(run.exitStatus, 0) << run.describe();
    // Not even gone.inc is reported, because no include file is looked for.
    EXPECT_EQ(run.errors, "");
    const json document = json::parse(run.output);
    EXPECT_EQ(symbolOf(document, "Beta"), nullptr) << options.front();
    // The key is absent, not an empty list.
    EXPECT_FALSE(symbolOf(document, "Alpha").contains("included"));
  }
}

TEST(IncludeFiles, NestingDeeperThanTheCompilerAllowsStopsWithAWarning) {
  ScratchDir dir;
  // Each file includes the next: the 33rd would be one too deep for fpc.
  for (int n = 1; n <= 40; ++n) {
    // Each file has a name of its own, so the symbols show how far the reading went. The last one
    // asks for i41.inc, which is never written; the chain stops long before it.
    dir.write("i" + std::to_string(n) + ".inc",
              "Name" + std::to_string(n) + " := 0;\n{$I i" + std::to_string(n + 1) + ".inc}\n");
  }
  dir.write("deep.pas", "program Deep;\n{$I i1.inc}\nbegin end.\n");
  const ProcessResult run = runKelda(dir, {"-q", "--format=json", "-o", "-", "deep.pas"});
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  EXPECT_EQ(run.errors,
            "kelda: i32.inc:2: include file i33.inc nested deeper than 32 files, not read\n");
  const json document = json::parse(run.output);
  // The last file allowed is read in full, and the next one not at all.
  EXPECT_NE(symbolOf(document, "Name32"), nullptr);
  EXPECT_EQ(symbolOf(document, "Name33"), nullptr);
}

}  // namespace
}  // namespace kelda::e2e
