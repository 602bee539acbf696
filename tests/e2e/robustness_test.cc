// The real program against bad input and failing files: every run ends by
// itself with a clear message or a correct listing and the right status, and
// the input file keeps every byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "e2e/process_run.h"
#include "e2e/terminal_session.h"

namespace kelda::e2e {
namespace {

using namespace std::chrono_literals;
using namespace std::string_view_literals;

const std::string Finished = "The program is finished.";

std::string sample() {
  return readWholeFile(KELDA_SOURCE_DIR "/examples/payroll.pas");
}

// The seed fixes the bytes, so a failing case can be repeated. allowNul is false for bytes that
// become command line arguments, which end at the first NUL. The distribution is over int because
// the standard does not allow character types there.
std::string randomBytes(std::size_t size, unsigned seed, bool allowNul = true) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> byte(allowNul ? 0 : 1, 255);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(byte(generator));
  return bytes;
}

ProcessResult runIn(const ScratchDir& dir, std::vector<std::string> arguments,
                    std::vector<std::pair<std::string, std::string>> environment = {},
                    std::chrono::milliseconds timeout = Patience) {
  ProcessRequest request;
  request.directory = dir.path();
  request.arguments = std::move(arguments);
  request.environment = std::move(environment);
  request.timeout = timeout;
  return runProcess(request);
}

// Ended by itself and wrote nothing a terminal would take as a control
// sequence; the sanitizers had nothing to say.
void expectEndedByItself(const ProcessResult& result) {
  // ASSERT leaves this helper alone, not the test that called it; the checks in the caller still
  // run, on a result whose exit status is -1.
  ASSERT_TRUE(result.started);
  EXPECT_FALSE(result.timedOut) << result.describe();
  EXPECT_EQ(result.termSignal, 0) << result.describe();
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos) << result.describe();
  EXPECT_EQ(result.errors, "") << result.describe();
}

void expectEnded(const ProcessResult& result, int status) {
  expectEndedByItself(result);
  EXPECT_EQ(result.exitStatus, status) << result.describe();
}

enum class Entry { Directory, Fifo, EioLink, DanglingLink };

// A name that is no readable regular file. /proc/self/mem gives EIO on the
// first read, which stands for an unreadable file even when the tests run as
// root, to whom file modes mean nothing.
void makeEntry(const ScratchDir& dir, const std::string& name, Entry kind) {
  const std::string path = dir / name;
  switch (kind) {
    case Entry::Directory:
      ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
      break;
    case Entry::Fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
      break;
    case Entry::EioLink:
      // The link is resolved by whoever opens it, so the program gets its own memory. Nothing is
      // mapped at address 0, and the read fails after an open that succeeded.
      ASSERT_EQ(::symlink("/proc/self/mem", path.c_str()), 0);
      break;
    case Entry::DanglingLink:
      ASSERT_EQ(::symlink("nowhere/at/all", path.c_str()), 0);
      break;
  }
}

struct SourceCase {
  const char* label;
  std::string bytes;
  std::vector<std::string> listed;  // texts the listing must hold
};

std::vector<SourceCase> hostileSources() {
  std::vector<SourceCase> cases;
  cases.push_back({"NUL bytes",
                   std::string("program a;\0var x\0y: integer;\nbegin x := y end.\n"sv),
                   {"\r\nx ------------    1    2\r\n", "\r\ny ------------    1    2\r\n"}});
  cases.push_back({"random binary",
                   "var marker: integer;\n" + randomBytes(64 * 1024, 7),
                   {"\r\nmarker -------    1"}});
  std::string high = "var marker: integer;\n";
  for (int code = 128; code < 256; ++code) {
    high += std::string(1, static_cast<char>(code)) + " := '" + static_cast<char>(code) + "';\n";
  }
  high += "last := marker;\n";
  cases.push_back({"bytes above 127", high, {"\r\nlast ---------  130\r\n"}});
  // The 12 characters are repeated 873814 times to pass 10 MB. z occurs that often but on one
  // line, so its entry holds the single number 1 and the reference table does not fill up.
  std::string longLine;
  while (longLine.size() < 10 * 1024 * 1024) longLine += "x := y + z; ";
  cases.push_back(
      {"one line of 10 MB without a line end", longLine, {"\r\nz ------------    1\r\n"}});
  std::string manyLines;
  for (int line = 1; line <= 200000; ++line) {
    manyLines += line % 50 == 0 ? "v := v + 1;\n" : "{ no names here } 12345 'text';\n";
  }
  // Line numbers go on past 32767 and past the five-digit field; in the lists
  // the fields widen to one more than the digits of the last line.
  cases.push_back({"200,000 lines", manyLines, {"%200000 v := v + 1;\r\n", " 199950 200000\r\n"}});
  cases.push_back({"CR-only line ends (one line)",
                   "program a;\rvar x: integer;\rbegin\r  x := 1\rend.\r",
                   {"\r\nx ------------    1\r\n", "\r\ninteger ------    1\r\n"}});
  return cases;
}

