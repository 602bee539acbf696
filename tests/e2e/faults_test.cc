// Faults from the platform, on the real program: a file-size limit, signals
// of every kind, a stop and a continue, a reader that goes away, memory that
// cannot be had, a printer that waits. Every case checks how the run ended,
// what it said, the terminal afterwards and what the listing holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/process_run.h"
#include "e2e/session_support.h"
#include "e2e/terminal_session.h"

namespace kelda::e2e {
namespace {

using namespace std::chrono_literals;

const std::string OldListing = "the old listing\r\n";

std::string sample() {
  return readWholeFile(KELDA_SOURCE_DIR "/examples/payroll.pas");
}

// The names in the directory that begin with a dot: temporary files.
std::vector<std::string> hiddenEntries(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".")) names.push_back(name);
  }
  return names;
}

// A source the scan takes some seconds over: 256 MB of short comments,
// made once and linked into each directory that needs it.
void writeLongSource(const ScratchDir& dir, const std::string& name) {
  static const ScratchDir store;
  static const std::string path = [] {
    std::string block;
    while (block.size() < (1 << 20)) block += "{ note }\n";
    const std::string file = store / "long.pas";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int i = 0; fd >= 0 && i < 256; ++i) {
      if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) break;
    }
    if (fd >= 0) ::close(fd);
    return file;
  }();
  std::error_code failed;
  std::filesystem::create_hard_link(path, dir / name, failed);
  if (failed) std::filesystem::copy_file(path, dir / name);
}

// The program started by a shell that first sets a limit: "-f 1" (512 bytes
// a file), "-c 0" (no core dump).
SessionOptions limitedSession(const RunDir& dir, const std::string& limit,
                              std::vector<std::string> arguments) {
  SessionOptions options = runIn(dir);
  options.binary = "/bin/sh";
  options.arguments = {"-c", "ulimit " + limit + " && exec \"$0\" \"$@\"", keldaBinary()};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  return options;
}

// The row that holds the text, or 0.
int rowWith(const TerminalSession& session, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (session.row(row).find(text) != std::string::npos) return row;
  }
  return 0;
}

// The message stands at column 10 in the error colour.
void expectErrorMessage(const TerminalSession& session, const std::string& message) {
  const int row = rowWith(session, message);
  ASSERT_GT(row, 0) << session.screen();
  EXPECT_EQ(session.row(row).find(message), 9u) << session.screen();
  EXPECT_EQ(session.foreground(row, 10), 14);
}

// A stand-in for the print spooler that notes when it starts and when it has
// taken the whole listing, the moment a real one would queue it.
void installSpooler(const ScratchDir& dir) {
  std::filesystem::create_directory(dir / "bin");
  dir.write("bin/lp",
            "#!/bin/sh\n"
            "log=\"$(dirname \"$0\")/../lp.log\"\n"
            "echo started >> \"$log\"\n"
            "cat > \"$(dirname \"$0\")/../lp.job\"\n"
            "echo queued >> \"$log\"\n");
  std::filesystem::permissions(dir / "bin/lp", std::filesystem::perms::owner_all);
}

