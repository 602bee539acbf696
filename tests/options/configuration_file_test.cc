/*
 * Pins how KELDA.DAT changes the run options, which unusual files are passed over and which are
 * failures, and how the command line overrides the file. The reader takes no path, so each test
 * puts the file under its fixed name in a temporary working directory. The order matters in the
 * last test: the file is read first, then the command tail is parsed into the same options.
 */
#include "options/configuration_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "options/command_line.h"
#include "options/run_options_printer.h"
#include "support/temp_dir.h"

namespace kelda {
namespace {

// GoogleTest builds a new fixture object for each test, so every test begins with its own
// directory and no configuration file from another.
class ConfigurationFileTest : public ::testing::Test {
 protected:
  // Replaces the file and reads it into default options. It checks with EXPECT_TRUE because the
  // ASSERT macros return without a value and cannot stand in a function that returns one.
  RunOptions readFrom(std::string_view content) {
    dir_.write("KELDA.DAT", content);
    RunOptions options;
    FileError error;
    EXPECT_TRUE(readConfigurationFile(options, error)) << error.reason;
    return options;
  }
  test::TempDir dir_;
};

// Lines are applied one after another, so a later line overrides an earlier one: "/nw" then "/w"
// gives 132, while both on one line give 80, since there the fixed order of the words decides.
// Unlike the command line, left-over slashes and refused numbers are no error here; after "/ll=60"
// a refused 99999 leaves 60.
TEST_F(ConfigurationFileTest, AppliesTheWordsOfEveryLine) {
  struct Case {
    const char* content;
    RunOptions expected;
  } cases[] = {
      {"", {}},
      {"\n   \n\n", {}},
      {"/list /wide\n", {.listSource = true, .lineWidth = 132}},
      {"/w\n/nw\n", {}},
      {"/nw /w\n", {}},
      {"/nw\n/w\n", {.lineWidth = 132}},
      {"/b\n", {.includeBuiltins = true}},
      {"Use /L for the program listing\n", {.listSource = true}},
      {"/x\n", {}},
      {"/l /l\n", {.listSource = true}},
      {"/ll=132\n", {.lineWidth = 132}},
      {"/pl=66\n", {.pageLength = 66}},
      {"prog.pas\n", {}},
      {"/BOGUS\n", {.includeBuiltins = true}},
      {"/W/B\n", {.includeBuiltins = true, .lineWidth = 132}},
      {"/tp\r\n/r\r\n", {.includeReserved = true, .dialect = Dialect::TP}},
      {"/unref\n/p", {.unreferencedOnly = true, .printerMode = true}},  // no final line end
      {"/ll=5\n/pl=99999\n", {}},  // refused numbers are ignored
      {"/ll=5 /r\n", {.includeReserved = true}},
      {"/ll=60\n/ll=99999\n", {.lineWidth = 60}},
  };
  for (const auto& c : cases) EXPECT_EQ(readFrom(c.content), c.expected) << c.content;
}

// The missing number reads as 0, which is a valid page length. Had the lines been joined, the
// length would be 66.
TEST_F(ConfigurationFileTest, WordsDoNotCarryOverFromLineToLine) {
  // "/LL=" at the end of one line takes nothing from the next.
  EXPECT_EQ(readFrom("/pl=\n66 /b\n"), (RunOptions{.includeBuiltins = true, .pageLength = 0}));
}

// A missing file, a directory and a pipe all count as having no configuration: the call succeeds,
// and options and error stay at their defaults.
TEST_F(ConfigurationFileTest, NoRegularFileChangesNothingSilently) {
  RunOptions options;
  FileError error;
  EXPECT_TRUE(readConfigurationFile(options, error));  // none at all
  EXPECT_EQ(options, RunOptions{});

  std::filesystem::create_directory("KELDA.DAT");
  EXPECT_TRUE(readConfigurationFile(options, error));
  EXPECT_EQ(options, RunOptions{});
  // The name must be free again, because mkfifo fails when it already exists.
  std::filesystem::remove("KELDA.DAT");

  // Opening a pipe for reading normally waits for a writer, and there is none here, so a plain
  // open would hang the test.
  ASSERT_EQ(mkfifo("KELDA.DAT", 0600), 0);  // must not block
  EXPECT_TRUE(readConfigurationFile(options, error));
  EXPECT_EQ(options, RunOptions{});
  EXPECT_EQ(error, FileError{});
}

// Opening succeeds here and only the read fails, so the error must name the Read operation and not
// Open.
TEST_F(ConfigurationFileTest, FileThatCannotBeReadIsAFailureWithItsReason) {
  // /proc/self/mem fails its first read even for root.
  ASSERT_EQ(symlink("/proc/self/mem", "KELDA.DAT"), 0);
  RunOptions options;
  FileError error;
  EXPECT_FALSE(readConfigurationFile(options, error));
  EXPECT_EQ(error, (FileError{FailedFile::Configuration, FileOperation::Read, "KELDA.DAT",
                              "Input/output error", 0}));
  EXPECT_EQ(options, RunOptions{});
}

TEST_F(ConfigurationFileTest, FileThatCannotBeOpenedIsAFailureWithItsReason) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  // The content would set includeBuiltins if it were read, so unchanged options at the end show
  // that nothing was applied.
  dir_.write("KELDA.DAT", "/b\n");
  ASSERT_EQ(chmod("KELDA.DAT", 0), 0);
  RunOptions options;
  FileError error;
  EXPECT_FALSE(readConfigurationFile(options, error));
  EXPECT_EQ(error.file, FailedFile::Configuration);
  EXPECT_EQ(error.operation, FileOperation::Open);
  EXPECT_EQ(error.path, "KELDA.DAT");
  EXPECT_EQ(error.reason, "Permission denied");
  EXPECT_EQ(options, RunOptions{});
}

TEST_F(ConfigurationFileTest, LongLinesAreTakenInPiecesWithoutCuttingAWord) {
  // Pieces end every 64 KiB; words stand across the first two ends.
  constexpr std::size_t Piece = 64 * 1024;
  // "/RESERVED" starts four bytes before the first end and "/ll=100" three bytes before the
  // second. A cut there would leave "/ll" alone, which reads as "/L" and would turn on the source
  // listing. The "/nb" on the next line undoes "/B", which shows that reading goes on after the
  // long line.
  std::string line(Piece - 4, 'x');
  line += "/RESERVED";
  line.resize(2 * Piece - 3, 'x');
  line += "/ll=100";
  line += std::string(Piece, ' ') + "/B\n/nb\n";
  EXPECT_EQ(readFrom(line), (RunOptions{.includeReserved = true, .lineWidth = 100}));
}

TEST_F(ConfigurationFileTest, FoundWithoutRegardToCase) {
  dir_.write("kelda.dat", "/b\n");
  RunOptions options;
  FileError error;
  EXPECT_TRUE(readConfigurationFile(options, error));
  EXPECT_TRUE(options.includeBuiltins);
}

// Within one text a width number beats "/NW", but across the two calls the later one wins: 100
// from the file becomes 80 by "/NW". Options the tail does not mention keep the file's values.
TEST_F(ConfigurationFileTest, CommandLineHasTheLastWord) {
  struct Case {
    const char* content;
    const char* tail;
    RunOptions expected;
  } cases[] = {
      {"/L\n", "/NL prog", {}},
      {"/TP\n", "prog", {.dialect = Dialect::TP}},
      {"/TP /W /B\n", "/MS prog", {.includeBuiltins = true, .lineWidth = 132}},
      {"/LL=100\n", "/NW prog", {.lineWidth = 80}},
  };
  for (const auto& c : cases) {
    dir_.write("KELDA.DAT", c.content);
    RunOptions options;
    FileError error;
    ASSERT_TRUE(readConfigurationFile(options, error));
    std::string input, listing, refused;
    bool namesGiven = false;
    ASSERT_TRUE(parseCommandLine(c.tail, options, input, listing, namesGiven, refused));
    EXPECT_EQ(options, c.expected) << c.content << " | " << c.tail;
  }
}

}  // namespace
}  // namespace kelda
