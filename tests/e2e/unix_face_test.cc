// The Unix face of the real program: paths as given, many files, standard
// output and standard error, interrupts, reproducible headings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/process_run.h"
#include "e2e/session_support.h"
#include "e2e/terminal_session.h"

namespace kelda::e2e {
namespace {

// 14 November 2023, 22:13:20 UTC.
const std::pair<std::string, std::string> Epoch{"SOURCE_DATE_EPOCH", "1700000000"};

ProcessResult runUnix(const ScratchDir& dir, std::vector<std::string> arguments,
                      std::vector<std::pair<std::string, std::string>> environment = {Epoch}) {
  ProcessRequest request;
  request.directory = dir.path();
  request.arguments = std::move(arguments);
  request.environment = std::move(environment);
  return runProcess(request);
}

std::string routine(int number, int lines) {
  std::string text = "procedure Step" + std::to_string(number) + ";\nvar Total: integer;\nbegin\n";
  for (int i = 0; i < lines; ++i) {
    text += "  Total := Total + Count" + std::to_string(i % 97) + "; { note " + std::to_string(i) +
            " }\n";
  }
  return text + "end;\n";
}

TEST(UnixFace, PathsAreUsedAsGivenWithDirectoriesDotsBlanksAndAnyBytes) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "fpc/3.2.2/src dir");
  const std::vector<std::string> sources = {
      "fpc/3.2.2/src dir/base64.pp",
      "a.b.pas",
      "with blank.pas",
      "\xc3\xa9t\xc3\xa9.Pas",
      "-lead.pas",
      "../" + std::filesystem::path(dir.path()).filename().string() + "/up.pas"};
  for (const std::string& source : sources) dir.write(source, SmallProgram);

  std::vector<std::string> arguments = {"-l", "--"};
  arguments.insert(arguments.end(), sources.begin(), sources.end());
  const ProcessResult run = runUnix(dir, arguments);
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  EXPECT_EQ(run.output, "");  // no screen at all

  const std::vector<std::string> listings = {
      "base64.lst", "a.b.lst", "with blank.lst", "\xc3\xa9t\xc3\xa9.lst", "-lead.lst", "up.lst"};
  std::string expected;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    expected += "kelda: " + sources[i] + ": 7 symbols, 8 references -> " + listings[i] + "\n";
    const std::string listing = dir.read(listings[i]);
    ASSERT_FALSE(listing.empty()) << listings[i];
    // The heading shows the path as it was given, with LF line ends.
    EXPECT_EQ(listing.substr(80, 13 + sources[i].size()), "Source file: " + sources[i]);
    EXPECT_NE(listing.find("    2  var Count: integer;\n"), std::string::npos);
    EXPECT_EQ(listing.find('\r'), std::string::npos);
  }
  EXPECT_EQ(run.errors, expected);
  // Case matters: nothing was matched or written in capitals.
  EXPECT_FALSE(dir.exists("A.B.LST"));
}

TEST(UnixFace, StandardOutputFeedsAPipeAndLineEndsFollowTheSettings) {
  ScratchDir dir;
  dir.write("prog.pas", SmallProgram);
  const ProcessResult file = runUnix(dir, {"-lb", "prog.pas"});
  ASSERT_EQ(file.exitStatus, 0) << file.describe();

  ProcessRequest piped;
  piped.directory = dir.path();
  piped.binary = "/bin/sh";
  piped.arguments = {"-c", "\"$0\" -o - -lb prog.pas | cat > piped.txt", keldaBinary()};
  piped.environment = {Epoch};
  const ProcessResult pipe = runProcess(piped);
  ASSERT_EQ(pipe.exitStatus, 0) << pipe.describe();
  EXPECT_EQ(dir.read("piped.txt"), dir.read("prog.lst"));
  EXPECT_EQ(pipe.errors, "kelda: prog.pas: 7 symbols, 8 references -> standard output\n");

  // --crlf and paged output end their lines with CR LF, as the PC face does.
  ASSERT_EQ(runUnix(dir, {"--crlf", "-lb", "-o", "crlf.lst", "prog.pas"}).exitStatus, 0);
  std::string withCr = dir.read("prog.lst");
  for (std::size_t at = 0; (at = withCr.find('\n', at)) != std::string::npos; at += 2) {
    withCr.insert(at, "\r");
  }
  EXPECT_EQ(dir.read("crlf.lst"), withCr);
  ASSERT_EQ(runUnix(dir, {"-p", "-o", "paged.lst", "prog.pas"}).exitStatus, 0);
  const std::string paged = dir.read("paged.lst");
  EXPECT_NE(paged.find("\f\r\n"), std::string::npos);
  EXPECT_EQ(paged.find("\n"), paged.find("\r\n") + 1);
}