std::pair<std::string, std::string> pathWithSpooler(const ScratchDir& dir) {
  const char* path = std::getenv("PATH");
  return {"PATH", dir / "bin" + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
}

TEST(Faults, FileSizeLimitFailsTheWriteAndKeepsTheOldListing) {
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
    const char* file;  // where the listing goes
    bool oldFile;      // that file holds an old listing before the run
    const char* message;
  };
  const Case cases[] = {
      {"an old listing",
       {"payroll", "/l"},
       {},
       "PAYROLL.LST",
       true,
       "Cannot write PAYROLL.LST: File too large"},
      {"no listing before",
       {"payroll", "/l"},
       {},
       "PAYROLL.LST",
       false,
       "Cannot write PAYROLL.LST: File too large"},
      // A device is written directly: what fitted stays.
      {"a printer that is a file",
       {"payroll", "LPT1", "/l"},
       {{"KELDA_LPT1", "printer.out"}},
       "printer.out",
       false,
       "Cannot write LPT1: (printer.out): File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RunDir dir;
    dir.write("payroll.pas", sample());
    if (c.oldFile) dir.write(c.file, OldListing);
    SessionOptions options = limitedSession(dir, "-f 1", c.arguments);
    options.environment = c.environment;
    TerminalSession session(options);
    ASSERT_TRUE(session.waitForExit()) << session.screen();
    EXPECT_EQ(session.exitStatus(), 1) << session.screen();
    expectErrorMessage(session, c.message);
    EXPECT_EQ(rowWith(session, "symbols and"), 0) << "no summary after a failure";
    expectTerminalRestored(session);
    if (c.oldFile) {
      EXPECT_EQ(dir.read(c.file), OldListing);
    } else if (std::string(c.file) == "PAYROLL.LST") {
      EXPECT_FALSE(dir.exists(c.file));
    } else {
      EXPECT_EQ(dir.read(c.file).size(), 512u);
    }
    EXPECT_EQ(hiddenEntries(dir), std::vector<std::string>{});
  }
}

TEST(Faults, EverySignalThatEndsTheRunRestoresAndLeavesTheOldListing) {
  const int signals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                         SIGPROF, SIGXCPU, SIGVTALRM, SIGPOLL, SIGSYS,  SIGTRAP, SIGRTMIN + 2};
  for (const int signal : signals) {
    SCOPED_TRACE(signal);
    RunDir dir;
    writeLongSource(dir, "long.pas");
    dir.write("LONG.LST", OldListing);
    TerminalSession session(limitedSession(dir, "-c 0", {"long"}));
    ASSERT_TRUE(session.waitForText(10, "Generating cross reference for LONG.PAS"))
        << session.screen();
    // The new listing is being written beside the old one.
    EXPECT_EQ(hiddenEntries(dir).size(), 1u);
    session.signal(signal);
    ASSERT_TRUE(session.waitForExit()) << session.screen();
    EXPECT_EQ(session.termSignal(), signal);
    expectTerminalRestored(session);
    EXPECT_EQ(dir.read("LONG.LST"), OldListing);
    EXPECT_EQ(hiddenEntries(dir), std::vector<std::string>{});
  }
}

TEST(Faults, OutputToAReaderThatLeftIsDroppedAndTheListingFinished) {
  struct Case {
    const char* label;
    const char* pipeline;
    const char* source;
  };
  // head leaves after the first line, while the long scan goes on; the
  // other reader closes its end before anything is written.
  const Case cases[] = {
      {"head -1", "\"$0\" \"$@\" | head -1 > /dev/null; exit \"${PIPESTATUS[0]}\"", "long"},
      {"no reader", "\"$0\" \"$@\" | (exec 0<&-; sleep 1); exit \"${PIPESTATUS[0]}\"", "payroll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    writeLongSource(dir, "long.pas");
    dir.write("payroll.pas", sample());
    ProcessRequest request;
    request.directory = dir.path();
    request.binary = "/bin/bash";
    request.arguments = {"-c", c.pipeline, keldaBinary(), c.source};
    request.timeout = LongPatience;
    const ProcessResult result = runProcess(request);
    EXPECT_EQ(result.exitStatus, 0) << result.describe();
    const std::string listing =
        dir.read(std::string(c.source) == "long" ? "LONG.LST" : "PAYROLL.LST");
    EXPECT_NE(listing.find("KELDA Procedures and Functions List"), std::string::npos);
  }
}

TEST(Faults, StopAndContinueGiveTheTerminalBackAndTakeItAgain) {
  RunDir dir;
  writeLongSource(dir, "long.pas");
  SessionOptions options = runIn(dir);
  options.asJob = true;
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForText(10, "Enter the input Pascal file name:")) << session.screen();
  session.type("lo");
  ASSERT_TRUE(session.waitForText(10, "LO")) << session.screen();

  // At a prompt: the terminal as before while stopped.
  session.signalJob(SIGTSTP);
  ASSERT_TRUE(session.waitForJobStopped()) << session.screen();
  session.pump(100);
  expectTerminalRestored(session);
  // What the shell writes meanwhile is drawn over on the continue.
  session.scribble("\x1b[2J\x1b[H[1]+  Stopped                 kelda\r\n$ fg\r\n");
  session.signalJob(SIGCONT);
  ASSERT_TRUE(session.waitForText(10, "Enter the input Pascal file name: LO")) << session.screen();
  EXPECT_NE(session.row(1).find("Pascal Cross Reference Utility"), std::string::npos);
  EXPECT_EQ(session.currentTermios().c_lflag & ICANON, 0u) << "raw mode again";
  // Keys arrive one by one again, without Enter.
  session.type("ng");
  ASSERT_TRUE(session.waitForText(10, "Enter the input Pascal file name: LONG"))
      << session.screen();
  session.type("\r\x1b");
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  expectTerminalRestored(session);
}