TEST(Robustness, HostileSourceBytesStillGiveACompleteListing) {
  for (const SourceCase& c : hostileSources()) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    dir.write("prog.pas", c.bytes);
    const ProcessResult result = runIn(dir, {"prog", "/l", "/b", "/r"});
    expectEnded(result, 0);
    EXPECT_NE(result.output.find(Finished), std::string::npos) << result.describe();
    const std::string listing = dir.read("PROG.LST");
    EXPECT_NE(listing.find("KELDA Program Listing"), std::string::npos);
    EXPECT_NE(listing.find("KELDA Reserved Words List"), std::string::npos);
    for (const std::string& text : c.listed) {
      EXPECT_NE(listing.find(text), std::string::npos) << "listing lacks: " << text;
    }
    // A comparison inside EXPECT_TRUE keeps a failure from printing sources of up to 10 MB, which
    // EXPECT_EQ would do.
    EXPECT_TRUE(dir.read("prog.pas") == c.bytes) << "the source was changed";
  }
}

TEST(Robustness, SourceThatIsNoReadableFileIsRefusedWithoutBlocking) {
  struct Case {
    Entry kind;
    const char* message;
  } const cases[] = {
      {Entry::Directory, "PROG.PAS was not found."},
      {Entry::Fifo, "PROG.PAS was not found."},
      {Entry::DanglingLink, "PROG.PAS was not found."},
      {Entry::EioLink, "Cannot read PROG.PAS: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchDir dir;
    makeEntry(dir, "prog.pas", c.kind);
    // Opening a FIFO that nobody writes to blocks. A program that tried it would be killed after 5
    // seconds and fail as timed out, instead of holding the test for the full Patience.
    const ProcessResult result = runIn(dir, {"prog"}, {}, 5s);
    expectEnded(result, 1);
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.describe();
    EXPECT_EQ(result.output.find(" symbols and "), std::string::npos);
  }
}

// The program alone, without the data directory beside it, so that only the
// working directory can supply word lists.
std::string copyOfTheProgramAlone(const ScratchDir& dir) {
  // The program's data directory is share/kelda beside the bin directory it stands in, as dataDir
  // in the next test shows. This copy stands in a bin of the scratch directory, which has no
  // share.
  const std::string copy = dir / "bin/kelda";
  std::filesystem::create_directory(dir / "bin");
  std::filesystem::copy_file(keldaBinary(), copy);
  return copy;
}

TEST(Robustness, DataFileThatIsNoReadableFileCountsAsMissingOrStopsTheRun) {
  const std::string dataDir =
      std::filesystem::path(keldaBinary()).parent_path().parent_path() / "share" / "kelda";
  struct Case {
    const char* name;
    Entry kind;
    bool programAlone;
    int status;
    std::vector<std::string> shown;
    std::vector<std::string> notShown;
  };
  const std::string reservedMissing = "The file MSRESERV.DAT is missing.";
  const std::string builtinMissing = "The file MSBUILT.DAT is missing.";
  const Case cases[] = {
      {"MSRESERV.DAT",
       Entry::Directory,
       true,
       0,
       {reservedMissing, "Press any key to continue...", Finished},
       {builtinMissing}},
      {"MSBUILT.DAT",
       Entry::Fifo,
       true,
       0,
       {builtinMissing, "Press any key to continue...", Finished},
       {reservedMissing}},
      // Not a file here, so the one in the program's data directory serves.
      {"MSRESERV.DAT", Entry::Directory, false, 0, {Finished}, {reservedMissing}},
      {"MSRESERV.DAT",
       Entry::EioLink,
       false,
       1,
       {"Cannot read MSRESERV.DAT: Input/output error"},
       {Finished}},
      // The configuration file is optional: no file of that name is passed
      // over, but one that cannot be read stops the run.
      {"KELDA.DAT", Entry::Directory, false, 0, {Finished}, {}},
      {"KELDA.DAT", Entry::Fifo, false, 0, {Finished}, {}},
      {"KELDA.DAT",
       Entry::EioLink,
       false,
       1,
       {"Cannot read KELDA.DAT: Input/output error"},
       {Finished, "Generating"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.programAlone ? " beside the program alone" : ""));
    ScratchDir dir;
    const std::string source = sample();
    dir.write("payroll.pas", source);
    // The other lists are regular files here.
    for (const char* list : {"MSRESERV.DAT", "MSBUILT.DAT"}) {
      // Beside the lone program the other list is copied in, so just the one under test is missing
      // and a message about the other would be a failure. For the program in its own place the
      // data directory supplies both.
      if (std::string(list) != c.name && c.programAlone) {
        std::filesystem::copy_file(dataDir + "/" + list, dir / list);
      }
    }
    makeEntry(dir, c.name, c.kind);
    ProcessRequest request;
    request.directory = dir.path();
    request.arguments = {"payroll"};
    if (c.programAlone) request.binary = copyOfTheProgramAlone(dir);
    // The input is empty, so the question for any key is answered by the end of the input and the
    // run goes on.
    const ProcessResult result = runProcess(request);
    expectEnded(result, c.status);
    for (const std::string& text : c.shown) {
      EXPECT_NE(result.output.find(text), std::string::npos) << text << "\n" << result.describe();
    }
    for (const std::string& text : c.notShown) {
      EXPECT_EQ(result.output.find(text), std::string::npos) << text << "\n" << result.describe();
    }
    if (c.status == 0) {
      EXPECT_NE(dir.read("PAYROLL.LST").find("KELDA Variables List"), std::string::npos);
    }
    EXPECT_TRUE(dir.read("payroll.pas") == source);
  }
}

// An lp that takes the listing and then refuses its destination.
void makeFailingSpooler(const ScratchDir& dir) {
  std::filesystem::create_directory(dir / "bin");
  // The script reads its input to the end before it fails, so a writer sees a refused job and not
  // a broken pipe.
  dir.write("bin/lp",
            "#!/bin/sh\n"
            "cat >/dev/null\n"
            "echo 'lp: unknown destination' >&2\n"
            "exit 3\n");
  std::filesystem::permissions(dir / "bin/lp", std::filesystem::perms::owner_all);
}

TEST(Robustness, ListingThatCannotBeWrittenStopsTheRunWithItsReason) {
  struct Case {
    const char* listing;
    std::vector<std::pair<std::string, std::string>> environment;
    const char* message;
  };
  // The device /dev/full refuses writes for lack of space. As the file full.lst it is turned down
  // by name, like the directory and the FIFO; behind a KELDA_ variable it is opened as a printer
  // and the error comes with the writing.
  const Case cases[] = {
      // The file system refuses a new file there, even to root.
      {"\\proc\\kelda.lst", {}, "Cannot create \\PROC\\KELDA.LST: "},
      {"folder.lst", {}, "FOLDER.LST is an invalid file name."},
      // Opening a FIFO for writing would wait for a reader.
      {"pipe.lst", {}, "PIPE.LST is an invalid file name."},
      {"full.lst", {}, "FULL.LST is an invalid file name."},
      {"LPT1",
       {{"KELDA_LPT1", "/dev/full"}},
       "Cannot write LPT1: (/dev/full): No space left on device"},
      {"COM2",
       {{"KELDA_COM2", "/dev/full"}},
       "Cannot write COM2: (/dev/full): No space left on device"},
      {"LPT2",
       {{"KELDA_LPT2", "nodir/printer"}},
       "Cannot open LPT2: (nodir/printer): No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listing);
    ScratchDir dir;
    const std::string source = sample();
    dir.write("payroll.pas", source);
    // All obstacles are set up for each case; the listing argument decides which one the run
    // meets.
    makeEntry(dir, "folder.lst", Entry::Directory);
    makeEntry(dir, "pipe.lst", Entry::Fifo);
    ASSERT_EQ(::symlink("/dev/full", (dir / "full.lst").c_str()), 0);
    makeFailingSpooler(dir);
    auto environment = c.environment;
    const char* path = std::getenv("PATH");
    // environmentFor drops the default PATH for this one, so the scratch bin directory is searched
    // first, with the usual commands after it.
    environment.emplace_back("PATH",
                             dir / "bin" + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
    const ProcessResult result = runIn(dir, {"payroll", c.listing, "/l"}, environment, 5s);
    expectEnded(result, 1);
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.describe();
    EXPECT_EQ(result.output.find(" symbols and "), std::string::npos)
        << "no summary after a failure";
    EXPECT_TRUE(dir.read("payroll.pas") == source);
  }
}

TEST(Robustness, ListingThatIsTheInputUnderAnotherNameLeavesItUntouched) {
  struct Case {
    std::vector<std::string> arguments;
    std::string keys;  // typed at the prompts when no names are given
    std::vector<std::pair<std::string, std::string>> environment;
    const char* message;
  };
  const Case cases[] = {
      {{"payroll", "hard.lst"}, "", {}, "Cannot create HARD.LST: it is the input file"},
      {{"payroll", "soft.lst"}, "", {}, "Cannot create SOFT.LST: it is the input file"},
      {{"payroll", "absolute.lst"}, "", {}, "Cannot create ABSOLUTE.LST: it is the input file"},
      // At the prompts, after the question whether to replace it.
      {{}, "payroll\nhard.lst\ny\n", {}, "Cannot create HARD.LST: it is the input file"},
      {{"payroll", "LPT1"},
       "",
       {{"KELDA_LPT1", "hard.lst"}},
       "Cannot open LPT1: (hard.lst): it is the input file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchDir dir;
    const std::string source = sample();
    dir.write("payroll.pas", source);
    // A hard link is a second name for the same file and no path comparison can reveal it; the
    // program has to compare the files themselves. The symbolic links cover a relative and an
    // absolute target.
    ASSERT_EQ(::link((dir / "payroll.pas").c_str(), (dir / "hard.lst").c_str()), 0);
    ASSERT_EQ(::symlink("payroll.pas", (dir / "soft.lst").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "payroll.pas").c_str(), (dir / "absolute.lst").c_str()), 0);
    ProcessRequest request;
    request.directory = dir.path();
    request.arguments = c.arguments;
    request.input = c.keys;
    request.environment = c.environment;
    const ProcessResult result = runProcess(request);
    expectEnded(result, 1);
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.describe();
    // Opening the file with truncation would already cut it to nothing, so equality proves that
    // the refusal came before that.
    EXPECT_TRUE(dir.read("payroll.pas") == source) << "the input was changed";
  }
}

TEST(Robustness, ClosedStandardDescriptorsNeitherEatTheSourceNorSpoilTheListing) {
  // Escape bytes in comments all through a source bigger than one read.
  std::string source;
  for (int line = 1; line <= 200000; ++line) {
    source += line % 20 == 0 ? "v := v;\n" : "{ \x1b\x1b }\n";
  }
  // {0} endangers the source, {1} could send the screen output into the listing, and the last set
  // closes everything at once.
  const std::vector<int> closedSets[] = {{0}, {1}, {0, 1, 2}};
  for (const std::vector<int>& closed : closedSets) {
    std::string label = "closed:";
    for (int fd : closed) label += " " + std::to_string(fd);
    SCOPED_TRACE(label);
    ScratchDir dir;
    dir.write("prog.pas", source);
    ProcessRequest request;
    request.directory = dir.path();
    request.arguments = {"prog"};
    request.closedDescriptors = closed;
    const ProcessResult result = runProcess(request);
    expectEnded(result, 0);
    // With descriptor 1 closed nothing can be captured, so the summary is checked in just this
    // set.
    if (closed.size() == 1 && closed[0] == 0) {
      EXPECT_NE(result.output.find(" 1  symbols and  10000  references were found."),
                std::string::npos)
          << result.describe();
    }
    const std::string listing = dir.read("PROG.LST");
    // Nine seven-column fields a line: the last number stands alone.
    EXPECT_NE(listing.find(" 199980\r\n" + std::string(14, ' ') + " 200000\r\n"), std::string::npos)
        << "the scan was cut short";
    EXPECT_EQ(listing.find("cross reference for"), std::string::npos)
        << "screen text in the listing";
    EXPECT_TRUE(dir.read("prog.pas") == source);
  }
}

struct FullTableCase {
  const char* label;
  std::string source;
  const char* summary;
  const char* warning;
  std::vector<std::string> listed;
  std::vector<std::string> notListed;
};

std::vector<FullTableCase> fullTableCases() {
  std::vector<FullTableCase> cases;
  std::string symbols;
  char name[16];
  for (int i = 0; i < 3500; ++i) {
    std::snprintf(name, sizeof name, "v%04d := 1;\n", i);
    symbols += name;
  }
  cases.push_back({"3500 symbols",
                   symbols,
                   " 3000  symbols and  3000  references were found.",
                   "Tables full: 500 identifier occurrences could not be recorded.",
                   {"\r\nv2999 -------- 3000\r\n", " 3500  v3499 := 1;\r\n"},
                   {"\r\nv3000 -"}});
  std::string references;
  // count stands twice on a line, but a line makes one reference. After 20000 lines the table is
  // full; the other 5000 lines hold two occurrences each, which makes the 10000 of the warning.
  for (int i = 0; i < 25000; ++i) references += "count := count + 1;\n";
  cases.push_back({"25000 references",
                   references,
                   " 1  symbols and  20000  references were found.",
                   "Tables full: 10000 identifier occurrences could not be recorded.",
                   {" 19999 20000\r\n", "25000  count := count + 1;\r\n"},
                   {}});
  return cases;
}

TEST(Robustness, FullTablesAreReportedAndTheListingIsOtherwiseComplete) {
  for (const FullTableCase& c : fullTableCases()) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    dir.write("big.pas", c.source);
    const ProcessResult result = runIn(dir, {"big", "/l"});
    expectEnded(result, 1);
    EXPECT_NE(result.output.find(c.summary), std::string::npos) << result.describe();
    EXPECT_NE(result.output.find(c.warning), std::string::npos) << result.describe();
    const std::string listing = dir.read("BIG.LST");
    EXPECT_NE(listing.find("KELDA Procedures and Functions List"), std::string::npos);
    for (const std::string& text : c.listed) {
      EXPECT_NE(listing.find(text), std::string::npos) << "listing lacks: " << text;
    }
    for (const std::string& text : c.notListed) {
      EXPECT_EQ(listing.find(text), std::string::npos) << "listing holds: " << text;
    }
    // The listing itself says that it is incomplete, after the last list.
    EXPECT_TRUE(listing.ends_with(std::string("\r\n") + c.warning + "\r\n")) << c.warning;
  }
}

TEST(Robustness, TablesFullWarningIsInTheErrorColour) {
  ScratchDir dir;
  std::string source;
  // 3001 names are one more than the symbol table takes, so the warning counts a single
  // occurrence.
  for (int i = 0; i < 3001; ++i) source += "v" + std::to_string(i) + "\n";
  dir.write("big.pas", source);
  SessionOptions options;
  options.directory = dir.path();
  options.arguments = {"big"};
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 1);
  int row = 0;
  // Looks for the warning from the top; row stays 0 when no row has it, and the next ASSERT then
  // stops before row is used for the colours.
  for (int r = 1; r <= 25 && row == 0; ++r) {
    if (session.row(r).find("Tables full: 1 identifier") != std::string::npos) row = r;
  }
  ASSERT_GT(row, 18) << session.screen();
  EXPECT_EQ(session.foreground(row, 10), 14);
  EXPECT_EQ(session.row(row).find("Tables full"), 9u);
}

// What each status must have said.
void expectTheMessageOfItsStatus(const ProcessResult& result) {
  const std::string& out = result.output;
  const auto shows = [&](const char* text) { return out.find(text) != std::string::npos; };
  switch (result.exitStatus) {
    case 2:
      EXPECT_TRUE(shows("Invalid command line parameter: ") && shows("Program aborted."))
          << result.describe();
      break;
    case 1:
      EXPECT_TRUE(shows(" was not found.") || shows(" is an invalid file name.") ||
                  shows("Cannot "))
          << result.describe();
      break;
    case 0:  // names asked for, and the end of the input answered Escape
      EXPECT_TRUE(shows("Pascal Cross Reference Utility")) << result.describe();
      break;
    // Takes in -1, the status of a run that was killed or never started.
    default:
      ADD_FAILURE() << result.describe();
  }
}

TEST(Robustness, CommandTailsOfRandomBytesAreRefusedOrAskedAbout) {
  std::mt19937 generator(1234);
  for (unsigned seed = 0; seed < 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string bytes = randomBytes(1 + generator() % 400, seed, false);
    // Cut into one to four arguments, as a shell would pass them.
    std::vector<std::string> arguments;
    std::size_t start = 0;
    // One to four pieces, by seed. The locale alternates with the same seed, so C.UTF-8 goes with
    // one or three arguments and C with two or four.
    const std::size_t pieces = 1 + seed % 4;
    for (std::size_t i = 1; i <= pieces; ++i) {
      // Ten bytes in three pieces are cut at 3, 6 and 10. With fewer bytes than pieces the
      // division gives 0 at first, so empty arguments are passed as well.
      const std::size_t end = i == pieces ? bytes.size() : bytes.size() * i / pieces;
      arguments.push_back(bytes.substr(start, end - start));
      start = end;
    }
    ScratchDir dir;
    const std::string locale = seed % 2 == 0 ? "C.UTF-8" : "C";
    const ProcessResult result = runIn(dir, arguments, {{"LANG", locale}}, 5s);
    expectEndedByItself(result);
    expectTheMessageOfItsStatus(result);
  }
}

TEST(Robustness, KeysOfRandomBytesAtThePromptsEndTheRun) {
  for (unsigned seed = 0; seed < 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ScratchDir dir;
    const std::string source = sample();
    dir.write("payroll.pas", source);
    ProcessRequest request;
    request.directory = dir.path();
    // Seeds from 100 on keep these bytes apart from the command tails. NUL is allowed since the
    // bytes go through a pipe.
    request.input = randomBytes(2000, 100 + seed);
    request.environment = {{"LANG", seed % 2 == 0 ? "C.UTF-8" : "C"}};
    const ProcessResult result = runProcess(request);
    expectEndedByItself(result);
    // Depends on the bytes: an Escape or the end of the input gives 0, a failure 1.
    EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == 1) << result.describe();
    EXPECT_TRUE(dir.read("payroll.pas") == source);
  }
}

