// The forms of a run whose names are resolved, on a class-heavy unit of our
// own: the text lists by kind, the page and the JSON document.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "console/memory_console.h"
#include "driver/file_run.h"
#include "report/forms_rig.h"
#include "report/report_fixture.h"
#include "support/temp_dir.h"

namespace kelda {
namespace {

const StartStamp Stamp{"12-24-2026", "12:00"};

// One run of the fixture with names resolved; the listing's bytes.
std::string resolvedRun(OutputFormat format, void (*adjust)(RunOptions&) = nullptr,
                        const std::string& source = "",
                        const std::vector<std::pair<std::string, std::string>>& others = {}) {
  test::TempDir dir;
  for (const auto& [name, text] : others) dir.write(name, text);
  dir.write("stores.pp", source.empty() ? test::readFile(std::string(KELDA_SOURCE_DIR) +
                                                         "/tests/driver/fixtures/stores.pp")
                                        : source);
  RunOptions options;
  options.dialect = Dialect::FPC;
  options.resolveNames = true;
  options.format = format;
  options.includeBuiltins = true;
  options.includeReserved = true;
  if (adjust != nullptr) adjust(options);
  const WordLists words = test::shippedWordLists(Dialect::FPC);
  ::setenv("SOURCE_DATE_EPOCH", "0", 1);
  const FileRun run(options, words, Stamp);
  ::unsetenv("SOURCE_DATE_EPOCH");
  MemoryConsole console;
  RunObserver observer;
  const RunFiles files{"stores.pp", "stores.out", NameForm::Path, LineEnds::Lf};
  EXPECT_EQ(run.run(files, console, observer).outcome, RunOutcome::Finished);
  return dir.read("stores.out");
}

TEST(ResolvedForms, TheFormsOfAClassHeavyUnit) {
  test::expectGolden("resolved_unit.lst", resolvedRun(OutputFormat::Text));
  test::expectGolden("resolved_unit.html", resolvedRun(OutputFormat::Html));
  test::expectGolden("resolved_unit.json", resolvedRun(OutputFormat::Json));
}

// A declaring line is marked "*", a writing line "="; a name that leaves no
// room for its numbers stands on a line of its own; with /U only names on at
// most one line.
TEST(ResolvedForms, MarksNarrowListsAndLongNames) {
  const std::string source =
      "program P;\n"
      "procedure AVeryLongRoutineNameIndeed(AnEquallyLongParameterName: Integer);\n"
      "var Once: Integer = 1; Twice: Integer;\n"
      "begin Twice := AnEquallyLongParameterName;\n"
      "Twice := Once end;\n"
      "begin end.\n";
  const std::string narrow = resolvedRun(
      OutputFormat::Text, [](RunOptions& o) { o.lineWidth = 40; }, source);
  EXPECT_NE(narrow.find("\nAVeryLongRoutineNameIndeed.AnEquallyLongParameterName\n"
                        "                  2*    4\n"),
            std::string::npos)
      << narrow;
  EXPECT_NE(narrow.find("\nAVeryLongRoutineNameIndeed.Twice\n                  3*    4=    5=\n"),
            std::string::npos)
      << narrow;

  const std::string once = resolvedRun(
      OutputFormat::Text, [](RunOptions& o) { o.unreferencedOnly = true; }, source);
  EXPECT_EQ(once.find("Twice"), std::string::npos) << once;
  EXPECT_NE(once.find("P ------------    1*"), std::string::npos) << once;
}

// The include files' names are resolved in the one stream the compiler
// reads, each place with its own file and line: the lists group a name's
// lines by file as the lexical ones do (a file read twice gives its lines
// once), JSON names the file, and the page links the names of every line.
TEST(ResolvedForms, NamesOfIncludeFilesAreResolvedInTheirOwnFiles) {
  const std::string source =
      "program P;\n"
      "{$I decls.inc}\n"
      "begin\n"
      "  Total := Count(3);\n"
      "{$I body.inc}\n"
      "{$I body.inc}\n"
      "end.\n";
  const std::vector<std::pair<std::string, std::string>> includes = {
      {"decls.inc",
       "var Total: Integer;\nfunction Count(N: Integer): Integer;\nbegin\n  Count := N;\nend;\n"},
      {"body.inc", "Total := Total + 1;\n"}};
  const std::string lists = resolvedRun(OutputFormat::Text, nullptr, source, includes);
  EXPECT_NE(lists.find("\nTotal --------    4=\n"
                       "               decls.inc:    1*\n"
                       "               body.inc:    1=\n"),
            std::string::npos)
      << lists;
  EXPECT_NE(lists.find("\nCount.N ------ decls.inc:    2*    4\n"), std::string::npos) << lists;

  const std::string json = resolvedRun(OutputFormat::Json, nullptr, source, includes);
  EXPECT_NE(json.find("\"qualified_name\": \"Total\", \"kind\": \"variable\", \"parent\": 0, "
                      "\"line\": 1, \"column\": 5, \"file\": \"decls.inc\", \"occurrences\": "
                      "[{\"line\": 1, \"column\": 5, \"file\": \"decls.inc\", \"role\": "
                      "\"declaration\"}, {\"line\": 4, \"column\": 3, \"role\": \"write\"}, "
                      "{\"line\": 1, \"column\": 1, \"file\": \"body.inc\", \"role\": \"write\"}"),
            std::string::npos)
      << json;

  const std::string page = resolvedRun(OutputFormat::Html, nullptr, source, includes);
  // A name on an include file's line is linked as one of the source's is:
  // to its declaration, there or in the source; the declaration to its entry.
  EXPECT_NE(page.find("<a class=\"v\" id=\"d-1\" href=\"#e-1\" title=\"variable "
                      "Total\">Total</a>: "),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<a class=\"v\" href=\"#d-1\" title=\"variable Total\">Total</a> := "
                      "<a class=\"r\" href=\"#d-2\" title=\"function Count\">Count</a>(<span"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<a class=\"r\" href=\"#d-2\" title=\"function Count\">Count</a> := "
                      "<a class=\"v\" href=\"#d-3\" title=\"parameter Count.N\">N</a>;"),
            std::string::npos)
      << page;
  // Each time body.inc is read, its line is shown and linked.
  const std::string bodyLine =
      "<a class=\"v\" href=\"#d-1\" title=\"variable Total\">Total</a> := <a class=\"v\" "
      "href=\"#d-1\" title=\"variable Total\">Total</a> + ";
  const std::size_t once = page.find(bodyLine);
  ASSERT_NE(once, std::string::npos) << page;
  EXPECT_NE(page.find(bodyLine, once + 1), std::string::npos) << page;
  EXPECT_EQ(page.find("id=\"d-1\"", page.find("id=\"d-1\"") + 1), std::string::npos) << page;
  // The include files' lines are on the page, and the entry leads to them.
  EXPECT_NE(page.find("<a href=\"#L4\">4=</a> <span class=\"kind\">decls.inc:</span> "
                      "<a href=\"#F1L1\">1*</a> <span class=\"kind\">body.inc:</span> "
                      "<a href=\"#F2L1\">1=</a></li>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("id=\"F1L1\""), std::string::npos);
  EXPECT_NE(page.find("id=\"F2L1\""), std::string::npos);
}

// A file read twice under other conditionals shows its lines twice; a name
// is linked where that reading compiles it, and left plain where it does not.
TEST(ResolvedForms, AFileReadTwiceLinksTheNamesEachReadingCompiles) {
  const std::string source =
      "program P;\n{$DEFINE FIRST}\n{$I twice.inc}\n{$UNDEF FIRST}\n{$I twice.inc}\n"
      "begin A := B end.\n";
  const std::string page = resolvedRun(
      OutputFormat::Html, nullptr, source,
      {{"twice.inc", "{$IFDEF FIRST}\nvar A: Integer;\n{$ELSE}\nvar B: Integer;\n{$ENDIF}\n"}});
  const std::size_t a = page.find("id=\"d-1\" href=\"#e-1\" title=\"variable A\">A</a>");
  const std::size_t plainA = page.find("<span>A</span>");
  const std::size_t plainB = page.find("<span>B</span>");
  const std::size_t b = page.find("id=\"d-2\" href=\"#e-2\" title=\"variable B\">B</a>");
  ASSERT_TRUE(a != std::string::npos && plainA != std::string::npos &&
              plainB != std::string::npos && b != std::string::npos)
      << page;
  EXPECT_TRUE(a < plainB && plainB < plainA && plainA < b) << page;
  EXPECT_NE(page.find("<a class=\"v\" href=\"#d-1\" title=\"variable A\">A</a> := <a "
                      "class=\"v\" href=\"#d-2\" title=\"variable B\">B</a>"),
            std::string::npos)
      << page;
}

// In an asm block only a name the Pascal code declares is a name; the
// mnemonics and registers, "and" among them, are in no list.
TEST(ResolvedForms, AsmWordsAreNamesOnlyWhereTheCodeDeclaresThem) {
  const std::string source =
      "program P;\n"
      "var Z: Integer;\n"
      "procedure Q; assembler;\n"
      "asm\n"
      "  movl %eax, %ebx\n"
      "  mov Z, eax\n"
      "  and eax, 1\n"
      "end;\n"
      "begin Z := 1 end.\n";
  const std::string lists = resolvedRun(OutputFormat::Text, nullptr, source);
  EXPECT_NE(lists.find("\nZ ------------    2*    6     9=\n"), std::string::npos) << lists;
  for (const char* word : {"movl", "eax", "ebx", "mov "}) {
    EXPECT_EQ(lists.find(word), std::string::npos) << word << "\n" << lists;
  }
  EXPECT_EQ(lists.find("and -"), std::string::npos) << lists;
}

}  // namespace
}  // namespace kelda