TEST(Faults, StopAndContinueDuringTheScanLeaveEscapeWorking) {
  RunDir dir;
  writeLongSource(dir, "long.pas");
  SessionOptions options = runIn(dir, {"long"});
  options.asJob = true;
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForText(10, "Generating cross reference for LONG.PAS"))
      << session.screen();
  session.signalJob(SIGTSTP);
  ASSERT_TRUE(session.waitForJobStopped()) << session.screen();
  session.pump(100);
  expectTerminalRestored(session);
  session.scribble("\x1b[2J\x1b[H$ fg\r\n");
  session.signalJob(SIGCONT);
  ASSERT_TRUE(session.waitForText(10, "Generating cross reference for LONG.PAS"))
      << session.screen();
  session.pump(200);
  EXPECT_FALSE(session.cursorVisible()) << "the cursor is hidden again during the scan";
  session.type("\x1b");
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_NE(rowWith(session, "Escape"), 0) << session.screen();
  expectTerminalRestored(session);
}

TEST(Faults, NoHalfListingReachesThePrintQueue) {
  struct Case {
    const char* label;
    bool unreadableSource;
    int signal;  // sent during the scan, or 0
    int status;
    const char* log;  // what the stand-in spooler noted
  };
  const Case cases[] = {
      {"a run that ends normally", false, 0, 0, "started\nqueued\n"},
      {"a read error", true, 0, 1, ""},
      {"SIGTERM during the scan", false, SIGTERM, -1, ""},
      {"SIGHUP during the scan", false, SIGHUP, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RunDir dir;
    installSpooler(dir);
    if (c.signal != 0) {
      writeLongSource(dir, "payroll.pas");
    } else if (c.unreadableSource) {
      ASSERT_EQ(::symlink("/proc/self/mem", (dir / "payroll.pas").c_str()), 0);
    } else {
      dir.write("payroll.pas", sample());
    }
    SessionOptions options = runIn(dir, {"payroll", "LPT1"});
    options.environment = {{"KELDA_LPT1", "lp"}, pathWithSpooler(dir)};
    TerminalSession session(options);
    if (c.signal != 0) {
      ASSERT_TRUE(session.waitForText(10, "Generating cross reference")) << session.screen();
      // lp has started and is taking the listing.
      for (int i = 0; i < 500 && dir.read("lp.log").empty(); ++i) session.pump(10);
      session.signal(c.signal);
    }
    ASSERT_TRUE(session.waitForExit()) << session.screen();
    if (c.status >= 0) {
      EXPECT_EQ(session.exitStatus(), c.status) << session.screen();
    } else {
      EXPECT_EQ(session.termSignal(), c.signal);
    }
    expectTerminalRestored(session);
    std::this_thread::sleep_for(200ms);  // a spooler left running would note it by now
    const std::string log = dir.read("lp.log");
    if (std::string(c.log).empty()) {
      EXPECT_EQ(log.find("queued"), std::string::npos) << log;
    } else {
      EXPECT_EQ(log, c.log);
      EXPECT_NE(dir.read("lp.job").find("KELDA Variables List"), std::string::npos);
    }
    if (c.unreadableSource)
      expectErrorMessage(session, "Cannot read PAYROLL.PAS: Input/output error");
  }
}

#ifdef KELDA_FAULT_SHIM
std::vector<std::pair<std::string, std::string>> failingAllocations(int skip) {
  return {{"LD_PRELOAD", KELDA_FAULT_SHIM},
          {"KELDA_FAIL_ALLOCATION_SIZE", "65536"},
          {"KELDA_FAIL_ALLOCATION_SKIP", std::to_string(skip)}};
}
#endif

TEST(Faults, MemoryThatCannotBeHadEndsTheRunWithAMessage) {
#ifndef KELDA_FAULT_SHIM
  GTEST_SKIP() << "allocation faults are injected only in the build without sanitizers";
#else
  // Every large allocation in turn fails, until the run no longer has one.
  int failures = 0;
  bool finished = false;
  for (int skip = 0; skip < 40 && !finished; ++skip) {
    SCOPED_TRACE("allocation " + std::to_string(skip + 1));
    ScratchDir dir;
    dir.write("payroll.pas", sample());
    dir.write("PAYROLL.LST", OldListing);
    ProcessRequest request;
    request.directory = dir.path();
    request.arguments = {"payroll", "/l"};
    request.environment = failingAllocations(skip);
    const ProcessResult result = runProcess(request);
    if (result.exitStatus == 0) {
      finished = true;
      EXPECT_NE(dir.read("PAYROLL.LST").find("KELDA Variables List"), std::string::npos);
      continue;
    }
    ++failures;
    EXPECT_EQ(result.exitStatus, 1) << result.describe();
    EXPECT_NE(result.output.find("\nCannot allocate memory\n"), std::string::npos)
        << result.describe();
    EXPECT_EQ(dir.read("PAYROLL.LST"), OldListing);
    EXPECT_EQ(hiddenEntries(dir), std::vector<std::string>{});
  }
  EXPECT_TRUE(finished);
  EXPECT_GT(failures, 1);

  // From the Unix command line: in the form of its other messages.
  {
    ScratchDir dir;
    dir.write("payroll.pas", sample());
    ProcessRequest request;
    request.directory = dir.path();
    request.arguments = {"-q", "payroll.pas"};
    request.environment = failingAllocations(0);
    const ProcessResult result = runProcess(request);
    EXPECT_EQ(result.exitStatus, 1) << result.describe();
    EXPECT_EQ(result.errors, "kelda: Cannot allocate memory\n");
    EXPECT_EQ(hiddenEntries(dir), std::vector<std::string>{});
  }

  // On the terminal: in the error colour, and the terminal as it was.
  RunDir dir;
  dir.write("payroll.pas", sample());
  SessionOptions options = runIn(dir, {"payroll"});
  options.environment = failingAllocations(0);
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 1);
  expectErrorMessage(session, "Cannot allocate memory");
  expectTerminalRestored(session);
#endif
}