TEST(UnixFace, AFailedFileIsReportedAndTheOthersAreStillDone) {
  ScratchDir dir;
  dir.write("a.pas", SmallProgram);
  dir.write("c.pas", "begin end.\n");
  std::filesystem::create_directory(dir / "folder.pas");
  const ProcessResult run =
      runUnix(dir, {"-j", "2", "a.pas", "missing.pas", "folder.pas", "c.pas"});
  EXPECT_EQ(run.exitStatus, 1) << run.describe();
  EXPECT_EQ(run.errors,
            "kelda: a.pas: 7 symbols, 8 references -> a.lst\n"
            "kelda: missing.pas: cannot open: No such file or directory\n"
            "kelda: folder.pas: no Pascal source in this directory\n"
            "kelda: c.pas: 2 symbols, 2 references -> c.lst\n");
  EXPECT_TRUE(dir.exists("a.lst"));
  EXPECT_TRUE(dir.exists("c.lst"));
  EXPECT_FALSE(dir.exists("missing.lst"));
  EXPECT_FALSE(dir.exists("folder.lst"));

  // -q leaves only the failures.
  const ProcessResult quiet = runUnix(dir, {"-q", "a.pas", "missing.pas"});
  EXPECT_EQ(quiet.exitStatus, 1);
  EXPECT_EQ(quiet.errors, "kelda: missing.pas: cannot open: No such file or directory\n");
}

