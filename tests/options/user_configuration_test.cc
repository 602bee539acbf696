/*
 * Checks how settings from outside the command line reach a UnixCommandLine: configuration text
 * applied line by line, the path of the file worked out from the environment, and the file itself
 * read from disk. Refusals from text and from a file look alike, a line number followed by a
 * message.
 */
#include "options/user_configuration.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kelda {
namespace {

TEST(UserConfiguration, LinesAreLongOptionsReadByTheirRows) {
  UnixCommandLine line;
  std::string error;
  // One text mixes the forms a line may take: a comment, an empty line, a carriage return before
  // the line feed, blanks around the setting, and the two leading dashes given or left out.
  ASSERT_TRUE(
      applyConfigurationText("# my settings\n"
                             "\n"
                             "dialect=tp\r\n"
                             "  --width=100  \n"
                             "quiet\n"
                             "exclude=tests\n"
                             "exclude=*.inc\n"
                             "jobs=0",  // no final line end
                             line, error))
      << error;
  EXPECT_EQ(line.dialect, Dialect::TP);
  EXPECT_EQ(line.lineWidth, 100);
  EXPECT_TRUE(line.quiet);
  EXPECT_EQ(line.excludes, (std::vector<std::string>{"tests", "*.inc"}));
  EXPECT_EQ(line.jobs, 0);
}

TEST(UserConfiguration, ARefusedLineIsToldWithItsNumber) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"list\nbogus\n", "2: unknown option 'bogus'"},
      {"\n\nwid=100\n", "3: unknown option 'wid'"},  // no shortening in a file
      {"-l\n", "1: unknown option '-l'"},
      {"dialect\n", "1: option 'dialect' needs a value"},
      {"quiet=yes\n", "1: option 'quiet' takes no value"},
      {"width=19\n", "1: invalid width '19': give a number from 20 to 32767"},
      {"dialect=c\n", "1: invalid dialect 'c': give ms, tp or fpc"},
      {"help\n", "1: option 'help' is no setting"},
      {"version\n", "1: option 'version' is no setting"},
  };
  for (const Case& c : cases) {
    UnixCommandLine line;
    std::string error;
    EXPECT_FALSE(applyConfigurationText(c.text, line, error)) << c.text;
    EXPECT_EQ(error, c.error);
    // A refused help or version must not have changed the action.
    EXPECT_EQ(line.action, UnixCommandLine::Action::Run);
  }
}

// An XDG_CONFIG_HOME that is unset, empty or relative gives way to .config under HOME; with
// neither variable set the path is empty.
TEST(UserConfiguration, ThePathFollowsTheBaseDirectoryVariables) {
  struct Case {
    const char* xdg;   // null: unset
    const char* home;  // null: unset
    const char* path;
  } cases[] = {
      {"/x/conf", "/home/u", "/x/conf/kelda/config"},
      {nullptr, "/home/u", "/home/u/.config/kelda/config"},
      {"", "/home/u", "/home/u/.config/kelda/config"},
      {"relative", "/home/u", "/home/u/.config/kelda/config"},
      {nullptr, nullptr, ""},
  };
  // The values are copied because setenv and unsetenv may invalidate what getenv returned.
  const std::string savedXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  for (const Case& c : cases) {
    if (c.xdg != nullptr)
      setenv("XDG_CONFIG_HOME", c.xdg, 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    if (c.home != nullptr)
      setenv("HOME", c.home, 1);
    else
      unsetenv("HOME");
    EXPECT_EQ(userConfigurationPath(), c.path) << (c.xdg ? c.xdg : "(unset)");
  }
  // The environment belongs to the whole process, so later tests would otherwise see the last
  // case's values.
  if (savedXdg.empty())
    unsetenv("XDG_CONFIG_HOME");
  else
    setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  if (savedHome.empty())
    unsetenv("HOME");
  else
    setenv("HOME", savedHome.c_str(), 1);
}

TEST(UserConfiguration, AMissingFileOrNoRegularFileChangesNothing) {
  test::TempDir dir;
  UnixCommandLine line;
  std::string error;
  EXPECT_TRUE(readUserConfiguration("none/config", line, error));
  // The dot is a directory, not a regular file, and counts as no configuration.
  EXPECT_TRUE(readUserConfiguration(".", line, error));
  EXPECT_EQ(error, "");
  dir.write("config", "list\nquiet=1\n");
  EXPECT_FALSE(readUserConfiguration("config", line, error));
  EXPECT_EQ(error, "2: option 'quiet' takes no value");
}

}  // namespace
}  // namespace kelda