TEST(Faults, HugeConfigurationLineIsReadInBoundedMemory) {
#ifndef KELDA_FAULT_SHIM
  GTEST_SKIP() << "an address-space limit does not suit a sanitized build";
#else
  // 512 MB on one line, under a 256 MB address-space limit.
  ScratchDir dir;
  dir.write("payroll.pas", sample());
  const int fd = ::open((dir / "KELDA.DAT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 512LL << 20), 0);
  ASSERT_EQ(::pwrite(fd, "/L /W", 5, 256LL << 20), 5);
  ::close(fd);
  ProcessRequest request;
  request.directory = dir.path();
  request.binary = "/bin/sh";
  request.arguments = {"-c", "ulimit -v 262144 && exec \"$0\" \"$@\"", keldaBinary(), "payroll"};
  request.timeout = LongPatience;
  const ProcessResult result = runProcess(request);
  EXPECT_EQ(result.exitStatus, 0) << result.describe();
  const std::string listing = dir.read("PAYROLL.LST");
  EXPECT_NE(listing.find("KELDA Program Listing"), std::string::npos);
#endif
}

TEST(Faults, ScreenIsShownWhileAPrinterWaitsForItsReader) {
  RunDir dir;
  dir.write("payroll.pas", sample());
  ASSERT_EQ(::mkfifo((dir / "printer").c_str(), 0644), 0);
  SessionOptions options = runIn(dir, {"payroll", "LPT1"});
  options.environment = {{"KELDA_LPT1", dir / "printer"}};
  TerminalSession session(options);
  // The open waits for a reader; the banner is on the screen meanwhile.
  ASSERT_TRUE(session.waitForText(1, "Pascal Cross Reference Utility")) << session.screen();
  const int reader = ::open((dir / "printer").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string printed;
  char buffer[4096];
  while (!session.exited()) {
    session.pump(20);
    ssize_t got;
    while ((got = ::read(reader, buffer, sizeof buffer)) > 0) printed.append(buffer, got);
  }
  ssize_t got;
  while ((got = ::read(reader, buffer, sizeof buffer)) > 0) printed.append(buffer, got);
  ::close(reader);
  EXPECT_EQ(session.exitStatus(), 0) << session.screen();
  EXPECT_NE(printed.find("KELDA Variables List"), std::string::npos);
  expectTerminalRestored(session);
}

}  // namespace
}  // namespace kelda::e2e