TEST(UnixFace, EveryFailedFileIsPathCannotVerbReason) {
  // /proc/self/mem fails its first read even for root.
  struct Case {
    const char* name;
    std::function<void(const ScratchDir&)> prepare;
    std::vector<std::string> arguments;
    const char* errors;
    std::vector<int> closed = {};  // standard descriptors closed at the start
  } cases[] = {
      {"configuration",
       [](const ScratchDir& dir) {
         std::filesystem::create_symlink("/proc/self/mem", dir / "KELDA.DAT");
       },
       {"-q", "prog.pas"},
       "kelda: KELDA.DAT: cannot read: Input/output error\n"},
      {"word list",
       [](const ScratchDir& dir) {
         std::filesystem::create_symlink("/proc/self/mem", dir / "MSBUILT.DAT");
       },
       {"-q", "-d", "ms", "prog.pas"},
       "kelda: MSBUILT.DAT: cannot read: Input/output error\n"},
      {"listing created",
       [](const ScratchDir&) {},
       {"-o", "nodir/prog.lst", "prog.pas"},
       "kelda: nodir/prog.lst: cannot create: No such file or directory\n"},
      {"listing written",
       [](const ScratchDir&) {},
       {"-o", "/dev/full", "prog.pas"},
       "kelda: /dev/full: cannot write: No space left on device\n"},
      // /dev/null stands in for a closed standard output, and would take the
      // listing with a status 0.
      {"standard output closed",
       [](const ScratchDir&) {},
       {"-q", "-o", "-", "prog.pas"},
       "kelda: standard output: cannot write: Bad file descriptor\n",
       {1}},
      // Inputs that would never end, or never begin: refused at once.
      {"FIFO without a writer",
       [](const ScratchDir& dir) { ASSERT_EQ(::mkfifo((dir / "pipe.pas").c_str(), 0644), 0); },
       {"-q", "pipe.pas"},
       "kelda: pipe.pas: cannot open: not a regular file\n"},
      {"endless device",
       [](const ScratchDir&) {},
       {"-q", "-o", "-", "/dev/zero"},
       "kelda: /dev/zero: cannot open: not a regular file\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("prog.pas", SmallProgram);
    c.prepare(dir);
    ProcessRequest request;
    request.directory = dir.path();
    request.arguments = c.arguments;
    request.environment = {Epoch};
    request.closedDescriptors = c.closed;
    const ProcessResult run = runProcess(request);
    EXPECT_EQ(run.exitStatus, 1) << c.name << "\n" << run.describe();
    EXPECT_EQ(run.errors, c.errors) << c.name;
  }
}

TEST(UnixFace, NamesWithControlCharactersAreQuotedInMessagesAsTheShellReadsThem) {
  // Neither an escape sequence nor a line of its own reaches standard error.
  ScratchDir dir;
  dir.write("esc\x1b[31mred.pas", SmallProgram);
  const ProcessResult run = runUnix(dir, {"-b", "esc\x1b[31mred.pas", "new\nline.pas"});
  EXPECT_EQ(run.exitStatus, 1) << run.describe();
  EXPECT_EQ(run.errors,
            "kelda: 'esc'$'\\033''[31mred.pas': 7 symbols, 8 references -> "
            "'esc'$'\\033''[31mred.lst'\n"
            "kelda: 'new'$'\\n''line.pas': cannot open: No such file or directory\n");
  EXPECT_TRUE(dir.exists("esc\x1b[31mred.lst"));
}

TEST(UnixFace, ListingsGoToAnotherDirectoryWhileTheTreeIsLeftAlone) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "tree/src");
  std::filesystem::create_directory(dir / "out");
  dir.write("tree/src/unit.pp", SmallProgram);
  dir.write("tree/main.pas", SmallProgram);
  ::chmod((dir / "tree/src").c_str(), 0555);
  ::chmod((dir / "tree").c_str(), 0555);
  ProcessRequest request;
  request.directory = dir / "tree";
  request.arguments = {"-O", "../out", "src/unit.pp", "main.pas"};
  request.environment = {Epoch};
  const ProcessResult run = runProcess(request);
  ::chmod((dir / "tree").c_str(), 0755);
  ::chmod((dir / "tree/src").c_str(), 0755);
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  EXPECT_EQ(run.errors,
            "kelda: src/unit.pp: 7 symbols, 8 references -> ../out/src/unit.lst\n"
            "kelda: main.pas: 7 symbols, 8 references -> ../out/main.lst\n");
  EXPECT_TRUE(dir.exists("out/src/unit.lst"));
  EXPECT_TRUE(dir.exists("out/main.lst"));
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "tree")) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 3u);  // src, src/unit.pp, main.pas
}

TEST(UnixFace, ListingsThatWouldOverwriteASourceOrEachOtherAreRefusedFirst) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "x");
  std::filesystem::create_directories(dir / "y");
  dir.write("x/a.pas", SmallProgram);
  dir.write("y/a.pp", SmallProgram);
  dir.write("b.pas", SmallProgram);
  const ProcessResult both = runUnix(dir, {"--", "b.pas", "x/a.pas", "y/a.pp"});
  EXPECT_EQ(both.exitStatus, 2) << both.describe();
  EXPECT_EQ(both.errors,
            "kelda: x/a.pas and y/a.pp would both write a.lst\nkelda: nothing was written\n");
  EXPECT_FALSE(dir.exists("b.lst"));  // not even the listing that was fine

  const ProcessResult itself = runUnix(dir, {"-o", "b.pas", "b.pas"});
  EXPECT_EQ(itself.exitStatus, 2) << itself.describe();
  EXPECT_EQ(dir.read("b.pas"), SmallProgram);
  // Under an output directory that source alone is refused, and the others go on.
  dir.write("x/a.lst", SmallProgram);
  const ProcessResult other = runUnix(dir, {"-q", "-O", ".", "b.pas", "x/a.lst"});
  EXPECT_EQ(other.exitStatus, 1) << other.describe();
  EXPECT_EQ(other.errors, "kelda: x/a.lst: its listing ./x/a.lst would be written over it\n");
  EXPECT_EQ(dir.read("x/a.lst"), SmallProgram);
  EXPECT_TRUE(dir.exists("b.lst"));

  // An output directory that is not there is one message, not one a file.
  const ProcessResult nowhere = runUnix(dir, {"-O", "none", "b.pas", "x/a.pas"});
  EXPECT_EQ(nowhere.exitStatus, 2);
  EXPECT_EQ(nowhere.errors, "kelda: none: No such file or directory\n");
  EXPECT_EQ(runUnix(dir, {"-O", "b.pas", "x/a.pas"}).errors, "kelda: b.pas: Not a directory\n");
}

