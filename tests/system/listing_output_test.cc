/*
 * Checks where a listing goes and what is left behind when it fails. The opening functions give a
 * ByteOutput for a file, a device path from the environment or the lp spooler, or else null and a
 * filled FileError. A ListingSink feeds the output, and its finish() commits it. Until then a new
 * file listing lives under a hidden temporary name, and an output destroyed uncommitted leaves the
 * old listing in place or kills the spooler. Several tests change process-wide state such as
 * environment variables, umask or the descriptor limit, so they must not run side by side in one
 * process.
 */
#include "system/listing_output.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/under_valgrind.h"
#include "system/listing_sink.h"

namespace kelda {
namespace {

using test::TempDir;

// Sets (or, with nullopt, removes) an environment variable for one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied, since setenv may invalidate what getenv returned. An unset variable
    // leaves previous_ empty, which the destructor tells apart from one set to "".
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
  // Only the pointer is kept, so the name must outlive the object. The tests pass literals.
  const char* name_;
  std::optional<std::string> previous_;
};

// The PC face's wording, which the values must let it keep.
std::string sentence(const FileError& error) {
  return "Cannot " + std::string(operationVerb(error.operation)) + " " + error.path + ": " +
         error.reason;
}

// Writes the text through a sink; returns finish()'s answer, and its error
// worded in `error`.
bool writeListing(ByteOutput& output, const std::string& text, std::string& error) {
  ListingSink sink(output);
  sink.writeText(text);
  // Adds CR and LF, so "fresh" becomes seven bytes in the file.
  sink.endLine();
  const bool finished = sink.finish();
  error = finished ? "" : sentence(sink.error());
  return finished;
}

TEST(ListingOutput, OnlyTheFourDeviceNamesAreDevices) {
  for (const char* name : {"LPT1:", "LPT2:", "COM1:", "COM2:"}) EXPECT_TRUE(isDeviceName(name));
  // The match is exact in case, colon and length, so LPT1:X is not cut down to a device.
  for (const char* name : {"lpt1:", "LPT1", "LPT3:", "COM1", "PRN", "LPT1:X", ""}) {
    EXPECT_FALSE(isDeviceName(name)) << name;
  }
}

TEST(ListingOutput, FileIsCreatedOrAnEntryOfAnyCaseReplaced) {
  TempDir dir;
  FileError failure;
  std::string error;
  // -1 says that there is no input file to compare the listing with.
  auto created = openListingOutput("NEW.LST", -1, failure);
  ASSERT_NE(created, nullptr) << sentence(failure);
  EXPECT_TRUE(writeListing(*created, "fresh", error)) << error;
  EXPECT_EQ(dir.read("NEW.LST"), "fresh\r\n");

  dir.write("old.lst", "a much longer earlier listing\r\n");
  // The capitals must find old.lst instead of making a second entry, and no tail of the longer old
  // text may remain.
  auto replaced = openListingOutput("OLD.LST", -1, failure);
  ASSERT_NE(replaced, nullptr) << sentence(failure);
  EXPECT_TRUE(writeListing(*replaced, "new", error)) << error;
  EXPECT_EQ(dir.read("old.lst"), "new\r\n");
  EXPECT_FALSE(dir.exists("OLD.LST"));
}

// The names in the directory that begin with a dot: temporary files.
std::vector<std::string> hiddenEntries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    // The tests give none of their own files a leading dot, so what is found here is temporary.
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
    // 0640 differs from the 0644 that the common umask 022 would give, so the last check shows
    // that the old file's mode was carried over.
    ASSERT_EQ(chmod("OUT.LST", 0640), 0);
    FileError failure;
    std::string error;
    {
      auto output = openListingOutput("OUT.LST", -1, failure);
      ASSERT_NE(output, nullptr) << sentence(failure);
      // Declared after the output it refers to, so it is destroyed first. Without finish(),
      // leaving this scope is what abandons the listing.
      ListingSink sink(*output);
      sink.writeText(std::string(200000, 'x'));  // more than the sink holds
      EXPECT_EQ(dir.read("OUT.LST"), "old listing");
      EXPECT_EQ(hiddenEntries(dir).size(), 1u);  // the new one, under its temporary name
      sink.writeText("new listing");
      sink.endLine();
      if (c.commit) {
        EXPECT_TRUE(sink.finish()) << sink.error().reason;
      }
    }
    const std::string listing = dir.read("OUT.LST");
    // The committed text starts with 200000 x's, so only its end is compared and a failure prints
    // no more than 40 characters.
    EXPECT_TRUE(listing.ends_with(c.expected)) << listing.substr(0, 40);
    // Holds in both cases: the temporary file has either taken the listing's name or been removed.
    EXPECT_EQ(hiddenEntries(dir), std::vector<std::string>{});
    struct stat info {};
    ASSERT_EQ(stat("OUT.LST", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
  }
}

TEST(ListingOutput, DirectoryThatTookTheNameMeanwhileFailsTheCommitAndStays) {
  TempDir dir;
  dir.write("OUT.LST", "old listing");
  FileError failure;
  auto output = openListingOutput("OUT.LST", -1, failure);
  ASSERT_NE(output, nullptr) << sentence(failure);
  ASSERT_EQ(unlink("OUT.LST"), 0);
  // A file cannot take the place of a directory, so the commit fails although the open and the
  // writes went well. finish() has to report it.
  ASSERT_EQ(mkdir("OUT.LST", 0755), 0);
  dir.write("OUT.LST/inside", "kept");
  std::string error;
  EXPECT_FALSE(writeListing(*output, "new", error));
  // Destroying the output after a failed commit must still remove the temporary file, which the
  // last check looks for.
  output.reset();
  EXPECT_EQ(dir.read("OUT.LST/inside"), "kept");
  EXPECT_EQ(hiddenEntries(dir), std::vector<std::string>{});
}

TEST(ListingOutput, ListingNameThatIsALinkIsReplacedAndItsTargetLeftAlone) {
  TempDir dir;
  dir.write("target.txt", "the target");
  ASSERT_EQ(symlink("target.txt", "LINK.LST"), 0);
  // The target's directory does not exist, so following this link could not succeed. A finished
  // listing shows that the link itself was replaced.
  ASSERT_EQ(symlink("nowhere/at/all", "DANGLE.LST"), 0);
  for (const char* name : {"LINK.LST", "DANGLE.LST"}) {
    SCOPED_TRACE(name);
    FileError failure;
    std::string error;
    auto output = openListingOutput(name, -1, failure);
    ASSERT_NE(output, nullptr) << sentence(failure);
    EXPECT_TRUE(writeListing(*output, "new", error)) << error;
    struct stat info {};
    // lstat looks at the entry itself. stat would follow a surviving link and could report a
    // regular file all the same.
    ASSERT_EQ(lstat(name, &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(dir.read(name), "new\r\n");
  }
  EXPECT_EQ(dir.read("target.txt"), "the target");
}

TEST(ListingOutput, NewListingGetsTheModeOfANewFile) {
  TempDir dir;
  // A new file's 0666 without the bits of 027 is 0640. A private temporary file's usual 0600 would
  // show up as a difference.
  const mode_t mask = umask(027);
  FileError failure;
  std::string error;
  auto output = openListingOutput("NEW.LST", -1, failure);
  ASSERT_NE(output, nullptr) << sentence(failure);
  EXPECT_TRUE(writeListing(*output, "x", error)) << error;
  // Restored only after the commit, so the mask is in force whichever step sets the mode.
  umask(mask);
  struct stat info {};
  ASSERT_EQ(stat("NEW.LST", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(ListingOutput, ListingWithTheLongestNameIsStillReplacedOnlyWhenComplete) {
  TempDir dir;
  // The name with a temporary name's eight more characters exceeds what a
  // directory entry holds: the temporary name is cut to fit.
  const std::string name(250, 'L');
  dir.write(name, "old");
  FileError failure;
  std::string error;
  auto output = openListingOutput(name, -1, failure);
  ASSERT_NE(output, nullptr) << sentence(failure);
  EXPECT_EQ(dir.read(name), "old");
  EXPECT_TRUE(writeListing(*output, "new", error)) << error;
  EXPECT_EQ(dir.read(name), "new\r\n");
  EXPECT_EQ(hiddenEntries(dir), std::vector<std::string>{});
}

// Lets the process open no more files for its life: every open gives EMFILE,
// as when no temporary file can be made for want of descriptors or inodes.
class NoFreeDescriptor {
 public:
  // dup returns the lowest free number, and the limit bars that number and all above it. With 0 to
  // 4 open, dup gives 5, and a limit of 5 leaves nothing to hand out. Descriptors already open
  // keep working.
  NoFreeDescriptor() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    const int lowestFree = dup(0);
    close(lowestFree);
    rlimit none = saved_;
    // Only the soft limit is lowered, so the destructor can raise it again without privileges.
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    setrlimit(RLIMIT_NOFILE, &none);
  }
  ~NoFreeDescriptor() { setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

TEST(ListingOutput, WhereNoTemporaryFileCanBeMadeAnOldListingIsLeftAndTheReasonGiven) {
  // Valgrind keeps descriptors of its own above the limit and does not
  // refuse opens as the system does.
  if (test::underValgrind()) GTEST_SKIP() << "the descriptor table is valgrind's";
  TempDir dir;
  dir.write("OLD.LST", "the old listing");
  FileError old;
  FileError fresh;
  std::unique_ptr<ByteOutput> oldOutput;
  std::unique_ptr<ByteOutput> freshOutput;
  {
    // The limit ends with this block, because the checks below open files and directories
    // themselves.
    NoFreeDescriptor limit;
    oldOutput = openListingOutput("OLD.LST", -1, old);
    freshOutput = openListingPath("NEW.LST", -1, ListingLinks::Replace, fresh);
  }
  EXPECT_EQ(oldOutput, nullptr);
  // Compares the whole value: the path is the name as the caller gave it, and the error number
  // comes along with its text.
  EXPECT_EQ(old, (FileError{FailedFile::Listing, FileOperation::Create, "OLD.LST",
                            std::strerror(EMFILE), EMFILE}));
  EXPECT_EQ(dir.read("OLD.LST"), "the old listing");
  EXPECT_EQ(freshOutput, nullptr);
  EXPECT_EQ(fresh.errorNumber, EMFILE);
  EXPECT_FALSE(dir.exists("NEW.LST"));
  EXPECT_EQ(hiddenEntries(dir), std::vector<std::string>{});
}

TEST(ListingOutput, DerivedNameNeverWritesThroughALinkOrIntoAnythingButAFile) {
  TempDir dir;
  dir.write("target.txt", "the target");
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  ASSERT_EQ(symlink("target.txt", "file.lst"), 0);
  ASSERT_EQ(symlink("fifo", "tofifo.lst"), 0);
  ASSERT_EQ(symlink("/dev/null", "device.lst"), 0);
  ASSERT_EQ(mkfifo("planted.lst", 0600), 0);
  struct Case {
    const char* name;
    ListingLinks links;
    bool opens;
    mode_t typeAfter;  // of the entry, not what it names
  };
  // With Replace, file.lst turns into a regular file and target.txt keeps its text. With Follow,
  // the listing goes through device.lst to /dev/null, and the entry stays a link.
  const Case cases[] = {
      // A derived name: a link is replaced by the listing, nothing else is
      // written to; opening the FIFO would wait for a reader forever.
      {"file.lst", ListingLinks::Replace, true, S_IFREG},
      {"tofifo.lst", ListingLinks::Replace, false, S_IFLNK},
      {"device.lst", ListingLinks::Replace, false, S_IFLNK},
      {"planted.lst", ListingLinks::Replace, false, S_IFIFO},
      // A name given on purpose goes where it points.
      {"device.lst", ListingLinks::Follow, true, S_IFLNK},
  };
  for (const Case& c : cases) {
    // device.lst occurs twice, so the trace also says which treatment it got.
    SCOPED_TRACE(std::string(c.name) + (c.links == ListingLinks::Follow ? " followed" : ""));
    FileError failure;
    std::string error;
    auto output = openListingPath(c.name, -1, c.links, failure);
    EXPECT_EQ(output != nullptr, c.opens) << sentence(failure);
    if (output) {
      EXPECT_TRUE(writeListing(*output, "new", error)) << error;
    } else {
      EXPECT_EQ(failure.file, FailedFile::Listing);
      EXPECT_EQ(failure.path, c.name);
      EXPECT_EQ(failure.reason, "not a regular file");
    }
    struct stat info {};
    ASSERT_EQ(lstat(c.name, &info), 0);
    EXPECT_EQ(info.st_mode & S_IFMT, c.typeAfter);
  }
  EXPECT_EQ(dir.read("target.txt"), "the target");
  EXPECT_EQ(dir.read("file.lst"), "new\r\n");
}

TEST(ListingOutput, InputFileIsNeverOpenedAsTheListingHoweverSpelled) {
  TempDir dir;
  dir.write("PROG.PAS", "program p; begin end.\r\n");
  // A hard link has a name of its own but the same device and inode, so comparing paths could not
  // reveal it as the input.
  ASSERT_EQ(link((dir.path() + "/PROG.PAS").c_str(), (dir.path() + "/HARD.LST").c_str()), 0);
  // A link used as the listing name is otherwise replaced, but one that leads to the input is
  // refused.
  ASSERT_EQ(symlink("PROG.PAS", (dir.path() + "/SOFT.LST").c_str()), 0);
  const int input = open("PROG.PAS", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(input, 0);
  for (const char* name : {"PROG.PAS", "prog.pas", "HARD.LST", "SOFT.LST"}) {
    FileError failure;
    std::string error;
    EXPECT_EQ(openListingOutput(name, input, failure), nullptr) << name;
    EXPECT_EQ(sentence(failure), std::string("Cannot create ") + name + ": it is the input file");
  }
  close(input);
  EXPECT_EQ(dir.read("PROG.PAS"), "program p; begin end.\r\n");
}

TEST(ListingOutput, FileThatCannotBeCreatedNamesTheReason) {
  TempDir dir;
  FileError failure;
  std::string error;
  EXPECT_EQ(openListingOutput("NODIR\\OUT.LST", -1, failure), nullptr);
  EXPECT_EQ(sentence(failure), "Cannot create NODIR\\OUT.LST: No such file or directory");
  EXPECT_EQ(openListingOutput("C:OUT.LST", -1, failure), nullptr);
  // Searching backwards from position 0 can match only at the start, so the reason after the
  // prefix is left open.
  EXPECT_EQ(sentence(failure).rfind("Cannot create C:OUT.LST: ", 0), 0u) << sentence(failure);
  // Linux would accept this as an ordinary name, colon included, so a drive that was not refused
  // would leave a file behind.
  EXPECT_FALSE(dir.exists("C:OUT.LST"));
}

TEST(ListingOutput, FullDeviceFailsTheWriteWithTheSystemReason) {
  // /dev/full can be opened, but each write to it fails with ENOSPC. The error therefore has to
  // surface while writing or finishing, and its path shows both the device and where it leads.
  ScopedEnv lpt("KELDA_LPT1", "/dev/full");
  FileError failure;
  std::string error;
  auto output = openListingOutput("LPT1:", -1, failure);
  ASSERT_NE(output, nullptr) << sentence(failure);
  EXPECT_FALSE(writeListing(*output, "listing", error));
  EXPECT_EQ(error, "Cannot write LPT1: (/dev/full): No space left on device");
}

TEST(ListingOutput, DevicePathsFromTheEnvironmentAreCreatedOrEmptied) {
  TempDir dir;
  // The old text has 17 bytes and the new listing 16, so a file that was not emptied would keep
  // one stale byte.
  dir.write("printer.out", "stale stale stale");
  ScopedEnv lpt("KELDA_LPT2", dir.path() + "/printer.out");
  // Nothing exists at this path yet: unlike a default device, a path given in the environment is
  // created.
  ScopedEnv com("KELDA_COM1", dir.path() + "/serial.out");
  FileError failure;
  std::string error;
  auto printer = openListingOutput("LPT2:", -1, failure);
  ASSERT_NE(printer, nullptr) << sentence(failure);
  EXPECT_TRUE(writeListing(*printer, "to the printer", error)) << error;
  auto serial = openListingOutput("COM1:", -1, failure);
  ASSERT_NE(serial, nullptr) << sentence(failure);
  EXPECT_TRUE(writeListing(*serial, "down the line", error)) << error;
  EXPECT_EQ(dir.read("printer.out"), "to the printer\r\n");
  EXPECT_EQ(dir.read("serial.out"), "down the line\r\n");
}

TEST(ListingOutput, MissingDefaultDeviceIsNeverCreatedAndTheMessageNamesTheSpooler) {
  struct stat info {};
  if (stat("/dev/lp1", &info) == 0) GTEST_SKIP() << "this machine has /dev/lp1";
  TempDir dir;  // an empty directory: no lp on the path
  ScopedEnv lpt("KELDA_LPT2", std::nullopt);
  // Hides any lp installed on the machine, so the fallback to the spooler must fail as well.
  ScopedEnv path("PATH", dir.path());
  FileError failure;
  std::string error;
  EXPECT_EQ(openListingOutput("LPT2:", -1, failure), nullptr);
  EXPECT_EQ(sentence(failure),
            "Cannot open LPT2: (lp): lp was not found, and there is no /dev/lp1");
  // Run with enough rights, an open that creates files would have left a regular file in /dev.
  EXPECT_NE(stat("/dev/lp1", &info), 0);
}

// A stand-in for the spooler: records its arguments and its input, then
// behaves as the body says.
class StandInSpooler : public ::testing::Test {
 protected:
  // The script is found only when a test puts this directory on PATH, and it needs the execute
  // permission to be started.
  void install(const std::string& body) {
    dir_.write("lp", "#!/bin/sh\n" + body);
    ASSERT_EQ(chmod((dir_.path() + "/lp").c_str(), 0755), 0);
  }
  // Tests use this on files the script may not have written, and rely on a missing one reading as
  // empty.
  std::string file(const char* name) const { return dir_.read(name); }
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

// Writes one argument per line to args and its whole input to input, both beside the script
// itself. Without arguments, printf still prints its format once, which leaves a single empty
// line.
constexpr const char* recordingSpooler =
    "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n"
    "cat > \"$(dirname \"$0\")/input\"\n";

TEST_F(StandInSpooler, ListingArrivesWholeOnItsInputWithTheDestination) {
  install(recordingSpooler);
  ScopedEnv search("PATH", path() + ":" + std::getenv("PATH"));
  ScopedEnv lpt("KELDA_LPT1", "lp:OFFICE");
  FileError failure;
  std::string error;
  auto output = openListingOutput("LPT1:", -1, failure);
  ASSERT_NE(output, nullptr) << sentence(failure);
  std::string big;
  // Makes 348890 bytes, more than the 64 KiB a Linux pipe holds by default, so the writer must
  // keep going while the script reads.
  for (int i = 0; i < 30000; ++i) big += "line " + std::to_string(i) + "\r\n";
  EXPECT_TRUE(writeListing(*output, big, error)) << error;
  // The script's files can be read at once only because finish() waits for lp to end.
  EXPECT_EQ(file("args"), "-d\nOFFICE\n");
  // The extra CR LF comes from the endLine() in writeListing.
  EXPECT_EQ(file("input"), big + "\r\n");
}

TEST_F(StandInSpooler, DefaultPrinterGoesToTheSpoolerWhenThereIsNoDevice) {
  struct stat info {};
  if (stat("/dev/lp0", &info) == 0) GTEST_SKIP() << "this machine has /dev/lp0";
  install(recordingSpooler);
  ScopedEnv search("PATH", path() + ":" + std::getenv("PATH"));
  ScopedEnv lpt("KELDA_LPT1", std::nullopt);
  FileError failure;
  std::string error;
  auto output = openListingOutput("LPT1:", -1, failure);
  ASSERT_NE(output, nullptr) << sentence(failure);
  EXPECT_TRUE(writeListing(*output, "page", error)) << error;
  EXPECT_EQ(file("args"), "\n");  // no arguments at all
  EXPECT_EQ(file("input"), "page\r\n");
}

TEST_F(StandInSpooler, ListingThatIsNotCommittedNeverReachesTheQueue) {
  // "queued" is written once the input ends. Merely closing the pipe of an abandoned listing would
  // look like a complete one and get it printed.
  install(
      "echo started > \"$(dirname \"$0\")/started\"\n"
      "cat > /dev/null\n"
      "echo queued > \"$(dirname \"$0\")/queued\"\n");
  ScopedEnv search("PATH", path() + ":" + std::getenv("PATH"));
  ScopedEnv lpt("KELDA_LPT1", "lp");
  FileError failure;
  std::string error;
  {
    auto output = openListingOutput("LPT1:", -1, failure);
    ASSERT_NE(output, nullptr) << sentence(failure);
    ListingSink sink(*output);
    sink.writeText(std::string(200000, 'x'));
    // Waits up to 500 times 10 ms, five seconds, for the script to run. Otherwise a missing
    // "queued" could just mean that it never started.
    for (int i = 0; i < 500 && file("started").empty(); ++i) usleep(10000);
    ASSERT_EQ(file("started"), "started\n");
  }
  // lp was killed and waited for before its input ended.
  usleep(100000);
  EXPECT_EQ(file("queued"), "");
}

TEST_F(StandInSpooler, FailingSpoolerIsAFailedWriteWithItsMessage) {
  // The script reads all its input before failing, so every write succeeds and only the exit
  // status tells of the failure.
  install("cat > /dev/null\necho 'lp: The printer or class does not exist.' >&2\nexit 3\n");
  ScopedEnv search("PATH", path() + ":" + std::getenv("PATH"));
  ScopedEnv lpt("KELDA_LPT1", "lp:NOWHERE");
  FileError failure;
  std::string error;
  auto output = openListingOutput("LPT1:", -1, failure);
  ASSERT_NE(output, nullptr) << sentence(failure);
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
  FileError failure;
  std::string error;
  auto output = openListingOutput("LPT1:", -1, failure);
  ASSERT_NE(output, nullptr) << sentence(failure);
  // Both sides send more than a pipe holds. If lp's messages were read only after the listing was
  // written, each process would wait for the other forever, so they must be drained during the
  // writing.
  EXPECT_FALSE(writeListing(*output, std::string(300000, 'x'), error));
  // The script prints 20000 equal lines of 15 bytes, and the message keeps one of them.
  EXPECT_EQ(error, "Cannot write LPT1: (lp): lp ended with status 3 (lp: warming up)");
}

TEST_F(StandInSpooler, SpoolerThatStopsReadingIsAnErrorNotTheEndOfTheProgram) {
  install("exit 0\n");
  ScopedEnv search("PATH", path() + ":" + std::getenv("PATH"));
  ScopedEnv lpt("KELDA_LPT1", "lp");
  FileError failure;
  std::string error;
  auto output = openListingOutput("LPT1:", -1, failure);
  ASSERT_NE(output, nullptr) << sentence(failure);
  // A megabyte cannot fit in the pipe, so some write meets a closed reading end. That raises
  // SIGPIPE, which ends a process by default; here it has to come back as an error. lp's own
  // status 0 does not make the listing a success.
  EXPECT_FALSE(writeListing(*output, std::string(1 << 20, 'x'), error));
  EXPECT_EQ(error, "Cannot write LPT1: (lp): Broken pipe");
}

TEST_F(StandInSpooler, SpoolerThatIsNotInstalledFailsTheOpen) {
  ScopedEnv search("PATH", path());  // holds no lp
  ScopedEnv lpt("KELDA_LPT1", "lp");
  FileError failure;
  std::string error;
  EXPECT_EQ(openListingOutput("LPT1:", -1, failure), nullptr);
  // An lp that was asked for by name fails at the open with the plain system reason; only the
  // default route also mentions the device it looked for.
  EXPECT_EQ(sentence(failure), "Cannot open LPT1: (lp): No such file or directory");
}

}  // namespace
}  // namespace kelda
