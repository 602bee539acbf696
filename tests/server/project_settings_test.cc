#include "server/project_settings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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
      "exclude = []\n"
      "jobs = 3\r\n",
      settings, problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(settings.dialect, Dialect::FPC);
  EXPECT_EQ(settings.mode, "objfpc");
  EXPECT_EQ(settings.defines, (std::vector<std::string>{"DEBUG", "UNIX"}));
  EXPECT_EQ(settings.includePaths, (std::vector<std::string>{"inc"}));
  EXPECT_EQ(settings.jobs, 3);
  // The client's settings come after the file's and win.
  applySettings(nlohmann::json{{"dialect", "TP"}, {"unitPaths", {"src"}}}, settings, problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(settings.dialect, Dialect::TP);
  EXPECT_EQ(settings.unitPaths, (std::vector<std::string>{"src"}));
  EXPECT_EQ(settings.defines.size(), 2u);
}

TEST(ProjectSettings, AValueThatDoesNotFitIsSaidAndChangesNothing) {
  const Settings before;
  for (const char* line :
       {"dialect = \"cobol\"", "jobs = 99", "jobs = many", "defines = [1]", "colour = \"red\"",
        "no equals sign", "mode = \"open", "defines = [\"a\""}) {
    Settings settings;
    std::vector<std::string> problems;
    applyProjectFile(line, settings, problems);
    EXPECT_EQ(problems.size(), 1u) << line;
    EXPECT_EQ(settings, before) << line;
  }
  Settings settings;
  std::vector<std::string> problems;
  applySettings(nlohmann::json{{"jobs", "4"}, {"exclude", "tests"}}, settings, problems);
  EXPECT_EQ(problems.size(), 2u);
  EXPECT_EQ(settings, before);
  applySettings(nlohmann::json::array(), settings, problems);
  EXPECT_EQ(problems.size(), 2u);
}

}  // namespace
}  // namespace kelda::server