TEST(UnixFace, ARefusedCommandLineSaysWhyAndPointsToHelp) {
  ScratchDir dir;
  const ProcessResult run = runUnix(dir, {"--widht=90", "prog.pas"});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors,
            "kelda: unknown option '--widht'\nTry 'kelda --help' for more information.\n");
  EXPECT_EQ(runUnix(dir, {"-q"}).exitStatus, 2);  // no file

  // --help describes both faces, the Unix one first.
  const ProcessResult help = runUnix(dir, {"-lh"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.output.rfind("Usage: kelda [OPTION...] FILE...\n", 0), 0u);
  EXPECT_LT(help.output.find("--output-dir"), help.output.find("/BUILTIN"));
}

// The face is told by its listing's name: the PC face writes PROG.LST, the
// Unix face prog.lst.
TEST(UnixFace, AnOptionAnywhereOrAnExistingPathWithASlashFirstChoosesTheUnixFace) {
  struct Case {
    std::vector<std::string> arguments;
    std::string listing;  // the one listing written, or none
    int status;
  };
  const std::vector<Case> cases = {
      {{"prog.pas"}, "PROG.LST", 0},
      {{"prog.pas", "/L"}, "PROG.LST", 0},
      {{"sub\\prog.pas"}, "sub/PROG.LST", 0},
      {{"./prog.pas"}, "prog.lst", 0},
      {{"sub/prog.pas"}, "prog.lst", 0},
      {{"sub/"}, "prog.lst", 0},  // a directory, walked for its sources
      {{"prog.pas", "-q"}, "prog.lst", 0},
      {{"prog.pas", "--"}, "prog.lst", 0},
      {{"prog.pas", "-d", "ms"}, "prog.lst", 0},
      // A path with "/" to nothing is the PC face's name and option word.
      {{"nosuch/prog.pas"}, "", 1},
      {{"prog.pas", "--bogus"}, "", 2},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "sub");
    dir.write("prog.pas", SmallProgram);
    dir.write("sub/prog.pas", SmallProgram);
    const ProcessResult run = runUnix(dir, c.arguments);
    EXPECT_EQ(run.exitStatus, c.status) << c.arguments[0] << "\n" << run.describe();
    if (!c.listing.empty()) {
      EXPECT_TRUE(dir.exists(c.listing)) << c.arguments[0];
    }
    for (const char* listing : {"PROG.LST", "prog.lst"}) {
      if (c.listing != listing) {
        EXPECT_FALSE(dir.exists(listing)) << c.arguments[0] << " " << listing;
      }
    }
  }
}

TEST(UnixFace, StandardInputIsReadAsDashAndItsListingGoesToStandardOutput) {
  ScratchDir dir;
  dir.write("prog.pas", SmallProgram);
  ProcessRequest request;
  request.directory = dir.path();
  request.environment = {Epoch};
  request.input = SmallProgram;
  request.arguments = {"-q", "-"};
  const ProcessResult piped = runProcess(request);
  ASSERT_EQ(piped.exitStatus, 0) << piped.describe();
  request.input = "";
  request.arguments = {"-q", "-o", "-", "prog.pas"};
  const ProcessResult named = runProcess(request);
  ASSERT_EQ(named.exitStatus, 0) << named.describe();
  // The same cross-reference; only the headings' source name differs.
  EXPECT_NE(piped.output.find("Source file: -"), std::string::npos);
  EXPECT_NE(piped.output.find("Count --------    2    4\n"), std::string::npos);
  EXPECT_EQ(piped.output.size(), named.output.size());  // the name's field is padded alike

  request.input = SmallProgram;
  request.arguments = {"-q", "-o", "in.lst", "-"};
  ASSERT_EQ(runProcess(request).exitStatus, 0);
  EXPECT_NE(dir.read("in.lst").find("Source file: -"), std::string::npos);
}

