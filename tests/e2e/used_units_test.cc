// Names resolved across files: a used unit found among the run's files, by a
// program's "in" clause, on the unit path, or nowhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/process_run.h"
#include "e2e/session_support.h"

namespace kelda::e2e {
namespace {

ProcessResult runUnix(const ScratchDir& dir, std::vector<std::string> arguments) {
  ProcessRequest request;
  request.directory = dir.path();
  request.arguments = std::move(arguments);
  request.environment = {{"SOURCE_DATE_EPOCH", "1700000000"}};
  return runProcess(request);
}

// app/ holds two programs and a unit of the run; lib/ a unit with an include
// file and, below it, one more; extra/ a unit only an "in" clause names.
void writeTree(const ScratchDir& dir) {
  for (const char* name : {"app", "lib/deep", "extra", "out"})
    std::filesystem::create_directories(dir / name);
  dir.write("app/main.pas", R"(program Main;
uses Local, Shapes, Deeper, Extra in '../extra/xtra.pas', SysUtils;
var S: TShape;
begin
  S.Grow(Counter);
  Depth := Twice(Here);
  Spare := 1;
end.
)");
  dir.write("app/second.pas", R"(program Second;
uses SysUtils, Local;
begin
  Here := 2;
end.
)");
  dir.write("app/local.pp", "unit Local;\ninterface\nvar Here: Integer;\nimplementation\nend.\n");
  dir.write("lib/shapes.pp", R"(unit Shapes;
interface
{$I shapes.inc}
var Counter: Integer;
function Twice(N: Integer): Integer;
implementation
function Twice(N: Integer): Integer; begin Result := 2 * N; end;
end.
)");
  dir.write("lib/shapes.inc",
            "type\n  TShape = class\n    procedure Grow(var By: Integer);\n  end;\n");
  dir.write("lib/deep/deeper.pas",
            "unit Deeper;\ninterface\nvar Depth: Integer;\nimplementation\nend.\n");
  dir.write("extra/xtra.pas",
            "unit Extra;\ninterface\nvar Spare: Integer;\nimplementation\nend.\n");
}

TEST(UsedUnits, EachUnitIsFoundByTheCompilersRuleAndNamesItsDeclarations) {
  ScratchDir dir;
  writeTree(dir);
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    const ProcessResult run =
        runUnix(dir, {"-q", "--resolve", "--format=json", "-j", jobs, "-O", "out",
                      "--unit-path=lib/*", "app/main.pas", "app/second.pas", "app/local.pp"});
    ASSERT_EQ(run.exitStatus, 0) << run.describe();
    // Told once for the run, however many sources use it.
    EXPECT_EQ(run.errors, "kelda: unit sysutils not found on the unit path\n");
    const std::string main = dir.read("out/app/main.json");
    for (
        const char* where :
        {R"("name": "Here", "qualified_name": "Here", "kind": "variable", "parent": null, "line": 3, "column": 5, "file": "app/local.pp")",
         R"("name": "TShape", "qualified_name": "TShape", "kind": "type", "parent": null, "line": 2, "column": 12, "file": "lib/shapes.inc")",
         R"("name": "Grow", "qualified_name": "TShape.Grow", "kind": "method")",
         R"("line": 4, "column": 5, "file": "lib/shapes.pp")",
         R"("name": "Depth", "qualified_name": "Depth", "kind": "variable", "parent": null, "line": 3, "column": 5, "file": "lib/deep/deeper.pas")",
         R"("name": "Spare", "qualified_name": "Spare", "kind": "variable", "parent": null, "line": 3, "column": 5, "file": "app/../extra/xtra.pas")"}) {
      EXPECT_NE(main.find(where), std::string::npos) << where << "\n" << main;
    }
    // What is read only for its interface gets no listing of its own.
    EXPECT_FALSE(std::filesystem::exists(dir / "out/lib"));
  }
}

TEST(UsedUnits, APlainDirectoryIsSearchedAloneAndTheTextSaysWhereEachNameIs) {
  ScratchDir dir;
  writeTree(dir);
  const ProcessResult run =
      runUnix(dir, {"--resolve", "-o", "-", "--unit-path", "lib", "app/main.pas"});
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  EXPECT_NE(run.output.find("Counter (lib/shapes.pp:4) ---    5=\n"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("TShape.Grow (method, lib/shapes.inc:3)"), std::string::npos);
  // Not a FILE of this run, and lib/deep is below a plain directory.
  EXPECT_EQ(run.errors,
            "kelda: app/main.pas: 20 symbols, 21 references -> standard output\n"
            "kelda: unit deeper not found on the unit path\n"
            "kelda: unit local not found on the unit path\n"
            "kelda: unit sysutils not found on the unit path\n");
  const ProcessResult quiet = runUnix(
      dir, {"-q", "--no-warnings", "--resolve", "-o", "-", "--unit-path=lib", "app/main.pas"});
  EXPECT_EQ(quiet.errors, "");
}

}  // namespace
}  // namespace kelda::e2e
