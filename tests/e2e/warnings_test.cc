// The scan's warnings through the real program: on standard error, in the
// document, and never in the exit status.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/process_run.h"

namespace kelda::e2e {
namespace {

using nlohmann::json;

// Runs with the scratch directory as the working directory, so a bare name such as w.pas is both
// the argument and what the messages quote. SOURCE_DATE_EPOCH keeps the clock out of the output.
ProcessResult runKelda(const ScratchDir& dir, std::vector<std::string> arguments) {
  ProcessRequest request;
  request.directory = dir.path();
  request.arguments = std::move(arguments);
  request.environment = {{"SOURCE_DATE_EPOCH", "1700000000"}};
  return runProcess(request);
}

TEST(Warnings, EachDirectiveWarningIsWrittenOnceWithItsFileAndLine) {
  struct Case {
    const char* source;
    const char* errors;
  };
  const Case cases[] = {
      {"program P;\n{$IFDEF X}\nbegin end.\n", "kelda: w.pas:2: {$IFDEF X} is not closed\n"},
      {"program P;\n{$ENDIF}\nbegin end.\n{$ELSE}\n",
       "kelda: w.pas:2: {$ENDIF} without {$IF}\nkelda: w.pas:4: {$ELSE} without {$IF}\n"},
      {"program P;\n{$MODE NOSUCH}\nbegin end.\n",
       "kelda: w.pas:2: unknown mode NOSUCH, ignored\n"},
      {"program P;\n{$IF SIZEOF(INTEGER) = 2}{$ENDIF}\n{$IF 1 +}{$ENDIF}\nbegin end.\n",
       "kelda: w.pas:2: {$IF} depends on what only compiling knows; taken as false\n"
       "kelda: w.pas:3: {$IF} cannot be evaluated; taken as false\n"},
      {"program P;\nbegin end.\n{ open\n\n",
       "kelda: w.pas:3: comment not closed before the end of the file\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("w.pas", c.source);
    // With -q no progress line joins the warnings, so standard error can be compared whole, and an
    // extra or repeated line fails the case.
    const ProcessResult run = runKelda(dir, {"-q", "-d", "fpc", "-o", "w.lst", "w.pas"});
    EXPECT_EQ(run.exitStatus, 0) << c.source << run.describe();
    EXPECT_EQ(run.errors, c.errors) << c.source;
  }
}

// Warnings of an include file name it and its own lines, in the order of the
// scan among those of the source; -q keeps them, --no-warnings hides them, and the document holds
// them all.
void writeIncluding(const ScratchDir& dir) {
  // Nothing here defines Z, so the branch that part.inc leaves open is a taken one and the scan
  // still reaches gone.inc.
  dir.write("main.pas",
            "program P;\n"     // 1
            "{$I part.inc}\n"  // 2
            "{$I gone.inc}\n"  // 3
            "{$IFDEF Y}\n"     // 4
            "begin end.\n");   // 5
  dir.write("part.inc",
            "\n"               // 1
            "{$ENDIF}\n"       // 2
            "{$IFNDEF Z}\n");  // 3, left open
}

TEST(Warnings, IncludeFilesKeepTheirNamesAndTheOptionsChooseWhereWarningsGo) {
  ScratchDir dir;
  writeIncluding(dir);
  // Unclosed directives come last, in the order they were opened, since only the end of the scan
  // shows them unclosed: part.inc:3 follows main.pas:3 although it is read earlier.
  const std::string expected =
      "kelda: part.inc:2: {$ENDIF} without {$IF}\n"
      "kelda: main.pas:3: include file gone.inc not found\n"
      "kelda: part.inc:3: {$IFNDEF Z} is not closed\n"
      "kelda: main.pas:4: {$IFDEF Y} is not closed\n";
  const ProcessResult quiet = runKelda(dir, {"-q", "-d", "fpc", "-o", "m.lst", "main.pas"});
  EXPECT_EQ(quiet.exitStatus, 0) << quiet.describe();
  EXPECT_EQ(quiet.errors, expected);

  const ProcessResult hidden =
      runKelda(dir, {"-q", "--no-warnings", "-d", "fpc", "-o", "m.lst", "main.pas"});
  EXPECT_EQ(hidden.exitStatus, 0) << hidden.describe();
  EXPECT_EQ(hidden.errors, "");

  const ProcessResult document =
      runKelda(dir, {"-q", "--no-warnings", "-d", "fpc", "--format=json", "-o", "-", "main.pas"});
  ASSERT_EQ(document.exitStatus, 0) << document.describe();
  const json warnings = json::parse(document.output)["warnings"];
  // Stops here on a shorter array, because indexing a const array past its end is undefined. A
  // missing key gives null, whose size is 0, and fails here too.
  ASSERT_EQ(warnings.size(), 4u) << document.output;
  // Compares the whole object, so an added key or a line written as a string fails.
  EXPECT_EQ(warnings[0],
            (json{{"file", "part.inc"}, {"line", 2}, {"text", "{$ENDIF} without {$IF}"}}));
  EXPECT_EQ(warnings[3]["file"], "main.pas");
  EXPECT_EQ(warnings[3]["line"], 4);
}

TEST(Warnings, ADocumentWithoutWarningsHasNoArray) {
  ScratchDir dir;
  dir.write("ok.pas", "program P;\nbegin end.\n");
  const ProcessResult run =
      runKelda(dir, {"-q", "-d", "fpc", "--format=json", "-o", "-", "ok.pas"});
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  // The key itself must be absent; an empty array would fail.
  EXPECT_FALSE(json::parse(run.output).contains("warnings"));
}

}  // namespace
}  // namespace kelda::e2e