TEST(UnixFace, AFileWithANulByteIsSkippedAsNoTextUnlessBinaryIsAsked) {
  ScratchDir dir;
  dir.write("prog.pas", SmallProgram);
  // The NUL lies just inside the first 64 KiB; one just past it is text.
  dir.write("bin.pas", std::string(65535, 'a') + '\0');
  dir.write("late.pas", std::string(65536, ' ') + '\0');
  const ProcessResult run = runUnix(dir, {"-q", "prog.pas", "bin.pas", "late.pas"});
  EXPECT_EQ(run.exitStatus, 1) << run.describe();
  EXPECT_EQ(run.errors, "kelda: bin.pas: not a text file\n");
  EXPECT_TRUE(dir.exists("prog.lst") && dir.exists("late.lst"));
  EXPECT_FALSE(dir.exists("bin.lst"));
  // The look at the first bytes takes nothing away from what the run reads.
  const std::string looked = dir.read("prog.lst");
  ASSERT_EQ(runUnix(dir, {"-q", "--binary", "prog.pas"}).exitStatus, 0);
  EXPECT_EQ(dir.read("prog.lst"), looked);

  const ProcessResult binary = runUnix(dir, {"-q", "--binary", "bin.pas"});
  EXPECT_EQ(binary.exitStatus, 0) << binary.describe();
  EXPECT_TRUE(dir.exists("bin.lst"));
}

TEST(UnixFace, TheConfigurationFileIsReadUnlessRefusedAndTheCommandLineWins) {
  ScratchDir dir;
  dir.write("prog.pas", SmallProgram);
  dir.write("KELDA.DAT", "/L /W\n");
  ASSERT_EQ(runUnix(dir, {"--width=100", "prog.pas"}).exitStatus, 0);
  const std::string configured = dir.read("prog.lst");
  EXPECT_NE(configured.find("KELDA Program Listing"), std::string::npos);
  EXPECT_EQ(configured.find('\n'), 99u);  // a rule of 99 columns
  ASSERT_EQ(runUnix(dir, {"--no-config", "prog.pas"}).exitStatus, 0);
  const std::string plain = dir.read("prog.lst");
  EXPECT_EQ(plain.find("KELDA Program Listing"), std::string::npos);
  EXPECT_EQ(plain.find('\n'), 79u);
}

