// Delphi's UTF-8 names in the text lists, through the real program: laid out
// by the columns a UTF-8 terminal shows them in, not by their bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/process_run.h"

namespace kelda::e2e {
namespace {

TEST(DelphiNames, ListedByTheColumnsTheyAreShownIn) {
  // Two-byte letters, a longName ideograph pair, a letter with a combining mark
  // ("e" and U+0301), and a name of 40 bytes but 20 columns, which stays on
  // its numbers' line; beside them an ASCII name.
  const std::string mark = "e\xcc\x81t\xc3\xa9";
  std::string longName;
  for (int i = 0; i < 20; ++i) longName += "Ä";
  const ScratchDir dir;
  dir.write("p.pas",
            "{$MODE DELPHI}\n"
            "program P;\n"
            "var Größe, Gross, 日本, " +
                mark + ", " + longName +
                ": integer;\n"
                "begin Größe := Gross + 日本 + " +
                mark + " + " + longName + " end.\n");
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> lines;
  } cases[] = {
      {{},
       {mark + " ----------    3    4", "Gross --------    3    4", "Größe --------    3    4",
        "日本 ---------    3    4", longName + " ---    3    4"}},
      {{"--resolve"},
       {mark + " ----------    3*    4", "Gross --------    3*    4",
        "Größe --------    3*    4=", "日本 ---------    3*    4", longName + " ---    3*    4"}},
  };
  for (const auto& c : cases) {
    ProcessRequest request;
    request.arguments = {"-q", "-d", "fpc", "-o", "-", "p.pas"};
    request.arguments.insert(request.arguments.end(), c.options.begin(), c.options.end());
    request.directory = dir.path();
    const ProcessResult kelda = runProcess(request);
    ASSERT_EQ(kelda.exitStatus, 0) << kelda.describe();
    for (const std::string& line : c.lines) {
      EXPECT_NE(kelda.output.find("\n" + line + "\n"), std::string::npos) << line << "\n"
                                                                          << kelda.output;
    }
  }
}

}  // namespace
}  // namespace kelda::e2e
