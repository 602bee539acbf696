#include "system/listing_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "system/listing_sink.h"

namespace kelda {
namespace {

using test::TempDir;

// Sets (or, with nullopt, removes) an environment variable for one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (previous_) {
      setenv(name_, previous_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

// Writes the text through a sink; returns finish()'s answer.
bool writeListing(ByteOutput& output, const std::string& text, std::string& error) {
  ListingSink sink(output);
  sink.writeText(text);
  sink.endLine();
  const bool finished = sink.finish();
  error = sink.error();
  return finished;
}

TEST(ListingOutput, OnlyTheFourDeviceNamesAreDevices) {
  for (const char* name : {"LPT1:", "LPT2:", "COM1:", "COM2:"}) EXPECT_TRUE(isDeviceName(name));
  for (const char* name : {"lpt1:", "LPT1", "LPT3:", "COM1", "PRN", "LPT1:X", ""}) {
    EXPECT_FALSE(isDeviceName(name)) << name;
  }
}

TEST(ListingOutput, FileIsCreatedOrAnEntryOfAnyCaseReplaced) {
  TempDir dir;
  std::string error;
  auto created = openListingOutput("NEW.LST", -1, error);
  ASSERT_NE(created, nullptr) << error;
  EXPECT_TRUE(writeListing(*created, "fresh", error)) << error;
  EXPECT_EQ(dir.read("NEW.LST"), "fresh\r\n");

  dir.write("old.lst", "a much longer earlier listing\r\n");
  auto replaced = openListingOutput("OLD.LST", -1, error);
  ASSERT_NE(replaced, nullptr) << error;
  EXPECT_TRUE(writeListing(*replaced, "new", error)) << error;
  EXPECT_EQ(dir.read("old.lst"), "new\r\n");
  EXPECT_FALSE(dir.exists("OLD.LST"));
}

// The names in the directory that begin with a dot: temporary files.
std::vector<std::string> hiddenEntries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".")) names.push_back(name);
  }
  return names;
}