TEST(UnixFace, UserSettingsGoUnderKeldaDatAndTheCommandLine) {
  // "./prog.pas" alone is a Unix command line: a path with "/" to a file.
  ScratchDir dir;
  dir.write("prog.pas", SmallProgram);
  std::filesystem::create_directories(dir / "conf/kelda");
  dir.write("conf/kelda/config", "# mine\nwidth=100\nlist\nquiet\n");
  const std::pair<std::string, std::string> xdg{"XDG_CONFIG_HOME", dir / "conf"};
  auto firstLineEnd = [&] { return dir.read("prog.lst").find('\n'); };
  struct Case {
    const char* kelda;  // KELDA.DAT, or null for none
    std::vector<std::string> arguments;
    std::size_t lineEnd;  // the width of the first rule
    bool listed;          // the numbered listing is there
    const char* errors;
  } cases[] = {
      {nullptr, {"./prog.pas"}, 99, true, ""},
      {"/W\n", {"./prog.pas"}, 131, true, ""},
      {"/W\n", {"--width=90", "./prog.pas"}, 89, true, ""},
      {"/W\n",
       {"--no-config", "./prog.pas"},
       79,
       false,
       "kelda: ./prog.pas: 7 symbols, 8 references -> prog.lst\n"},
      {"/W /FCP -d fpc\n",
       {"./prog.pas"},
       131,
       true,
       "kelda: KELDA.DAT: unknown option word /FCP\n"
       "kelda: KELDA.DAT: unknown option word -d\n"
       "kelda: KELDA.DAT: unknown option word fpc\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir / "KELDA.DAT");
    if (c.kelda != nullptr) dir.write("KELDA.DAT", c.kelda);
    const ProcessResult run = runUnix(dir, c.arguments, {Epoch, xdg});
    ASSERT_EQ(run.exitStatus, 0) << run.describe();
    EXPECT_EQ(run.errors, c.errors) << c.arguments.front();
    EXPECT_EQ(firstLineEnd(), c.lineEnd) << c.arguments.front();
    EXPECT_EQ(dir.read("prog.lst").find("KELDA Program Listing") != std::string::npos, c.listed);
  }
  std::filesystem::remove(dir / "KELDA.DAT");

  // Without XDG_CONFIG_HOME the file is looked for below HOME.
  std::filesystem::create_directories(dir / "home/.config");
  std::filesystem::rename(dir / "conf/kelda", dir / "home/.config/kelda");
  ASSERT_EQ(runUnix(dir, {"./prog.pas"}, {Epoch, {"HOME", dir / "home"}}).exitStatus, 0);
  EXPECT_EQ(firstLineEnd(), 99u);

  // A refused line stops the run before anything is written, with its number;
  // --help still answers.
  dir.write("home/.config/kelda/config", "list\n\nwidht=100\n");
  std::filesystem::remove(dir / "prog.lst");
  const ProcessResult refused = runUnix(dir, {"./prog.pas"}, {Epoch, {"HOME", dir / "home"}});
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_EQ(refused.errors,
            "kelda: " + dir.path() + "/home/.config/kelda/config:3: unknown option 'widht'\n");
  EXPECT_FALSE(dir.exists("prog.lst"));
  EXPECT_EQ(runUnix(dir, {"--help"}, {Epoch, {"HOME", dir / "home"}}).exitStatus, 0);
  EXPECT_EQ(runUnix(dir, {"--no-config", "./prog.pas"}, {Epoch, {"HOME", dir / "home"}}).exitStatus,
            0);
}

TEST(UnixFace, AMissingWordListIsOneWarningLineAndNoWait) {
  RunDir dir;
  const std::string binary = dir.copyOfTheBinary();
  dir.write("prog.pas", SmallProgram);
  ProcessRequest request;
  request.directory = dir.path();
  request.binary = binary;
  request.arguments = {"-q", "-d", "ms", "prog.pas"};
  const ProcessResult run = runProcess(request);
  EXPECT_EQ(run.exitStatus, 0) << run.describe();
  EXPECT_EQ(run.errors,
            "kelda: warning: MSRESERV.DAT not found; its words are listed as ordinary names\n"
            "kelda: warning: MSBUILT.DAT not found; its words are listed as ordinary names\n");
  EXPECT_TRUE(dir.exists("prog.lst"));
}

TEST(UnixFace, SeveralJobsWriteTheSameListingsAsOne) {
  ScratchDir dir;
  std::vector<std::string> arguments = {"-lbr", "-j", "4"};
  for (int i = 0; i < 24; ++i) {
    const std::string name = "unit" + std::to_string(i) + ".pas";
    std::string source;
    for (int r = 0; r <= i % 5; ++r) source += routine(r, 40 * i + 1);
    dir.write(name, source);
    arguments.push_back(name);
  }
  std::filesystem::create_directory(dir / "one");
  std::filesystem::create_directory(dir / "four");
  arguments.insert(arguments.begin(), {"-O", "four"});
  const ProcessResult four = runUnix(dir, arguments);
  ASSERT_EQ(four.exitStatus, 0) << four.describe();
  arguments[1] = "one";
  arguments[4] = "1";
  const ProcessResult one = runUnix(dir, arguments);
  ASSERT_EQ(one.exitStatus, 0) << one.describe();
  for (int i = 0; i < 24; ++i) {
    const std::string name = "unit" + std::to_string(i) + ".lst";
    const std::string listing = dir.read("one/" + name);
    ASSERT_FALSE(listing.empty());
    EXPECT_EQ(dir.read("four/" + name), listing) << name;
  }
  // The summary lines come in the order of the files whatever finishes first.
  std::string expected = one.errors;
  for (std::size_t at = 0; (at = expected.find("-> one/", at)) != std::string::npos;) {
    expected.replace(at, 7, "-> four/");
  }
  EXPECT_EQ(four.errors, expected);
}

TEST(UnixFace, SourceDateEpochMakesListingsReproducibleInBothFaces) {
  ScratchDir dir;
  dir.write("prog.pas", SmallProgram);
  ASSERT_EQ(runUnix(dir, {"-l", "-o", "first.lst", "prog.pas"}).exitStatus, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ASSERT_EQ(
      runUnix(dir, {"-l", "-o", "second.lst", "prog.pas"}, {Epoch, {"TZ", "America/New_York"}})
          .exitStatus,
      0);
  const std::string first = dir.read("first.lst");
  EXPECT_EQ(first, dir.read("second.lst"));
  EXPECT_NE(first.find("KELDA Program Listing                                        "
                       "22:13   11-14-2023\n"),
            std::string::npos);

  // The PC face takes the same time for its headings.
  ProcessRequest pc;
  pc.directory = dir.path();
  pc.arguments = {"prog", "/l"};
  pc.environment = {Epoch};
  ASSERT_EQ(runProcess(pc).exitStatus, 0);
  EXPECT_NE(dir.read("PROG.LST").find("22:13   11-14-2023\r\n"), std::string::npos);
}

TEST(UnixFace, ASourceDateEpochOutsideTheYears1970To9999IsAWarningAndTheClockRulesEveryForm) {
  ScratchDir dir;
  dir.write("prog.pas", SmallProgram);
  // The date of the heading as MM-DD-YYYY and the document's moment.
  auto moments = [&](const std::string& epoch, std::string& errors) {
    const std::vector<std::pair<std::string, std::string>> environment = {
        {"SOURCE_DATE_EPOCH", epoch}, {"TZ", "UTC"}};
    const ProcessResult text = runUnix(dir, {"-q", "-l", "-o", "-", "prog.pas"}, environment);
    const ProcessResult json =
        runUnix(dir, {"-q", "--format=json", "-o", "-", "prog.pas"}, environment);
    EXPECT_EQ(text.exitStatus, 0) << text.describe();
    EXPECT_EQ(json.exitStatus, 0) << json.describe();
    EXPECT_EQ(text.errors, json.errors);
    errors = text.errors;
    const std::size_t heading = text.output.find("KELDA Program Listing");
    const std::size_t generated = json.output.find("\"generated\": \"");
    if (heading == std::string::npos || generated == std::string::npos)
      return std::pair<std::string, std::string>{};
    const std::size_t lineEnd = text.output.find('\n', heading);
    return std::pair{text.output.substr(lineEnd - 10, 10), json.output.substr(generated + 14, 20)};
  };
  using Moments = std::pair<std::string, std::string>;
  std::string errors;
  EXPECT_EQ(moments("253402300799", errors), Moments("12-31-9999", "9999-12-31T23:59:59Z"));
  EXPECT_EQ(errors, "");
  EXPECT_EQ(moments("0", errors), Moments("01-01-1970", "1970-01-01T00:00:00Z"));

  for (const char* epoch :
       {"253402300800", "9223372036854775807", "abc", "-1", "1e9", " 5", "+5"}) {
    SCOPED_TRACE(epoch);
    const auto [heading, generated] = moments(epoch, errors);
    EXPECT_EQ(errors,
              "kelda: warning: SOURCE_DATE_EPOCH is not a decimal number of seconds within the "
              "years 1970 to 9999; the clock gives the date\n");
    // The text and the document tell the same day of the clock.
    ASSERT_EQ(heading.size(), 10u);
    EXPECT_EQ(generated.substr(0, 10),
              heading.substr(6, 4) + "-" + heading.substr(0, 2) + "-" + heading.substr(3, 2));
    EXPECT_NE(heading.substr(6, 4), "1970");
  }
}

// Starts the program in the directory with standard error to a file.
pid_t startIn(const std::string& directory, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {keldaBinary()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // The signals as a shell would hand them on: none ignored, none blocked,
    // whatever the test process did with its own.
    for (int number = 1; number < NSIG; ++number) ::signal(number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int errors = ::open((directory + "/errors.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    if (chdir(directory.c_str()) != 0 || errors < 0 || dup2(errors, 2) < 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

bool waitUntil(const std::function<bool()>& condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The names in the directory that begin with a dot: temporary listings.
std::vector<std::string> temporaryFiles(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".")) names.push_back(name);
  }
  return names;
}

// Sends the signal once the run was seen writing (else kills it, so that no
// endless scan is left running) and expects the run to end by that signal.
void expectEndedBy(pid_t pid, bool writing, int signal) {
  ::kill(pid, writing ? signal : SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(writing);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), signal);
}

TEST(UnixFace, AnInterruptRemovesTheListingBeingWrittenAndKeepsTheFinishedOnes) {
  // Every signal that ends the process does the clean-up; a run of many files
  // works them on a thread that holds its signals, and ends the same way.
  for (const int manyBefore : {0, 300}) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGPIPE}) {
      SCOPED_TRACE(std::to_string(manyBefore) + " files before, signal " + std::to_string(signal));
      ScratchDir dir;
      std::vector<std::string> arguments = {"-q", "first.pas"};
      for (int i = 0; i < manyBefore; ++i) {
        const std::string name = "more" + std::to_string(i) + ".pas";
        dir.write(name, SmallProgram);
        arguments.push_back(name);
      }
      arguments.insert(arguments.end(), {"second.pas", "third.pas"});
      dir.write("first.pas", SmallProgram);
      dir.write("third.pas", SmallProgram);
      dir.write("second.lst", "the listing of an earlier run\n");
      // The second source is text and then a terabyte's hole, which a file
      // system keeps in no space: its scan outlasts the test.
      const std::string start = "program Second;\n{" + std::string(70000, 'x') + "}\n";
      dir.write("second.pas", start);
      ASSERT_EQ(::truncate((dir / "second.pas").c_str(), 1LL << 40), 0);
      const pid_t pid = startIn(dir.path(), arguments);
      ASSERT_GT(pid, 0);
      // Its listing is being written under a temporary name beside the old one
      // (and so the first is done).
      const bool writing = waitUntil([&] {
        const std::vector<std::string> names = temporaryFiles(dir.path());
        return names.size() == 1 && names[0].starts_with(".second.lst");
      });
      ASSERT_NO_FATAL_FAILURE(expectEndedBy(pid, writing, signal));
      EXPECT_NE(dir.read("first.lst").find("KELDA Procedures and Functions List"),
                std::string::npos);
      EXPECT_EQ(dir.read("second.lst"), "the listing of an earlier run\n");
      EXPECT_TRUE(temporaryFiles(dir.path()).empty());
      EXPECT_FALSE(dir.exists("third.lst"));
      if (manyBefore > 0) {
        EXPECT_TRUE(dir.exists("more" + std::to_string(manyBefore - 1) + ".lst"));
      }
    }
  }
}

TEST(UnixFace, AnInterruptOfAParallelRunRemovesTheListingsBeingWritten) {
  // The workers hold their signals for their life: the face's own thread
  // takes the signal and the clean-up still removes every temporary.
  for (const int signal : {SIGINT, SIGTERM}) {
    ScratchDir dir;
    const std::string endless = "program Endless;\n{" + std::string(70000, 'x') + "}\n";
    for (const char* name : {"one.pas", "two.pas"}) {
      dir.write(name, endless);
      ASSERT_EQ(::truncate((dir / name).c_str(), 1LL << 40), 0);
    }
    dir.write("two.lst", "the listing of an earlier run\n");
    const pid_t pid = startIn(dir.path(), {"-q", "-j", "2", "one.pas", "two.pas"});
    ASSERT_GT(pid, 0);
    const bool writing = waitUntil([&] { return temporaryFiles(dir.path()).size() == 2; });
    ASSERT_NO_FATAL_FAILURE(expectEndedBy(pid, writing, signal));
    EXPECT_EQ(dir.read("two.lst"), "the listing of an earlier run\n");
    EXPECT_TRUE(temporaryFiles(dir.path()).empty());
    EXPECT_FALSE(dir.exists("one.lst"));
  }
}

TEST(UnixFace, AProgressLineIsDrawnOnATerminalForLargeRunsAndErasedAtTheEnd) {
  RunDir dir;
  std::vector<std::string> arguments = {"-q"};
  for (int i = 0; i < 6; ++i) {
    const std::string name = "big" + std::to_string(i) + ".pas";
    // Mostly comment, so that the tables hold every identifier.
    std::string source = routine(i, 10) + "{\n";
    while (source.size() < 1000 * 1000) source += std::string(99, 'x') + "\n";
    source += "}\n";
    dir.write(name, source);
    arguments.push_back(name);
  }
  SessionOptions options = runIn(dir, arguments);
  options.outputFile = dir / "stdout.txt";
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_NE(session.output().find("/6 files, "), std::string::npos) << session.output();
  EXPECT_NE(session.output().find(" MB/s"), std::string::npos);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(session.row(row), "") << row;
}

}  // namespace
}  // namespace kelda::e2e
