/*
 * Follows settings from their two sources to the run they produce. The project file's text and the
 * client's JSON object are applied in turn to one Settings value, each adding to a shared list of
 * problems, and runOptionsOf then turns that value and a root directory into the options of an
 * index run.
 */
#include "server/project_settings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "options/compiler_modes.h"

namespace kelda::server {
namespace {

TEST(ProjectSettings, ReadsTheProjectFileAndTheClientsObjectInTurn) {
  Settings settings;
  // With nothing set, the Unix face's dialect.
  EXPECT_EQ(settings.dialect, Dialect::FPC);
  std::vector<std::string> problems;
  applyProjectFile(
      "# the project\n"
      "dialect = \"fpc\"\n"
      "mode = 'ObjFPC'  # a comment\n"
      "defines = [\"DEBUG\", \"UNIX\"]\n"
      "include_paths = [\"inc\"]\n"
      "follow_includes = false\n"
      "undefines = [\"UNIX\"]\n"
      "exclude = []\n"
      "jobs = 3\r\n",
      settings, problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(settings.dialect, Dialect::FPC);
  // The mode is matched without regard to case and kept in small letters.
  EXPECT_EQ(settings.mode, "objfpc");
  EXPECT_EQ(settings.defines, (std::vector<std::string>{"DEBUG", "UNIX"}));
  EXPECT_EQ(settings.includePaths, (std::vector<std::string>{"inc"}));
  // The file ends this line with a carriage return, which must not become part of the number.
  EXPECT_EQ(settings.jobs, 3);
  EXPECT_FALSE(settings.followIncludes);
  EXPECT_EQ(settings.undefines, (std::vector<std::string>{"UNIX"}));
  // The client's settings come after the file's and win.
  applySettings(nlohmann::json{{"dialect", "TP"}, {"unitPaths", {"src"}}}, settings, problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(settings.dialect, Dialect::TP);
  EXPECT_EQ(settings.unitPaths, (std::vector<std::string>{"src"}));
  // The client's object names no defines, so the two from the file stay: a later source replaces
  // only the keys it holds.
  EXPECT_EQ(settings.defines.size(), 2u);
}

TEST(ProjectSettings, AValueThatDoesNotFitIsSaidAndChangesNothing) {
  const Settings before;
  for (const char* line : {"dialect = \"cobol\"", "jobs = 99", "jobs = many", "defines = [1]",
                           "colour = \"red\"", "no equals sign", "mode = \"open",
                           "defines = [\"a\"", "mode = \"cobol\"", "follow_includes = 1"}) {
    // Fresh settings and problems for each line, so that the count of one and the comparison with
    // the defaults speak for that line alone.
    Settings settings;
    std::vector<std::string> problems;
    applyProjectFile(line, settings, problems);
    EXPECT_EQ(problems.size(), 1u) << line;
    EXPECT_EQ(settings, before) << line;
  }
  Settings settings;
  std::vector<std::string> problems;
  // Both values have the wrong JSON type, a string for a number and a string for a list; each is
  // reported by itself.
  applySettings(nlohmann::json{{"jobs", "4"}, {"exclude", "tests"}}, settings, problems);
  EXPECT_EQ(problems.size(), 2u);
  EXPECT_EQ(settings, before);
  applySettings(nlohmann::json::array(), settings, problems);
  // Still the two problems from before: an array in place of the settings object adds none.
  EXPECT_EQ(problems.size(), 2u);
}

TEST(ProjectSettings, TheRunOfTheIndexTakesModeSymbolsAndPaths) {
  Settings settings;
  settings.mode = "delphi";
  settings.defines = {"WIDE"};
  settings.undefines = {"UNIX"};
  settings.includePaths = {"inc", "/opt/inc"};
  settings.unitPaths = {"../lib/", "/opt/units/*"};
  settings.followIncludes = false;
  const RunOptions options = runOptionsOf(settings, "/src/app");
  // The run holds the mode as an index into compilerModes, whose names are in capitals, so
  // "delphi" is found as "DELPHI".
  EXPECT_EQ(compilerModes[options.compilerMode].name, "DELPHI");
  EXPECT_TRUE(options.resolveNames);
  EXPECT_EQ(options.defines, settings.defines);
  EXPECT_EQ(options.undefines, settings.undefines);
  EXPECT_FALSE(options.followIncludes);
  // A relative path is the root's; an absolute one stays.
  EXPECT_EQ(options.includePaths, (std::vector<std::string>{"/src/app/inc", "/opt/inc"}));
  // Plain, as the files found there are named to the client.
  EXPECT_EQ(options.unitPaths, (std::vector<std::string>{"/src/lib", "/opt/units/*"}));
  // With no mode, FPC's default; outside FPC nothing is resolved.
  settings.mode.clear();
  settings.dialect = Dialect::TP;
  EXPECT_EQ(runOptionsOf(settings, "/src/app").compilerMode, 0u);
  EXPECT_FALSE(runOptionsOf(settings, "/src/app").resolveNames);
}

}  // namespace
}  // namespace kelda::server
