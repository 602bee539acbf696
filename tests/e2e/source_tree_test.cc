// Directories as FILEs of the Unix face: the walk, and listings that mirror
// the sources' paths under an output directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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

// Every regular file below `root`, relative to it, in byte order.
std::vector<std::string> filesBelow(const std::string& root) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files.push_back(std::filesystem::relative(entry.path(), root).string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A small tree with every naming rule in it: equal stems in two directories,
// one stem with two extensions, a hidden directory, a link loop, and what is
// not a Pascal source.
void writeTree(const ScratchDir& dir) {
  for (const char* name : {"packages/fcl-base/src", "packages/numlib", "packages/pcap",
                           "packages/.svn", "packages/tests"}) {
    std::filesystem::create_directories(dir / name);
  }
  for (const char* name :
       {"packages/fcl-base/src/contnrs.pp", "packages/numlib/fpmake.pp", "packages/pcap/fpmake.pp",
        "packages/pcap/x.pas", "packages/pcap/x.pp", "packages/.svn/old.pas",
        "packages/tests/t.pas", "packages/pcap/notes.txt", "packages/pcap/defs.inc"}) {
    dir.write(name, SmallProgram);
  }
  std::filesystem::create_directory_symlink("..", dir / "packages/numlib/loop");
}

TEST(SourceTree, ADirectoryIsWalkedAndItsListingsMirrorThePaths) {
  ScratchDir dir;
  writeTree(dir);
  std::filesystem::create_directory(dir / "out");
  const ProcessResult run = runUnix(dir, {"-O", "out", "--exclude=tests", "packages"});
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  EXPECT_EQ(filesBelow(dir / "out"),
            (std::vector<std::string>{"packages/fcl-base/src/contnrs.lst",
                                      "packages/numlib/fpmake.lst", "packages/pcap/fpmake.lst",
                                      "packages/pcap/x.pas.lst", "packages/pcap/x.pp.lst"}));
  // In byte order of the paths, the heading naming each source as found.
  EXPECT_EQ(run.errors,
            "kelda: packages/fcl-base/src/contnrs.pp: 7 symbols, 8 references -> "
            "out/packages/fcl-base/src/contnrs.lst\n"
            "kelda: packages/numlib/fpmake.pp: 7 symbols, 8 references -> "
            "out/packages/numlib/fpmake.lst\n"
            "kelda: packages/pcap/fpmake.pp: 7 symbols, 8 references -> "
            "out/packages/pcap/fpmake.lst\n"
            "kelda: packages/pcap/x.pas: 7 symbols, 8 references -> out/packages/pcap/x.pas.lst\n"
            "kelda: packages/pcap/x.pp: 7 symbols, 8 references -> out/packages/pcap/x.pp.lst\n");
  EXPECT_NE(dir.read("out/packages/pcap/x.pp.lst").find("Source file: packages/pcap/x.pp"),
            std::string::npos);

  // The directory named another way keeps only its last component; several
  // jobs and a second exclude give the same tree.
  std::filesystem::create_directory(dir / "again");
  const ProcessResult again =
      runUnix(dir, {"-q", "-j", "3", "-O", "again", "--exclude", "*/pcap/x.*", "--exclude=tests",
                    "../" + std::filesystem::path(dir.path()).filename().string() + "/packages/"});
  ASSERT_EQ(again.exitStatus, 0) << again.describe();
  EXPECT_EQ(filesBelow(dir / "again"),
            (std::vector<std::string>{"packages/fcl-base/src/contnrs.lst",
                                      "packages/numlib/fpmake.lst", "packages/pcap/fpmake.lst"}));
}

TEST(SourceTree, FileArgumentsKeepTheirPathsSoEqualNamesNeverCollide) {
  ScratchDir dir;
  writeTree(dir);
  std::filesystem::create_directory(dir / "out");
  // As `find ... | xargs kelda -O out` gives them: many fpmake.pp at once.
  const ProcessResult run =
      runUnix(dir, {"-q", "-j", "0", "-O", "out", "./packages/numlib/fpmake.pp",
                    "packages/pcap/fpmake.pp", dir / "packages/pcap/x.pas"});
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  const std::string absolute = std::filesystem::path(dir.path()).relative_path().string();
  std::vector<std::string> expected = {absolute + "/packages/pcap/x.lst",
                                       "packages/numlib/fpmake.lst", "packages/pcap/fpmake.lst"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(filesBelow(dir / "out"), expected);
}

TEST(SourceTree, AListingNamedTwiceIsToldForThatFileAndTheOthersGoOn) {
  ScratchDir dir;
  writeTree(dir);
  std::filesystem::create_directory(dir / "out");
  // The same source through the directory and on its own.
  const ProcessResult run =
      runUnix(dir, {"-q", "-O", "out", "--exclude=pcap", "packages", "packages/numlib/fpmake.pp"});
  EXPECT_EQ(run.exitStatus, 1) << run.describe();
  EXPECT_EQ(run.errors,
            "kelda: packages/numlib/fpmake.pp and packages/numlib/fpmake.pp would both write "
            "out/packages/numlib/fpmake.lst\n");
  EXPECT_EQ(filesBelow(dir / "out"),
            (std::vector<std::string>{"packages/fcl-base/src/contnrs.lst",
                                      "packages/numlib/fpmake.lst", "packages/tests/t.lst"}));
}

TEST(SourceTree, WithoutAnOutputDirectoryTheListingsStayTogether) {
  ScratchDir dir;
  writeTree(dir);
  // Beside the working directory as for files: equal names are refused first.
  const ProcessResult clash = runUnix(dir, {"-q", "packages"});
  EXPECT_EQ(clash.exitStatus, 2) << clash.describe();
  EXPECT_NE(clash.errors.find("kelda: packages/numlib/fpmake.pp and packages/pcap/fpmake.pp "
                              "would both write fpmake.lst\n"),
            std::string::npos);
  EXPECT_FALSE(dir.exists("contnrs.lst"));
  const ProcessResult one = runUnix(dir, {"-q", "packages/fcl-base"});
  ASSERT_EQ(one.exitStatus, 0) << one.describe();
  EXPECT_TRUE(dir.exists("contnrs.lst"));
  // --output takes a directory of one source, and refuses one of several.
  EXPECT_EQ(runUnix(dir, {"-o", "-", "packages/fcl-base"}).exitStatus, 0);
  const ProcessResult many = runUnix(dir, {"-o", "-", "packages/pcap"});
  EXPECT_EQ(many.exitStatus, 2);
  EXPECT_EQ(many.errors,
            "kelda: --output names the listing of one FILE, and packages/pcap holds 3 sources\n"
            "Try 'kelda --help' for more information.\n");
  // A directory without sources is told, and the others go on.
  std::filesystem::create_directory(dir / "empty");
  const ProcessResult empty = runUnix(dir, {"-q", "empty", "packages/fcl-base"});
  EXPECT_EQ(empty.exitStatus, 1);
  EXPECT_EQ(empty.errors, "kelda: empty: no Pascal source in this directory\n");
}

}  // namespace
}  // namespace kelda::e2e