TEST(Robustness, VeryLongCommandTailsAndNamesEndWithAClearMessage) {
  // 240 characters stay within the 255 bytes Linux file systems usually allow for one name, so the
  // depth and not a component makes the path long: four of them, the separators and prog give 968
  // characters.
  const std::string component(240, 'd');
  const std::string deepDirectory = component + "/" + component + "/" + component + "/" + component;
  const std::string deepName =
      component + "\\" + component + "\\" + component + "\\" + component + "\\prog";
  // Linux allows 128 KB for a single argument, so the 100 KB texts reach the program instead of
  // failing at the start.
  std::string repeatedOption;
  while (repeatedOption.size() < 100 * 1024) repeatedOption += "/l";
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    int status;
    std::string message;
    std::string listing = {};  // where a listing must be
  };
  const Case cases[] = {
      {"a name of 100 KB", {std::string(100 * 1024, 'a')}, 1, "AAAA.PAS was not found."},
      {"an option word repeated to 100 KB", {repeatedOption, "payroll"}, 2, "Program aborted."},
      {"a number of 100 KB",
       {"/LL=" + std::string(100 * 1024, '9'), "payroll"},
       2,
       "Program aborted."},
      {"100 KB of blanks around the names",
       {std::string(50 * 1024, ' '), "payroll", std::string(50 * 1024, ' ')},
       0,
       Finished},
      {"an input name of 1000 characters", {std::string(1000, 'q')}, 1, "QQQQ.PAS was not found."},
      {"a listing name of 1000 characters",
       {"payroll", std::string(1000, 'q')},
       1,
       "QQQQ.LST is an invalid file name."},
      {"an existing file named by a path of 1000 characters",
       {deepName},
       0,
       Finished,
       deepDirectory + "/PROG.LST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    const std::string source = sample();
    dir.write("payroll.pas", source);
    std::filesystem::create_directories(dir / deepDirectory);
    dir.write(deepDirectory + "/prog.pas", source);
    const ProcessResult result = runIn(dir, c.arguments);
    expectEnded(result, c.status);
    // The expected messages hold just the end of the long name, such as AAAA.PAS, which find
    // matches inside the full text.
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.describe();
    EXPECT_TRUE(dir.read("payroll.pas") == source);
    if (!c.listing.empty()) {
      EXPECT_NE(dir.read(c.listing).find("KELDA Variables List"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace kelda::e2e