TEST(ListingOutput, ExistingListingIsReplacedOnlyByACommittedOne) {
  struct Case {
    const char* label;
    bool commit;
    const char* expected;  // OUT.LST afterwards
  };
  const Case cases[] = {
      {"committed", true, "new listing\r\n"},
      {"abandoned", false, "old listing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    dir.write("OUT.LST", "old listing");
    ASSERT_EQ(chmod("OUT.LST", 0640), 0);
    std::string error;
    {
      auto output = openListingOutput("OUT.LST", -1, error);
      ASSERT_NE(output, nullptr) << error;
      ListingSink sink(*output);
      sink.writeText(std::string(200000, 'x'));  // more than the sink holds
      EXPECT_EQ(dir.read("OUT.LST"), "old listing");
      EXPECT_EQ(hiddenEntries(dir).size(), 1u);  // the new one, under its temporary name
      sink.writeText("new listing");
      sink.endLine();
      if (c.commit) {
        EXPECT_TRUE(sink.finish()) << sink.error();
      }
    }
    const std::string listing = dir.read("OUT.LST");
    EXPECT_TRUE(listing.ends_with(c.expected)) << listing.substr(0, 40);
    EXPECT_EQ(hiddenEntries(dir), std::vector<std::string>{});
    struct stat info {};
    ASSERT_EQ(stat("OUT.LST", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
  }
}

TEST(ListingOutput, ListingNameThatIsALinkIsReplacedAndItsTargetLeftAlone) {
  TempDir dir;
  dir.write("target.txt", "the target");
  ASSERT_EQ(symlink("target.txt", "LINK.LST"), 0);
  ASSERT_EQ(symlink("nowhere/at/all", "DANGLE.LST"), 0);
  for (const char* name : {"LINK.LST", "DANGLE.LST"}) {
    SCOPED_TRACE(name);
    std::string error;
    auto output = openListingOutput(name, -1, error);
    ASSERT_NE(output, nullptr) << error;
    EXPECT_TRUE(writeListing(*output, "new", error)) << error;
    struct stat info {};
    ASSERT_EQ(lstat(name, &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(dir.read(name), "new\r\n");
  }
  EXPECT_EQ(dir.read("target.txt"), "the target");
}

TEST(ListingOutput, NewListingGetsTheModeOfANewFile) {
  TempDir dir;
  const mode_t mask = umask(027);
  std::string error;
  auto output = openListingOutput("NEW.LST", -1, error);
  ASSERT_NE(output, nullptr) << error;
  EXPECT_TRUE(writeListing(*output, "x", error)) << error;
  umask(mask);
  struct stat info {};
  ASSERT_EQ(stat("NEW.LST", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(ListingOutput, WhereNoTemporaryFileFitsTheListingIsWrittenInPlace) {
  TempDir dir;
  // The name and a temporary name's eight more characters exceed what a
  // directory entry holds.
  const std::string name(250, 'L');
  dir.write(name, "old");
  std::string error;
  auto output = openListingOutput(name, -1, error);
  ASSERT_NE(output, nullptr) << error;
  EXPECT_EQ(dir.read(name), "");  // emptied at once, as before
  EXPECT_TRUE(writeListing(*output, "new", error)) << error;
  EXPECT_EQ(dir.read(name), "new\r\n");
}

TEST(ListingOutput, InputFileIsNeverOpenedAsTheListingHoweverSpelled) {
  TempDir dir;
  dir.write("PROG.PAS", "program p; begin end.\r\n");
  ASSERT_EQ(link((dir.path() + "/PROG.PAS").c_str(), (dir.path() + "/HARD.LST").c_str()), 0);
  ASSERT_EQ(symlink("PROG.PAS", (dir.path() + "/SOFT.LST").c_str()), 0);
  const int input = open("PROG.PAS", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(input, 0);
  for (const char* name : {"PROG.PAS", "prog.pas", "HARD.LST", "SOFT.LST"}) {
    std::string error;
    EXPECT_EQ(openListingOutput(name, input, error), nullptr) << name;
    EXPECT_EQ(error, std::string("Cannot create ") + name + ": it is the input file");
  }
  close(input);
  EXPECT_EQ(dir.read("PROG.PAS"), "program p; begin end.\r\n");
}

TEST(ListingOutput, FileThatCannotBeCreatedNamesTheReason) {
  TempDir dir;
  std::string error;
  EXPECT_EQ(openListingOutput("NODIR\\OUT.LST", -1, error), nullptr);
  EXPECT_EQ(error, "Cannot create NODIR\\OUT.LST: No such file or directory");
  EXPECT_EQ(openListingOutput("C:OUT.LST", -1, error), nullptr);
  EXPECT_EQ(error.rfind("Cannot create C:OUT.LST: ", 0), 0u) << error;
  EXPECT_FALSE(dir.exists("C:OUT.LST"));
}

TEST(ListingOutput, FullDeviceFailsTheWriteWithTheSystemReason) {
  ScopedEnv lpt("KELDA_LPT1", "/dev/full");
  std::string error;
  auto output = openListingOutput("LPT1:", -1, error);
  ASSERT_NE(output, nullptr) << error;
  EXPECT_FALSE(writeListing(*output, "listing", error));
  EXPECT_EQ(error, "Cannot write LPT1: (/dev/full): No space left on device");
}

TEST(ListingOutput, DevicePathsFromTheEnvironmentAreCreatedOrEmptied) {
  TempDir dir;
  dir.write("printer.out", "stale stale stale");
  ScopedEnv lpt("KELDA_LPT2", dir.path() + "/printer.out");
  ScopedEnv com("KELDA_COM1", dir.path() + "/serial.out");
  std::string error;
  auto printer = openListingOutput("LPT2:", -1, error);
  ASSERT_NE(printer, nullptr) << error;
  EXPECT_TRUE(writeListing(*printer, "to the printer", error)) << error;
  auto serial = openListingOutput("COM1:", -1, error);
  ASSERT_NE(serial, nullptr) << error;
  EXPECT_TRUE(writeListing(*serial, "down the line", error)) << error;
  EXPECT_EQ(dir.read("printer.out"), "to the printer\r\n");
  EXPECT_EQ(dir.read("serial.out"), "down the line\r\n");
}

TEST(ListingOutput, MissingDefaultDeviceIsNeverCreatedAndTheMessageNamesTheSpooler) {
  struct stat info {};
  if (stat("/dev/lp1", &info) == 0) GTEST_SKIP() << "this machine has /dev/lp1";
  TempDir dir;  // an empty directory: no lp on the path
  ScopedEnv lpt("KELDA_LPT2", std::nullopt);
  ScopedEnv path("PATH", dir.path());
  std::string error;
  EXPECT_EQ(openListingOutput("LPT2:", -1, error), nullptr);
  EXPECT_EQ(error, "Cannot open LPT2: (lp): lp was not found, and there is no /dev/lp1");
  EXPECT_NE(stat("/dev/lp1", &info), 0);
}

// A stand-in for the spooler: records its arguments and its input, then
// behaves as the body says.
class StandInSpooler : public ::testing::Test {
 protected:
  void install(const std::string& body) {
    dir_.write("lp", "#!/bin/sh\n" + body);
    ASSERT_EQ(chmod((dir_.path() + "/lp").c_str(), 0755), 0);
  }
  std::string file(const char* name) const { return dir_.read(name); }
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

constexpr const char* recordingSpooler =
    "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n"
    "cat > \"$(dirname \"$0\")/input\"\n";

TEST_F(StandInSpooler, ListingArrivesWholeOnItsInputWithTheDestination) {
  install(recordingSpooler);
  ScopedEnv search("PATH", path() + ":" + std::getenv("PATH"));
  ScopedEnv lpt("KELDA_LPT1", "lp:OFFICE");
  std::string error;
  auto output = openListingOutput("LPT1:", -1, error);
  ASSERT_NE(output, nullptr) << error;
  std::string big;
  for (int i = 0; i < 30000; ++i) big += "line " + std::to_string(i) + "\r\n";
  EXPECT_TRUE(writeListing(*output, big, error)) << error;
  EXPECT_EQ(file("args"), "-d\nOFFICE\n");
  EXPECT_EQ(file("input"), big + "\r\n");
}

TEST_F(StandInSpooler, DefaultPrinterGoesToTheSpoolerWhenThereIsNoDevice) {
  struct stat info {};
  if (stat("/dev/lp0", &info) == 0) GTEST_SKIP() << "this machine has /dev/lp0";
  install(recordingSpooler);
  ScopedEnv search("PATH", path() + ":" + std::getenv("PATH"));
  ScopedEnv lpt("KELDA_LPT1", std::nullopt);
  std::string error;
  auto output = openListingOutput("LPT1:", -1, error);
  ASSERT_NE(output, nullptr) << error;
  EXPECT_TRUE(writeListing(*output, "page", error)) << error;
  EXPECT_EQ(file("args"), "\n");  // no arguments at all
  EXPECT_EQ(file("input"), "page\r\n");
}

TEST_F(StandInSpooler, ListingThatIsNotCommittedNeverReachesTheQueue) {
  install(
      "echo started > \"$(dirname \"$0\")/started\"\n"
      "cat > /dev/null\n"
      "echo queued > \"$(dirname \"$0\")/queued\"\n");
  ScopedEnv search("PATH", path() + ":" + std::getenv("PATH"));
  ScopedEnv lpt("KELDA_LPT1", "lp");
  std::string error;
  {
    auto output = openListingOutput("LPT1:", -1, error);
    ASSERT_NE(output, nullptr) << error;
    ListingSink sink(*output);
    sink.writeText(std::string(200000, 'x'));
    for (int i = 0; i < 500 && file("started").empty(); ++i) usleep(10000);
    ASSERT_EQ(file("started"), "started\n");
  }
  // lp was killed and waited for before its input ended.
  usleep(100000);
  EXPECT_EQ(file("queued"), "");
}

TEST_F(StandInSpooler, FailingSpoolerIsAFailedWriteWithItsMessage) {
  install("cat > /dev/null\necho 'lp: The printer or class does not exist.' >&2\nexit 3\n");
  ScopedEnv search("PATH", path() + ":" + std::getenv("PATH"));
  ScopedEnv lpt("KELDA_LPT1", "lp:NOWHERE");
  std::string error;
  auto output = openListingOutput("LPT1:", -1, error);
  ASSERT_NE(output, nullptr) << error;
  EXPECT_FALSE(writeListing(*output, "page", error));
  EXPECT_EQ(error,
            "Cannot write LPT1: (lp -d NOWHERE): lp ended with status 3 "
            "(lp: The printer or class does not exist.)");
}

TEST_F(StandInSpooler, SpoolerThatTalksMuchWhileFedDoesNotStopTheListing) {
  // More than a pipe holds on its standard error before it reads a byte.
  install("yes 'lp: warming up' | head -c 300000 >&2\ncat > /dev/null\nexit 3\n");
  ScopedEnv search("PATH", path() + ":" + std::getenv("PATH"));
  ScopedEnv lpt("KELDA_LPT1", "lp");
  std::string error;
  auto output = openListingOutput("LPT1:", -1, error);
  ASSERT_NE(output, nullptr) << error;
  EXPECT_FALSE(writeListing(*output, std::string(300000, 'x'), error));
  EXPECT_EQ(error, "Cannot write LPT1: (lp): lp ended with status 3 (lp: warming up)");
}

TEST_F(StandInSpooler, SpoolerThatStopsReadingIsAnErrorNotTheEndOfTheProgram) {
  install("exit 0\n");
  ScopedEnv search("PATH", path() + ":" + std::getenv("PATH"));
  ScopedEnv lpt("KELDA_LPT1", "lp");
  std::string error;
  auto output = openListingOutput("LPT1:", -1, error);
  ASSERT_NE(output, nullptr) << error;
  EXPECT_FALSE(writeListing(*output, std::string(1 << 20, 'x'), error));
  EXPECT_EQ(error, "Cannot write LPT1: (lp): Broken pipe");
}

TEST_F(StandInSpooler, SpoolerThatIsNotInstalledFailsTheOpen) {
  ScopedEnv search("PATH", path());  // holds no lp
  ScopedEnv lpt("KELDA_LPT1", "lp");
  std::string error;
  EXPECT_EQ(openListingOutput("LPT1:", -1, error), nullptr);
  EXPECT_EQ(error, "Cannot open LPT1: (lp): No such file or directory");
}

}  // namespace
}  // namespace kelda
